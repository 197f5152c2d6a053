#include "lockedfile/HeaderBatch.h"

#include "lockedfile/HeaderSeal.h"
#include "crypto/KeyDerivationBatch.h"

namespace mirolvanta {

bool prepareHeaders(std::string_view password, std::size_t count, const platform::RandomSource& random,
                    std::vector<PreparedHeader>& out) {
  std::vector<PreparedHeader> made(count);
  std::vector<SaltSpan> salts;
  std::vector<platform::SecureArray<format::kKeySize>> derived(count);
  std::vector<KeySpan> keys;
  for (std::size_t i = 0; i < count; ++i) {
    if (!startHeader(0, made[i].header, random)) return false;
    salts.push_back(made[i].header.headersalt);
    keys.push_back(derived[i].span());
  }
  // The header keys first: the content key is derived from the sealed digest, which
  // exists only once the header key has sealed it.
  if (!deriveKeys(password, salts, keys)) return false;
  salts.clear();
  keys.clear();
  for (std::size_t i = 0; i < count; ++i) {
    platform::SecureArray<format::kKeySize> headerKey;
    padkey(derived[i].span(), headerKey.span());
    sealHeader(headerKey.span(), made[i].header);
    salts.push_back(made[i].header.sealeddigest);
    keys.push_back(made[i].contentKey.span());
  }
  if (!deriveKeys(password, salts, keys)) return false;
  for (auto& header : made) out.push_back(std::move(header));
  return true;
}

}  // namespace mirolvanta
