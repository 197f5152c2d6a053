/*
 * Exercises JobRunner through a recording subclass whose Run hands its item list to runItems and
 * can pause the worker at a chosen item, so tests can check run order, progress, status text,
 * cancellation and destruction of a running job. Later tests use the real LockJob and UnlockJob on
 * temporary files to check that Cancel leaves each file either locked or untouched with no
 * temporary outputs. They also check that parallel workers still finish an item that occupies
 * another item's output name first, and how countfiles caps its count.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "TestSupport.h"
#include "fileops/JobRunner.h"

using namespace mirolvanta;
using namespace mirolvanta::test;
namespace fs = std::filesystem;

namespace {

// A job whose items record what they see and can be held at a chosen item.
class RecordingJob : public JobRunner {
 public:
  // holdAt is compared with the number of items run so far, so it counts from one: holdAt 2 holds
  // the second item run, and -1 never holds.
  explicit RecordingJob(int count, int holdAt = -1) : m_holdAt(holdAt) {
    for (int i = 0; i < count; ++i) m_paths.push_back("item" + std::to_string(i));
  }
  // Release comes first so a held item can return; requestStop then keeps any further item from
  // starting, and wait joins the worker. Without the release, wait would block forever on a held
  // item.
  ~RecordingJob() override {
    release();
    requestStop();
    wait();
  }
  void release() {
    std::lock_guard lock(m_mutex);
    m_released = true;
    m_wake.notify_all();
  }
  void waitUntilHeld() {
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [this] { return m_held; });
  }
  // These vectors are written only by the worker thread; tests read them only after wait, which
  // makes that reading ordered after the writes.
  std::vector<std::string> order;       // items in the order they ran
  std::vector<int> progressSeen;        // progress when each item began
  std::vector<std::string> statusSeen;  // status text when each item began

 protected:
  int Run(int) override {
    return runItems(m_paths, [this](const fs::path& path) {
      progressSeen.push_back(progress());
      statusSeen.push_back(statusText());
      order.push_back(path.string());
      // The worker signals m_held and then waits on the same condition variable until release sets
      // m_released.
      if (static_cast<int>(order.size()) == m_holdAt) {
        std::unique_lock lock(m_mutex);
        m_held = true;
        m_wake.notify_all();
        m_wake.wait(lock, [this] { return m_released; });
      }
      // The bool returned tells runItems whether the item succeeded; only item0 fails.
      return path.string() != "item0";  // one failure: the job goes on
    });
  }

 private:
  std::vector<fs::path> m_paths;
  int m_holdAt;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_held = false;
  bool m_released = false;
};

}  // namespace

TEST(JobRunner, OneItemEndsAtOneHundredPercent) {
  RecordingJob job(1);
  EXPECT_EQ(job.threadState(), JobRunner::kConstructed);
  EXPECT_TRUE(job.Start(0));
  job.wait();
  EXPECT_EQ(job.threadState(), JobRunner::kFinished);
  EXPECT_EQ(job.progress(), 100);
  EXPECT_EQ(job.statusText(), "Total files: 1; Processed files: 1");
  EXPECT_EQ(job.statusSeen, std::vector<std::string>{""}) << "empty until the first item is done";
  EXPECT_TRUE(job.stopRequested()) << "the worker sets the flag when it is done";
}

TEST(JobRunner, ItemsRunFromTheLastToTheFirstWithTruncatedProgress) {
  RecordingJob job(3);
  job.Start(0);
  job.wait();
  EXPECT_EQ(job.order, (std::vector<std::string>{"item2", "item1", "item0"}));
  // Progress is truncated, not rounded: one item of three done gives 33, two give 66.
  EXPECT_EQ(job.progressSeen, (std::vector<int>{0, 33, 66}));
  EXPECT_EQ(job.progress(), 100);
  EXPECT_EQ(job.failedItems(), 1);
  EXPECT_EQ(job.processedItems(), 3);
}

TEST(JobRunner, CancelLetsTheItemInHandFinishAndBeginsNoOther) {
  RecordingJob job(5, /*holdAt=*/2);
  EXPECT_TRUE(job.Start(0));
  EXPECT_FALSE(job.Start(0)) << "already running";
  job.waitUntilHeld();
  // Stop is requested before release, so when the held item3 returns no other item begins: two of
  // five are processed, giving 40 percent.
  job.requestStop();
  job.release();
  job.wait();
  EXPECT_EQ(job.order, (std::vector<std::string>{"item4", "item3"}));
  EXPECT_EQ(job.processedItems(), 2);
  EXPECT_EQ(job.statusText(), "Total files: 5; Processed files: 2");
  EXPECT_EQ(job.progress(), 40);
}

