// Re-keying locked files and containers from an old password to the current one.

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

#include "TestSupport.h"
#include "compat/LockedFileCodec.h"
#include "fileops/FileNames.h"
#include "fileops/FileOperations.h"
#include "fileops/Rekeying.h"
#include "platform/FaultInjection.h"

using namespace mirolvanta;
using namespace mirolvanta::test;
namespace fs = std::filesystem;

namespace {

const std::string kOld = "the old password";
const std::string kNew = "the new password";
// The old passwords rekeyPath tries: a file that opens under one of them is re-keyed to kNew, and
// one that opens under none is left as it is and counted in tally.otherPassword (see
// WrongOldPasswordOrDamagedFileChangesNothing).
const std::vector<platform::SecretString> kOldOnly = platform::toSecrets({kOld});

// Returns the modification time with its nanoseconds, so tests can compare both fields exactly as
// set by utimensat.
struct timespec mtimeOf(const fs::path& path) {
  struct stat st = {};
  ::stat(path.c_str(), &st);
  return st.st_mtim;
}

class RekeyTest : public testing::Test {
 protected:
  // The last failure message, or empty when none, streamed after an assertion to show why an
  // operation failed.
  std::string failure() const { return context.failures().empty() ? "" : context.failures().back().message; }
  TempDir dir;
  // One context and one tally serve every call in a test, so failures and counts build up: the
  // second re-key below adds to alreadyCurrent while rekeyed stays at 1.
  OperationContext context;
  RekeyTally tally;
};

}  // namespace

// The re-keyed file keeps its length and permission bits and is dated now (its content
// changed: a backup that compares size and time copies it again); the plain file's own
// time comes back at unlock.
TEST_F(RekeyTest, FileOpensUnderTheNewPasswordOnlyAndIsDatedNow) {
  writeBytes(dir / "f.bin", patternBytes(200000));
  ::chmod((dir / "f.bin").c_str(), 0640);
  // Access time 1000 s, modification time 1234567890 s and 5 ns; unlock must bring back this exact
  // mtime.
  const struct timespec plainTime[2] = {{1000, 0}, {1234567890, 5}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "f.bin").c_str(), plainTime, 0), 0);
  ASSERT_TRUE(lockpath(dir / "f.bin", kOld, context));
  const fs::path locked = dir / "f.bin.mirolvanta";
  // The locked file is backdated so that the check against `started` shows the re-key gave it a
  // new time rather than keeping the old one.
  const struct timespec old[2] = {{1000, 0}, {1700000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, locked.c_str(), old, 0), 0);
  const Bytes before = readBytes(locked);
  // Whole seconds, taken before the re-key, so an mtime that is >= this value can only come from
  // the re-key.
  const std::time_t started = std::time(nullptr);

  ASSERT_TRUE(rekeyPath(locked, kOldOnly, kNew, context, tally)) << failure();
  EXPECT_EQ(tally.rekeyed, 1u);
  const Bytes after = readBytes(locked);
  // A re-key keeps the length while every byte may change; the next line confirms the content
  // differs.
  EXPECT_EQ(after.size(), before.size());
  EXPECT_NE(after, before);
  EXPECT_EQ(checkLockedFile(locked, kNew), PasswordVerdict::Opens);
  EXPECT_EQ(checkLockedFile(locked, kOld), PasswordVerdict::WrongPassword);
  // The plain file's 0640 without its write bits.
  EXPECT_EQ(modeOf(locked), 0440u);
  EXPECT_GE(mtimeOf(locked).tv_sec, started);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"f.bin.mirolvanta"}) << "nothing left beside it";

  // Again: it is under the new password already, and nothing changes.
  ASSERT_TRUE(rekeyPath(locked, kOldOnly, kNew, context, tally));
  // The second call finds the file already under kNew and leaves its bytes exactly as the first
  // re-key wrote them.
  EXPECT_EQ(tally.alreadyCurrent, 1u);
  EXPECT_EQ(readBytes(locked), after);
  ASSERT_TRUE(unlockpath(locked, kNew, context)) << failure();
  EXPECT_EQ(readBytes(dir / "f.bin"), patternBytes(200000));
  EXPECT_EQ(mtimeOf(dir / "f.bin").tv_sec, 1234567890);
  EXPECT_EQ(mtimeOf(dir / "f.bin").tv_nsec, 5);
}

