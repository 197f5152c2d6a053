#include "compress/ChunkDeflate.h"

#include "compress/IncompressibleTest.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <libdeflate.h>
#include <memory>

namespace mirolvanta {
namespace {

// Pieces of a chunk that deflate cannot shrink (compressed or encrypted data, media)
// are stored instead: deflating them costs most of the time of a lock and gains
// nothing. A repeat further back than the piece's own 64 KiB is out of deflate's 32 KiB
// window, so each piece is judged on its own.
constexpr std::size_t kPieceSize = 64 * 1024;
// A stored block holds at most 65535 bytes (its length field is 16 bits).
constexpr std::size_t kStoredBlockMax = 65535;
constexpr std::size_t kStoredBlockHeader = 5;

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
