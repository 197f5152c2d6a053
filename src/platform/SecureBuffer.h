#pragma once
// Fixed-size buffers for key material, wiped when they go out of scope so that keys
// do not linger in freed memory.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace mirolvanta::platform {

// Overwrites memory in a way the optimiser may not remove (OPENSSL_cleanse).
void secureWipe(void* data, std::size_t size) noexcept;

template <std::size_t N>
class SecureArray {
 public:
  SecureArray() { bytes.fill(0); }
  ~SecureArray() { secureWipe(bytes.data(), N); }
  SecureArray(const SecureArray&) = default;
  SecureArray& operator=(const SecureArray&) = default;

  std::uint8_t* data() { return bytes.data(); }
  const std::uint8_t* data() const { return bytes.data(); }
  static constexpr std::size_t size() { return N; }
  std::span<std::uint8_t, N> span() { return std::span<std::uint8_t, N>(bytes); }
  std::span<const std::uint8_t, N> span() const { return std::span<const std::uint8_t, N>(bytes); }

  std::array<std::uint8_t, N> bytes;
};

}  // namespace mirolvanta::platform
