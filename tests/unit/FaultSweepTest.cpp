// Lock (files locked, folders packed) and unlock (containers unpacked, files unlocked) of
// a small tree, failed at every point the I/O goes through: each write call failing
// outright, after its first byte and before its last (a full disk), each read call
// failing (a failing medium), and each flush and each rename failing. After every
// failure the run reports it with its reason, the user's data is whole (every file is
// there as itself, as its complete locked file, or inside a complete container), no
// temporary file stays, and a second run without faults finishes the job so that the
// tree unlocks to the original bytes.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>

#include "TestSupport.h"
#include "TreeChecks.h"
#include "fileops/FileNames.h"
#include "fileops/FileOperations.h"
#include "fileops/TempOutput.h"
#include "platform/FaultInjection.h"

using namespace mirolvanta;
using namespace mirolvanta::test;
namespace fs = std::filesystem;
using platform::faults::Plan;

namespace {

const std::string kPassword = "sweep password";

// Outputs as unnamed files (O_TMPFILE) and as named temporary files (the fallback of file
// systems without unnamed files), with one worker and with two.
// Outputs unnamed or named, one file worker or two, and moved in over a placeholder as on
// a file system without RENAME_NOREPLACE and hard links (FAT, exFAT).
struct Variant {
  bool named;
  unsigned workers;
  bool placeholders = false;
};
const Variant kVariants[] = {{false, 1u}, {false, 2u}, {true, 1u}, {true, 1u, true}};

std::map<std::string, Bytes> snapshot(const fs::path& root) {
  std::map<std::string, Bytes> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
    out[fs::relative(it->path(), root).string()] = it->is_directory() ? Bytes{'/'} : readBytes(it->path());
  return out;
}

// The plans that fail each call a recorded run made, one plan per point.
std::vector<std::pair<std::string, Plan>> everyFailurePoint(const platform::faults::Tally& tally) {
  std::vector<std::pair<std::string, Plan>> plans;
  std::set<std::int64_t> writePoints;
  std::int64_t offset = 0;
  for (const std::uint64_t bytes : tally.writeCalls) {
    const auto size = static_cast<std::int64_t>(bytes);
    writePoints.insert(
        {offset, offset + std::min<std::int64_t>(1, size), offset + std::max<std::int64_t>(size - 1, 0)});
    offset += size;
  }
  for (const std::int64_t n : writePoints) plans.push_back({"write after " + std::to_string(n), {.writeBudget = n}});
  offset = 0;
  for (const std::uint64_t bytes : tally.readCalls) {
    plans.push_back({"read after " + std::to_string(offset), {.readBudget = offset}});
    offset += static_cast<std::int64_t>(bytes);
  }
  for (std::uint64_t k = 0; k < tally.syncs; ++k)
    plans.push_back({"flush " + std::to_string(k), {.syncBudget = static_cast<std::int64_t>(k)}});
  for (std::uint64_t k = 0; k < tally.renames; ++k)
    plans.push_back({"rename " + std::to_string(k), {.renameBudget = static_cast<std::int64_t>(k)}});
  return plans;
}

class FaultSweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(original / "Sub" / "Deep");
    writeText(original / "notes.txt", std::string(3000, 'n'));
    writeBytes(original / "random.bin", patternBytes(70000));  // more than one 64 KiB buffer
    writeBytes(original / "empty", {});
    writeText(original / "Sub" / "c.txt", "see");
    writeBytes(original / "Sub" / "Deep" / "d.bin", patternBytes(5000, 7));
    fs::create_directory(original / "Sub" / "Hollow");
    checker.emplace(original, dir / "scratch", false);
  }

  void resetTree() {
    fs::remove_all(work);
    fs::create_directory(work);
    fs::copy(original, work / "Tree", fs::copy_options::recursive);
  }

  // The original folder `source` is whole at `folder` (a folder, its container, or both
  // after an interrupted pack or unpack), with nothing else beside its items.
  void expectWhole(const fs::path& source, const fs::path& folder) {
    Problems problems;
    checker->checkWhole(source, folder, kPassword, problems);
    for (const std::string& problem : problems) ADD_FAILURE() << problem;
  }

  // A container is whole when it unpacks, on its own and without faults, to the source.
  void expectContainerHolds(const fs::path& container, const fs::path& source) {
    EXPECT_TRUE(checker->containerHolds(container, source, kPassword)) << container << " is not whole";
  }

  // Runs `operation` on a fresh copy of `prepare`'s state once per failure point.
  void sweep(const std::function<void()>& prepare, const std::function<bool(OperationContext&)>& operation,
             unsigned workers) {
    prepare();
    platform::faults::Tally recorded;
    {
      platform::faults::ScopedPlan record(Plan{});
      OperationContext context;
      context.fileWorkers = workers;
      ASSERT_TRUE(operation(context));
      recorded = platform::faults::tally();
    }
    const auto plans = everyFailurePoint(recorded);
    ASSERT_GT(plans.size(), 20u);
    RecordProperty("failure_points_" + std::to_string(++m_sweeps), static_cast<int>(plans.size()));
    for (const auto& [label, plan] : plans) {
      SCOPED_TRACE(label);
      prepare();
      OperationContext context;
      context.fileWorkers = workers;
      bool ok = false;
      {
        platform::faults::ScopedPlan faults(plan);
        ok = operation(context);
      }
      // A read that fails inside a pipeline's last buffer can pass unnoticed only
      // when the bytes were all read already; any other failure must be reported.
      if (!ok) {
        ASSERT_FALSE(context.failures().empty());
        const ItemFailure& failure = context.failures().front();
        EXPECT_FALSE(failure.message.empty());
        const FailureKind expected = plan.writeBudget >= 0 ? FailureKind::DiskFull : FailureKind::IoError;
        EXPECT_EQ(failure.kind, expected) << failure.path << ": " << failure.message;
        // The system's own reason reaches the report, not just a kind.
        EXPECT_EQ(failure.error, plan.writeBudget >= 0  ? plan.writeErrno
                                 : plan.readBudget >= 0 ? plan.readErrno
                                                        : EIO)
            << failure.path << ": " << failure.message;
        EXPECT_FALSE(failure.path.empty());
      }
      expectWhole(original, work / "Tree");
      OperationContext second;
      if (!ok) {
        ASSERT_TRUE(operation(second)) << (second.failures().empty() ? "" : second.failures().front().message);
      }
      ASSERT_TRUE(fs::exists(containerPathFor(work / "Tree")) || fs::exists(work / "Tree"));
      expectFinished();
    }
  }

  void TearDown() override {
    setNamedTemporariesOnly(false);
    setPlaceholderMovesOnly(false);
  }

  std::function<void()> expectFinished = [] {};
  int m_sweeps = 0;
  TempDir dir{memoryBackedTempBase()};
  fs::path original = dir / "Original";
  fs::path work = dir / "Work";
  std::optional<StateChecker> checker;  // made once the originals stand
};

