/*
 * Converts between UTF-8 and UTF-16 with one strict decoder shared by every UTF-8 input, so
 * validation, conversion, length counting and the UTF-16LE secret form all refuse the same text.
 * Code points from U+10000 upward become a surrogate pair, and the reverse direction rejoins a
 * pair before encoding it as UTF-8. A further helper trims a trailing partial sequence from text
 * cut at an arbitrary byte.
 */
#include "platform/Utf16.h"

namespace mirolvanta::platform {
namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one code point starting at text[pos]; advances pos. Returns false on any
// malformed sequence.
bool decodeOne(std::string_view text, std::size_t& pos, char32_t& out) {
  // Callers guarantee pos < text.size(); each loop runs only while that holds.
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    out = lead;
    ++pos;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
    minimum = 0x10000;
  } else {
    // Continuation bytes used as a lead (0x80 to 0xBF) and 0xF8 to 0xFF fail here.
    return false;
  }
  // A sequence cut by the end of the text is refused before any continuation byte past the end is
  // read.
  if (pos + length > text.size()) return false;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[pos + i]);
    if (!isContinuation(byte)) return false;
    value = (value << 6) | (byte & 0x3F);
  }
  // minimum rejects overlong forms: C0 80 decodes to 0, below 0x80, and is refused, as are
  // surrogates and values beyond U+10FFFF.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  out = value;
  pos += length;
  return true;
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::optional<std::u16string> utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // Each UTF-8 byte yields at most one UTF-16 unit, so the size is an upper bound.
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t cp = 0;
    if (!decodeOne(utf8, pos, cp)) return std::nullopt;
    if (cp < 0x10000) {
      out += static_cast<char16_t>(cp);
    } else {
      // Example: U+1F600 minus 0x10000 is 0xF600, giving D800+0x3D = D83D and DC00+0x200 = DE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
  }
  return out;
}

bool isValidUtf8(std::string_view text) {
  std::size_t pos = 0;
  char32_t cp = 0;
  while (pos < text.size())
    if (!decodeOne(text, pos, cp)) return false;
  return true;
}

std::optional<std::string> utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t unit = utf16[i];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A high surrogate as the last unit has no partner and fails.
      if (i + 1 >= utf16.size()) return std::nullopt;
      const char16_t low = utf16[i + 1];
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      appendUtf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{low} - 0xDC00));
      ++i;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return std::nullopt;
    } else {
      appendUtf8(out, unit);
    }
  }
  return out;
}

std::optional<SecretBytes> utf8ToUtf16LE(std::string_view utf8) {
  // Never more code units than UTF-8 bytes: the room is taken once, so the bytes are
  // never moved to a larger buffer.
  SecretBytes bytes;
  bytes.reserve(utf8.size() * 2);
  const auto put = [&bytes](char32_t unit) {
    // Low byte first, as little-endian requires.
    const std::uint8_t pair[2] = {static_cast<std::uint8_t>(unit & 0xFF), static_cast<std::uint8_t>(unit >> 8)};
    bytes.append(pair);
  };
  std::size_t pos = 0;
  char32_t cp = 0;
  while (pos < utf8.size()) {
    if (!decodeOne(utf8, pos, cp)) {
      // cp may hold part of the password, so it is wiped on both exits.
      secureWipe(&cp, sizeof cp);
      return std::nullopt;
    }
    if (cp < 0x10000) {
      put(cp);
    } else {
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  secureWipe(&cp, sizeof cp);
  return bytes;
}

std::optional<std::size_t> utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  std::size_t pos = 0;
  char32_t cp = 0;
  while (pos < utf8.size()) {
    if (!decodeOne(utf8, pos, cp)) return std::nullopt;
    units += cp < 0x10000 ? 1 : 2;
  }
  return units;
}

std::size_t utf8CompletePrefix(std::string_view text) {
  // Find the lead byte of the last sequence (at most three continuation bytes back).
  std::size_t lead = text.size();
  // Looks back at most four bytes for a byte that is not a continuation byte.
  for (std::size_t back = 1; back <= 4 && back <= text.size(); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if (!isContinuation(byte)) {
      lead = text.size() - back;
      break;
    }
  }
  // Empty text, or only continuation bytes in the last four: nothing to trim is found, so the
  // whole length stays.
  if (lead == text.size()) return text.size();
  const auto byte = static_cast<unsigned char>(text[lead]);
  std::size_t expected = 1;
  if ((byte & 0xE0) == 0xC0) expected = 2;
  else if ((byte & 0xF0) == 0xE0) expected = 3;
  else if ((byte & 0xF8) == 0xF0) expected = 4;
  // Example: text ending in E2 82 has 2 bytes from a lead expecting 3, so the result is the lead's
  // index; an ASCII lead expects 1 and never trims.
  return text.size() - lead < expected ? lead : text.size();
}

}  // namespace mirolvanta::platform