// Entries under the old password are re-keyed, nested ones too; entries under another
// password are carried over unchanged and counted.
TEST_F(RekeyTest, ContainerWithEntriesUnderTwoPasswords) {
  fs::create_directories(dir / "F" / "S");
  writeText(dir / "F" / "x.txt", "x under the old password");
  writeText(dir / "F" / "S" / "z.txt", "z under the old password, nested");
  writeText(dir / "F" / "y.txt", "y under another password");
  // y.txt is locked under a third password before packing, so the container holds entries under
  // two passwords.
  ASSERT_TRUE(lockpath(dir / "F" / "y.txt", "another", context));
  const Bytes yLocked = readBytes(dir / "F" / "y.txt.mirolvanta");
  ASSERT_TRUE(lockpath(dir / "F" / "x.txt", kOld, context));
  // Locking S under kOld puts z.txt in a nested entry, which the re-key must reach as well.
  ASSERT_TRUE(lockpath(dir / "F" / "S", kOld, context));
  ASSERT_TRUE(packfolder(dir / "F", context)) << failure();
  const fs::path container = dir / "F.dir.mirolvanta";
  const auto sizeBefore = fs::file_size(container);

  // Re-keying the parent folder finds the container; x and the nested z make 2 re-keyed, and y
  // makes 1 under another password.
  ASSERT_TRUE(rekeyPath(dir.path(), kOldOnly, kNew, context, tally)) << failure();
  EXPECT_EQ(tally.rekeyed, 2u);
  EXPECT_EQ(tally.otherPassword, 1u);
  EXPECT_EQ(fs::file_size(container), sizeBefore);

  // The old password no longer opens the container, and the failed unlock leaves it in place.
  EXPECT_FALSE(unlockpath(container, kOld, context));
  EXPECT_EQ(context.failures().back().kind, FailureKind::WrongPassword);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"F.dir.mirolvanta"});
  // Unlock with kNew reports a failure because of y, yet x and z come out whole and y stays
  // locked, byte for byte as it was.
  EXPECT_FALSE(unlockpath(container, kNew, context)) << "y.txt is still under another password";
  EXPECT_EQ(readText(dir / "F" / "x.txt"), "x under the old password");
  EXPECT_EQ(readText(dir / "F" / "S" / "z.txt"), "z under the old password, nested");
  EXPECT_EQ(readBytes(dir / "F" / "y.txt.mirolvanta"), yLocked);
}

TEST_F(RekeyTest, WrongOldPasswordOrDamagedFileChangesNothing) {
  writeBytes(dir / "a", patternBytes(50000));
  writeBytes(dir / "b", patternBytes(50000, 2));
  ASSERT_TRUE(lockpath(dir / "a", kOld, context));
  ASSERT_TRUE(lockpath(dir / "b", kOld, context));
  const Bytes a = readBytes(dir / "a.mirolvanta");

  // A wrong old password is no failure: the call succeeds, counts the file under another password
  // and leaves it unchanged.
  ASSERT_TRUE(rekeyPath(dir / "a.mirolvanta", platform::toSecrets({"not it"}), kNew, context, tally));
  EXPECT_EQ(tally.otherPassword, 1u);
  EXPECT_EQ(readBytes(dir / "a.mirolvanta"), a);

  // A body damaged in the middle: the compressed stream it carries fails its check.
  Bytes b = readBytes(dir / "b.mirolvanta");
  // Flips one bit in the middle of the body.
  b[b.size() / 2] ^= 0x40;
  ::chmod((dir / "b.mirolvanta").c_str(), 0600);
  writeBytes(dir / "b.mirolvanta", b);
  // A damaged file fails with DamagedLockedFile and leaves the same bytes and no other name beside
  // it.
  EXPECT_FALSE(rekeyPath(dir / "b.mirolvanta", kOldOnly, kNew, context, tally));
  EXPECT_EQ(context.failures().back().kind, FailureKind::DamagedLockedFile);
  EXPECT_EQ(readBytes(dir / "b.mirolvanta"), b);
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.mirolvanta", "b.mirolvanta"}));
}

