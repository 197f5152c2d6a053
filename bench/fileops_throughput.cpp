// fileops_throughput: locking and unlocking as the user meets them, next to gzip.
//
//   fileops_throughput [--mib N] [--files N] [--dir FOLDER] [--workers N]
//
// 1. One N MiB file (default 256) of mixed text and binary data: lock and unlock in
//    MB/s of plain data, beside `gzip -6` and `gunzip` on the same file in the same run.
// 2. A folder of N small files (default 20,000; 1 to 16 KiB each, in 100 subfolders):
//    lock and unlock in files per second, and the processor time each file cost (on a
//    machine shared with other work the processor time is the steadier figure).
// FOLDER defaults to /var/tmp: a real disk, where the flushes cost what they cost users.
// Prints figures only; nothing here passes or fails.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

#include "BenchData.h"
#include "fileops/FileOperations.h"

namespace fs = std::filesystem;
using bench::Clock;
using bench::secondsSince;

namespace {

const char* kPassword = "benchmark password";

double timeCommand(const std::string& command) {
  const auto start = Clock::now();
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
  return secondsSince(start);
}

void line(const char* what, double rate, const char* unit, double seconds) {
  std::printf("%-40s %9.1f %-7s (%.2f s)\n", what, rate, unit, seconds);
}

// Processor time of this process so far (all threads, user and system), in seconds.
double processorSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t mib = 256, files = 20000;
  fs::path folder = fs::exists("/var/tmp") ? fs::path("/var/tmp") : fs::temp_directory_path();
  // As the programs run it: twice as many workers as cores (see JobRunner).
  unsigned workers = 2 * std::max(1u, std::thread::hardware_concurrency());
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--mib") mib = std::strtoull(argv[i + 1], nullptr, 10);
    else if (option == "--files") files = std::strtoull(argv[i + 1], nullptr, 10);
    else if (option == "--dir") folder = argv[i + 1];
    else if (option == "--workers") workers = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
  }
  const fs::path work = folder / ("mirolvanta-fileops-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  bool ok = true;

  const std::uint64_t bytes = mib << 20;
  const fs::path big = work / "big.dat";
  bench::writeMixed(big, bytes);
  const double mb = static_cast<double>(bytes) / 1e6;

  auto start = Clock::now();
  ok &= mirolvanta::lockpath(big, kPassword);
  const double lockSeconds = secondsSince(start);
  const auto lockedSize = fs::file_size(work / "big.dat.mirolvanta");
  start = Clock::now();
  ok &= mirolvanta::unlockpath(work / "big.dat.mirolvanta", kPassword);
  const double unlockSeconds = secondsSince(start);

  const std::string quoted = "'" + big.string() + "'";
  const double gzipSeconds = timeCommand("gzip -6 -c " + quoted + " > " + quoted + ".gz");
  // Both sides write a real file, as an unlock does.
  const double gunzipSeconds = timeCommand("gunzip -c " + quoted + ".gz > " + quoted + ".out");

  std::printf("one %llu MiB file (compresses to %.2f)\n", static_cast<unsigned long long>(mib),
              static_cast<double>(lockedSize) / static_cast<double>(bytes));
  line("  lock", mb / lockSeconds, "MB/s", lockSeconds);
  line("  gzip -6", mb / gzipSeconds, "MB/s", gzipSeconds);
  line("  unlock", mb / unlockSeconds, "MB/s", unlockSeconds);
  line("  gunzip", mb / gunzipSeconds, "MB/s", gunzipSeconds);
  std::printf("  lock / gzip -6 speed:  %.2f\n  unlock / gunzip speed: %.2f\n", gzipSeconds / lockSeconds,
              gunzipSeconds / unlockSeconds);
  fs::remove(big);
  fs::remove(work / "big.dat.gz");
  fs::remove(work / "big.dat.out");
  if (files == 0) {
    std::error_code ec;
    fs::remove_all(work, ec);
    return ok ? 0 : 1;
  }

  const fs::path tree = work / "tree";
  std::mt19937 rng(3);
  for (std::uint64_t i = 0; i < files; ++i) {
    // Names built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on "d" + string.
    std::string folderName = "d", fileName = "f";
    folderName += std::to_string(i % 100);
    fileName += std::to_string(i);
    fileName += ".txt";
    const fs::path sub = tree / folderName;
    fs::create_directories(sub);
    std::ofstream(sub / fileName) << bench::logText(1024 + rng() % (15 * 1024), rng);
  }
  // As the programs run it: the files of each folder on every core.
  mirolvanta::OperationContext treeContext;
  treeContext.fileWorkers = workers;
  ::sync();  // the tree's own writes are not the lock's to flush
  double processor = processorSeconds();
  start = Clock::now();
  ok &= mirolvanta::lockpath(tree, kPassword, treeContext);
  const double treeLock = secondsSince(start);
  const double lockProcessor = processorSeconds() - processor;
  processor = processorSeconds();
  start = Clock::now();
  ok &= mirolvanta::unlockpath(work / "tree.dir.mirolvanta", kPassword, treeContext);
  const double treeUnlock = secondsSince(start);
  const double unlockProcessor = processorSeconds() - processor;
  const double perFile = 1000.0 / static_cast<double>(files);
  std::printf("a folder of %llu small files in %s\n", static_cast<unsigned long long>(files), work.c_str());
  line("  lock", static_cast<double>(files) / treeLock, "files/s", treeLock);
  std::printf("%-40s %9.2f ms/file\n", "    processor time", lockProcessor * perFile);
  line("  unlock", static_cast<double>(files) / treeUnlock, "files/s", treeUnlock);
  std::printf("%-40s %9.2f ms/file\n", "    processor time", unlockProcessor * perFile);

  std::error_code ec;
  fs::remove_all(work, ec);
  if (!ok) std::fprintf(stderr, "fileops_throughput: an operation failed\n");
  return ok ? 0 : 1;
}
