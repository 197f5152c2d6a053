/*
 * Makes and checks the sealed part of a locked-file header. A header is first started: magic,
 * version, salt, R and ivblock are filled, and sealeddigest is set to SHA-256 of R while both are
 * still plain. sealHeader then encrypts both fields in place under the header key. buildheader
 * chains these steps with a key derived from the header's own salt. checkHeader undoes the seal on
 * copies and compares the digest.
 */
#include "lockedfile/HeaderSeal.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>

#include "crypto/BlockChainCipher.h"
#include "crypto/Sha256.h"
#include "platform/SecureBuffer.h"

namespace mirolvanta {
namespace {

// Uses the salt stored in the header, so it serves freshly built and loaded headers alike.
bool headerKeyFor(std::string_view password, const LockedFileHeader& header, KeySpan headerKey) {
  platform::SecureArray<format::kKeySize> derived;
  if (!derivekey(password, header.headersalt, derived.span())) return false;
  padkey(derived.span(), headerKey);
  return true;
}

}  // namespace

bool startHeader(std::uint64_t plainsize, LockedFileHeader& header, const platform::RandomSource& random) {
  std::array<std::uint8_t, format::kSaltSize> salt{};
  return random(salt) && startHeaderWithSalt(salt, plainsize, header, random);
}

bool startHeaderWithSalt(SaltSpan salt, std::uint64_t plainsize, LockedFileHeader& header,
                         const platform::RandomSource& random) {
  // Reset first so nothing from an earlier use of `header` survives.
  header = LockedFileHeader{};
  header.magic = format::kMagic;
  header.version = format::kVersionWritten;
  std::copy(salt.begin(), salt.end(), header.headersalt.begin());
  // R is drawn before ivblock, so a given random source always fills them in the same order.
  if (!random(header.sealedrandom) || !random(header.ivblock)) return false;
  header.plainsize = plainsize;
  // The digest is taken over the plain R, before sealHeader encrypts either field.
  header.sealeddigest = Sha256::of(header.sealedrandom);
  return true;
}

void sealHeader(ConstKeySpan headerKey, LockedFileHeader& header) {
  // The final true selects encryption; checkHeader passes false to reverse the same transform.
  sealHeaderField(headerKey, header.iv(), header.sealedrandom, true);
  sealHeaderField(headerKey, header.iv(), header.sealeddigest, true);
}

bool buildheader(std::string_view password, std::uint64_t plainsize, LockedFileHeader& header, KeySpan headerKey,
                 const platform::RandomSource& random) {
  // Short-circuits: no key is derived when the random draws fail.
  if (!startHeader(plainsize, header, random) || !headerKeyFor(password, header, headerKey)) return false;
  sealHeader(headerKey, header);
  return true;
}

bool checkHeader(std::string_view password, const LockedFileHeader& header) {
  platform::SecureArray<format::kKeySize> headerKey;
  if (!headerKeyFor(password, header, headerKey.span())) return false;
  platform::SecureArray<format::kSealedSize> random;
  platform::SecureArray<format::kSealedSize> digest;
  // Working on copies leaves the stored header sealed and keeps the plain R in wiped memory.
  random.bytes = header.sealedrandom;
  digest.bytes = header.sealeddigest;
  sealHeaderField(headerKey.span(), header.iv(), random.bytes, false);
  sealHeaderField(headerKey.span(), header.iv(), digest.bytes, false);
  const Sha256Digest expected = Sha256::of(random.bytes);
  // CRYPTO_memcmp compares in constant time, so the comparison time does not depend on where the
  // bytes first differ.
  return CRYPTO_memcmp(expected.data(), digest.data(), kSha256Size) == 0;
}

}  // namespace mirolvanta
