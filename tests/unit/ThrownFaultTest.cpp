// Lock, unlock, pack, unpack, shred and re-key run as jobs of three items while the fault
// seam throws std::bad_alloc, std::filesystem::filesystem_error or std::system_error at
// one point of the run: on the job's thread, on a file worker, on the decrypting thread,
// on the key-chain producer or on a deflate worker. The program survives, the one item
// hit fails with the exception's reason, the other two complete, and nothing is lost: a
// second run without faults finishes the job and the files come back as they were.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

#include "TestSupport.h"
#include "fileops/FileNames.h"
#include "fileops/FileOperations.h"
#include "fileops/JobRunner.h"
#include "fileops/Rekeying.h"
#include "platform/FaultInjection.h"

using namespace mirolvanta;
using namespace mirolvanta::test;
namespace fs = std::filesystem;
using platform::faults::Plan;

namespace {

const std::string kPassword = "thrown password";
const std::string kNewPassword = "thrown new password";

struct ThrowCase {
  Plan::Throw kind;
  FailureKind failure;
  const char* message;
};

const ThrowCase kThrows[] = {
    {Plan::Throw::BadAlloc, FailureKind::OutOfMemory, "out of memory"},
    {Plan::Throw::FileSystemError, FailureKind::FileSystemError,
     "file-system error at /planned/fault: Input/output error"},
    {Plan::Throw::SystemError, FailureKind::SystemError, "system error: Input/output error"},
};

std::map<std::string, Bytes> snapshot(const fs::path& root) {
  std::map<std::string, Bytes> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    out[fs::relative(it->path(), root).string()] = it->is_directory() ? Bytes{'/'} : readBytes(it->path());
  return out;
}

// The points to throw at: the first and the last, every change of thread (so that each
// kind of worker is hit), and some between, about a dozen.
std::set<std::size_t> throwPoints(const std::vector<std::thread::id>& threads) {
  std::set<std::size_t> points{0, threads.size() - 1};
  std::vector<std::size_t> changes;
  for (std::size_t i = 1; i < threads.size(); ++i)
    if (threads[i] != threads[i - 1]) changes.push_back(i);
  const std::size_t changeStep = std::max<std::size_t>(1, changes.size() / 6);
  for (std::size_t i = 0; i < changes.size(); i += changeStep) points.insert(changes[i]);
  const std::size_t step = std::max<std::size_t>(1, threads.size() / 5);
  for (std::size_t i = 0; i < threads.size(); i += step) points.insert(i);
  return points;
}

// One operation of the table: how to make its three items and its job.
struct Operation {
  const char* name;
  // Prepares the three items in `work` from the plain items in `original`; returns their paths.
  std::function<std::vector<fs::path>(const fs::path& work)> prepare;
  std::function<std::unique_ptr<JobRunner>(std::vector<fs::path> items)> job;
};

class ThrownFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(original);
    writeText(original / "a.txt", std::string(3000, 'a'));
    writeBytes(original / "b.bin", patternBytes(40000, 3));
    // Large enough for the parallel deflater, the key-chain producer and the unlock
    // pipeline's decrypting thread.
    writeBytes(original / "large.bin", patternBytes((2 << 20) + 100000, 5));
    for (const char* folder : {"F1", "F2", "F3"}) {
      fs::create_directories(original / folder / "Sub");
      writeText(original / folder / "n.txt", std::string(2000, 'n'));
      writeBytes(original / folder / "Sub" / "r.bin", patternBytes(70000, 9));
    }
  }

  // A fresh work folder holding copies of the named original items.
  std::vector<fs::path> fresh(const std::vector<std::string>& names) {
    fs::remove_all(work);
    fs::create_directory(work);
    std::vector<fs::path> items;
    for (const auto& name : names) {
      fs::copy(original / name, work / name, fs::copy_options::recursive);
      items.push_back(work / name);
    }
    return items;
  }

  static std::vector<fs::path> lockAll(std::vector<fs::path> items, const std::string& password = kPassword) {
    for (auto& item : items) {
      const fs::path output = fs::is_directory(item) ? containerPathFor(item) : lockedPathFor(item);
      EXPECT_TRUE(lockpath(item, password)) << item;
      item = output;
    }
    return items;
  }

  // Every item as its original again, unlocking whatever is locked or packed.
  void expectOriginalAfterUnlock(const std::string& password) {
    for (const auto& entry : fs::directory_iterator(work)) {
      const fs::path path = entry.path();
      if (haslockedsuffix(path)) {
        EXPECT_TRUE(unlockpath(path, password)) << path;
      }
    }
    std::map<std::string, Bytes> expected;
    for (const auto& name : m_names) {
      for (const auto& [key, bytes] : snapshot(original))
        if (key == name || key.rfind(name + "/", 0) == 0) expected[key] = bytes;
    }
    EXPECT_EQ(snapshot(work), expected);
  }

  void run(const Operation& operation) {
    std::vector<std::thread::id> recorded;
    {
      const auto items = operation.prepare(work);
      platform::faults::ScopedPlan record(Plan{});
      const auto job = operation.job(items);
      ASSERT_TRUE(job->Start(0));
      job->wait();
      ASSERT_EQ(job->doneItems(), 3) << operation.name;
      recorded = platform::faults::tally().throwPoints;
    }
    ASSERT_FALSE(recorded.empty());
    for (const ThrowCase& thrown : kThrows) {
      for (const std::size_t point : throwPoints(recorded)) {
        SCOPED_TRACE(testing::Message() << operation.name << ", " << thrown.message << ", throw point " << point
                                        << " of " << recorded.size());
        const auto items = operation.prepare(work);
        const auto job = operation.job(items);
        bool threw = false;
        {
          platform::faults::ScopedPlan faults(
              Plan{.throwBudget = static_cast<std::int64_t>(point), .throwKind = thrown.kind});
          ASSERT_TRUE(job->Start(0));
          job->wait();
          threw = platform::faults::tally().thrown;
        }
        EXPECT_EQ(job->threadState(), JobRunner::kFinished);
        EXPECT_EQ(job->statusText(), "Total files: 3; Processed files: 3");
        // A key-chain producer running ahead may throw after its item took the last key
        // it needed: that item is done, and rightly so.
        if (threw && job->failedItems() == 0) {
          EXPECT_EQ(job->doneItems(), 3);
          EXPECT_TRUE(job->failures().empty());
        } else if (threw) {
          EXPECT_EQ(job->doneItems(), 2);
          ASSERT_EQ(job->failedItems(), 1);
          const auto failures = job->failuresBesidesCancel();
          const bool reported = std::any_of(failures.begin(), failures.end(), [&](const ItemFailure& failure) {
            return failure.kind == thrown.failure && failure.message == thrown.message;
          });
          EXPECT_TRUE(reported) << failures.front().message;
        } else {
          EXPECT_EQ(job->doneItems(), 3);
        }
        m_finish(items);
      }
    }
  }

  // Runs `job` again without faults on the items still there: it must finish them.
  static void rerun(std::unique_ptr<JobRunner> job) {
    ASSERT_TRUE(job->Start(0));
    job->wait();
    EXPECT_EQ(job->failedItems(), 0) << (job->failures().empty() ? "" : job->failures().front().message);
  }

  static std::vector<fs::path> existing(const std::vector<fs::path>& items) {
    std::vector<fs::path> out;
    for (const auto& item : items)
      if (fs::exists(item)) out.push_back(item);
    return out;
  }

  Operation lockOperation(const char* name, std::vector<std::string> names) {
    m_names = names;
    m_finish = [this](const std::vector<fs::path>& items) {
      rerun(std::make_unique<LockJob>(kPassword, existing(items)));
      expectOriginalAfterUnlock(kPassword);
    };
    return {name, [this, names](const fs::path&) { return fresh(names); },
            [](std::vector<fs::path> items) { return std::make_unique<LockJob>(kPassword, std::move(items)); }};
  }

  Operation unlockOperation(const char* name, std::vector<std::string> names) {
    m_names = names;
    m_finish = [this](const std::vector<fs::path>& items) {
      rerun(std::make_unique<UnlockJob>(kPassword, existing(items)));
      expectOriginalAfterUnlock(kPassword);
    };
    return {name, [this, names](const fs::path&) { return lockAll(fresh(names)); },
            [](std::vector<fs::path> items) { return std::make_unique<UnlockJob>(kPassword, std::move(items)); }};
  }

  TempDir dir{memoryBackedTempBase()};
  fs::path original = dir / "Original";
  fs::path work = dir / "Work";
  std::vector<std::string> m_names;
  std::function<void(const std::vector<fs::path>&)> m_finish;
};

