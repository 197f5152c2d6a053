// nested_unpack: what unlocking a deeply nested container costs in disk and memory.
//
//   nested_unpack [--dir FOLDER] [--mib N] [--deep N]
//
// Two trees, each a chain of folders with one file per level, locked into one container:
// 10 levels holding N MiB in all (default 64, data that does not compress, so the
// container is as large as the tree), and --deep levels (default 1,000) of 4 KiB files.
// Each is unlocked in a child process while this one samples the bytes on disk under the
// work folder every few milliseconds. Printed: the container's size, the unlocked size,
// the peak on disk during the unlock and what that is beyond the container, and the peak
// resident memory of the unlocking process. Prints figures only; nothing here passes or fails.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <spawn.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "BenchData.h"
#include "fileops/FileNames.h"
#include "fileops/FileOperations.h"

namespace fs = std::filesystem;

namespace {

const char* kPassword = "benchmark password";

// Bytes allocated on disk for everything below `root` (links not followed).
std::uint64_t bytesOnDisk(const fs::path& root) {
  std::uint64_t total = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    struct stat st = {};
    if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
      total += static_cast<std::uint64_t>(st.st_blocks) * 512;
  }
  return total;
}

void makeChain(const fs::path& top, int levels, std::uint64_t bytesPerFile) {
  fs::path folder = top;
  for (int level = 0; level < levels; ++level) {
    fs::create_directories(folder);
    bench::writeIncompressible(folder / "data.bin", bytesPerFile, static_cast<std::uint64_t>(level) + 1);
    folder /= "d";
  }
}

// The peak of this process's own memory since it started (a forked or spawned child's
// rusage would count the parent's pages it started with).
double peakResidentMib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024;
  return 0;
}

double mib(std::uint64_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

void measure(const char* label, const fs::path& work, int levels, std::uint64_t bytesPerFile) {
  const fs::path top = work / "T";
  makeChain(top, levels, bytesPerFile);
  const std::uint64_t plain = bytesOnDisk(work);
  if (!mirolvanta::lockpath(top, kPassword)) {
    std::printf("%s: lock failed\n", label);
    return;
  }
  const fs::path container = mirolvanta::containerPathFor(top);
  const std::uint64_t containerBytes = bytesOnDisk(work);
  ::sync();

  std::atomic<bool> done{false};
  std::uint64_t peak = 0;
  std::thread sampler([&] {
    while (!done.load()) {
      peak = std::max(peak, bytesOnDisk(work));
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  const auto start = bench::Clock::now();
  // A fresh process that never shares this one's pages, so that its peak memory is the
  // unlock's alone.
  std::fflush(stdout);
  pid_t child = 0;
  std::string arg0 = "nested_unpack", arg1 = "--unlock-only", arg2 = container.native();
  char* args[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
  if (::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, args, environ) != 0) {
    std::printf("%s: cannot start the unlock\n", label);
    return;
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  const double seconds = bench::secondsSince(start);
  done = true;
  sampler.join();
  const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::printf("%-22s %s in %.2f s\n", label, ok ? "unlocked" : "UNLOCK FAILED", seconds);
  std::printf(
      "  plain tree %.1f MiB, container %.1f MiB, peak on disk while unlocking %.1f MiB "
      "(%.1f MiB beyond the container)\n",
      mib(plain), mib(containerBytes), mib(peak), mib(peak > containerBytes ? peak - containerBytes : 0));
  fs::remove_all(top);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--unlock-only") {
    const bool ok = mirolvanta::unlockpath(argv[2], kPassword);
    std::printf("  peak resident memory of the unlocking process: %.1f MiB\n", peakResidentMib());
    return ok ? 0 : 1;
  }
  fs::path folder = fs::temp_directory_path();
  std::uint64_t totalMib = 64;
  int deep = 1000;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--dir") folder = argv[i + 1];
    else if (option == "--mib") totalMib = std::strtoull(argv[i + 1], nullptr, 10);
    else if (option == "--deep") deep = std::atoi(argv[i + 1]);
  }
  const fs::path work = folder / ("mirolvanta-nested-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  measure("10 levels", work, 10, (totalMib << 20) / 10);
  measure((std::to_string(deep) + " levels").c_str(), work, deep, 4096);
  fs::remove_all(work);
  return 0;
}
