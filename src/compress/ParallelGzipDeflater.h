#pragma once
// Gzip compression on several cores: the input is cut into 1 MiB chunks, each deflated
// with libdeflate on a thread of its own (ChunkDeflate), and the pieces are written in
// order. Stretches of 64 KiB that deflate cannot shrink (already compressed or encrypted
// data) are stored. Each compressed stretch ends a gzip member, so the stream is a
// series of standard members, every one with the same header (and time); gzip readers
// (zlib's, GNU gzip, Python's, ours) read the series as one file. Incompressible input
// stays one member. The size stays within about a percent of zlib's default level.
// Memory is a few chunks, whatever the size of the input.
//
// Same interface as GzipDeflater (a `time` goes into each member's header); not
// thread-safe itself (one object per stream).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "compress/ByteSink.h"
#include "compress/ChunkDeflate.h"
#include "compress/GzipHeader.h"

namespace mirolvanta {

class ParallelGzipDeflater {
 public:
  static constexpr std::size_t kChunkSize = 1 << 20;

  // `level`: libdeflate's scale, 1 (fastest) to 12; lock uses kDeflateLevel.
  ParallelGzipDeflater(ByteSink& out, unsigned threads, std::optional<FileTime> time = std::nullopt,
                       int level = kDeflateLevel);
  ~ParallelGzipDeflater();
  ParallelGzipDeflater(const ParallelGzipDeflater&) = delete;
  ParallelGzipDeflater& operator=(const ParallelGzipDeflater&) = delete;

  [[nodiscard]] bool write(std::span<const std::uint8_t> plain);
  [[nodiscard]] bool finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace mirolvanta
