// Drives the locked-file codec from the command line, for the cross-implementation
// checks in tests/interop and the fuzz seeds:
//   codec_tool encrypt|decrypt PASSWORD SOURCE DESTINATION   prints the codec's result code
//   codec_tool lock|unlock PASSWORD PATH                     a file or a whole folder
// Exits 0 only on success.

#include <cstdio>
#include <string_view>

#include "compat/LockedFileCodec.h"
#include "fileops/FileOperations.h"

int main(int argc, char** argv) {
  if (argc == 4) {
    const std::string_view command = argv[1];
    if (command == "lock") return mirolvanta::lockpath(argv[3], argv[2]) ? 0 : 1;
    if (command == "unlock") return mirolvanta::unlockpath(argv[3], argv[2]) ? 0 : 1;
  }
  if (argc != 5) {
    std::fputs(
        "usage: codec_tool encrypt|decrypt PASSWORD SOURCE DESTINATION\n"
        "       codec_tool lock|unlock PASSWORD PATH\n",
        stderr);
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