// Every failure point of a re-key leaves the old file or the whole new one.
TEST_F(RekeyTest, EveryFailureLeavesTheOldFileOrTheNewOne) {
  fs::create_directories(dir / "F" / "S");
  writeBytes(dir / "F" / "big", patternBytes(150000));
  writeText(dir / "F" / "S" / "small", "small");
  ASSERT_TRUE(lockpath(dir / "F", kOld, context));
  const fs::path container = dir / "F.dir.mirolvanta";
  const Bytes original = readBytes(container);
  platform::faults::Tally recorded;
  {
    // A plan with no budgets only counts the calls: this successful run records how many syncs and
    // renames a re-key of this container makes.
    platform::faults::ScopedPlan record(platform::faults::Plan{});
    ASSERT_TRUE(rekeyPath(container, kOldOnly, kNew, context, tally));
    recorded = platform::faults::tally();
  }
  std::vector<platform::faults::Plan> plans;
  // One plan for each 20000-byte step of the write budget, from 0 up to the container's size.
  for (std::int64_t n = 0; n <= static_cast<std::int64_t>(original.size()); n += 20000)
    plans.push_back({.writeBudget = n});
  // One plan per budget below the recorded count of syncs, then of renames, so each of these calls
  // is reached in turn.
  for (std::uint64_t k = 0; k < recorded.syncs; ++k) plans.push_back({.syncBudget = static_cast<std::int64_t>(k)});
  for (std::uint64_t k = 0; k < recorded.renames; ++k) plans.push_back({.renameBudget = static_cast<std::int64_t>(k)});
  ASSERT_GE(plans.size(), 8u);
  for (const auto& plan : plans) {
    ::chmod(container.c_str(), 0600);
    writeBytes(container, original);
    bool ok = false;
    {
      platform::faults::ScopedPlan faults(plan);
      ok = rekeyPath(container, kOldOnly, kNew, context, tally);
    }
    // A failed run that still changed the container must have reported that it could not write.
    if (!ok && readBytes(container) != original) {
      EXPECT_TRUE(context.failures().back().message.find("cannot write") != std::string::npos);
    }
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"F.dir.mirolvanta"});
    // Whichever it is, it is whole under exactly one of the two passwords.
    const fs::path copy = dir / "copy" / "F.dir.mirolvanta";
    fs::create_directories(copy.parent_path());
    fs::copy_file(container, copy);
    OperationContext check;
    // The old password is tried first and the new one only if that fails, both with the same
    // context.
    ASSERT_TRUE(unlockpath(copy, kOld, check) || unlockpath(copy, kNew, check));
    EXPECT_EQ(readBytes(copy.parent_path() / "F" / "big"), patternBytes(150000));
    EXPECT_EQ(readText(copy.parent_path() / "F" / "S" / "small"), "small");
    // Removed so that the next plan's copy_file does not find a file already at that path.
    fs::remove_all(copy.parent_path());
  }
}

// Unlock opens files and container entries locked before a password change with the
// other passwords it is given, and still everything under the current one.
TEST_F(RekeyTest, UnlockOpensWhatAnOtherPasswordLocked) {
  fs::create_directories(dir / "F");
  writeText(dir / "F" / "old.txt", "locked before the change");
  writeText(dir / "F" / "new.txt", "locked after the change");
  ASSERT_TRUE(lockpath(dir / "F" / "old.txt", kOld, context));
  ASSERT_TRUE(lockpath(dir / "F" / "new.txt", kNew, context));
  ASSERT_TRUE(packfolder(dir / "F", context));
  writeText(dir / "single.txt", "single");
  ASSERT_TRUE(lockpath(dir / "single.txt", kOld, context));

  // With only the current password, the file locked under kOld fails as WrongPassword.
  EXPECT_FALSE(unlockpath(dir / "single.txt.mirolvanta", kNew, context));
  EXPECT_EQ(context.failures().back().kind, FailureKind::WrongPassword);
  // The first of these other passwords is wrong; unlock still goes on and opens the file with
  // kOld.
  context.otherPasswords = platform::toSecrets({"not it either", kOld});
  ASSERT_TRUE(unlockpath(dir / "single.txt.mirolvanta", kNew, context)) << failure();
  // The container holds entries under both passwords; kNew opens new.txt and the other passwords
  // open old.txt.
  ASSERT_TRUE(unlockpath(dir / "F.dir.mirolvanta", kNew, context)) << failure();
  EXPECT_EQ(readText(dir / "single.txt"), "single");
  EXPECT_EQ(readText(dir / "F" / "old.txt"), "locked before the change");
  EXPECT_EQ(readText(dir / "F" / "new.txt"), "locked after the change");
}
