/*
 * Builds many sealed headers at once and derives all their content keys in one batch call.
 * makeSharedHeaderKey draws one salt and derives one padded header key for a whole job, and the
 * first prepareHeaders seals every header under it. The second prepareHeaders gives each header
 * its own salt and derives all those header keys in a single batch before sealing. Both fill a
 * local vector and append to `out` only when every step succeeded, so a failure leaves `out` as it
 * was.
 */
#include "lockedfile/HeaderBatch.h"

#include "lockedfile/HeaderSeal.h"
#include "crypto/KeyDerivationBatch.h"

namespace mirolvanta {

namespace {

// The content keys of sealed headers: derived from each sealeddigest as stored.
bool deriveContentKeys(std::string_view password, std::vector<PreparedHeader>& made) {
  // Parallel lists: entry i of `salts` and of `keys` both belong to made[i].
  std::vector<SaltSpan> salts;
  std::vector<KeySpan> keys;
  // By reference, so the spans point into the elements of `made`, which stay in place because the
  // vector is not resized afterwards.
  for (auto& header : made) {
    salts.push_back(header.header.sealeddigest);
    keys.push_back(header.contentKey.span());
  }
  return deriveKeys(password, salts, keys);
}

}  // namespace

bool makeSharedHeaderKey(std::string_view password, const platform::RandomSource& random, SharedHeaderKey& out) {
  platform::SecureArray<format::kKeySize> derived;
  // The salt is drawn before any derivation, and derivation is skipped when no random bytes come.
  if (!random(out.salt) || !derivekey(password, out.salt, derived.span())) return false;
  padkey(derived.span(), out.key.span());
  return true;
}

bool prepareHeaders(std::string_view password, const SharedHeaderKey& shared, std::size_t count,
                    const platform::RandomSource& random, std::vector<PreparedHeader>& out) {
  std::vector<PreparedHeader> made(count);
  for (auto& header : made) {
    // plainsize is 0 here; every header gets its own R and ivblock.
    if (!startHeaderWithSalt(shared.salt, 0, header.header, random)) return false;
    sealHeader(shared.key.span(), header.header);
  }
  // Must follow sealing: the salt for each content key is the sealed digest.
  if (!deriveContentKeys(password, made)) return false;
  for (auto& header : made) out.push_back(std::move(header));
  return true;
}

bool prepareHeaders(std::string_view password, std::size_t count, const platform::RandomSource& random,
                    std::vector<PreparedHeader>& out) {
  std::vector<PreparedHeader> made(count);
  std::vector<SaltSpan> salts;
  // Sized up front so the spans pushed into `keys` keep pointing at live storage.
  std::vector<platform::SecureArray<format::kKeySize>> derived(count);
  std::vector<KeySpan> keys;
  for (std::size_t i = 0; i < count; ++i) {
    // startHeader draws a fresh headersalt for each header.
    if (!startHeader(0, made[i].header, random)) return false;
    salts.push_back(made[i].header.headersalt);
    keys.push_back(derived[i].span());
  }
  // The header keys first: the content key is derived from the sealed digest, which
  // exists only once the header key has sealed it.
  if (!deriveKeys(password, salts, keys)) return false;
  for (std::size_t i = 0; i < count; ++i) {
    // One padded key per header, wiped as soon as it has sealed that header.
    platform::SecureArray<format::kKeySize> headerKey;
    padkey(derived[i].span(), headerKey.span());
    sealHeader(headerKey.span(), made[i].header);
  }
  if (!deriveContentKeys(password, made)) return false;
  for (auto& header : made) out.push_back(std::move(header));
  return true;
}

}  // namespace mirolvanta
