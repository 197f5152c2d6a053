#pragma once
// Gzip compression on several cores, as pigz does it: the input is cut into 1 MiB
// chunks; each chunk is deflated on its own thread at the default level, primed with the
// 32 KiB before it as dictionary and ended with a sync flush (the last one with the
// final block); the pieces are joined in order into one standard gzip member with the
// combined CRC-32 and length. Stretches of 64 KiB that deflate cannot shrink (already
// compressed or encrypted data) are stored rather than deflated. Any gzip reader opens
// the result; its size stays within about a percent of single-threaded deflate. Memory is a few chunks, whatever the size
// of the input.
//
// Same interface as GzipDeflater (a non-zero `mtime` goes into the header's MTIME
// field); not thread-safe itself (one object per stream).

#include <cstdint>
#include <memory>
#include <span>

#include "compress/ByteSink.h"

namespace mirolvanta {

class ParallelGzipDeflater {
 public:
  static constexpr std::size_t kChunkSize = 1 << 20;
  static constexpr std::size_t kDictionarySize = 32 * 1024;

  ParallelGzipDeflater(ByteSink& out, unsigned threads, std::uint32_t mtime = 0);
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
