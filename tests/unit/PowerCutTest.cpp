// Power cuts during lock (files locked, folders packed), unlock (containers unpacked,
// files unlocked) and re-key (a locked file and a container). Each run is recorded at
// the fault seam; every state a power cut could leave on an ordered journalling file
// system (PowerCutModel.h) is built in a scratch folder and must hold every item whole
// (TreeChecks.h); then the same operation, run again on that state, must finish the
// job and leave exactly the expected result with no temporary file.
//
// MIROLVANTA_POWER_CUT_LARGE=1 runs a larger tree with more subsets of the unflushed
// writes (docs/RELIABILITY.md has its figures); MIROLVANTA_POWER_CUT_SHOW_CALLS=1 prints
// each recorded call.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <set>

#include "PowerCutModel.h"
#include "TestSupport.h"
#include "TreeChecks.h"
#include "fileops/DurableBatch.h"
#include "fileops/FileNames.h"
#include "fileops/FileOperations.h"
#include "fileops/Rekeying.h"
#include "fileops/TempOutput.h"
#include "platform/FsCalls.h"
#include "platform/OpenFile.h"
#include "platform/UniqueFd.h"

using namespace mirolvanta;
using namespace mirolvanta::test;
using namespace mirolvanta::test::powercut;
namespace fs = std::filesystem;

namespace {

const std::string kPassword = "power cut password";
const std::string kNewPassword = "the password after";
constexpr std::size_t kFailuresShown = 10;  // the rest are counted
#ifndef MIROLVANTA_POWER_CUT_STRIDE
#define MIROLVANTA_POWER_CUT_STRIDE 1
#endif
// Every state is checked, or every n-th in builds where the checks cost much more.
constexpr std::size_t kStride = MIROLVANTA_POWER_CUT_STRIDE;

bool largeRun() {
  const char* value = std::getenv("MIROLVANTA_POWER_CUT_LARGE");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

enum class Operation { Lock, Unlock, Rekey };

struct Case {
  const char* name;
  Operation operation;
  bool namedTemporaries;
  // Outputs are moved in over a placeholder, as on a file system without
  // RENAME_NOREPLACE and hard links (FAT, exFAT).
  bool placeholders = false;
};

const Case kCases[] = {
    {"LockUnnamed", Operation::Lock, false},     {"LockNamed", Operation::Lock, true},
    {"UnlockUnnamed", Operation::Unlock, false}, {"UnlockNamed", Operation::Unlock, true},
    {"RekeyUnnamed", Operation::Rekey, false},   {"RekeyNamed", Operation::Rekey, true},
    {"LockPlaceholder", Operation::Lock, true, true}, {"UnlockPlaceholder", Operation::Unlock, true, true},
};

// The items of the test: a folder tree and a file beside it; with `smallFiles`, a
// folder of small files too (re-key has no batches, and would only take longer).
void makeOriginal(const fs::path& root, bool smallFiles) {
  const bool large = largeRun();
  fs::create_directories(root / "Tree" / "Sub" / "Hollow");
  writeBytes(root / "Tree" / "random.bin", patternBytes(large ? 300000 : 70000));  // more than one buffer
  writeBytes(root / "Tree" / "empty", {});
  writeBytes(root / "Tree" / "Sub" / "c.bin", patternBytes(500, 3));
  writeBytes(root / "loose.bin", patternBytes(2000, 5));
  // A folder of small files alone: one batch whose outputs are made durable together.
  if (smallFiles) {
    fs::create_directories(root / "Tree" / "Small");
    for (int i = 0; i < 3; ++i)
      writeBytes(root / "Tree" / "Small" / ("s" + std::to_string(i)), patternBytes(300 + 200 * i, 11 + i));
  }
  if (!large) return;
  writeText(root / "Tree" / "notes.txt", std::string(3000, 'n'));
  fs::create_directories(root / "Tree" / "Sub" / "Deep" / "Deeper");
  for (int i = 0; i < 6; ++i)
    writeBytes(root / "Tree" / "Sub" / "Deep" / ("f" + std::to_string(i)), patternBytes(900 * i, i));
  writeBytes(root / "Tree" / "Sub" / "Deep" / "Deeper" / "g.bin", patternBytes(20000, 9));
}

std::size_t mostFilesInAFolder(const fs::path& root) {
  std::map<fs::path, std::size_t> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) ++files[entry.path().parent_path()];
  std::size_t most = 1;
  for (const auto& [folder, count] : files) most = std::max(most, count);
  return most;
}

std::map<std::string, mode_t> modesUnder(const fs::path& root) {
  std::map<std::string, mode_t> modes;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    modes[fs::relative(entry.path(), root).string()] = modeOf(entry.path());
  return modes;
}

class PowerCutTest : public ::testing::TestWithParam<Case> {
 protected:
  // The named cases flush a folder's outputs with one syncfs, the unnamed ones with an
  // fsync of each: unflushed writes show only where temporary files have names, so the
  // syncfs path is the one whose states need them.
  void SetUp() override {
    setNamedTemporariesOnly(GetParam().namedTemporaries);
    setPlaceholderMovesOnly(GetParam().placeholders);
    setFlushByFileSystem(GetParam().namedTemporaries);
    makeOriginal(original, GetParam().operation != Operation::Rekey);
    checker.emplace(original, dir / "Scratch", true);
  }
  void TearDown() override {
    setNamedTemporariesOnly(false);
    setPlaceholderMovesOnly(false);
    setFlushByFileSystem(false);
  }