TEST_F(ThrownFaultTest, LockSurvivesThrownFaults) { run(lockOperation("lock", {"a.txt", "b.bin", "large.bin"})); }

TEST_F(ThrownFaultTest, UnlockSurvivesThrownFaults) { run(unlockOperation("unlock", {"a.txt", "b.bin", "large.bin"})); }

TEST_F(ThrownFaultTest, PackSurvivesThrownFaults) { run(lockOperation("pack", {"F1", "F2", "F3"})); }

TEST_F(ThrownFaultTest, UnpackSurvivesThrownFaults) { run(unlockOperation("unpack", {"F1", "F2", "F3"})); }

TEST_F(ThrownFaultTest, RekeySurvivesThrownFaults) {
  m_names = {"F1", "b.bin", "large.bin"};
  m_finish = [this](const std::vector<fs::path>& items) {
    rerun(std::make_unique<RekeyJob>(platform::toSecrets({kPassword}), kNewPassword, items));
    expectOriginalAfterUnlock(kNewPassword);
  };
  run({"re-key", [this](const fs::path&) { return lockAll(fresh(m_names)); },
       [](std::vector<fs::path> items) {
         return std::make_unique<RekeyJob>(platform::toSecrets({kPassword}), kNewPassword, std::move(items));
       }});
}

TEST_F(ThrownFaultTest, ShredSurvivesThrownFaults) {
  m_finish = [this](const std::vector<fs::path>& items) {
    rerun(std::make_unique<ShredJob>(existing(items)));
    EXPECT_TRUE(fs::is_empty(work));
  };
  run({"shred",
       [this](const fs::path&) {
         return fresh({"F1", "F2", "F3"});
       },
       [](std::vector<fs::path> items) { return std::make_unique<ShredJob>(std::move(items)); }});
}

}  // namespace
