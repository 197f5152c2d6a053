/*
 * Tests for AppLog check that each accepted message becomes one line: a bracketed level word, then
 * an [HH:MM:SS] stamp, then the printf-style text. Messages below the threshold are dropped. A
 * disabled log or one with no name writes no file but still reports success. The tests also check
 * that messages longer than the buffer are cut at a character boundary and that writers on several
 * threads never mix their lines. Each test reads the file back through linesOf and compares the
 * lines with a pattern.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <sstream>
#include <thread>

#include "TestSupport.h"
#include "platform/AppLog.h"

using namespace mirolvanta;
using namespace mirolvanta::test;

namespace {
// getline drops each newline and yields no empty element after the final one, so the vector's size
// equals the number of messages written.
std::vector<std::string> linesOf(const std::filesystem::path& path) {
  std::istringstream in(readText(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
}  // namespace

TEST(AppLog, StartsEnabledWithThresholdZero) {
  AppLog log("x.log", "");
  EXPECT_TRUE(log.enabled());
  EXPECT_EQ(log.threshold(), 0);
}

TEST(AppLog, WritesOneLinePerMessageWithTheLevelWord) {
  TempDir dir;
  AppLog log((dir / "mirollog.log").string(), "");
  // Levels 0 to 2 have their own words, padded to four characters as in "err "; level 5 has no
  // word of its own and is shown as "----".
  const std::pair<int, const char*> cases[] = {{0, "info"}, {1, "warn"}, {2, "err "}, {5, "----"}};
  for (const auto& [level, word] : cases) EXPECT_TRUE(log.write(level, "[%s] %d done.", "codec", level));
  // Level -1 is below threshold 0, so write still returns true but adds no line; that is why
  // exactly four lines are expected.
  EXPECT_TRUE(log.write(-1, "below the threshold: dropped"));

  const auto lines = linesOf(dir / "mirollog.log");
  ASSERT_EQ(lines.size(), std::size(cases));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string expected = std::string("[") + cases[i].second + "]";
    EXPECT_EQ(lines[i].substr(0, expected.size()), expected) << lines[i];
    // The time stamp follows the level bracket directly, and the message follows the stamp with no
    // separator.
    EXPECT_TRUE(
        std::regex_match(lines[i].substr(expected.size()), std::regex(R"(\[\d\d:\d\d:\d\d\]\[codec\] \d done\.)")))
        << lines[i];
  }
  EXPECT_EQ(readText(dir / "mirollog.log").back(), '\n');
}

TEST(AppLog, DisabledOrNamelessLogCreatesNoFile) {
  TempDir dir;
  AppLog disabled((dir / "off.log").string(), "");
  disabled.setEnabled(false);
  // Writing while disabled is not a failure: write returns true and no file is created.
  EXPECT_TRUE(disabled.write(kLogError, "nothing"));
  EXPECT_FALSE(std::filesystem::exists(dir / "off.log"));

  AppLog nameless("", "");
  EXPECT_TRUE(nameless.write(kLogError, "nothing"));
  // With an empty name nothing is written anywhere, so the temporary folder stays empty.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(AppLog, DisabledWriteStillWaitsForTheMutex) {
  AppLog log("", "");
  log.setEnabled(false);
  std::atomic<bool> written{false};
  // The test thread holds the log's mutex, so the writer can finish only after it is released,
  // even though the log is disabled.
  std::unique_lock held(log.mutex());
  std::thread writer([&] {
    log.write(kLogInfo, "blocked");
    written = true;
  });
  // This check depends on timing: after 100 ms the blocked writer must still not have set the
  // flag.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(written);  // still waiting for the mutex this thread holds
  held.unlock();
  writer.join();
  EXPECT_TRUE(written);
}

TEST(AppLog, LongMessageIsCutToTheBufferWithoutSplittingACharacter) {
  TempDir dir;
  AppLog log((dir / "long.log").string(), "");
  // 32,766 ASCII bytes then a 3-byte character: the character does not fit whole.
  const std::string message = std::string(AppLog::kBufferSize - 2, 'x') + "\xE2\x82\xAC" + "tail";
  log.write(kLogInfo, "%s", message.c_str());
  const auto lines = linesOf(dir / "long.log");
  ASSERT_EQ(lines.size(), 1u);
  // "[info]" takes six characters, so searching for ']' from index 6 finds the end of the time
  // stamp, and body is the message alone.
  const std::string body = lines[0].substr(lines[0].find(']', 6) + 1);
  // The 3-byte character would not fit whole, so it is dropped along with "tail" rather than cut
  // in half.
  EXPECT_EQ(body, std::string(AppLog::kBufferSize - 2, 'x'));
}

TEST(AppLog, ConcurrentWritersNeverInterleaveLines) {
  TempDir dir;
  AppLog log((dir / "busy.log").string(), "");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&log, t] {
      for (int i = 0; i < 100; ++i) log.write(kLogInfo, "thread %d message %d", t, i);
    });
  for (auto& thread : threads) thread.join();
  const auto lines = linesOf(dir / "busy.log");
  // Four threads writing 100 messages each give 400 lines; if two writes mixed, the count or a
  // full-line match would fail.
  ASSERT_EQ(lines.size(), 400u);
  for (const auto& line : lines)
    EXPECT_TRUE(std::regex_match(line, std::regex(R"(\[info\]\[\d\d:\d\d:\d\d\]thread \d message \d+)"))) << line;
}
