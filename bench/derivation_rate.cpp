// derivation_rate: the processor time of one key derivation (50,000 SHA-256 rounds) on
// each path this processor has, one core, timed by the thread's processor time:
//
//   - one SHA-NI chain (derivekey on its own),
//   - 2, 3 and 4 SHA-NI chains interleaved in one loop, and 2 right after AVX-512 code
//     that left the vector registers' upper halves in use,
//   - 8 lanes of AVX2 and 16 lanes of AVX-512,
//   - deriveKeys on 16 salts, as the batches of a folder walk call it.
//
//   derivation_rate [--derivations N] [--pause-ms M]
//     N derivations per path (default 64); M: a pause before each batch, as a folder
//     walk derives between its waits on the disk (default none)
// Prints figures only; nothing here passes or fails.

#include <time.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "crypto/KeyDerivation.h"
#include "crypto/KeyDerivationBatch.h"
#include "crypto/fast/FastCrypto.h"
#include "format/LockedFileFormat.h"

namespace fast = mirolvanta::fast;

namespace {

constexpr std::uint32_t kRounds = mirolvanta::format::kKeyDerivationRounds;

double threadSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Runs `batch` (which derives `perBatch` keys) until `total` keys are done; the
// processor time per derivation in milliseconds.
std::chrono::milliseconds g_pause{0};

template <class Batch>
double perDerivation(std::size_t total, std::size_t perBatch, Batch batch) {
  double spent = 0;
  std::size_t done = 0;
  for (; done < total; done += perBatch) {
    // Bursts apart, as a walk derives between its waits on the disk.
    if (g_pause.count() > 0) std::this_thread::sleep_for(g_pause);
    const double start = threadSeconds();
    batch();
    spent += threadSeconds() - start;
  }
  return spent * 1e3 / static_cast<double>(done);
}

// `dirtyUpper`: each batch follows AVX-512 code that leaves the registers' upper halves
// in use, as library code can (FastCrypto.h clearUpperVectorState).
double shaNi(std::size_t total, unsigned width, bool dirtyUpper = false) {
  std::vector<std::array<std::uint8_t, 32>> keys(width);
  std::vector<std::uint8_t*> pointers;
  for (auto& key : keys) pointers.push_back(key.data());
  return perDerivation(total, width, [&] {
#if defined(__x86_64__)
    if (dirtyUpper) asm volatile("vpternlogd $0xff, %%zmm0, %%zmm0, %%zmm0" ::: "xmm0");
#endif
    fast::derivationRoundsShaNi(pointers.data(), width, width, 0, kRounds);
  });
}

template <std::size_t Lanes, class Run>
double lanes(std::size_t total, Run run) {
  std::uint32_t words[8][Lanes] = {};
  return perDerivation(total, Lanes, [&] { run(words); });
}

double batchCall(std::size_t total) {
  constexpr std::size_t kSalts = 16;
  std::vector<std::array<std::uint8_t, 32>> salts(kSalts), keys(kSalts);
  for (std::size_t i = 0; i < kSalts; ++i) salts[i].fill(static_cast<std::uint8_t>(i));
  const std::vector<mirolvanta::SaltSpan> saltSpans(salts.begin(), salts.end());
  const std::vector<mirolvanta::KeySpan> keySpans(keys.begin(), keys.end());
  return perDerivation(total, kSalts, [&] {
    if (!mirolvanta::deriveKeys("benchmark password", saltSpans, keySpans)) std::abort();
  });
}

void line(const char* what, double milliseconds) {
  std::printf("%-44s %7.3f ms  %7.0f derivations/s per core\n", what, milliseconds, 1e3 / milliseconds);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t total = 64;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::string(argv[i]) == "--derivations") total = std::strtoull(argv[i + 1], nullptr, 10);
    if (std::string(argv[i]) == "--pause-ms") g_pause = std::chrono::milliseconds(std::atoi(argv[i + 1]));
  }
  std::printf("processor time of one key derivation (%u rounds), one core\n", kRounds);
  if (fast::available()) {
    line("  SHA-NI, one chain", shaNi(total, 1));
    line("  SHA-NI, 2 chains interleaved", shaNi(total, 2));
    line("  SHA-NI, 3 chains interleaved", shaNi(total, 3));
    line("  SHA-NI, 4 chains interleaved", shaNi(total, 4));
  }
  if (fast::available() && fast::derivationLanes() >= 16)
    line("  SHA-NI, 2 chains, after AVX-512 code", shaNi(total, 2, true));
  if (fast::derivationLanes() >= 8)
    line("  AVX2, 8 lanes", lanes<8>(total, [](auto& w) { fast::derivationRounds8(w, 0, kRounds); }));
  if (fast::derivationLanes() >= 16)
    line("  AVX-512, 16 lanes", lanes<16>(total, [](auto& w) { fast::derivationRounds16(w, 0, kRounds); }));
  line("  deriveKeys, 16 salts (as the folder walks use it)", batchCall(total));
  std::array<std::uint8_t, 32> salt{}, key{};
  const double start = threadSeconds();
  for (std::size_t i = 0; i < total / 4; ++i)
    if (!mirolvanta::derivekey("benchmark password", salt, key)) return 1;
  line("  derivekey, one at a time", (threadSeconds() - start) * 1e3 / static_cast<double>(total / 4));
  return 0;
}
