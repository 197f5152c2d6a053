// Verify: one verdict per locked file and container, found by decoding to nowhere.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <sys/stat.h>

#include "TestSupport.h"
#include "fileops/FileNames.h"
#include "fileops/FileOperations.h"
#include "fileops/Jobs.h"
#include "fileops/Verification.h"

using namespace mirolvanta;
using namespace mirolvanta::test;
namespace fs = std::filesystem;

namespace {

const std::string kPassword = "the password";
const std::string kEarlier = "an earlier password";

void lockOrFail(const fs::path& path, std::string_view password) {
  OperationContext context;
  ASSERT_TRUE(lockpath(path, password, context)) << context.failures().front().message;
}

void packOrFail(const fs::path& folder) {
  OperationContext context;
  ASSERT_TRUE(packfolder(folder, context)) << context.failures().front().message;
}

// A locked file of `size` bytes made by the real lock, at dir/name.mirolvanta.
fs::path lockedFile(const fs::path& dir, const std::string& name, std::size_t size,
                    std::string_view password = kPassword) {
  writeBytes(dir / name, patternBytes(size, static_cast<std::uint32_t>(name.size())));
  lockOrFail(dir / name, password);
  return lockedPathFor(dir / name);
}

void setByte(const fs::path& path, std::uint64_t offset, const std::function<std::uint8_t(std::uint8_t)>& change) {
  ::chmod(path.c_str(), 0600);
  Bytes bytes = readBytes(path);
  bytes.at(offset) = change(bytes.at(offset));
  writeBytes(path, bytes);
}

void flipByte(const fs::path& path, std::uint64_t offset) {
  setByte(path, offset, [](std::uint8_t byte) { return static_cast<std::uint8_t>(byte ^ 0x20); });
}

void cut(const fs::path& path, std::uint64_t bytes) {
  ::chmod(path.c_str(), 0600);
  fs::resize_file(path, fs::file_size(path) - bytes);
}

std::uint64_t plainSizeOf(const fs::path& locked) {
  const Bytes bytes = readBytes(locked);
  std::uint64_t size = 0;
  for (int i = 7; i >= 0; --i) size = size << 8 | bytes[164 + i];
  return size;
}

// Where the first damage lies, as the words "before byte N" say; 0 when they do not.
std::uint64_t damageBound(const std::string& detail) {
  const std::string marker = "before byte ";
  const std::size_t at = detail.find(marker);
  return at == std::string::npos ? 0 : std::stoull(detail.substr(at + marker.size()));
}

// F holds a.txt and the nested folder S with z.txt, all locked and packed; `damage`
// changes a locked file before its folder is packed.
fs::path containerWith(const fs::path& dir, const std::function<void(const fs::path& F)>& damage) {
  fs::create_directories(dir / "F" / "S");
  lockedFile(dir / "F", "a.txt", 70000);
  lockedFile(dir / "F" / "S", "z.txt", 5000);
  damage(dir / "F");
  packOrFail(dir / "F" / "S");
  packOrFail(dir / "F");
  return dir / "F.dir.mirolvanta";
}

struct Case {
  const char* name;
  std::function<fs::path(const fs::path& dir)> make;  // the item to verify
  Verdict verdict;
  std::string detail;                  // the verdict's words begin with these
  std::uint64_t damagedAt = 0;         // where the test damaged a locked file: the words' bound lies past it
  std::vector<std::string> earlier{};  // earlier passwords given
};

// A flipped byte at `offset` of a locked file of `size` bytes.
std::function<fs::path(const fs::path&)> flipped(std::size_t size, std::uint64_t offset) {
  return [=](const fs::path& dir) {
    const fs::path locked = lockedFile(dir, "f", size);
    flipByte(locked, offset);
    return locked;
  };
}

const Case kCases[] = {
    {"intact", [](const fs::path& d) { return lockedFile(d, "f", 300000); }, Verdict::Intact, ""},
    {"empty file", [](const fs::path& d) { return lockedFile(d, "f", 0); }, Verdict::Intact, ""},
    {"magic", flipped(300000, 0), Verdict::NotLocked, "not a locked file (wrong first bytes)"},
    {"seal", flipped(300000, 40), Verdict::Damaged, "damaged header: its password check fails, but the content opens"},
    // The seal and the body both hang on the sealed digest (the content key's salt) and on
    // the initial vector: damaged, they leave no password that opens the file.
    {"sealed digest", flipped(300000, 80), Verdict::OtherPassword, "locked with another password"},
    {"initial vector", flipped(300000, 100), Verdict::OtherPassword, "locked with another password"},
    {"plain size", flipped(300000, 171), Verdict::Damaged, "the locked file is cut short"},
    {"first block", flipped(300000, 172), Verdict::Damaged, "damaged locked file (the first damage", 172},
    {"middle", flipped(300000, 150000), Verdict::Damaged, "damaged locked file (the first damage", 150000},
    {"middle of a large file", flipped(3 << 20, 1500000), Verdict::Damaged, "damaged locked file", 1500000},
    // The last stream byte (the top byte of the gzip trailer's length) changes, through
    // the byte sixteen before it in the body: decrypting a block mixes in the one before.
    // A byte flipped in the last block itself garbles it at random, which may leave a
    // one-byte tail as it was.
    {"last block",
     [](const fs::path& d) {
       const fs::path locked = lockedFile(d, "f", 300000);
       flipByte(locked, 172 + plainSizeOf(locked) - 1 - 16);
       return locked;
     },
     Verdict::Damaged, "damaged locked file (the first damage"},
    {"cut by a block",
     [](const fs::path& d) {
       const fs::path locked = lockedFile(d, "f", 300000);
       cut(locked, 16);
       return locked;
     },
     Verdict::Damaged, "the locked file is cut short"},
    {"cut to no locked file's length",
     [](const fs::path& d) {
       const fs::path locked = lockedFile(d, "f", 300000);
       cut(locked, 5);
       return locked;
     },
     Verdict::NotLocked, "not a locked file (wrong length)"},
    {"another password", [](const fs::path& d) { return lockedFile(d, "f", 3000, "another"); }, Verdict::OtherPassword,
     "locked with another password"},
    {"an earlier password given",
     [](const fs::path& d) { return lockedFile(d, "f", 3000, kEarlier); },
     Verdict::IntactOldPassword,
     "",
     0,
     {"wrong one", kEarlier}},
    {"plain file with a locked name",
     [](const fs::path& d) {
       writeBytes(d / "f.mirolvanta", patternBytes(2000));
       return d / "f.mirolvanta";
     },
     Verdict::NotLocked, "not a locked file (wrong length)"},
    {"intact container with a nested one", [](const fs::path& d) { return containerWith(d, [](const fs::path&) {}); },
     Verdict::Intact, ""},
    {"container with a damaged entry",
     [](const fs::path& d) {
       return containerWith(d, [](const fs::path& F) { flipByte(F / "a.txt.mirolvanta", 30000); });
     },
     Verdict::Damaged, "entry a.txt.mirolvanta: damaged locked file (the first damage", 30000},
    {"nested container with a damaged entry",
     [](const fs::path& d) {
       return containerWith(d, [](const fs::path& F) { flipByte(F / "S" / "z.txt.mirolvanta", 200); });
     },
     Verdict::Damaged, "entry S/z.txt.mirolvanta: damaged locked file (the first damage", 200},
    {"container with a cut entry",
     [](const fs::path& d) { return containerWith(d, [](const fs::path& F) { cut(F / "a.txt.mirolvanta", 32); }); },
     Verdict::Damaged, "entry a.txt.mirolvanta: the locked file is cut short"},
    {"container with an entry under another password",
     [](const fs::path& d) {
       return containerWith(d, [](const fs::path& F) { lockedFile(F / "S", "y.txt", 100, "another"); });
     },
     Verdict::OtherPassword, "entry S/y.txt.mirolvanta: locked with another password"},
    // Damage outranks another password, wherever in the container each stands.
    {"container with entries damaged and under another password",
     [](const fs::path& d) {
       return containerWith(d, [](const fs::path& F) {
         lockedFile(F / "S", "y.txt", 100, "another");
         flipByte(F / "a.txt.mirolvanta", 30000);
       });
     },
     Verdict::Damaged, "entry a.txt.mirolvanta: damaged locked file (the first damage", 30000},
    {"container cut short",
     [](const fs::path& d) {
       const fs::path container = containerWith(d, [](const fs::path&) {});
       cut(container, 20);
       return container;
     },
     Verdict::Damaged, "damaged folder container: entry "},
    {"container whose second head is broken",
     [](const fs::path& d) {
       const fs::path container = containerWith(d, [](const fs::path&) {});
       // The first head: "S.dir.mirolvanta" or "a.txt.mirolvanta" (16 units), terminator, size.
       const Bytes bytes = readBytes(container);
       const std::uint64_t second = 34 + 4 + (bytes[34] | bytes[35] << 8 | bytes[36] << 16 | bytes[37] << 24);
       setByte(container, second, [](std::uint8_t) { return std::uint8_t{'/'}; });  // a name no folder holds
       return container;
     },
     Verdict::Damaged, "damaged folder container: no valid entry at byte "},
};

class VerifyCase : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(VerifyCase, GivesItsVerdict) {
  const Case& c = GetParam();
  TempDir dir;
  const fs::path item = c.make(dir.path());
  const auto before = snapshot(dir.path());
  OperationContext context;
  const bool intact = verifyPath(item, kPassword, platform::toSecrets(std::vector<std::string>(c.earlier)), context);

