/*
 * Computes the password key and the padded key. derivekey hashes the salt and the UTF-16LE text
 * once, then runs the numbered rounds either through fast::sha256Chain or through a portable
 * SHA-256 loop, as useFastCrypto decides at each call.
 */
#include "crypto/KeyDerivation.h"

#include <algorithm>

#include "crypto/CryptoBackend.h"
#include "crypto/Sha256.h"
#include "crypto/fast/FastCrypto.h"
#include "platform/ByteOrder.h"
#include "platform/SecureBuffer.h"
#include "platform/Utf16.h"

namespace mirolvanta {

bool derivekey(std::string_view password, SaltSpan salt, KeySpan out) {
  // The output is zeroed first, so a failed conversion leaves all zeros in out.
  std::fill(out.begin(), out.end(), 0);
  auto wide = platform::utf8ToUtf16LE(password);
  if (!wide) return false;

  Sha256 sha;
  sha.digest({salt, std::span<const std::uint8_t>(wide->data(), wide->size())}, out);

  if (useFastCrypto()) {
    // Each round hashes 36 bytes: the running hash and the round number, as the
    // body's key chain does.
    platform::SecureArray<format::kKeySize> running;
    std::copy(out.begin(), out.end(), running.data());
    // The null target means no per-round keys are kept. The final hash is read back from running,
    // which sits in wiped memory.
    fast::sha256Chain(running.data(), 0, format::kKeyDerivationRounds, nullptr);
    std::copy_n(running.data(), format::kKeySize, out.begin());
    return true;
  }
  std::uint8_t counter[4];
  for (std::uint32_t i = 0; i < format::kKeyDerivationRounds; ++i) {
    platform::storeLE32(counter, i);
    sha.digest({out, counter}, out);
  }
  return true;
}

void padkey(ConstKeySpan key, KeySpan out) {
  platform::SecureArray<format::kKeySize> padded;
  // Each of the 32 key bytes is XORed with kPadKeyXor before the single hash.
  for (std::size_t i = 0; i < format::kKeySize; ++i) padded.bytes[i] = key[i] ^ format::kPadKeyXor;
  Sha256 sha;
  sha.digest({padded.span()}, out);
}

}  // namespace mirolvanta