// Destroying a running job must join its worker: a worker left joinable would end the
// process (std::terminate) when its thread object is destroyed.
TEST(JobRunner, DestructorWaitsForTheItemInHand) {
  // The worker is still held when the test ends; the destructor's release, requestStop and wait
  // let it finish and be joined.
  RecordingJob job(3, /*holdAt=*/1);
  job.Start(0);
  job.waitUntilHeld();
}

TEST(JobRunner, CountFilesStopsAtOneHundred) {
  TempDir dir;
  std::vector<fs::path> files;
  for (int i = 0; i < 100; ++i) files.push_back(dir / ("f" + std::to_string(i)));
  // None of these paths exist, yet each counts as one file.
  EXPECT_EQ(countfiles(std::vector<fs::path>(files.begin(), files.begin() + 99)), 99);
  EXPECT_EQ(countfiles(files), 100);

  for (int i = 0; i < 150; ++i) {
    const fs::path sub = dir / "F" / ("d" + std::to_string(i % 7)) / "e";
    fs::create_directories(sub);
    writeText(sub / std::to_string(i), "x");
  }
  EXPECT_EQ(countfiles({dir / "F"}), 100);
  // Only i divisible by 7 lands under d0: 0, 7, …, 147 makes 22 files.
  EXPECT_EQ(countfiles({dir / "F" / "d0"}), 22) << "folders themselves do not count";
  EXPECT_EQ(countfiles({dir / "missing-folder-or-file"}), 1);
}

namespace {

// Temporary outputs left in `folder`.
std::vector<std::string> strayNames(const fs::path& folder) {
  // Any name ending in ".tmp" counts, except the bare ".tmp".
  std::vector<std::string> stray;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.ends_with(".tmp")) stray.push_back(name);
  }
  return stray;
}

}  // namespace

// Cancel abandons the file being locked: its temporary output goes, the file stays.
TEST(JobRunner, CancelAbandonsTheFileInHand) {
  TempDir dir;
  // 64 MiB keeps the lock reading long enough for the cancel to arrive mid-file.
  const Bytes content = patternBytes(64u << 20, 7);
  writeBytes(dir / "fbig", content);
  LockJob job("pw", {dir / "fbig"});
  std::atomic<bool> reading{false};
  // The loop below spins until the first progress report shows the lock has begun reading.
  job.context().onProgress = [&reading](const fs::path&, std::uint64_t, std::uint64_t) { reading = true; };
  job.Start(0);
  while (!reading.load()) std::this_thread::yield();
  job.requestStop();
  job.wait();
  // A cancelled file counts as unchanged, not as failed.
  EXPECT_TRUE(job.cancelled());
  EXPECT_EQ(job.doneItems(), 0);
  EXPECT_EQ(job.failedItems(), 0);
  EXPECT_EQ(job.unchangedItems(), 1);
  EXPECT_TRUE(job.failuresBesidesCancel().empty());
  EXPECT_EQ(readBytes(dir / "fbig"), content);
  EXPECT_FALSE(fs::exists(dir / "fbig.mirolvanta"));
  EXPECT_TRUE(strayNames(dir.path()).empty());
}

