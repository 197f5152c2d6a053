#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "TestSupport.h"
#include "fileops/JobRunner.h"

using namespace mirolvanta;
using namespace mirolvanta::test;
namespace fs = std::filesystem;

namespace {

// A job whose items record what they see and can be held at a chosen item.
class RecordingJob : public JobRunner {
 public:
  explicit RecordingJob(int count, int holdAt = -1) : m_holdAt(holdAt) {
    for (int i = 0; i < count; ++i) m_paths.push_back("item" + std::to_string(i));
  }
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
  std::vector<std::string> order;       // items in the order they ran
  std::vector<int> progressSeen;        // progress when each item began
  std::vector<std::string> statusSeen;  // status text when each item began

 protected:
  int Run(int) override {
    return runItems(m_paths, [this](const fs::path& path) {
      progressSeen.push_back(progress());
      statusSeen.push_back(statusText());
      order.push_back(path.string());
      if (static_cast<int>(order.size()) == m_holdAt) {
        std::unique_lock lock(m_mutex);
        m_held = true;
        m_wake.notify_all();
        m_wake.wait(lock, [this] { return m_released; });
      }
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
  EXPECT_EQ(job.statusText(), "Tocal files: 1; Processed files: 1");
  EXPECT_EQ(job.statusSeen, std::vector<std::string>{""}) << "empty until the first item is done";
  EXPECT_TRUE(job.stopRequested()) << "the worker sets the flag when it is done";
}

TEST(JobRunner, ItemsRunFromTheLastToTheFirstWithTruncatedProgress) {
  RecordingJob job(3);
  job.Start(0);
  job.wait();
  EXPECT_EQ(job.order, (std::vector<std::string>{"item2", "item1", "item0"}));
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
  job.requestStop();
  job.release();
  job.wait();
  EXPECT_EQ(job.order, (std::vector<std::string>{"item4", "item3"}));
  EXPECT_EQ(job.processedItems(), 2);
  EXPECT_EQ(job.statusText(), "Tocal files: 5; Processed files: 2");
  EXPECT_EQ(job.progress(), 40);
}

// Destroying a running job must join its worker: a worker left joinable would end the
// process (std::terminate) when its thread object is destroyed.
TEST(JobRunner, DestructorWaitsForTheItemInHand) {
  RecordingJob job(3, /*holdAt=*/1);
  job.Start(0);
  job.waitUntilHeld();
}

TEST(JobRunner, CountFilesStopsAtOneHundred) {
  TempDir dir;
  std::vector<fs::path> files;
  for (int i = 0; i < 100; ++i) files.push_back(dir / ("f" + std::to_string(i)));
  EXPECT_EQ(countfiles(std::vector<fs::path>(files.begin(), files.begin() + 99)), 99);
  EXPECT_EQ(countfiles(files), 100);

  for (int i = 0; i < 150; ++i) {
    const fs::path sub = dir / "F" / ("d" + std::to_string(i % 7)) / "e";
    fs::create_directories(sub);
    writeText(sub / std::to_string(i), "x");
  }
  EXPECT_EQ(countfiles({dir / "F"}), 100);
  EXPECT_EQ(countfiles({dir / "F" / "d0"}), 22) << "folders themselves do not count";
  EXPECT_EQ(countfiles({dir / "missing-folder-or-file"}), 1);
}
