#include "compress/IncompressibleTest.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace mirolvanta {
namespace {

constexpr std::size_t kMinPiece = 1024;
constexpr double kRandomLookingBitsPerByte = 7.95;
// The byte histogram counts every fifth byte. An odd stride meets every position of
// data made of 2-, 4-, 8- or 16-byte records (and 3-byte pixels) equally often, so a
// byte that is constant in every record still shows. 13,000 samples of random bytes
// give about 7.985 bits per byte, well above the threshold.
constexpr std::size_t kHistogramStride = 5;
constexpr std::size_t kWindow = 32 * 1024;
constexpr std::size_t kMinRepeat = 8;
// Repeats are looked for only at anchors: positions whose 8 bytes hash to one of eight
// values. Both copies of repeated bytes hold the same anchors, so a repeat of more than
// about 24 bytes is almost always met, at an eighth of the lookups.
constexpr unsigned kAnchorBits = 3;
constexpr int kHashBits = 13;
constexpr std::uint32_t kNone = UINT32_MAX;

double sampledBitsPerByte(std::span<const std::uint8_t> piece) {
  std::array<std::uint32_t, 256> counts{};
  std::size_t samples = 0;
  for (std::size_t i = 0; i < piece.size(); i += kHistogramStride, ++samples) ++counts[piece[i]];
  double bits = 0;
  const double total = static_cast<double>(samples);
  for (const std::uint32_t count : counts) {
    if (count == 0) continue;
    const double p = count / total;
    bits -= p * std::log2(p);
  }
  return bits;
}

std::uint64_t hashAt(const std::uint8_t* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word * 0x9E3779B97F4A7C15ull;
}

bool isAnchor(std::uint64_t hash) { return (hash >> (64 - kAnchorBits)) == 0; }

// The anchors among the 64 positions from `from` (all of which have 8 bytes after them).
std::uint64_t anchorsFrom(const std::uint8_t* p, std::size_t from) {
  std::uint64_t mask = 0;
  for (unsigned j = 0; j < 64; ++j) mask |= std::uint64_t{isAnchor(hashAt(p + from + j))} << j;
  return mask;
}

}  // namespace

bool IncompressibleTest::operator()(std::span<const std::uint8_t> piece) {
  return piece.size() >= kMinPiece && sampledBitsPerByte(piece) >= kRandomLookingBitsPerByte &&
         repeatedBytes(piece) * 200 < piece.size();
}

// Bytes in runs of at least 8 that repeat bytes at most 32 KiB before them. Stops
// counting once the piece is shown to be compressible.
std::size_t IncompressibleTest::repeatedBytes(std::span<const std::uint8_t> piece) {
  m_last.assign(std::size_t{1} << kHashBits, kNone);
  const std::uint8_t* p = piece.data();
  const std::size_t n = piece.size();
  const std::size_t enough = n / 200;
  std::size_t repeated = 0;
  std::size_t covered = 0;  // bytes before this are counted already
  const auto visit = [&](std::size_t i) {
    const std::uint64_t hash = hashAt(p + i);
    if (!isAnchor(hash)) return;
    std::uint32_t& slot = m_last[(hash >> (64 - kAnchorBits - kHashBits)) & ((1u << kHashBits) - 1)];
    const std::uint32_t earlier = slot;
    slot = static_cast<std::uint32_t>(i);
    if (i < covered || earlier == kNone || i - earlier > kWindow || std::memcmp(p + earlier, p + i, kMinRepeat) != 0)
      return;
    // The whole run around the anchor, back to what was counted and forward to its end.
    std::size_t start = i, from = earlier;
    while (start > covered && from > 0 && p[from - 1] == p[start - 1]) --start, --from;
    std::size_t end = i + kMinRepeat;
    while (end < n && p[end - i + earlier] == p[end]) ++end;
    repeated += end - start;
    covered = end;
  };
  std::size_t i = 0;
  for (; i + 64 + kMinRepeat <= n && repeated <= enough; i += 64)
    for (std::uint64_t mask = anchorsFrom(p, i); mask != 0; mask &= mask - 1) visit(i + std::countr_zero(mask));
  for (; i + kMinRepeat <= n; ++i) visit(i);
  return repeated;
}

}  // namespace mirolvanta
