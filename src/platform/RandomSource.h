#pragma once
// Where random bytes come from. Production code draws from OpenSSL's generator; tests
// inject a fixed sequence so that a locked file can be compared byte for byte.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace mirolvanta::platform {

// Fills the span; false when no random bytes could be had.
using RandomSource = std::function<bool(std::span<std::uint8_t>)>;

// OpenSSL's cryptographically secure generator (RAND_bytes).
[[nodiscard]] RandomSource systemRandom();

// Hands out the given bytes in order, then fails. For tests and fixtures only.
[[nodiscard]] RandomSource fixedRandom(std::vector<std::uint8_t> bytes);

}  // namespace mirolvanta::platform
