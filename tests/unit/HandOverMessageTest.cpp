/*
 * Checks the hand-over message codec against exact bytes. encode writes a header followed by the
 * text as two-byte units and cuts text that would pass kMaxMessageBytes. encodeVerbs marks its
 * message with kVerbCommand and returns nothing for text longer than kMaxVerbUnits. decode reports
 * Complete with the bytes it consumed, NeedMore for a prefix of a message, or Foreign for another
 * command or a length past the limit.
 */
#include "platform/HandOverMessage.h"

#include <gtest/gtest.h>

#include "platform/ByteOrder.h"

namespace mirolvanta::handover {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(HandOverMessage, EncodesTheFixedLayout) {
  const Bytes expected{0x29, 0x80, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 'a', 0x00, 0xE9, 0x00, 0x3D, 0xD8};
  // The lone unpaired surrogate at the end is encoded unchanged as its two bytes; encode does not
  // reject it.
  EXPECT_EQ(encode(u"a\u00E9\xD83D"), expected);
  // 600 units would need more than kMaxMessageBytes, so encode cuts the text to fit exactly that
  // size rather than refusing it.
  EXPECT_EQ(encode(std::u16string(600, u'x')).size(), kMaxMessageBytes);
}

TEST(HandOverMessage, DecodesWholePartialAndForeignMessages) {
  const Bytes whole = encode(u"/home/u/Documents");
  Bytes withTail = whole;
  withTail.push_back(0x77);
  const Decoded complete = decode(withTail);
  EXPECT_EQ(complete.status, Decoded::Status::Complete);
  EXPECT_EQ(complete.text, u"/home/u/Documents");
  EXPECT_EQ(complete.consumed, whole.size());

  // Any prefix of a valid message must ask for more bytes: an empty input, one cut short of the 8
  // bytes used as a header elsewhere in this test, and one missing only its last text byte.
  for (std::size_t cut : {std::size_t{0}, std::size_t{7}, whole.size() - 1})
    EXPECT_EQ(decode(std::span(whole).first(cut)).status, Decoded::Status::NeedMore) << cut;

  Bytes otherCommand = whole;
  otherCommand[0] ^= 1;
  // A length past the limit is judged Foreign from the header alone, before any of its text
  // arrives.
  Bytes overlong{0x29, 0x80, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00};  // 512 units
  for (const Bytes& foreign : {otherCommand, overlong}) EXPECT_EQ(decode(foreign).status, Decoded::Status::Foreign);
}

// Commands on items travel as 32810 with a longer limit; a 32809 keeps its own limit.
TEST(HandOverMessage, VerbMessagesCarryLongListsWhole) {
  const std::u16string list = u"lock" + std::u16string(1, u'\0') + std::u16string(2000, u'p');
  const Bytes message = encodeVerbs(list);
  ASSERT_EQ(message.size(), kHeaderBytes + 2 * list.size());
  EXPECT_EQ(Bytes(message.begin(), message.begin() + 4), (Bytes{0x2A, 0x80, 0x00, 0x00}));
  const Decoded decoded = decode(message);
  EXPECT_EQ(decoded.status, Decoded::Status::Complete);
  EXPECT_EQ(decoded.command, kVerbCommand);
  EXPECT_EQ(decoded.text, list);
  EXPECT_EQ(decode(encode(u"/m")).command, kCommand);

  // Too long to travel is refused, never cut.
  EXPECT_TRUE(encodeVerbs(std::u16string(kMaxVerbUnits + 1, u'x')).empty());
  Bytes overlong{0x2A, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  // The unit count sits at offset 4 as a little-endian 32-bit value, here one unit past
  // kMaxVerbUnits.
  platform::storeLE32(overlong.data() + 4, static_cast<std::uint32_t>(kMaxVerbUnits + 1));
  EXPECT_EQ(decode(overlong).status, Decoded::Status::Foreign);
}

}  // namespace
}  // namespace mirolvanta::handover
