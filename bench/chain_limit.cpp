// chain_limit: how fast the body's key chain can go on this processor, and how close
// the unlock pipeline comes to it.
//
//   chain_limit [--mib N] [--dir FOLDER]     (default 128 MiB in /var/tmp)
//
// 1. The chain's own parts on one core each (timed by processor time): the key chain alone (one SHA-256 per
//    16-byte block, each step waiting for the one before) and AES-256 with a fresh key
//    per block alone. With the chain on one core and AES on the other, the slower of
//    the two is the limit of any unlock of incompressible data.
// 2. The cipher object as unlock uses it, on one thread and with the keys computed
//    ahead on a second one.
// 3. Lock and unlock of N MiB of random data through the file operations, on disk:
//    unlock's speed as a fraction of the limit, and the peak memory of this process.
// Prints figures only; nothing here passes or fails.

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchData.h"
#include "crypto/BlockChainCipher.h"
#include "crypto/fast/FastCrypto.h"
#include "fileops/FileOperations.h"

namespace fs = std::filesystem;
using bench::Clock;
using bench::secondsSince;

namespace {

constexpr std::size_t kBlocks = 4 << 20;  // 64 MiB worth of blocks
constexpr double kMegabytes = static_cast<double>(kBlocks) * 16 / 1e6;

// The parts are timed by this thread's processor time: on a machine shared with other
// work, the wall clock would count the time others had the core.
double threadSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The chain one step per call, and in runs with the key kept in registers (as the
// pipeline computes it).
double chainAlone(bool inRuns) {
  std::uint8_t message[36] = {1, 2, 3};
  std::vector<std::uint8_t> keys(32 * 1024);
  const double start = threadSeconds();
  if (inRuns) {
    for (std::size_t done = 0; done < kBlocks; done += 1024)
      mirolvanta::fast::sha256Chain(message, done, 1024, keys.data());
  } else {
    for (std::uint32_t i = 0; i < kBlocks; ++i) {
      std::memcpy(message + 32, &i, 4);
      mirolvanta::fast::sha256Of36(message, message);
    }
  }
  const double seconds = threadSeconds() - start;
  if (message[0] == 0 && keys[0] == 0) std::printf(" ");  // keeps the work from being dropped
  return kMegabytes / seconds;
}

double aesAlone() {
  std::vector<std::uint8_t> keys(32 * 4096), data(16 * 4096);
  std::uint8_t chain[16] = {};
  for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<std::uint8_t>(i * 31);
  const double start = threadSeconds();
  for (std::size_t round = 0; round < kBlocks / 4096; ++round)
    mirolvanta::fast::cbcDecryptBlocks(keys.data(), chain, data.data(), data.data(), 4096);
  return kMegabytes / (threadSeconds() - start);
}

double cipherObject(bool keysAhead) {
  const std::uint8_t key[32] = {7}, iv[16] = {9};
  mirolvanta::BlockChainCipher cipher(mirolvanta::BlockChainCipher::Direction::Decrypt, key, iv);
  if (keysAhead) cipher.computeKeysAhead();
  std::vector<std::uint8_t> buffer(256 * 1024);
  const std::size_t perBuffer = buffer.size() / 16;
  const auto start = Clock::now();
  for (std::size_t done = 0; done < kBlocks; done += perBuffer) cipher.process(buffer.data(), buffer.data(), perBuffer);
  return kMegabytes / secondsSince(start);
}

void line(const char* what, double rate) { std::printf("%-48s %8.1f MB/s\n", what, rate); }

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t mib = 128;
  fs::path folder = "/var/tmp";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--mib") mib = std::strtoull(argv[i + 1], nullptr, 10);
    else if (option == "--dir") folder = argv[i + 1];
  }
  if (!mirolvanta::fast::available()) {
    std::printf("this processor lacks SHA-NI or AES-NI: no limit to measure\n");
    return 0;
  }
  std::printf("the key chain's parts, one core each\n");
  line("  key chain alone, one call per step", chainAlone(false));
  const double chain = chainAlone(true);
  line("  key chain alone, in runs (as the pipeline runs it)", chain);
  const double aes = aesAlone();
  line("  AES-256-CBC decrypt with a fresh key per block", aes);
  const double limit = std::min(chain, aes);
  line("  limit (chain on one core, AES on the other)", limit);
  line("  cipher object, one thread", cipherObject(false));
  line("  cipher object, keys ahead on a second thread", cipherObject(true));

  const fs::path work = folder / ("mirolvanta-chain-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  const fs::path file = work / "random.dat";
  const std::uint64_t bytes = mib << 20;
  bench::writeIncompressible(file, bytes);
  const double mb = static_cast<double>(bytes) / 1e6;
  auto start = Clock::now();
  bool ok = mirolvanta::lockpath(file, "benchmark password");
  const double lockSeconds = secondsSince(start);
  start = Clock::now();
  ok &= mirolvanta::unlockpath(work / "random.dat.mirolvanta", "benchmark password");
  const double unlockSeconds = secondsSince(start);
  std::printf("%llu MiB of random data on %s\n", static_cast<unsigned long long>(mib), folder.c_str());
  line("  lock", mb / lockSeconds);
  line("  unlock", mb / unlockSeconds);
  std::printf("  unlock / limit: %.2f\n", mb / unlockSeconds / limit);
  struct rusage usage = {};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("  peak RSS of this process: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024);
  std::error_code ec;
  fs::remove_all(work, ec);
  if (!ok) std::fprintf(stderr, "chain_limit: an operation failed\n");
  return ok ? 0 : 1;
}
