#pragma once
// The length and gzip CRC-32 of a stream of plain bytes: what a read-back compares
// with what went in.

#include <cstdint>
#include <span>

#include "compress/ByteSink.h"

namespace mirolvanta {

struct PlainDigest {
  std::uint64_t length = 0;
  std::uint32_t crc = 0;
  void add(std::span<const std::uint8_t> bytes);
  friend bool operator==(const PlainDigest&, const PlainDigest&) = default;
};

// Passes the bytes on to `next` (when given) and keeps their digest.
class DigestSink : public ByteSink {
 public:
  explicit DigestSink(ByteSink* next = nullptr) : m_next(next) {}
  bool write(std::span<const std::uint8_t> bytes) override;
  [[nodiscard]] const PlainDigest& digest() const { return m_digest; }

 private:
  ByteSink* m_next;
  PlainDigest m_digest;
};

}  // namespace mirolvanta