  // The items as the operation finds them.
  void prepare(const fs::path& root) {
    fs::create_directories(root);
    fs::copy(original, root, fs::copy_options::recursive);
    if (GetParam().operation == Operation::Lock) return;
    ASSERT_TRUE(lockpath(root / "Tree", kPassword) && lockpath(root / "loose.bin", kPassword));
  }

  // Runs the operation on what stands in `root`, as a user would run it again: on each
  // item that is still to be done. Returns the first failure's message, empty on success.
  std::string operate(const fs::path& root) {
    OperationContext context;
    bool ok = true;
    switch (GetParam().operation) {
      case Operation::Lock:
        for (const char* item : {"Tree", "loose.bin"})
          if (fs::exists(root / item)) ok = lockpath(root / item, kPassword, context) && ok;
        break;
      case Operation::Unlock:
        for (const fs::path& item : {containerPathFor(root / "Tree"), lockedPathFor(root / "loose.bin")})
          if (fs::exists(item)) ok = unlockpath(item, kPassword, context) && ok;
        break;
      case Operation::Rekey: {
        RekeyTally tally;
        ok = rekeyPath(root, platform::toSecrets({kPassword}), kNewPassword, context, tally);
        break;
      }
    }
    if (ok) return {};
    return context.failures().empty() ? "failed without a reason" : context.failures().front().message;
  }

  // What a state must hold before anything runs again. The outputs of a folder's files
  // wait together under temporary names until one flush makes them durable, so a cut
  // leaves at most one temporary file per file of the folder being worked on.
  void checkState(const fs::path& root, Problems& problems) {
    std::size_t temporaries = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root))
      temporaries += isTemporaryName(entry.path().filename().string()) ? 1 : 0;
    if (temporaries > mostFilesInAFolder(original))
      problems.push_back(std::to_string(temporaries) + " temporary files");
    switch (GetParam().operation) {
      case Operation::Lock:
        checker->checkWhole(original, root, kPassword, problems);
        checker->checkNoPlaintext(root, problems);
        break;
      case Operation::Unlock: checker->checkWhole(original, root, kPassword, problems); break;
      case Operation::Rekey:
        checker->checkLocked(root, {kPassword, kNewPassword}, problems);
        checker->checkNoPlaintext(root, problems);
        break;
    }
  }

  // What the finished job leaves: exactly the expected items, nothing else.
  void checkFinished(const fs::path& root, Problems& problems) {
    if (GetParam().operation == Operation::Unlock) {
      if (snapshot(root) != snapshot(original)) problems.push_back("the unlocked items differ from the originals");
      if (modesUnder(root) != modesUnder(original)) problems.push_back("the unlocked items have other permission bits");
      return;
    }
    const std::string password = GetParam().operation == Operation::Lock ? kPassword : kNewPassword;
    const std::vector<std::string> expected = {"Tree.dir.mirolvanta", "loose.bin.mirolvanta"};
    if (namesIn(root) != expected) problems.push_back("the finished run left other names");
    checker->checkLocked(root, {password}, problems);
  }

  TempDir dir{memoryBackedTempBase()};
  fs::path original = dir / "Original";
  std::optional<StateChecker> checker;  // made once the originals stand
};