TEST_F(FaultSweepTest, LockAndPackSurviveEveryFailure) {
  expectFinished = [this] {
    ASSERT_FALSE(fs::exists(work / "Tree"));
    expectContainerHolds(containerPathFor(work / "Tree"), original);
  };
  for (const auto& [named, workers, placeholders] : kVariants) {
    SCOPED_TRACE(testing::Message() << (named ? "named" : "unnamed") << " outputs, " << workers << " workers"
                                    << (placeholders ? ", moved over placeholders" : ""));
    setNamedTemporariesOnly(named);
    setPlaceholderMovesOnly(placeholders);
    sweep([this] { resetTree(); },
          [this](OperationContext& context) { return lockpath(work / "Tree", kPassword, context); }, workers);
  }
}

TEST_F(FaultSweepTest, UnpackAndUnlockSurviveEveryFailure) {
  const fs::path lockedTree = dir / "Locked";
  fs::create_directory(lockedTree);
  fs::copy(original, lockedTree / "Tree", fs::copy_options::recursive);
  ASSERT_TRUE(lockpath(lockedTree / "Tree", kPassword));
  expectFinished = [this] {
    ASSERT_FALSE(fs::exists(containerPathFor(work / "Tree")));
    EXPECT_EQ(snapshot(work / "Tree"), snapshot(original));
  };
  for (const auto& [named, workers, placeholders] : kVariants) {
    SCOPED_TRACE(testing::Message() << (named ? "named" : "unnamed") << " outputs, " << workers << " workers"
                                    << (placeholders ? ", moved over placeholders" : ""));
    setNamedTemporariesOnly(named);
    setPlaceholderMovesOnly(placeholders);
    sweep(
        [&] {
          fs::remove_all(work);
          fs::create_directory(work);
          fs::copy(lockedTree, work, fs::copy_options::recursive);
        },
        [this](OperationContext& context) { return unlockpath(containerPathFor(work / "Tree"), kPassword, context); },
        workers);
  }
}

}  // namespace
