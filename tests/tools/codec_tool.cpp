// Drives the locked-file codec from the command line, for the cross-implementation
// checks in tests/interop:  codec_tool encrypt|decrypt PASSWORD SOURCE DESTINATION
// Prints the codec's result code and exits 0 only when it is 0.

#include <cstdio>
#include <string_view>

#include "engine/LockedFileCodec.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: codec_tool encrypt|decrypt PASSWORD SOURCE DESTINATION\n", stderr);
    return 2;
  }
  const std::string_view command = argv[1];
  int result = 0;
  if (command == "encrypt") {
    result = mirolvanta::encryptfile(argv[2], argv[3], argv[4], false, nullptr);
  } else if (command == "decrypt") {
    result = mirolvanta::decryptfile(argv[2], argv[3], argv[4], false, nullptr);
  } else {
    return 2;
  }
  std::printf("%d\n", result);
  return result == 0 ? 0 : 1;
}
