#pragma once
// The compression stage as streams, so that locking and unlocking never put the
// compressed plaintext on disk.
//
// GzipDeflater writes exactly the bytes compressfile writes for the same input (zlib's
// gzip wrapper, default level and strategy, 15-bit window, memory level 8; no name and
// no time in the header), whatever the sizes of the pieces it is handed. Given a
// modification time, it differs only in the header: MTIME, and the extra field where
// MTIME cannot hold the time exactly (GzipHeader.h), both of which gzip readers pass over.
//
// GzipInflater checks what it reads: the input must begin with the gzip magic; deflate
// errors, a CRC-32 or length mismatch in a trailer, a stream that ends inside a member,
// and trailing bytes that are not another gzip member are all failures.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "compress/ByteSink.h"
#include "compress/GzipHeader.h"

namespace mirolvanta {

class GzipDeflater {
 public:
  // `time`, when given, goes into the header.
  explicit GzipDeflater(ByteSink& out, std::optional<FileTime> time = std::nullopt);
  ~GzipDeflater();
  GzipDeflater(const GzipDeflater&) = delete;
  GzipDeflater& operator=(const GzipDeflater&) = delete;

  // False once the sink refused output (sticky).
  [[nodiscard]] bool write(std::span<const std::uint8_t> plain);
  // Ends the stream: the last deflate block and the CRC-32 and length trailer.
  [[nodiscard]] bool finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

class GzipInflater {
 public:
  enum class Status { Ok, NotGzip, Damaged, SinkFailed };

  explicit GzipInflater(ByteSink& out);
  ~GzipInflater();
  GzipInflater(const GzipInflater&) = delete;
  GzipInflater& operator=(const GzipInflater&) = delete;

  // False on the first failure (sticky); status() tells which.
  [[nodiscard]] bool write(std::span<const std::uint8_t> compressed);
  // True when the input ended right after a complete member. An input that ends inside
  // a member (or is empty) makes the status Damaged (NotGzip when empty).
  [[nodiscard]] bool finish();

  [[nodiscard]] Status status() const;
  [[nodiscard]] std::uint64_t plainBytes() const;
  // The time the first member's header carries, once it has been read.
  [[nodiscard]] std::optional<FileTime> modificationTime() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace mirolvanta
