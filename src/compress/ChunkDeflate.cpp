#include "compress/ChunkDeflate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <libdeflate.h>
#include <memory>

namespace mirolvanta {
namespace {

// Pieces of a chunk that deflate cannot shrink (compressed or encrypted data, media)
// are stored instead: deflating them costs most of the time of a lock and gains
// nothing. Deflate gains in two ways, and a piece is stored only when neither can give
// more than about half a percent: its bytes must be spread nearly evenly (what Huffman
// coding could gain) and almost none of them may repeat earlier bytes within deflate's
// 32 KiB window (what back-references could gain). A repeat further back than the
// piece's own 64 KiB is out of deflate's reach as well.
constexpr std::size_t kPieceSize = 64 * 1024;
constexpr double kRandomLookingBitsPerByte = 7.95;
constexpr std::size_t kWindow = 32 * 1024;
constexpr std::size_t kMinRepeat = 8;
// A stored block holds at most 65535 bytes (its length field is 16 bits).
constexpr std::size_t kStoredBlockMax = 65535;
constexpr std::size_t kStoredBlockHeader = 5;

double bitsPerByte(std::span<const std::uint8_t> piece) {
  std::array<std::uint32_t, 256> counts{};
  for (const std::uint8_t byte : piece) ++counts[byte];
  double bits = 0;
  const double total = static_cast<double>(piece.size());
  for (const std::uint32_t count : counts) {
    if (count == 0) continue;
    const double p = count / total;
    bits -= p * std::log2(p);
  }
  return bits;
}

class IncompressibleTest {
 public:
  bool operator()(std::span<const std::uint8_t> piece) {
    return piece.size() >= 1024 && bitsPerByte(piece) >= kRandomLookingBitsPerByte &&
           repeatedBytes(piece) * 200 < piece.size();
  }

 private:
  static constexpr int kHashBits = 14;
  static constexpr std::size_t kLookupStride = 4;
  static constexpr std::uint32_t kNone = UINT32_MAX;

  // Bytes in runs of at least 8 that repeat bytes at most 32 KiB before them, found
  // as a fast LZ compressor finds them: one hash table of the last position of each
  // 8-byte sequence.
  std::size_t repeatedBytes(std::span<const std::uint8_t> piece) {
    std::fill(m_last.begin(), m_last.end(), kNone);
    const std::uint8_t* p = piece.data();
    const std::size_t n = piece.size();
    std::size_t repeated = 0;
    for (std::size_t i = 0; i + kMinRepeat <= n;) {
      const std::uint32_t hash = hashAt(p + i);
      const std::uint32_t earlier = m_last[hash];
      m_last[hash] = static_cast<std::uint32_t>(i);
      // Every position goes into the table, but only every fourth looks a repeat up:
      // a repeat long enough to matter is still met at one of them.
      if (i % kLookupStride == 0 && earlier != kNone && i - earlier <= kWindow &&
          std::memcmp(p + earlier, p + i, kMinRepeat) == 0) {
        std::size_t length = kMinRepeat;
        while (i + length < n && p[earlier + length] == p[i + length]) ++length;
        repeated += length;
        for (const std::size_t end = i + length; i < end && i + kMinRepeat <= n; ++i)
          m_last[hashAt(p + i)] = static_cast<std::uint32_t>(i);
        continue;
      }
      ++i;
    }
    return repeated;
  }

  static std::uint32_t hashAt(const std::uint8_t* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return static_cast<std::uint32_t>((word * 0x9E3779B97F4A7C15ull) >> (64 - kHashBits));
  }

  std::vector<std::uint32_t> m_last = std::vector<std::uint32_t>(std::size_t{1} << kHashBits);
};

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorFree>;

// Stored blocks that are not final: BFINAL 0, BTYPE 00, padding to the byte (the
// output is always at a byte boundary here), LEN and its complement, the bytes.
void appendStored(std::span<const std::uint8_t> plain, std::vector<std::uint8_t>& out) {
  do {
    const std::size_t n = std::min(plain.size(), kStoredBlockMax);
    const auto len = static_cast<std::uint16_t>(n);
    const auto nlen = static_cast<std::uint16_t>(~len);
    const std::uint8_t head[kStoredBlockHeader] = {0x00, static_cast<std::uint8_t>(len),
                                                   static_cast<std::uint8_t>(len >> 8), static_cast<std::uint8_t>(nlen),
                                                   static_cast<std::uint8_t>(nlen >> 8)};
    out.insert(out.end(), std::begin(head), std::end(head));
    out.insert(out.end(), plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(n));
    plain = plain.subspan(n);
  } while (!plain.empty());
}

// A complete deflate stream of `plain`, its last block final.
bool appendCompressed(libdeflate_compressor* compressor, std::span<const std::uint8_t> plain,
                      std::vector<std::uint8_t>& out) {
  const std::size_t at = out.size();
  out.resize(at + libdeflate_deflate_compress_bound(compressor, plain.size()));
  const std::size_t written =
      libdeflate_deflate_compress(compressor, plain.data(), plain.size(), out.data() + at, out.size() - at);
  out.resize(at + written);
  return written > 0;
}

}  // namespace

std::uint32_t gzipCrc(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  return libdeflate_crc32(crc, bytes.data(), bytes.size());
}

bool deflateChunk(std::span<const std::uint8_t> plain, int level, DeflatedChunk& chunk) {
  chunk.output.clear();
  chunk.parts.clear();
  chunk.output.reserve(plain.size() + plain.size() / 64 + 64);
  Compressor compressor;
  IncompressibleTest incompressible;
  std::vector<bool> stored;
  for (std::size_t offset = 0; offset < plain.size(); offset += kPieceSize)
    stored.push_back(incompressible(plain.subspan(offset, std::min(kPieceSize, plain.size() - offset))));
  // Runs of pieces with the same verdict become one part each.
  for (std::size_t first = 0; first < stored.size();) {
    std::size_t last = first + 1;
    while (last < stored.size() && stored[last] == stored[first]) ++last;
    const std::size_t begin = first * kPieceSize;
    const std::span<const std::uint8_t> run = plain.subspan(begin, std::min(last * kPieceSize, plain.size()) - begin);
    if (stored[first]) {
      appendStored(run, chunk.output);
    } else {
      if (!compressor) compressor.reset(libdeflate_alloc_compressor(level));
      if (!compressor || !appendCompressed(compressor.get(), run, chunk.output)) return false;
    }
    chunk.parts.push_back({chunk.output.size(), run.size(), gzipCrc(0, run), !stored[first]});
    first = last;
  }
  return true;
}

}  // namespace mirolvanta
