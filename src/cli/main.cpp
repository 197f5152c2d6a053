// mirolvanta-cli: the command-line front end. This build offers --help and --version;
// the lock, unlock, status, shred and password commands are added as the core gains them.

#include <cstdio>
#include <string_view>

#include "Version.h"

namespace {

constexpr const char* kUsage =
    "Usage:\n"
    "  mirolvanta-cli --help | --version\n"
    "\n"
    "Locks, unlocks and shreds files and folders. Locked files carry the suffix\n"
    "'.mirolvanta'; a locked folder becomes one '.dir.mirolvanta' container.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    std::printf("mirolvanta-cli %s\n", mirolvanta::kVersion);
    return 0;
  }
  std::fputs(kUsage, stderr);
  return 2;
}