  ASSERT_EQ(context.verdicts.size(), 1u);
  const ItemVerdict& found = context.verdicts.front();
  EXPECT_EQ(found.path, item);
  EXPECT_EQ(found.verdict, c.verdict) << found.detail;
  if (c.detail.empty()) {
    EXPECT_EQ(found.detail, "");
  } else {
    EXPECT_EQ(found.detail.substr(0, c.detail.size()), c.detail) << found.detail;
  }
  if (c.damagedAt > 0) {
    EXPECT_GT(damageBound(found.detail), c.damagedAt) << found.detail;
  }
  EXPECT_EQ(intact, isIntact(c.verdict));
  EXPECT_TRUE(context.failures().empty());
  EXPECT_EQ(snapshot(dir.path()), before) << "nothing written";
}

INSTANTIATE_TEST_SUITE_P(Items, VerifyCase, testing::ValuesIn(kCases), [](const auto& row) {
  std::string name = row.param.name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
});

// A folder is searched without following links; names without ".mirolvanta" and the
// leftovers of an interrupted run are passed over and left where they are.
TEST(Verify, SearchesAFolderAndWritesNothing) {
  TempDir dir;
  fs::create_directories(dir / "top" / "deeper");
  const fs::path good = lockedFile(dir / "top", "good", 1000);
  const fs::path bad = lockedFile(dir / "top" / "deeper", "bad", 40000);
  flipByte(bad, 20000);
  writeText(dir / "top" / "plain.txt", "not looked at");
  writeText(dir / "top" / temporaryName(), "an interrupted run's leftover");
  const fs::path outside = lockedFile(dir.path(), "outside", 1000);
  flipByte(outside, 500);
  fs::create_symlink(outside, dir / "top" / "link.mirolvanta");
  const auto before = snapshot(dir.path());

  OperationContext context;
  EXPECT_FALSE(verifyPath(dir / "top", kPassword, {}, context));
  ASSERT_EQ(context.verdicts.size(), 2u);
  EXPECT_EQ(context.verdicts[0].path, good);
  EXPECT_EQ(context.verdicts[0].verdict, Verdict::Intact);
  EXPECT_EQ(context.verdicts[1].path, bad);
  EXPECT_EQ(context.verdicts[1].verdict, Verdict::Damaged);
  EXPECT_EQ(snapshot(dir.path()), before);
}

TEST(Verify, PathsThatCannotBeCheckedSayWhy) {
  TempDir dir;
  fs::create_symlink(dir / "elsewhere", dir / "link");
  OperationContext context;
  EXPECT_FALSE(verifyPath(dir / "missing", kPassword, {}, context));
  EXPECT_FALSE(verifyPath(dir / "link", kPassword, {}, context));
  ASSERT_EQ(context.verdicts.size(), 2u);
  EXPECT_EQ(context.verdicts[0].verdict, Verdict::Unchecked);
  EXPECT_EQ(context.verdicts[0].detail, "no such file or folder");
  EXPECT_EQ(context.verdicts[1].verdict, Verdict::Unchecked);
  EXPECT_EQ(context.verdicts[1].detail, "not a regular file or folder");
}

// The job counts each path given as done or failed and keeps every verdict.
TEST(Verify, JobReportsOneVerdictPerItem) {
  TempDir dir;
  const fs::path good = lockedFile(dir.path(), "good", 1000);
  const fs::path other = lockedFile(dir.path(), "other", 1000, "another");
  const auto job = makeJob({JobCommand::Verify, platform::SecretString(kPassword), {}, {good, other}});
  ASSERT_TRUE(job->Start(0));
  job->wait();
  EXPECT_EQ(job->doneItems(), 1);
  EXPECT_EQ(job->failedItems(), 1);
  EXPECT_EQ(job->bytesDone(), job->bytesTotal());
  const auto& verdicts = job->context().verdicts;
  ASSERT_EQ(verdicts.size(), 2u);
  EXPECT_EQ(verdicts[0].path, other);  // the last path first, as every batch goes
  EXPECT_EQ(verdicts[0].verdict, Verdict::OtherPassword);
  EXPECT_EQ(verdicts[1].verdict, Verdict::Intact);
}

// Cancel during a large container: the item in hand gets no verdict and counts as
// abandoned, not failed.
TEST(Verify, CancelAbandonsTheItemInHand) {
  TempDir dir;
  fs::create_directories(dir / "F");
  writeBytes(dir / "F" / "big", patternBytes(4 << 20));
  lockOrFail(dir / "F", kPassword);
  const auto job = makeJob({JobCommand::Verify, platform::SecretString(kPassword), {}, {dir / "F.dir.mirolvanta"}});
  JobRunner& running = *job;
  std::atomic<int> reports{0};
  running.context().onProgress = [&](const fs::path&, std::uint64_t, std::uint64_t) {
    if (++reports == 1) running.requestStop();
  };
  ASSERT_TRUE(running.Start(0));
  running.wait();
  EXPECT_TRUE(running.cancelled());
  EXPECT_EQ(running.failedItems(), 0);
  EXPECT_TRUE(running.context().verdicts.empty());
  ASSERT_EQ(running.failures().size(), 1u);
  EXPECT_EQ(running.failures()[0].kind, FailureKind::Cancelled);
}
