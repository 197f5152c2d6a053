#pragma once
// Exact conversions between the program's narrow encoding (UTF-8) and UTF-16.
// Text from outside that is not valid UTF-8 (overlong forms, surrogate code points,
// values above U+10FFFF, cut sequences) is refused rather than guessed at.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SecureBuffer.h"

namespace mirolvanta::platform {

[[nodiscard]] std::optional<std::u16string> utf8ToUtf16(std::string_view utf8);

[[nodiscard]] bool isValidUtf8(std::string_view text);

// Refuses unpaired surrogates.
[[nodiscard]] std::optional<std::string> utf16ToUtf8(std::u16string_view utf16);

// UTF-8 text as UTF-16LE bytes without a terminator (two bytes per code unit), in wiped
// memory and with no other copy made on the way: a password takes this form for the key
// derivation.
[[nodiscard]] std::optional<SecretBytes> utf8ToUtf16LE(std::string_view utf8);

// The number of UTF-16 code units of UTF-8 text, without making the text; nothing for
// text that is not valid UTF-8.
[[nodiscard]] std::optional<std::size_t> utf16Length(std::string_view utf8);

// For text that was cut at an arbitrary byte: the length without a trailing incomplete
// UTF-8 sequence, so that cutting a message never leaves half a character.
[[nodiscard]] std::size_t utf8CompletePrefix(std::string_view text);

}  // namespace mirolvanta::platform
