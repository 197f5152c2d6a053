/*
 * Tests for DebugTrace, read through a replaceable sink. Capture installs a collecting sink and
 * puts the previous sink back when it is destroyed, so each test sees only its own output. Each
 * message arrives as a timestamped, level-tagged piece followed by a separate line feed, cut to
 * the trace buffer without splitting a multibyte character.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/DebugTrace.h"

using namespace mirolvanta;

namespace {
// Captures every piece the trace sends while it lives.
class Capture {
 public:
  Capture() {
    // setTraceSink returns the sink it replaced, and the destructor puts that one back.
    m_previous = setTraceSink([this](std::string_view piece) { pieces.emplace_back(piece); });
  }
  ~Capture() { setTraceSink(m_previous); }
  std::vector<std::string> pieces;

 private:
  TraceSink m_previous;
};
}  // namespace

TEST(DebugTrace, SendsThePrefixedMessageThenALoneLineFeed) {
  // Level 7 lies outside 0 to 2 and gets the "----" tag.
  const std::pair<int, const char*> cases[] = {{0, "Info"}, {1, "Warn"}, {2, "Err "}, {7, "----"}};
  for (const auto& [level, word] : cases) {
    Capture capture;
    EXPECT_TRUE(DebugTrace(level, "__FILE__='%s',__LINE__=%d", "TarnTree.cpp", 42));
    ASSERT_EQ(capture.pieces.size(), 2u);
    EXPECT_TRUE(std::regex_match(capture.pieces[0], std::regex(R"(\[\d\d:\d\d:\d\d\]\[)" + std::string(word) +
                                                               R"(\]__FILE__='TarnTree\.cpp',__LINE__=42)")))
        << capture.pieces[0];
    EXPECT_EQ(capture.pieces[1], "\n");
  }
}

TEST(DebugTrace, LongMessageIsCutBehindAWholePrefix) {
  Capture capture;
  const std::string message = std::string(2000, 'm');
  DebugTrace(0, "%s", message.c_str());
  const std::string& line = capture.pieces.at(0);
  // A 2000-byte message overflows, so the piece is kTraceBufferSize - 1 bytes long, one byte left
  // for the terminator.
  EXPECT_EQ(line.size(), kTraceBufferSize - 1);
  EXPECT_TRUE(std::regex_match(line.substr(0, 16), std::regex(R"(\[\d\d:\d\d:\d\d\]\[Info\])")));
  EXPECT_EQ(line.substr(16), std::string(kTraceBufferSize - 1 - 16, 'm'));
}

TEST(DebugTrace, CutNeverSplitsACharacter) {
  Capture capture;
  // Prefix is 16 bytes; 1006 'a' leave one byte of room for a two-byte 'ü'.
  const std::string message = std::string(1006, 'a') + "\xC3\xBC";
  DebugTrace(0, "%s", message.c_str());
  // Only the a's follow the 16-byte prefix, so the character that does not fit is dropped whole
  // rather than half kept.
  EXPECT_EQ(capture.pieces.at(0).substr(16), std::string(1006, 'a'));
}

TEST(DebugTrace, RestoringTheDefaultSinkStopsCapture) {
  std::vector<std::string> seen;
  const TraceSink previous = setTraceSink([&](std::string_view piece) { seen.emplace_back(piece); });
  DebugTrace(0, "one");
  setTraceSink(previous);
  DebugTrace(0, "two");
  // Both pieces of "one" (the text and its line feed) were seen; "two" went to the restored sink.
  EXPECT_EQ(seen.size(), 2u);
}
