/*
 * Supplies the two RandomSource closures: one draws from OpenSSL, one hands out a fixed pool.
 */
#include "platform/RandomSource.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <openssl/rand.h>

namespace mirolvanta::platform {

RandomSource systemRandom() {
  return [](std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
      // RAND_bytes takes an int count, so a larger request is filled in chunks of at most INT_MAX
      // bytes.
      const int chunk = static_cast<int>(std::min<std::size_t>(out.size() - done, INT_MAX));
      if (RAND_bytes(out.data() + done, chunk) != 1) return false;
      done += static_cast<std::size_t>(chunk);
    }
    return true;
  };
}

RandomSource fixedRandom(std::vector<std::uint8_t> bytes) {
  // Shared so that every copy of the std::function draws from the same pool and position.
  auto state = std::make_shared<std::pair<std::vector<std::uint8_t>, std::size_t>>(std::move(bytes), 0);
  return [state](std::span<std::uint8_t> out) {
    auto& [pool, used] = *state;
    if (pool.size() - used < out.size()) return false;
    std::copy_n(pool.begin() + static_cast<std::ptrdiff_t>(used), out.size(), out.begin());
    used += out.size();
    return true;
  };
}

}  // namespace mirolvanta::platform
