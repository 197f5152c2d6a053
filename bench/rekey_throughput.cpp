// rekey_throughput: moving a locked file to a new password, beside unlocking it.
//
//   rekey_throughput [--mib N] [--dir FOLDER]
//
// For one N MiB file (default 128) of mixed text and binary data and one of random
// data: lock it, re-key it to another password, and unlock it, in MB/s of plain data.
// Re-keying decrypts and encrypts the compressed body and inflates it only to check it;
// unlocking inflates it into a file. Prints figures only; nothing here passes or fails.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

#include "BenchData.h"
#include "fileops/FileOperations.h"
#include "fileops/Rekeying.h"

namespace fs = std::filesystem;
using bench::Clock;
using bench::secondsSince;

namespace {

const std::string kOld = "benchmark password";
const std::string kNew = "another benchmark password";

bool measure(const char* kind, const fs::path& file, std::uint64_t bytes) {
  const double mb = static_cast<double>(bytes) / 1e6;
  bool ok = mirolvanta::lockpath(file, kOld);
  const fs::path locked = file.native() + ".mirolvanta";
  const double ratio = static_cast<double>(fs::file_size(locked)) / static_cast<double>(bytes);
  ::sync();
  mirolvanta::OperationContext context;
  mirolvanta::RekeyTally tally;
  auto start = Clock::now();
  ok &= mirolvanta::rekeyPath(locked, mirolvanta::platform::toSecrets({kOld}), kNew, context, tally) &&
        tally.rekeyed == 1;
  const double rekey = secondsSince(start);
  ::sync();
  start = Clock::now();
  ok &= mirolvanta::unlockpath(locked, kNew);
  const double unlock = secondsSince(start);
  std::printf(
      "%-7s (compresses to %.2f)  rekey %7.1f MB/s (%.2f s)   unlock %7.1f MB/s (%.2f s)   rekey / unlock speed %.2f\n",
      kind, ratio, mb / rekey, rekey, mb / unlock, unlock, unlock / rekey);
  fs::remove(file);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t mib = 128;
  fs::path folder = fs::temp_directory_path();
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--mib") mib = std::strtoull(argv[i + 1], nullptr, 10);
    else if (option == "--dir") folder = argv[i + 1];
  }
  const fs::path work = folder / ("mirolvanta-rekey-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  const std::uint64_t bytes = mib << 20;
  bench::writeMixed(work / "mixed.dat", bytes);
  bool ok = measure("mixed", work / "mixed.dat", bytes);
  bench::writeIncompressible(work / "random.dat", bytes);
  ok &= measure("random", work / "random.dat", bytes);
  std::error_code ec;
  fs::remove_all(work, ec);
  if (!ok) std::fprintf(stderr, "rekey_throughput: an operation failed\n");
  return ok ? 0 : 1;
}
