// Reads and writes the settings file from the command line, for the checks against the
// reference implementation:  settings_tool get KEY | set KEY VALUE | usb DEVNUM
// The configuration folder follows XDG_CONFIG_HOME.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/sysmacros.h>

#include "platform/RemovableDrive.h"
#include "settings/ConfigStore.h"

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "get" && argc == 3) {
    std::printf("%s\n", mirolvanta::GetConfigValue(argv[2]).c_str());
    return 0;
  }
  if (command == "set" && argc == 4) {
    const bool written = mirolvanta::EnsureConfigFile() && mirolvanta::SetConfigValue(argv[2], argv[3]);
    return written ? 0 : 1;
  }
  if (command == "usb" && argc == 3) {  // MAJOR:MINOR of a block device
    unsigned major = 0, minor = 0;
    if (std::sscanf(argv[2], "%u:%u", &major, &minor) != 2) return 2;
    std::printf("USB: %s\n", mirolvanta::platform::blockDeviceOnUsb(makedev(major, minor)) ? "yes" : "no");
    return 0;
  }
  std::fputs("usage: settings_tool get KEY | set KEY VALUE | usb MAJOR:MINOR\n", stderr);
  return 2;
}