TEST_P(PowerCutTest, EveryStateHoldsTheItemsAndTheNextRunFinishes) {
  const fs::path work = dir / "Work";
  prepare(work);
  Recording recording(work);
  recording.record([&] { ASSERT_EQ(operate(work), ""); });
  const Bounds bounds = largeRun() ? Bounds{.allSubsetsUpTo = 8, .randomSamples = 32} : Bounds{};
  const std::vector<CrashState> states = recording.distinctStates(bounds);
  ASSERT_GT(recording.calls().size(), 10u);
  if (std::getenv("MIROLVANTA_POWER_CUT_SHOW_CALLS") != nullptr)
    for (const Call& call : recording.calls()) std::cout << describe(call) << '\n';

  std::size_t withDroppedWrites = 0;
  std::size_t failed = 0;
  std::size_t checked = 0;
  const std::size_t stride = largeRun() ? 1 : kStride;
  const fs::path state = dir / "State";
  for (std::size_t i = 0; i < states.size(); i += stride) {
    const CrashState& crash = states[i];
    ++checked;
    withDroppedWrites += crash.unflushedDropped > 0 ? 1 : 0;
    recording.materialise(crash, state);
    Problems problems;
    checkState(state, problems);
    if (const std::string failure = operate(state); !failure.empty())
      problems.push_back("the next run failed: " + failure);
    else checkFinished(state, problems);
    if (problems.empty() || ++failed > kFailuresShown) continue;
    std::string message = "cut after " + std::to_string(crash.cut) + " calls, " +
                          std::to_string(crash.unflushedDropped) + " unflushed writes lost";
    if (crash.cut > 0) message += "; last call: " + describe(recording.calls()[crash.cut - 1]);
    for (const std::string& problem : problems) message += "\n  " + problem;
    ADD_FAILURE() << message;
  }
  EXPECT_EQ(failed, 0u) << "states that failed, of " << checked;
  RecordProperty("calls", static_cast<int>(recording.calls().size()));
  RecordProperty("states", static_cast<int>(checked));
  std::cout << GetParam().name << ": " << recording.calls().size() << " calls, "
            << enumerateStates(recording.calls(), bounds).size() << " states enumerated, " << states.size()
            << " distinct, " << checked << " checked (" << withDroppedWrites << " with unflushed writes lost)\n";
}

// The model itself: a file written and renamed into place without a flush may reach the
// disk with any of its writes lost; with a flush before the rename (an fsync of the file,
// or a syncfs made through another file of the same file system) it is whole wherever its
// name is. This is the fault the states above would show if an output skipped its flush.
TEST(PowerCutModel, UnflushedWritesOfARenamedFileMayBeLostFlushedOnesNever) {
  const Bytes head(100, 'h');
  const Bytes tail(50, 't');
  Bytes holeThenTail(100, 0);
  holeThenTail.insert(holeThenTail.end(), tail.begin(), tail.end());
  Bytes whole = head;
  whole.insert(whole.end(), tail.begin(), tail.end());
  enum class Flush { None, File, FileSystem };
  const struct {
    Flush flush;
    std::set<Bytes> contentsSeen;
  } kRows[] = {{Flush::None, {{}, head, holeThenTail, whole}}, {Flush::File, {whole}}, {Flush::FileSystem, {whole}}};
  for (const auto& row : kRows) {
    SCOPED_TRACE(static_cast<int>(row.flush));
    TempDir dir;
    const fs::path root = dir / "Root";
    fs::create_directory(root);
    writeText(root / "old", "old");
    Recording recording(root);
    recording.record([&] {
      platform::UniqueFd fd = platform::createForWriting(root / "new.tmp", 0600, false);
      ASSERT_TRUE(fd && platform::writeFully(fd.get(), head) && platform::writeFully(fd.get(), tail));
      if (row.flush == Flush::File) {
        ASSERT_TRUE(platform::syncToDevice(fd.get()));
      }
      if (row.flush == Flush::FileSystem) {
        platform::UniqueFd other = platform::createForWriting(root / "other", 0600, false);
        ASSERT_TRUE(other && platform::syncFileSystem(other.get()) == 0);
      }
      ASSERT_EQ(platform::renameName(root / "new.tmp", root / "target"), 0);
      ASSERT_EQ(platform::unlinkName(root / "old"), 0);
    });
    std::set<Bytes> seen;
    for (const CrashState& crash : recording.distinctStates(Bounds{})) {
      recording.materialise(crash, dir / "State");
      if (fs::exists(dir / "State" / "target")) {
        seen.insert(readBytes(dir / "State" / "target"));
        EXPECT_FALSE(fs::exists(dir / "State" / "new.tmp"));
      } else {
        EXPECT_TRUE(fs::exists(dir / "State" / "old")) << "the unlink came after the rename";
      }
    }
    EXPECT_EQ(seen, row.contentsSeen);
  }
}

INSTANTIATE_TEST_SUITE_P(Operations, PowerCutTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
