// SHA-256 of a 36-byte message with the SHA extensions: the message fits one padded
// block, so this is one compression from the standard initial state. The message has
// the key chain's shape (32 bytes and a little-endian 32-bit word), so it is one step of
// the chain (ShaNiChain.cpp) from those 32 bytes with that word as the counter.
// Called only after fast::available().

#include <cstring>

#include "crypto/fast/FastCrypto.h"
#include "platform/SecureBuffer.h"

namespace mirolvanta::fast {

void sha256Of36(const std::uint8_t* message36, std::uint8_t* digest32) {
  std::uint8_t key[32];
  std::memcpy(key, message36, sizeof key);
  const std::uint32_t word =
      static_cast<std::uint32_t>(message36[32]) | static_cast<std::uint32_t>(message36[33]) << 8 |
      static_cast<std::uint32_t>(message36[34]) << 16 | static_cast<std::uint32_t>(message36[35]) << 24;
  sha256Chain(key, word, 1, digest32);
  platform::secureWipe(key, sizeof key);  // the caller's digest is the one copy it keeps
}

}  // namespace mirolvanta::fast
