// codec_throughput: how fast the engine locks, unlocks, compresses and decompresses.
//
//   codec_throughput [--mib N] [--dir FOLDER]
//
// Generates an N MiB file (default 256) in FOLDER (default the system's temporary
// folder) and prints MB/s (10^6 bytes per second) of encryptfile and decryptfile on
// incompressible data, of compressfile and decompressfile on compressible text, and the
// milliseconds of one derivekey. Files are removed afterwards.

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>
#include <unistd.h>

#include "BenchData.h"
#include "compat/Compression.h"
#include "crypto/KeyDerivation.h"
#include "compat/LockedFileCodec.h"

namespace fs = std::filesystem;
using bench::Clock;
using bench::secondsSince;

namespace {

void report(const char* what, std::uint64_t bytes, double seconds) {
  std::printf("%-34s %8.1f MB/s  (%.2f s)\n", what, static_cast<double>(bytes) / seconds / 1e6, seconds);
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t mib = 256;
  fs::path folder = fs::temp_directory_path();
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--mib") mib = std::strtoull(argv[i + 1], nullptr, 10);
    else if (option == "--dir") folder = argv[i + 1];
  }
  const std::uint64_t bytes = mib << 20;
  const fs::path work = folder / ("mirolvanta-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  const std::string password = "benchmark password";

  std::array<std::uint8_t, 32> salt{}, key{};
  const auto keyStart = Clock::now();
  constexpr int kKeyRuns = 10;
  for (int i = 0; i < kKeyRuns; ++i) (void)mirolvanta::derivekey(password, salt, key);
  std::printf("%-34s %8.2f ms\n", "derivekey (50,000 rounds)", secondsSince(keyStart) * 1000 / kKeyRuns);

  bench::writeIncompressible(work / "random.bin", bytes);
  auto start = Clock::now();
  int result = mirolvanta::encryptfile(password, work / "random.bin", work / "random.locked", false, nullptr);
  report("encryptfile (incompressible)", bytes, secondsSince(start));
  start = Clock::now();
  result |= mirolvanta::decryptfile(password, work / "random.locked", work / "random.back", false, nullptr);
  report("decryptfile (incompressible)", bytes, secondsSince(start));

  bench::writeLogText(work / "text.txt", bytes);
  start = Clock::now();
  bool ok = mirolvanta::compressfile(work / "text.txt", work / "text.gz");
  report("compressfile (text)", bytes, secondsSince(start));
  const auto packed = fs::file_size(work / "text.gz");
  start = Clock::now();
  ok = ok && mirolvanta::decompressfile(work / "text.gz", work / "text.back");
  report("decompressfile (text, plain MB/s)", bytes, secondsSince(start));
  std::printf("%-34s %8.3f\n", "compression ratio (text)", static_cast<double>(packed) / static_cast<double>(bytes));

  std::error_code ec;
  fs::permissions(work / "random.locked", fs::perms::owner_write, fs::perm_options::add, ec);
  fs::remove_all(work, ec);
  if (result != 0 || !ok) {
    std::fprintf(stderr, "codec_throughput: an operation failed\n");
    return 1;
  }
  return 0;
}
