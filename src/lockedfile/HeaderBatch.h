#pragma once
// Headers for locked files made many at a time: each exactly as buildheader makes one
// (plainsize 0, the writer fills it in), with the key of the content that follows it.
// The keys of many headers are derived together (KeyDerivationBatch.h), which is where
// the time of locking a small file goes.

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "format/LockedFileFormat.h"
#include "format/LockedFileHeader.h"
#include "platform/RandomSource.h"
#include "platform/SecureBuffer.h"

namespace mirolvanta {

struct PreparedHeader {
  LockedFileHeader header;  // sealed
  platform::SecureArray<format::kKeySize> contentKey;
};

// The header key of one lock job: a random headersalt and its key KH =
// padkey(derivekey(password, headersalt)). Headers made under it share that salt and
// KH, so a job derives KH once instead of once per file; each header still has its own
// random R and ivblock, hence its own sealeddigest and its own content keys. Readers
// need nothing of this: every header carries its salt. Wiped when it goes.
struct SharedHeaderKey {
  std::array<std::uint8_t, format::kSaltSize> salt{};
  platform::SecureArray<format::kKeySize> key;  // KH
};

// Draws the salt (32 random bytes) and derives KH. False when the password is not valid
// UTF-8 or no random bytes could be had.
[[nodiscard]] bool makeSharedHeaderKey(std::string_view password, const platform::RandomSource& random,
                                       SharedHeaderKey& out);

// Appends `count` headers sealed under `shared` (made for `password`) to `out`; their
// content keys are derived together. Draws R and ivblock of each header, in that order.
// False (nothing appended) as prepareHeaders below.
[[nodiscard]] bool prepareHeaders(std::string_view password, const SharedHeaderKey& shared, std::size_t count,
                                  const platform::RandomSource& random, std::vector<PreparedHeader>& out);

// Appends `count` headers for `password` to `out`, each with its own headersalt. False (nothing appended) when the
// password is not valid UTF-8 or no random bytes could be had.
[[nodiscard]] bool prepareHeaders(std::string_view password, std::size_t count, const platform::RandomSource& random,
                                  std::vector<PreparedHeader>& out);

}  // namespace mirolvanta
