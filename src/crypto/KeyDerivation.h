#pragma once
// The password-based key of the locked-file format and of the credential hashes.
//
//   derivekey(P, salt): H = SHA-256(salt || UTF-16LE(P)); then for i = 0 .. 49,999:
//                       H = SHA-256(H || LE32(i)). The result is H.
//   padkey(K)         : SHA-256 of the 32 bytes K[j] XOR 0x36.
//
// The password is the program's narrow text (UTF-8) and is hashed as UTF-16LE code
// units; characters outside the BMP count as their two surrogate units.

#include <cstdint>
#include <span>
#include <string_view>

#include "format/LockedFileFormat.h"

namespace mirolvanta {

using KeySpan = std::span<std::uint8_t, format::kKeySize>;
using ConstKeySpan = std::span<const std::uint8_t, format::kKeySize>;
using SaltSpan = std::span<const std::uint8_t, format::kSaltSize>;

// False (and `out` zeroed) when the password is not valid UTF-8. An empty password is
// hashed like any other; callers that refuse it do so themselves.
[[nodiscard]] bool derivekey(std::string_view password, SaltSpan salt, KeySpan out);

void padkey(ConstKeySpan key, KeySpan out);

}  // namespace mirolvanta
