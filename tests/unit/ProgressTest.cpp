// A job's progress in bytes: the count of a tree, the files' reports, items that end
// without reports, a real lock of a tree moving before its one item ends; and the rate
// and time left a display works out from what it samples.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TestSupport.h"
#include "fileops/ByteTally.h"
#include "fileops/JobRunner.h"
#include "fileops/ProgressRate.h"

using namespace mirolvanta;
using namespace mirolvanta::test;
namespace fs = std::filesystem;

TEST(ByteTally, CountsTreesAndFollowsReportsUntilTheItemsEnd) {
  TempDir dir;
  fs::create_directories(dir / "tree" / "sub");
  writeBytes(dir / "tree" / "a", Bytes(1000, 'a'));
  writeBytes(dir / "tree" / "sub" / "b", Bytes(3000, 'b'));
  fs::create_symlink(dir / "tree" / "a", dir / "tree" / "link");  // not followed, not counted
  writeBytes(dir / "single", Bytes(6000, 'c'));
  EXPECT_EQ(bytesUnder(dir / "tree"), 4000u);
  EXPECT_EQ(bytesUnder(dir / "missing"), 0u);

  ByteTally tally;
  EXPECT_EQ(tally.total(), 0u) << "unknown until counted";
  tally.count({dir / "tree", dir / "single"});
  EXPECT_EQ(tally.total(), 10000u);
  tally.fileProgress(dir / "single", 2000, 6000);
  tally.fileProgress(dir / "single", 5000, 6000);
  EXPECT_EQ(tally.done(), 5000u);
  tally.fileProgress(dir / "single", 4000, 6000);  // never backwards
  EXPECT_EQ(tally.done(), 5000u);
  tally.fileProgress(dir / "single", 6000, 6000);
  tally.fileProgress(dir / "single", 6000, 6000);  // an end reported twice counts once
  EXPECT_EQ(tally.done(), 6000u);
  tally.itemFinished(dir / "single");
  EXPECT_EQ(tally.done(), 6000u) << "an ended item counts whole";
  tally.fileProgress(dir / "tree" / "sub" / "b", 3000, 3000);
  EXPECT_EQ(tally.done(), 9000u);
  tally.itemFinished(dir / "tree");  // "a" reported nothing
  EXPECT_EQ(tally.done(), 10000u);
  tally.fileProgress(dir / "late", 500, 500);
  EXPECT_EQ(tally.done(), 10000u) << "never over the total";
}

TEST(ByteTally, AFolderLockMovesThePercentageBeforeItsOneItemEnds) {
  TempDir dir;
  fs::create_directories(dir / "tree" / "sub");
  writeBytes(dir / "tree" / "big", patternBytes(24 << 20, 7));
  writeBytes(dir / "tree" / "sub" / "small", Bytes(100, 's'));
  LockJob job("password", {dir / "tree"});
  ASSERT_TRUE(job.Start(0));
  std::uint64_t seenBetween = 0;
  while (job.threadState() != JobRunner::kFinished) {
    const std::uint64_t done = job.bytesDone(), total = job.bytesTotal();
    if (total != 0 && done > 0 && done < total && job.processedItems() == 0) seenBetween = done;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  job.wait();
  EXPECT_EQ(job.doneItems(), 1);
  EXPECT_EQ(job.bytesTotal(), (24u << 20) + 100u);
  EXPECT_EQ(job.bytesDone(), job.bytesTotal());
  EXPECT_GT(seenBetween, 0u) << "the bytes moved while the one item was in hand";
}

TEST(ProgressRate, RateAndTimeLeftFollowTheLastSeconds) {
  using namespace std::chrono_literals;
  ProgressRate rate;
  const auto start = ProgressRate::Clock::time_point{} + 100s;
  EXPECT_EQ(rate.bytesPerSecond(), 0);
  rate.sample(0, start);
  EXPECT_FALSE(rate.timeLeft(0, 1000).has_value()) << "no rate from one sample";
  rate.sample(1000, start + 1s);
  EXPECT_DOUBLE_EQ(rate.bytesPerSecond(), 1000);
  EXPECT_EQ(rate.timeLeft(1000, 10000), 9s);
  // After a slow stretch longer than the window, only the slow pace counts.
  for (int s = 2; s <= 12; ++s) rate.sample(1000 + 100 * (s - 1), start + std::chrono::seconds(s));
  EXPECT_NEAR(rate.bytesPerSecond(), 100, 25);
  EXPECT_EQ(rate.timeLeft(10000, 10000), 0s);
}

TEST(ProgressRate, AmountsAndDurationsReadAsPeopleWriteThem) {
  using namespace std::chrono_literals;
  EXPECT_EQ(byteAmount(512), "512 bytes");
  EXPECT_EQ(byteAmount(12345), "12.1 KiB");
  EXPECT_EQ(byteAmount(4u << 20), "4.00 MiB");
  EXPECT_EQ(byteAmount(300ull << 30), "300 GiB");
  EXPECT_EQ(duration(7s), "7 s");
  EXPECT_EQ(duration(185s), "3 min 05 s");
  EXPECT_EQ(duration(7800s), "2 h 10 min");
}
