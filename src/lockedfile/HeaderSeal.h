#pragma once
// The header's key material. buildheader makes a fresh header; checkHeader tells
// whether a password is the one a header was sealed under.
//
// Header key KH = padkey(derivekey(password, headersalt)). sealedrandom holds a random
// R and sealeddigest holds SHA-256(R), each AES-256-CBC encrypted under KH from ivblock
// bytes 0-15 (the chain restarts for each field).

#include <cstdint>
#include <string_view>

#include "crypto/KeyDerivation.h"
#include "format/LockedFileHeader.h"
#include "platform/RandomSource.h"

namespace mirolvanta {

// Draws headersalt (32), R (32) and ivblock (64) from `random`, in that order, and
// seals R and its digest. `headerKey` receives KH. False when the password is not
// valid UTF-8 or no random bytes could be had.
[[nodiscard]] bool buildheader(std::string_view password, std::uint64_t plainsize, LockedFileHeader& header,
                               KeySpan headerKey, const platform::RandomSource& random);

// The two halves of buildheader, for headers made many at a time (HeaderBatch.h): the
// fresh fields (false when no random bytes could be had), then the seal under KH.
[[nodiscard]] bool startHeader(std::uint64_t plainsize, LockedFileHeader& header, const platform::RandomSource& random);
// startHeader with a headersalt given rather than drawn: R (32) and ivblock (64) only.
// Headers that share a salt share the header key (HeaderBatch.h).
[[nodiscard]] bool startHeaderWithSalt(SaltSpan salt, std::uint64_t plainsize, LockedFileHeader& header,
                                       const platform::RandomSource& random);
void sealHeader(ConstKeySpan headerKey, LockedFileHeader& header);

// True when `password` unseals the header: SHA-256 of the decrypted sealedrandom
// equals the decrypted sealeddigest. False for any other password (or invalid UTF-8).
[[nodiscard]] bool checkHeader(std::string_view password, const LockedFileHeader& header);

}  // namespace mirolvanta
