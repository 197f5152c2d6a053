#pragma once
// Many key derivations under one password at once: derivekey(password, salt) for each
// salt, with exactly its results. Where the processor has wide vector registers, 16
// (AVX-512) or 8 (AVX2) derivations run side by side in their lanes for about the price
// of one or two alone (crypto/fast/ShaLanes.h); elsewhere they run one after another.

#include <cstddef>
#include <span>
#include <string_view>

#include "crypto/KeyDerivation.h"

namespace mirolvanta {

// From how many derivations on, one call of deriveKeys costs less than that many calls
// of derivekey; 0 when it never does on this processor.
[[nodiscard]] std::size_t derivationsWorthBatching();
// How many derivations fill one pass of the fastest path: a caller that can choose
// gives deriveKeys this many at a time. 1 when there is nothing to fill.
[[nodiscard]] std::size_t derivationsPerCall();

// out[i] = derivekey(password, salts[i]) for every i (the spans have one size). False
// (every key zeroed) when the password is not valid UTF-8.
[[nodiscard]] bool deriveKeys(std::string_view password, std::span<const SaltSpan> salts, std::span<const KeySpan> out);

}  // namespace mirolvanta
