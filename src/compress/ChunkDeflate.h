#pragma once
// Deflate of one chunk of a gzip stream with libdeflate, for the parallel deflater.
//
// libdeflate compresses whole buffers and always ends its output with a final block, so
// a compressed stretch ends its gzip member. Stretches that deflate cannot shrink are
// written here as stored blocks that are not final: they leave the member open, and
// incompressible data (the most common locked file) stays one member. A chunk therefore
// becomes a sequence of parts; each part is whole deflate blocks of some plain bytes,
// and says whether its last block is final (the member ends after it).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace mirolvanta {

// The compression level of lock, on libdeflate's scale. Level 6 writes a little less than
// zlib's default level on real files (0.5 % less on 128 MiB of system files, each 1 MiB
// chunk on its own) at 2.2 times its speed per core. Level 4 is faster still, but on
// programs it writes up to 1.5 % more than zlib.
inline constexpr int kDeflateLevel = 6;

struct DeflatePart {
  std::size_t outputEnd = 0;  // where the part's bytes end in the chunk's output
  std::size_t plainSize = 0;  // plain bytes it holds
  std::uint32_t crc = 0;      // CRC-32 of those bytes
  bool endsMember = false;    // its last block is final
};

struct DeflatedChunk {
  std::vector<std::uint8_t> output;
  std::vector<DeflatePart> parts;
};

// Deflates `plain` at `level` into `chunk` (replacing what it held). False only when the
// compressor could not be made (out of memory).
[[nodiscard]] bool deflateChunk(std::span<const std::uint8_t> plain, int level, DeflatedChunk& chunk);

// The gzip CRC-32 of `bytes` continuing from `crc`.
[[nodiscard]] std::uint32_t gzipCrc(std::uint32_t crc, std::span<const std::uint8_t> bytes);

}  // namespace mirolvanta
