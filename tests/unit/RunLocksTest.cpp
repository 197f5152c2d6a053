// Two runs on one tree: each item is held while in hand, so that a second run meeting
// it fails it untouched instead of both leaving it half done.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "TestSupport.h"
#include "fileops/JobRunner.h"
#include "fileops/FileOperations.h"
#include "fileops/Jobs.h"
#include "fileops/RunLocks.h"

using namespace mirolvanta;
using namespace mirolvanta::test;
namespace fs = std::filesystem;

namespace {
bool held(const fs::path& path, ItemHold::Use use) { return holdItem(path, use).ok(); }
}  // namespace

TEST(RunLocks, ARunOnAFolderAndARunInsideItExcludeEachOther) {
  TempDir dir;
  fs::create_directories(dir / "F" / "S");
  fs::create_directories(dir / "G");
  writeText(dir / "F" / "S" / "a", "a");
  writeText(dir / "G" / "b", "b");
  const auto Change = ItemHold::Use::Change, Read = ItemHold::Use::Read;
  {
    Result<ItemHold> folder = holdItem(dir / "F", Change);
    ASSERT_TRUE(folder.ok());
    const struct {
      fs::path item;
      ItemHold::Use use;
      bool free;
    } cases[] = {
        {dir / "F", Change, false},       {dir / "F", Read, false},   {dir / "F" / "S" / "a", Change, false},
        {dir / "F" / "S" / "a", Read, false}, {dir / "G" / "b", Change, true}, {dir.path(), Read, true},
        {dir.path(), Change, false},  // a run on the parent would pack F too
    };
    for (const auto& [item, use, free] : cases) EXPECT_EQ(held(item, use), free) << item << " " << int(use);
    EXPECT_EQ(holdItem(dir / "F" / "S" / "a", Change).failure().message, "in use by another run");
  }
  EXPECT_TRUE(held(dir / "F" / "S" / "a", Change)) << "released with the hold";
  Result<ItemHold> reading = holdItem(dir / "F", Read);
  EXPECT_TRUE(held(dir / "F", Read)) << "readers share";
  EXPECT_FALSE(held(dir / "F", Change)) << "no run changes what another reads";
}

// Two lock jobs on one folder at once: the one that comes second fails the folder
// untouched; the first locks it whole.
TEST(RunLocks, TwoLocksOfOneFolderLeaveItWholeAndLocked) {
  TempDir dir;
  fs::create_directories(dir / "F" / "S");
  for (int i = 0; i < 20; ++i) writeBytes(dir / "F" / ("f" + std::to_string(i)), patternBytes(3000, i));
  writeText(dir / "F" / "S" / "deep", "deep");
  const auto before = snapshot(dir / "F");

  LockJob first("pw", {dir / "F"});
  std::atomic<bool> started{false}, secondDone{false};
  first.context().onProgress = [&](const fs::path&, std::uint64_t, std::uint64_t) {
    started = true;
    while (!secondDone.load()) std::this_thread::yield();  // the second run meets the first mid-way
  };
  first.Start(0);
  while (!started.load()) std::this_thread::yield();
  const std::map<std::string, Bytes> midway = snapshot(dir.path());
  for (const fs::path& item : {dir / "F", dir / "F" / "S" / "deep"}) {
    LockJob second("pw", {item});
    second.Start(0);
    second.wait();
    ASSERT_EQ(second.failures().size(), 1u) << item;
    EXPECT_EQ(second.failures()[0].kind, FailureKind::InUse);
  }
  EXPECT_EQ(snapshot(dir.path()), midway) << "the second run touched nothing";
  secondDone = true;
  first.wait();
  EXPECT_EQ(first.failedItems(), 0);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"F.dir.mirolvanta"});
  ASSERT_TRUE(unlockpath(dir / "F.dir.mirolvanta", "pw"));
  EXPECT_EQ(snapshot(dir / "F"), before);
}
