#pragma once
// SHA-256 with the digest implementation fetched once and the context reused, so the
// per-block key chain costs no allocation. Not thread-safe: one object per thread.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>

namespace mirolvanta {

inline constexpr std::size_t kSha256Size = 32;
using Sha256Digest = std::array<std::uint8_t, kSha256Size>;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // SHA-256 of the concatenation of `parts`, written to `out` (which may alias a part).
  void digest(std::initializer_list<std::span<const std::uint8_t>> parts, std::span<std::uint8_t, kSha256Size> out);

  // One-shot convenience.
  [[nodiscard]] static Sha256Digest of(std::span<const std::uint8_t> data);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace mirolvanta
