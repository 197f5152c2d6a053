/*
 * Tests the UTF-8/UTF-16 conversions: round trips, refusal of malformed sequences in both
 * directions, and the byte length of a UTF-8 prefix that ends on a whole character.
 */
#include <gtest/gtest.h>

#include "platform/Utf16.h"

using namespace mirolvanta::platform;

TEST(Utf16, RoundTripsBmpAndSupplementaryCharacters) {
  const std::string text = "a\xC3\xBC\xE2\x82\xAC\xF0\x9F\x94\x91";  // a ü € 🔑
  const auto wide = utf8ToUtf16(text);
  ASSERT_TRUE(wide);
  EXPECT_EQ(*wide, (std::u16string{u'a', 0x00FC, 0x20AC, 0xD83D, 0xDD11}));
  EXPECT_EQ(utf16ToUtf8(*wide), text);
  // The little-endian form puts each unit's low byte first, so 0x20AC becomes 0xAC, 0x20.
  const auto le = utf8ToUtf16LE(text);
  ASSERT_TRUE(le);
  EXPECT_EQ(std::vector<std::uint8_t>(le->begin(), le->end()),
            (std::vector<std::uint8_t>{'a', 0, 0xFC, 0, 0xAC, 0x20, 0x3D, 0xD8, 0x11, 0xDD}));
  // Four characters give five units, since the last one needs a surrogate pair.
  EXPECT_EQ(utf16Length(text), 5u);
}

TEST(Utf16, RefusesMalformedInput) {
  for (const std::string& bad : {std::string("\xC0\xAF"),          // overlong '/'
                                 std::string("\xED\xA0\x80"),      // surrogate code point
                                 std::string("\xF4\x90\x80\x80"),  // above U+10FFFF
                                 std::string("\xE2\x82"),          // cut sequence
                                 std::string("\x80"), std::string("\xFF")}) {
    EXPECT_FALSE(utf8ToUtf16(bad)) << testing::PrintToString(bad);
    EXPECT_FALSE(isValidUtf8(bad));
  }
  // An unpaired high surrogate is refused, and so is a low surrogate with no high one before it.
  EXPECT_FALSE(utf16ToUtf8(std::u16string{0xD800}));
  EXPECT_FALSE(utf16ToUtf8(std::u16string{0xDC00, u'a'}));
}

TEST(Utf16, CompletePrefixDropsOnlyACutSequence) {
  EXPECT_EQ(utf8CompletePrefix("abc"), 3u);
  EXPECT_EQ(utf8CompletePrefix("ab\xE2\x82"), 2u);      // € cut after two bytes
  EXPECT_EQ(utf8CompletePrefix("ab\xE2\x82\xAC"), 5u);  // € whole
  EXPECT_EQ(utf8CompletePrefix("\xF0\x9F\x94"), 0u);
  EXPECT_EQ(utf8CompletePrefix(""), 0u);
}