// Many small files: Cancel part-way leaves each file either locked or as it was, and the
// counts say which.
TEST(JobRunner, CancelledBatchCountsWhatWasDoneAndLeavesTheRest) {
  TempDir dir;
  constexpr int kFiles = 300;
  std::vector<fs::path> paths;
  for (int i = 0; i < kFiles; ++i) {
    paths.push_back(dir / ("f" + std::to_string(i)));
    writeBytes(paths.back(), patternBytes(2000 + static_cast<std::size_t>(i), static_cast<std::uint32_t>(i)));
  }
  LockJob job("pw", paths);
  // Stop is asked for once 40 items are processed, so at least 40 files end locked while later
  // ones stay as they were.
  job.context().onProgress = [&job](const fs::path&, std::uint64_t, std::uint64_t) {
    if (job.processedItems() >= 40) job.requestStop();
  };
  job.Start(0);
  job.wait();
  ASSERT_TRUE(job.cancelled());
  int locked = 0;
  for (int i = 0; i < kFiles; ++i) {
    const bool isLocked = fs::exists(paths[static_cast<std::size_t>(i)].string() + ".mirolvanta");
    // Each file must exist under exactly one of its two names.
    EXPECT_NE(isLocked, fs::exists(paths[static_cast<std::size_t>(i)])) << i;
    if (!isLocked) {
      EXPECT_EQ(readBytes(paths[static_cast<std::size_t>(i)]),
                patternBytes(2000 + static_cast<std::size_t>(i), static_cast<std::uint32_t>(i)));
    }
    locked += isLocked ? 1 : 0;
  }
  EXPECT_EQ(job.doneItems(), locked);
  EXPECT_EQ(job.unchangedItems(), kFiles - locked);
  EXPECT_GE(locked, 40);
  EXPECT_LT(locked, kFiles);
  EXPECT_TRUE(strayNames(dir.path()).empty());
}

// Plain files run on several workers, but an item whose name is another's output keeps
// the list's order: "f.mirolvanta" (last, so first) is locked before "f" needs its name.
TEST(JobRunner, ParallelFilesKeepTheOrderWhereNamesMeet) {
  TempDir dir;
  std::vector<fs::path> paths;
  for (int i = 0; i < 20; ++i) {
    paths.push_back(dir / ("f" + std::to_string(i)));
    writeText(paths.back(), "plain " + std::to_string(i));
  }
  // Appended last, this file runs first; its output f0.mirolvanta.mirolvanta must be written, and
  // its own name freed, before f0 can take f0.mirolvanta.
  writeText(dir / "f0.mirolvanta", "a plain file with a locked file's name");
  paths.push_back(dir / "f0.mirolvanta");
  LockJob job("pw", paths);
  // With a single worker the order would hold trivially, so the test demands more than one.
  ASSERT_GT(job.context().fileWorkers, 1u);
  job.Start(0);
  job.wait();
  EXPECT_EQ(job.doneItems(), 21);
  EXPECT_EQ(job.failedItems(), 0);
  EXPECT_FALSE(job.cancelled());
  EXPECT_EQ(job.statusText(), "Total files: 21; Processed files: 21");
  EXPECT_EQ(job.progress(), 100);
  EXPECT_TRUE(fs::exists(dir / "f0.mirolvanta.mirolvanta"));
  for (int i = 0; i < 20; ++i) EXPECT_FALSE(fs::exists(paths[static_cast<std::size_t>(i)])) << i;
  EXPECT_TRUE(fs::exists(dir / "f19.mirolvanta"));

  std::vector<fs::path> locked;
  // The list is reversed so that, run from last to first, f0.mirolvanta unlocks to f0 before
  // f0.mirolvanta.mirolvanta needs the name f0.mirolvanta.
  for (auto it = paths.rbegin(); it != paths.rend(); ++it) locked.push_back(it->string() + ".mirolvanta");
  UnlockJob unlock("pw", locked);
  unlock.Start(0);
  unlock.wait();
  EXPECT_EQ(unlock.doneItems(), 21);
  EXPECT_EQ(readText(dir / "f3"), "plain 3");
  EXPECT_EQ(readText(dir / "f0.mirolvanta"), "a plain file with a locked file's name");
}

// A failed item among parallel ones is counted and named; the others go on.
TEST(JobRunner, AFailureAmongParallelFilesIsNamed) {
  TempDir dir;
  std::vector<fs::path> paths;
  for (int i = 0; i < 10; ++i) {
    paths.push_back(dir / ("f" + std::to_string(i)));
    writeText(paths.back(), "x");
  }
  // A file already at f4's output name makes f4 fail; the other nine still lock.
  writeText(dir / "f4.mirolvanta", "in the way");
  LockJob job("pw", paths);
  job.Start(0);
  job.wait();
  EXPECT_EQ(job.doneItems(), 9);
  EXPECT_EQ(job.failedItems(), 1);
  ASSERT_EQ(job.failuresBesidesCancel().size(), 1u);
  // The failure is reported against the input f4, not the name that blocked it.
  EXPECT_EQ(job.failuresBesidesCancel()[0].path, dir / "f4");
  EXPECT_FALSE(job.cancelled());
}
