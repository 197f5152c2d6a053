/*
 * Runs lockpath, unlockpath, packfolder and lockFile end to end on real temporary folders. A lock
 * turns a plain file into a ".mirolvanta" file and a folder into a ".dir.mirolvanta" container,
 * whose entries are the locked files and nested containers; an unlock takes off one layer. Each
 * test builds its files with the TestSupport helpers, then runs the operation through an
 * OperationContext. The context collects failures and carries cancel, progress, worker and consent
 * settings, and the test then checks names, contents, modes, times and owners on disk. Fault
 * plans, process switches and files made by hand produce full disks, crash leftovers and
 * concurrent runs. The expectations require that any failure keeps its input and leaves no stray
 * files.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <ctime>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "compat/Compression.h"
#include "compat/LockedFileCodec.h"
#include "fileops/DurableBatch.h"
#include "fileops/FileNames.h"
#include "fileops/FileOperations.h"
#include "fileops/FolderContainer.h"
#include "fileops/TempOutput.h"
#include "platform/FaultInjection.h"
#include "platform/OpenFile.h"

using namespace mirolvanta;
using namespace mirolvanta::test;
namespace fs = std::filesystem;

namespace {

// Every lock and unlock here uses this password, except where a test needs a wrong or foreign one.
const std::string kPassword = "tree password";

// The entries of a container file: name -> content.
std::vector<std::pair<std::string, Bytes>> entriesOf(const fs::path& containerFile) {
  // Steps through the container with container::Reader until next stops returning Entry, and
  // copies each entry's content into memory. The result keeps the container's own order: some
  // tests rely on that order, and others sort it first.
  platform::UniqueFd fd = platform::openRegularForReading(containerFile);
  container::Reader reader(fd.get());
  std::vector<std::pair<std::string, Bytes>> out;
  // A sink that appends every chunk and always returns true, so copyContent never stops early on
  // its account.
  struct Collect : ByteSink {
    bool write(std::span<const std::uint8_t> b) override {
      data.insert(data.end(), b.begin(), b.end());
      return true;
    }
    Bytes data;
  };
  while (reader.next() == container::Reader::Status::Entry) {
    Collect collect;
    EXPECT_EQ(reader.copyContent(collect), container::Reader::Status::Entry);
    out.emplace_back(reader.name(), collect.data);
  }
  return out;
}

class FileOperationsTest : public testing::Test {
 protected:
  // One tree covers nested containers, an empty folder, a 100000-byte file, a UTF-8 name and a
  // zero-length file all at once.
  void makeTree() {
    fs::create_directories(dir / "F" / "S" / "deeper");
    fs::create_directories(dir / "F" / "empty");
    writeText(dir / "F" / "x.txt", "x content");
    writeBytes(dir / "F" / "S" / "y.bin", patternBytes(100000));
    writeText(dir / "F" / "S" / "deeper" / "R\xC3\xA9sum\xC3\xA9 \xD0\xBC\xD0\xB8\xD1\x80.txt", "unicode");
    writeBytes(dir / "F" / "zero", {});
  }
  TempDir dir;
  // Failures add up across every call in a test, which is why checks read back() or count all of
  // them.
  OperationContext context;
};

}  // namespace

// The plain mode 0640 becomes 0440 on the locked file (the same bits without write), and unlocking
// gives back 0640 exactly.
TEST_F(FileOperationsTest, LockingAFileLeavesOnlyItsLockedFile) {
  writeText(dir / "a.txt", "hello");
  ::chmod((dir / "a.txt").c_str(), 0640);
  ASSERT_TRUE(lockpath(dir / "a.txt", kPassword, context));
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.txt.mirolvanta"});
  EXPECT_TRUE(islockedfile(dir / "a.txt.mirolvanta"));
  EXPECT_EQ(modeOf(dir / "a.txt.mirolvanta"), 0440u);

  ASSERT_TRUE(unlockpath(dir / "a.txt.mirolvanta", kPassword, context));
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(readText(dir / "a.txt"), "hello");
  EXPECT_EQ(modeOf(dir / "a.txt"), 0640u);
  EXPECT_TRUE(context.failures().empty());
}

TEST_F(FileOperationsTest, FolderTreeBecomesOneContainerAndComesBackWhole) {
  makeTree();
  const auto before = snapshot(dir / "F");
  // The streamed message is shown only when the lock fails, and it gives the first failure's text.
  ASSERT_TRUE(lockpath(dir / "F", kPassword, context)) << context.failures().at(0).message;
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"F.dir.mirolvanta"});

  // Entries: every file locked, every subfolder a container; nested the same way.
  std::map<std::string, Bytes> top;
  // Copying into a map sorts entries by name, so the comparison does not depend on container
  // order.
  for (auto& [name, content] : entriesOf(dir / "F.dir.mirolvanta")) top[name] = content;
  std::vector<std::string> names;
  for (const auto& [name, content] : top) names.push_back(name);
  // Subfolders become nested containers, every file gets the locked suffix, and the empty folder
  // is an entry with no content.
  EXPECT_EQ(names, (std::vector<std::string>{"S.dir.mirolvanta", "empty.dir.mirolvanta", "x.txt.mirolvanta",
                                             "zero.mirolvanta"}));
  EXPECT_TRUE(top["empty.dir.mirolvanta"].empty());
  // The nested container is written to disk only so that entriesOf can open it by path. It is
  // removed before the unlock so that the listing of dir shows F alone.
  writeBytes(dir / "S.dir.mirolvanta", top["S.dir.mirolvanta"]);
  std::vector<std::string> inner;
  for (const auto& [name, content] : entriesOf(dir / "S.dir.mirolvanta")) inner.push_back(name);
  std::sort(inner.begin(), inner.end());
  EXPECT_EQ(inner, (std::vector<std::string>{"deeper.dir.mirolvanta", "y.bin.mirolvanta"}));
  fs::remove(dir / "S.dir.mirolvanta");

  ASSERT_TRUE(unlockpath(dir / "F.dir.mirolvanta", kPassword, context));
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"F"});
  // snapshot covers every path under F with its content, so the whole tree has to come back byte
  // for byte.
  EXPECT_EQ(snapshot(dir / "F"), before);
}

// With two workers per folder the result on disk is exactly the sequential one: the
// same names and the same container entries in listing order.
TEST_F(FileOperationsTest, TwoWorkersGiveTheSequentialResult) {
  makeTree();
  // Forty more files, of 100 to 139 bytes, give the two workers enough items to run side by side.
  for (int i = 0; i < 40; ++i) writeBytes(dir / "F" / ("n" + std::to_string(i)), patternBytes(100 + i, i));
  const auto before = snapshot(dir / "F");
  context.fileWorkers = 2;
  ASSERT_TRUE(lockpath(dir / "F", kPassword, context));
  std::vector<std::string> names;
  for (const auto& [name, content] : entriesOf(dir / "F.dir.mirolvanta")) names.push_back(name);
  EXPECT_EQ(names.size(), 44u);  // x.txt, zero, S, empty and the 40 files
  ASSERT_TRUE(unlockpath(dir / "F.dir.mirolvanta", kPassword, context));
  // Unlocking gives back the same tree as a sequential lock would.
  EXPECT_EQ(snapshot(dir / "F"), before);
  EXPECT_TRUE(context.failures().empty());
}

TEST_F(FileOperationsTest, EmptyFolderPacksToAnEmptyContainer) {
  fs::create_directory(dir / "E");
  ASSERT_TRUE(lockpath(dir / "E", kPassword, context));
  // A folder with no entries packs to a zero-byte container, and unpacking it makes an empty
  // folder and removes the container.
  EXPECT_EQ(fs::file_size(dir / "E.dir.mirolvanta"), 0u);
  ASSERT_TRUE(unlockpath(dir / "E.dir.mirolvanta", kPassword, context));
  EXPECT_TRUE(fs::is_directory(dir / "E"));
  EXPECT_TRUE(fs::is_empty(dir / "E"));
  EXPECT_FALSE(fs::exists(dir / "E.dir.mirolvanta"));
}

TEST_F(FileOperationsTest, UnlockRemovesOneLayerAndSkipsWhatIsNotLocked) {
  // This plain file already ends in the suffix, so locking adds a second suffix and one unlock has
  // to take off only the outer one.
  writeText(dir / "a.mirolvanta", "inner");
  writeText(dir / "x.mirolvantab", "x");
  ASSERT_TRUE(lockpath(dir / "a.mirolvanta", kPassword, context));
  ASSERT_TRUE(lockpath(dir / "x.mirolvantab", kPassword, context));
  // The copy holds real locked content under an upper-case suffix, which the case-sensitive test
  // rejects, so unlockpath skips it and still returns true.
  fs::copy_file(dir / "x.mirolvantab.mirolvanta", dir / "CAPS.MIROLVANTA");

  ASSERT_TRUE(unlockpath(dir / "a.mirolvanta.mirolvanta", kPassword, context));
  ASSERT_TRUE(unlockpath(dir / "x.mirolvantab.mirolvanta", kPassword, context));
  EXPECT_TRUE(unlockpath(dir / "CAPS.MIROLVANTA", kPassword, context));  // skipped
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"CAPS.MIROLVANTA", "a.mirolvanta", "x.mirolvantab"}));
  EXPECT_EQ(readText(dir / "a.mirolvanta"), "inner");
}

// Unlocking a plain folder walks into it and undoes each locked file and container it finds at any
// depth, leaving plain files as they are.
TEST_F(FileOperationsTest, UnlockingAPlainFolderUnlocksWhatIsLockedInside) {
  fs::create_directories(dir / "P" / "sub");
  writeText(dir / "P" / "keep.txt", "plain");
  writeText(dir / "P" / "sub" / "s.txt", "secret");
  fs::create_directories(dir / "P" / "G");
  writeText(dir / "P" / "G" / "g.txt", "g");
  ASSERT_TRUE(lockpath(dir / "P" / "sub" / "s.txt", kPassword, context));
  ASSERT_TRUE(lockpath(dir / "P" / "G", kPassword, context));
  // snapshot gives folders the content "<dir>" and files their bytes, keyed by the path relative
  // to P.
  const auto expected = std::map<std::string, Bytes>{{"G", {'<', 'd', 'i', 'r', '>'}},
                                                     {"G/g.txt", {'g'}},
                                                     {"keep.txt", {'p', 'l', 'a', 'i', 'n'}},
                                                     {"sub", {'<', 'd', 'i', 'r', '>'}},
                                                     {"sub/s.txt", {'s', 'e', 'c', 'r', 'e', 't'}}};
  ASSERT_TRUE(unlockpath(dir / "P", kPassword, context));
  EXPECT_EQ(snapshot(dir / "P"), expected);
  EXPECT_TRUE(unlockpath(dir / "P", kPassword, context)) << "nothing locked is still success";
}

TEST_F(FileOperationsTest, ExistingLockedNameKeepsBothFiles) {
  writeText(dir / "report.pdf", "new");
  writeText(dir / "report.pdf.mirolvanta", "an older locked file");
  // The locked name is already taken, so the lock fails with NameExists and neither file is
  // changed.
  EXPECT_FALSE(lockpath(dir / "report.pdf", kPassword, context));
  EXPECT_EQ(readText(dir / "report.pdf"), "new");
  EXPECT_EQ(readText(dir / "report.pdf.mirolvanta"), "an older locked file");
  ASSERT_EQ(context.failures().size(), 1u);
  EXPECT_EQ(context.failures()[0].kind, FailureKind::NameExists);
  EXPECT_EQ(context.failures()[0].message, "report.pdf.mirolvanta already exists");
  EXPECT_EQ(namesIn(dir.path()).size(), 2u) << "no temporary file left";
}

TEST_F(FileOperationsTest, WrongPasswordOrDamageNeverCostsTheLockedFile) {
  writeBytes(dir / "doc", patternBytes(50000));
  ASSERT_TRUE(lockpath(dir / "doc", kPassword, context));
  // Kept so that later steps can write damaged or shortened forms of the same locked file.
  const Bytes locked = readBytes(dir / "doc.mirolvanta");

  // A wrong password must fail as WrongPassword and leave the locked file in place.
  EXPECT_FALSE(unlockpath(dir / "doc.mirolvanta", "another password", context));
  EXPECT_EQ(context.failures().back().kind, FailureKind::WrongPassword);

  Bytes damaged = locked;
  // A single flipped bit at offset 1000 has to be reported as damage, not as a wrong password.
  damaged[1000] ^= 0x10;
  // Locked files are left without write permission, so the owner's write bit is added before the
  // test overwrites the file.
  fs::permissions(dir / "doc.mirolvanta", fs::perms::owner_write, fs::perm_options::add);
  writeBytes(dir / "doc.mirolvanta", damaged);
  EXPECT_FALSE(unlockpath(dir / "doc.mirolvanta", kPassword, context));
  EXPECT_EQ(context.failures().back().kind, FailureKind::DamagedLockedFile);

  // Cutting off the last 32 bytes is also reported as DamagedLockedFile.
  writeBytes(dir / "doc.mirolvanta", Bytes(locked.begin(), locked.end() - 32));
  EXPECT_FALSE(unlockpath(dir / "doc.mirolvanta", kPassword, context));
  EXPECT_EQ(context.failures().back().kind, FailureKind::DamagedLockedFile);

  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"doc.mirolvanta"}) << "nothing else was written";
}

// Large files go through the parallel compressor and the two-thread unlock pipeline:
// every failure there must keep the locked file just the same.
TEST_F(FileOperationsTest, LargeFilesFailCleanlyInThePipeline) {
  // 3 << 20 is 3145728, plus 77 gives 3145805 bytes.
  const Bytes plain = patternBytes((3 << 20) + 77);
  writeBytes(dir / "big", plain);
  ASSERT_TRUE(lockpath(dir / "big", kPassword, context));
  const fs::path locked = dir / "big.mirolvanta";
  const Bytes original = readBytes(locked);
  // Write permission lets the test put damaged and original bytes back into the locked file
  // between attempts.
  fs::permissions(locked, fs::perms::owner_write, fs::perm_options::add);

  EXPECT_FALSE(unlockpath(locked, "wrong", context));
  EXPECT_EQ(context.failures().back().kind, FailureKind::WrongPassword);
  Bytes damaged = original;
  // The bit is flipped at the midpoint, well inside the body, so the header still opens and the
  // damage shows up during the pipelined read.
  damaged[damaged.size() / 2] ^= 0x40;
  writeBytes(locked, damaged);
  EXPECT_FALSE(unlockpath(locked, kPassword, context));
  EXPECT_EQ(context.failures().back().kind, FailureKind::DamagedLockedFile);
  writeBytes(locked, original);
  {
    // The budget of 2 MiB is less than the plain size, so the output runs out of room partway. The
    // plan holds only inside this block.
    platform::faults::ScopedPlan faults({.writeBudget = 2 << 20});
    EXPECT_FALSE(unlockpath(locked, kPassword, context));
  }
  EXPECT_EQ(context.failures().back().kind, FailureKind::DiskFull);
  // The flag is set before the call, so the unlock stops with Cancelled. context.cancel is then
  // set back to nullptr so the final unlock can run.
  std::atomic<bool> cancel{true};
  context.cancel = &cancel;
  EXPECT_FALSE(unlockpath(locked, kPassword, context));
  EXPECT_EQ(context.failures().back().kind, FailureKind::Cancelled);
  context.cancel = nullptr;
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"big.mirolvanta"}) << "nothing else was written";

  // After every failed attempt the same locked file still unlocks to the original bytes.
  ASSERT_TRUE(unlockpath(locked, kPassword, context));
  EXPECT_EQ(readBytes(dir / "big"), plain);
}

TEST_F(FileOperationsTest, ExistingPlainNameIsKeptUnlessItIsTheSameContent) {
  writeText(dir / "a.txt", "original");
  ASSERT_TRUE(lockpath(dir / "a.txt", kPassword, context));
  writeText(dir / "a.txt", "someone else's file");
  // A plain file with other content holds the name, so the unlock fails with NameExists and both
  // files stay.
  EXPECT_FALSE(unlockpath(dir / "a.txt.mirolvanta", kPassword, context));
  EXPECT_EQ(context.failures().back().kind, FailureKind::NameExists);
  EXPECT_EQ(readText(dir / "a.txt"), "someone else's file");
  EXPECT_TRUE(fs::exists(dir / "a.txt.mirolvanta"));

  // The bytes an interrupted unlock left behind: the unlock completes.
  writeText(dir / "a.txt", "original");
  EXPECT_TRUE(unlockpath(dir / "a.txt.mirolvanta", kPassword, context));
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.txt"});
}

// b.txt is locked under another password before packing, so unlocking the container with kPassword
// fails on that entry. The container is kept, and the folder keeps the entry still locked.
TEST_F(FileOperationsTest, ContainerWhoseEntryFailsStaysWithItsFolderHalfDone) {
  fs::create_directory(dir / "F");
  writeText(dir / "F" / "a.txt", "first");
  ASSERT_TRUE(lockpath(dir / "F" / "a.txt", kPassword, context));
  writeText(dir / "F" / "b.txt", "second");
  ASSERT_TRUE(lockpath(dir / "F" / "b.txt", "another password", context));
  // packfolder is called directly, so the container holds two entries locked under different
  // passwords.
  ASSERT_TRUE(packfolder(dir / "F", context));

  EXPECT_FALSE(unlockpath(dir / "F.dir.mirolvanta", kPassword, context));
  EXPECT_TRUE(fs::exists(dir / "F.dir.mirolvanta"));
  const auto names = namesIn(dir / "F");
  EXPECT_TRUE(std::find(names.begin(), names.end(), "b.txt.mirolvanta") != names.end());
  EXPECT_EQ(context.failures().back().kind, FailureKind::WrongPassword);
}

// A container with a damaged entry: every intact entry is unpacked, the damaged one stays
// locked in the folder under its own name, the container is kept, and both are reported.
TEST_F(FileOperationsTest, DamagedEntryStaysLockedAndTheRestIsUnpacked) {
  fs::create_directories(dir / "F" / "S");
  const std::vector<std::string> names = {"a.txt", "b.bin", "c.txt", "S/d.txt", "S/e.txt"};
  // b.bin is 300000 bytes and the other files 1000, so offset 150000 falls in the middle of
  // b.bin's locked body.
  for (const auto& name : names) writeBytes(dir / "F" / name, patternBytes(name == "b.bin" ? 300000 : 1000));
  ASSERT_TRUE(lockpath(dir / "F" / "b.bin", kPassword, context));
  {  // a bit flipped in the middle of the body: the header still opens under the password
    std::fstream damaged(dir / "F" / "b.bin.mirolvanta", std::ios::in | std::ios::out | std::ios::binary);
    damaged.seekp(150000);
    damaged.put('\x5a');
  }
  // The damaged file opens under kPassword, so the folder lock packs it as it stands.
  ASSERT_TRUE(lockpath(dir / "F", kPassword, context)) << context.failures().front().message;
  const Bytes container = readBytes(dir / "F.dir.mirolvanta");

  EXPECT_FALSE(unlockpath(dir / "F.dir.mirolvanta", kPassword, context));
  // A partial unpack leaves the container byte for byte as it was.
  EXPECT_EQ(readBytes(dir / "F.dir.mirolvanta"), container);
  for (const auto& name : names) {
    if (name == "b.bin") continue;
    EXPECT_EQ(readBytes(dir / "F" / name), patternBytes(1000)) << name;
  }
  EXPECT_TRUE(fs::exists(dir / "F" / "b.bin.mirolvanta"));
  EXPECT_FALSE(fs::exists(dir / "F" / "b.bin"));
  // The first failure names the damaged entry by its path in the folder; the second is the summary
  // for the whole container.
  ASSERT_EQ(context.failures().size(), 2u);
  EXPECT_EQ(context.failures()[0].path, dir / "F" / "b.bin.mirolvanta");
  EXPECT_EQ(context.failures()[0].kind, FailureKind::DamagedLockedFile);
  EXPECT_EQ(context.failures()[1].message,
            "unpacked, but 1 damaged entry was kept locked in the folder; the container is kept");
}

// A link and a FIFO cannot be packed, so F stays a folder. Its regular file is still locked in
// place, and the link's target outside is never opened for writing.
TEST_F(FileOperationsTest, LinksAndSpecialFilesStayAndKeepTheirFolderUnpacked) {
  fs::create_directories(dir / "F");
  writeText(dir / "F" / "a.txt", "a");
  writeText(dir / "outside.txt", "must not be touched");
  fs::create_symlink(dir / "outside.txt", dir / "F" / "link");
  ASSERT_EQ(::mkfifo((dir / "F" / "fifo").c_str(), 0600), 0);

  EXPECT_FALSE(lockpath(dir / "F", kPassword, context));
  EXPECT_EQ(context.failures().back().kind, FailureKind::SpecialFileInFolder);
  EXPECT_EQ(namesIn(dir / "F"), (std::vector<std::string>{"a.txt.mirolvanta", "fifo", "link"}));
  EXPECT_EQ(readText(dir / "outside.txt"), "must not be touched");
  EXPECT_FALSE(fs::exists(dir / "F.dir.mirolvanta"));

  // A link, the root, and a missing path are each refused, each with its own failure kind.
  EXPECT_FALSE(lockpath(dir / "F" / "link", kPassword, context));
  EXPECT_EQ(context.failures().back().kind, FailureKind::NotRegularFile);
  EXPECT_FALSE(lockpath("/", kPassword, context));
  EXPECT_EQ(context.failures().back().kind, FailureKind::RootPath);
  EXPECT_FALSE(lockpath(dir / "missing", kPassword, context));
  EXPECT_EQ(context.failures().back().kind, FailureKind::NotFound);
}

// A folder swapped for a link to another folder after its parent was listed: neither
// the listing nor a pack follows the link.
TEST_F(FileOperationsTest, LinkSwappedInForAFolderIsNotFollowed) {
  fs::create_directories(dir / "elsewhere");
  writeText(dir / "elsewhere" / "secret.txt", "stays plain");
  fs::create_directory_symlink(dir / "elsewhere", dir / "swapped");
  std::vector<ListedEntry> entries;
  // Both listFolder and packfolder refuse the link, so nothing in elsewhere is locked and no
  // container appears.
  EXPECT_FALSE(listFolder(dir / "swapped", entries));
  EXPECT_FALSE(packfolder(dir / "swapped", context));
  EXPECT_EQ(namesIn(dir / "elsewhere"), std::vector<std::string>{"secret.txt"});
  EXPECT_FALSE(fs::exists(dir / "swapped.dir.mirolvanta"));
}

TEST_F(FileOperationsTest, ReadOnlyPlainFileIsLockedAndRemoved) {
  writeText(dir / "ro.txt", "read only");
  ::chmod((dir / "ro.txt").c_str(), 0444);
  // A file without write permission is still locked, and its plain name is removed.
  ASSERT_TRUE(lockpath(dir / "ro.txt", kPassword, context));
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"ro.txt.mirolvanta"});
  ASSERT_TRUE(unlockpath(dir / "ro.txt.mirolvanta", kPassword, context));
  EXPECT_EQ(modeOf(dir / "ro.txt"), 0644u) << "the locked bits plus owner write";
}

TEST_F(FileOperationsTest, DeepTreesDoNotExhaustTheStack) {
  fs::path deep = dir / "D";
  // 400 nested folders make a chain deep enough to test that the walk does not recurse once per
  // level on the call stack.
  for (int i = 0; i < 400; ++i) deep /= "d";
  fs::create_directories(deep);
  writeText(deep / "bottom.txt", "bottom");
  ASSERT_TRUE(lockpath(dir / "D", kPassword, context));
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"D.dir.mirolvanta"});
  ASSERT_TRUE(unlockpath(dir / "D.dir.mirolvanta", kPassword, context));
  EXPECT_EQ(readText(deep / "bottom.txt"), "bottom");
}

TEST_F(FileOperationsTest, HostileContainersWriteNothingOutsideTheirFolder) {
  // Each case is a raw, malformed container, labelled for SCOPED_TRACE. unlockpath has to reject
  // each one as DamagedContainer.
  const std::pair<const char*, Bytes> cases[] = {
      {"parent escape", {'.', 0, '.', 0, '/', 0, 'x', 0, 0, 0, 1, 0, 0, 0, 'z'}},
      {"cut content", {'a', 0, 0, 0, 9, 0, 0, 0, 1, 2}},
      {"empty name", {0, 0, 1, 0, 0, 0, 'z'}},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    writeBytes(dir / "H.dir.mirolvanta", bytes);
    EXPECT_FALSE(unlockpath(dir / "H.dir.mirolvanta", kPassword, context));
    EXPECT_EQ(context.failures().back().kind, FailureKind::DamagedContainer);
    // The whole container is checked before anything is written: not even its folder.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"H.dir.mirolvanta"});
  }
  // A name that stands in the folder already is never replaced.
  fs::create_directory(dir / "T");
  writeText(dir / "T" / "a", "mine");
  // This container passes its checks, but its entry would land on the existing T/a. The unlock
  // fails with NameExists and leaves "mine" in place.
  writeBytes(dir / "T.dir.mirolvanta", {'a', 0, 0, 0, 1, 0, 0, 0, 'z'});
  EXPECT_FALSE(unlockpath(dir / "T.dir.mirolvanta", kPassword, context));
  EXPECT_EQ(context.failures().back().kind, FailureKind::NameExists);
  EXPECT_EQ(readText(dir / "T" / "a"), "mine");
}

TEST_F(FileOperationsTest, FileOfFourGibibytesKeepsItsFolderUnpacked) {
  fs::create_directory(dir / "Big");
  writeText(dir / "Big" / "small", "s");
  const fs::path big = dir / "Big" / "huge.mirolvanta";
  writeBytes(big, {});
  // 1 << 32 is 4294967296 bytes, made sparse by truncate so it takes no disk space. packfolder
  // refuses it with FileTooLarge and leaves the folder and its files as they were.
  ASSERT_EQ(::truncate(big.c_str(), off_t{1} << 32), 0);  // sparse
  EXPECT_FALSE(packfolder(dir / "Big", context));
  EXPECT_EQ(context.failures().back().kind, FailureKind::FileTooLarge);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"Big"});
  EXPECT_EQ(namesIn(dir / "Big"), (std::vector<std::string>{"huge.mirolvanta", "small"}));
}

TEST_F(FileOperationsTest, CancelStopsBetweenItems) {
  makeTree();
  std::atomic<bool> cancel{true};
  // The cancel flag is set before the call, so the lock stops before any item and x.txt stays
  // plain.
  context.cancel = &cancel;
  EXPECT_FALSE(lockpath(dir / "F", kPassword, context));
  EXPECT_EQ(context.failures().back().kind, FailureKind::Cancelled);
  EXPECT_TRUE(fs::exists(dir / "F" / "x.txt"));
}

// A Cancel in the middle of unpacking takes back what the run wrote: the container stands
// alone again, as it was, and the next run unpacks it whole.
TEST_F(FileOperationsTest, CancelledUnpackLeavesTheContainerAlone) {
  fs::create_directories(dir / "F" / "S");
  for (const char* folder : {"F", "F/S"})
    for (int i = 0; i < 120; ++i) writeText(dir / folder / ("f" + std::to_string(i)), "file " + std::to_string(i));
  ASSERT_TRUE(lockpath(dir / "F", kPassword, context));
  const Bytes container = readBytes(dir / "F.dir.mirolvanta");
  std::atomic<bool> cancel{false};
  std::atomic<int> reports{0};  // a small file reports its progress once
  context.cancel = &cancel;
  // Two folders of 120 small files give 240 reports. The flag is set on the 150th, so the cancel
  // falls partway through unpacking.
  context.onProgress = [&](const fs::path&, std::uint64_t, std::uint64_t) {
    if (++reports == 150) cancel = true;
  };
  EXPECT_FALSE(unlockpath(dir / "F.dir.mirolvanta", kPassword, context));
  // The trigger was reached, so the cancel came mid-run. Even so, only the unchanged container is
  // left, and a second unlock gives back every file.
  ASSERT_GE(reports.load(), 150);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"F.dir.mirolvanta"});
  EXPECT_EQ(readBytes(dir / "F.dir.mirolvanta"), container);
  context.cancel = nullptr;
  ASSERT_TRUE(unlockpath(dir / "F.dir.mirolvanta", kPassword, context));
  EXPECT_EQ(readText(dir / "F" / "S" / "f119"), "file 119");
}

TEST_F(FileOperationsTest, FullDiskKeepsThePlainFileAndLeavesNoTemporary) {
  writeBytes(dir / "f", patternBytes(300000));
  // Output budgets from zero bytes up to 200000 make the locked output fail at different points.
  // Each attempt must end with DiskFull, the plain file intact, and no temporary left.
  for (const std::int64_t budget : {0, 100, 172, 65536, 200000}) {
    SCOPED_TRACE(budget);
    {
      platform::faults::ScopedPlan faults({.writeBudget = budget});
      EXPECT_FALSE(lockpath(dir / "f", kPassword, context));
    }
    EXPECT_EQ(context.failures().back().kind, FailureKind::DiskFull);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"f"});
    EXPECT_EQ(readBytes(dir / "f"), patternBytes(300000));
  }
  ASSERT_TRUE(lockpath(dir / "f", kPassword, context));
  // Unlock budgets up to 299999, one byte short of the 300000-byte plain output, fail the same way
  // and leave only the locked file.
  for (const std::int64_t budget : {0, 5000, 299999}) {
    SCOPED_TRACE(budget);
    {
      platform::faults::ScopedPlan faults({.writeBudget = budget});
      EXPECT_FALSE(unlockpath(dir / "f.mirolvanta", kPassword, context));
    }
    EXPECT_EQ(context.failures().back().kind, FailureKind::DiskFull);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"f.mirolvanta"});
  }
}

// What a crash at each stage leaves behind is finished by the next run.
TEST_F(FileOperationsTest, NextRunFinishesInterruptedWork) {
  // A named temporary file of a crashed lock (nobody holds its lock) is removed.
  writeText(dir / "a.txt", "a");
  // A named temporary that no process holds a flock on is treated as left by a crash, and the next
  // lock in the folder removes it.
  const fs::path stale = dir / temporaryName();
  writeText(stale, "half written");
  // A temporary file another process is writing right now is left alone.
  const fs::path busy = dir / temporaryName();
  writeText(busy, "in progress");
  // An exclusive flock on the second temporary marks it as in use, so the lock has to leave it
  // alone.
  platform::UniqueFd holder(::open(busy.c_str(), O_RDONLY));
  ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);
  ASSERT_TRUE(lockpath(dir / "a.txt", kPassword, context));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(busy));
  holder.reset();
  fs::remove(busy);

  // Crash after the locked file was moved into place, before the plain file went.
  writeText(dir / "a.txt", "a");
  // a.txt.mirolvanta from the first lock already holds this content. The lock counts the pair as
  // an interrupted run and only removes a.txt.
  ASSERT_TRUE(lockpath(dir / "a.txt", kPassword, context));
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.txt.mirolvanta"});

  // The same inside a folder walk: the locked file is not locked a second time.
  fs::create_directory(dir / "F");
  writeText(dir / "F" / "x", "x");
  writeText(dir / "F" / "y", "y");
  // x is locked and then a plain x with the same content comes back. The folder lock packs
  // x.mirolvanta once and drops the plain copy.
  ASSERT_TRUE(lockpath(dir / "F" / "x", kPassword, context));
  writeText(dir / "F" / "x", "x");
  ASSERT_TRUE(lockpath(dir / "F", kPassword, context));
  std::vector<std::string> names;
  for (const auto& [name, content] : entriesOf(dir / "F.dir.mirolvanta")) names.push_back(name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"x.mirolvanta", "y.mirolvanta"}));

  // Crash while deleting packed files: the container and some of the files remain.
  ASSERT_TRUE(unlockpath(dir / "F.dir.mirolvanta", kPassword, context));
  ASSERT_TRUE(lockpath(dir / "F" / "x", kPassword, context));
  ASSERT_TRUE(lockpath(dir / "F" / "y", kPassword, context));
  const Bytes keptX = readBytes(dir / "F" / "x.mirolvanta");
  // packfolder replaces F with its container. Recreating F with one former entry then gives what a
  // crash partway through deleting would leave, and the lock removes it.
  ASSERT_TRUE(packfolder(dir / "F", context));
  fs::create_directory(dir / "F");
  writeBytes(dir / "F" / "x.mirolvanta", keptX);
  ASSERT_TRUE(lockpath(dir / "F", kPassword, context));
  EXPECT_FALSE(fs::exists(dir / "F"));

  // ... but a leftover that differs from its entry is somebody's data: nothing changes.
  fs::create_directory(dir / "F");
  writeText(dir / "F" / "x.mirolvanta", "different");
  // The leftover differs from the packed entry, so the lock fails with NameExists and keeps it.
  EXPECT_FALSE(lockpath(dir / "F", kPassword, context));
  EXPECT_EQ(context.failures().back().kind, FailureKind::NameExists);
  EXPECT_EQ(readText(dir / "F" / "x.mirolvanta"), "different");
}

// A lock interrupted after locking a folder's files (or packing its subfolders) but
// before packing the folder: the next lock removes the temporary container and packs
// that work as it stands, so one unlock gives every file back. A locked file of another
// password is locked again.
TEST_F(FileOperationsTest, NextLockPacksWhatAnInterruptedLockLeft) {
  fs::create_directories(dir / "F" / "Sub");
  writeText(dir / "F" / "done.txt", "locked by the interrupted run");
  writeText(dir / "F" / "Sub" / "inner.txt", "packed by the interrupted run");
  writeText(dir / "F" / "foreign.txt", "locked by someone else");
  writeText(dir / "F" / "left.txt", "not reached");
  ASSERT_TRUE(lockpath(dir / "F" / "done.txt", kPassword, context));
  ASSERT_TRUE(lockpath(dir / "F" / "Sub", kPassword, context));
  // Locked under another password, so the next folder lock cannot count this file as its own.
  ASSERT_TRUE(lockpath(dir / "F" / "foreign.txt", "another password", context));
  const Bytes doneLocked = readBytes(dir / "F" / "done.txt.mirolvanta");
  const Bytes subContainer = readBytes(dir / "F" / "Sub.dir.mirolvanta");
  // The interrupted run's temporary container beside the folder.
  const fs::path staleContainer = dir / temporaryName();
  // Nothing holds a flock on this temporary beside F, so the folder lock removes it.
  writeText(staleContainer, "half a container");

  // One lock takes in each piece. done.txt's locked file and Sub's container are packed unchanged,
  // foreign.txt's locked file gets a second suffix, and left.txt is locked now.
  ASSERT_TRUE(lockpath(dir / "F", kPassword, context));
  EXPECT_FALSE(fs::exists(staleContainer));
  std::map<std::string, Bytes> entries;
  for (auto& [name, content] : entriesOf(dir / "F.dir.mirolvanta")) entries[name] = content;
  EXPECT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries["done.txt.mirolvanta"], doneLocked);
  EXPECT_EQ(entries["Sub.dir.mirolvanta"], subContainer);
  EXPECT_TRUE(entries.contains("foreign.txt.mirolvanta.mirolvanta"));
  EXPECT_TRUE(entries.contains("left.txt.mirolvanta"));

  ASSERT_TRUE(unlockpath(dir / "F.dir.mirolvanta", kPassword, context));
  EXPECT_EQ(readText(dir / "F" / "done.txt"), "locked by the interrupted run");
  EXPECT_EQ(readText(dir / "F" / "Sub" / "inner.txt"), "packed by the interrupted run");
  // The foreign file comes back with one layer taken off, still locked under its own password.
  EXPECT_TRUE(fs::exists(dir / "F" / "foreign.txt.mirolvanta"));
}

namespace {

// Sets the access and modification times of the path itself, never a link's target, to the same
// second and nanosecond. A failing ASSERT here returns only from this helper.
void setTime(const fs::path& path, std::time_t seconds, long nanoseconds = 0) {
  const struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Uses lstat, so a link gives its own time. A failed lstat records a test failure and gives back
// the zeroed time.
struct timespec timeOf(const fs::path& path) {
  struct stat st = {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mtim;
}

}  // namespace

// A file comes back with the exact time it had when it was locked, nanoseconds and any
// year the file system holds, on the single-threaded and the parallel compression path,
// alone and inside a folder.
TEST_F(FileOperationsTest, FilesKeepTheirExactModificationTime) {
  // Negative seconds, values of 4294967296 and up, and nonzero nanoseconds check that the time
  // neither wraps at 32 bits nor loses its fraction.
  const std::pair<std::time_t, long> times[] = {{0, 0},
                                                {-1, 0},
                                                {-946771200, 0} /* 1940-01-01 */,
                                                {4294967296, 0} /* 2106-02-07 06:28:16 */,
                                                {7258118400, 0} /* 2200-01-01 */,
                                                {15032304000, 0} /* 2446-05-10 */,
                                                {6400, 123456789},
                                                {1234567890, 0},
                                                {4000000000, 987654321}};
  // A 2-byte and a 5 MiB file, one for each compression path.
  const std::pair<const char*, Bytes> contents[] = {{"small.txt", Bytes{'h', 'i'}},
                                                    {"large.bin", patternBytes(5 << 20)}};
  fs::create_directory(dir / "F");
  for (const auto& [name, content] : contents) {
    for (std::size_t i = 0; i < std::size(times); ++i) {
      const auto& [seconds, nanoseconds] = times[i];
      SCOPED_TRACE(testing::Message() << name << " at " << seconds << "." << nanoseconds);
      const fs::path alone = dir / name;
      writeBytes(alone, content);
      setTime(alone, seconds, nanoseconds);
      ASSERT_TRUE(lockpath(alone, kPassword, context));
      ASSERT_TRUE(unlockpath(dir / (std::string(name) + ".mirolvanta"), kPassword, context));
      EXPECT_EQ(readBytes(alone), content);
      EXPECT_EQ(timeOf(alone).tv_sec, seconds);
      EXPECT_EQ(timeOf(alone).tv_nsec, nanoseconds);
      fs::remove(alone);
      // The same content and time are also placed in F under an index-prefixed name, so the single
      // folder lock below checks every case as an entry.
      const fs::path entry = dir / "F" / (std::to_string(i) + "-" + name);
      writeBytes(entry, content);
      setTime(entry, seconds, nanoseconds);
    }
  }
  ASSERT_TRUE(lockpath(dir / "F", kPassword, context));
  ASSERT_TRUE(unlockpath(dir / "F.dir.mirolvanta", kPassword, context));
  for (const auto& [name, content] : contents) {
    for (std::size_t i = 0; i < std::size(times); ++i) {
      const fs::path entry = dir / "F" / (std::to_string(i) + "-" + name);
      EXPECT_EQ(timeOf(entry).tv_sec, times[i].first) << entry;
      EXPECT_EQ(timeOf(entry).tv_nsec, times[i].second) << entry;
    }
  }
  EXPECT_TRUE(context.failures().empty());
}

// Files locked without a time (MTIME 0: the file-to-file operations, earlier versions)
// unlock as before, dated when they are unlocked.
TEST_F(FileOperationsTest, FileLockedWithoutATimeIsDatedWhenUnlocked) {
  writeText(dir / "old.txt", "locked the old way");
  setTime(dir / "old.txt", 1234567890);
  // compressfile followed by encryptfile makes a locked file the file-to-file way, which stores no
  // modification time.
  ASSERT_TRUE(compressfile(dir / "old.txt", dir / "old.gz"));
  ASSERT_EQ(encryptfile(kPassword, dir / "old.gz", dir / "old.txt.mirolvanta", false, nullptr), kCodecOk);
  fs::remove(dir / "old.txt");
  fs::remove(dir / "old.gz");
  const std::time_t before = std::time(nullptr);
  ASSERT_TRUE(unlockpath(dir / "old.txt.mirolvanta", kPassword, context));
  EXPECT_EQ(readText(dir / "old.txt"), "locked the old way");
  // With no stored time, the unlocked file is dated at unlock, so its seconds are not earlier than
  // before.
  EXPECT_GE(timeOf(dir / "old.txt").tv_sec, before);
}

// Unpacking: every entry keeps its own time; the folder and every folder in it,
// nested ones included, take the container's time.
TEST_F(FileOperationsTest, FolderEntriesKeepTheirTimesAndFoldersTakeTheContainers) {
  makeTree();
  const std::pair<const char*, std::time_t> files[] = {
      {"F/x.txt", 1000000000},
      {"F/zero", 1100000000},
      {"F/S/y.bin", 1200000000},
      {"F/S/deeper/R\xC3\xA9sum\xC3\xA9 \xD0\xBC\xD0\xB8\xD1\x80.txt", 1300000000}};
  for (const auto& [name, seconds] : files) setTime(dir / name, seconds);
  ASSERT_TRUE(lockpath(dir / "F", kPassword, context));
  // The container's own time, including its 250 nanoseconds, is what every unpacked folder is
  // expected to take.
  setTime(dir / "F.dir.mirolvanta", 1500000000, 250);
  ASSERT_TRUE(unlockpath(dir / "F.dir.mirolvanta", kPassword, context));
  for (const auto& [name, seconds] : files) EXPECT_EQ(timeOf(dir / name).tv_sec, seconds) << name;
  for (const char* folder : {"F", "F/S", "F/S/deeper", "F/empty"}) {
    EXPECT_EQ(timeOf(dir / folder).tv_sec, 1500000000) << folder;
    EXPECT_EQ(timeOf(dir / folder).tv_nsec, 250) << folder;
  }
  EXPECT_TRUE(context.failures().empty());
}

// The outputs of a batch are made durable together, but each item's outcome is its own:
// an output whose name was taken meanwhile fails alone with its reason and keeps its
// input (and the name's holder); the others are in place with their inputs gone. With
// either way of flushing a batch.
TEST_F(FileOperationsTest, AnOutputThatFailsInABatchFailsAlone) {
  // setFlushByFileSystem chooses between one syncfs per batch and an fsync per output. It is set
  // back to false after the loop.
  for (const bool byFileSystem : {false, true}) {
    SCOPED_TRACE(byFileSystem ? "one syncfs" : "an fsync each");
    setFlushByFileSystem(byFileSystem);
    const fs::path folder = dir / (byFileSystem ? "syncfs" : "fsyncs");
    fs::create_directories(folder);
    for (const char* name : {"a", "b", "c"}) writeText(folder / name, std::string("content of ") + name);
    OperationContext batchContext;
    DurableBatch batch(batchContext);
    {
      // lockFile calls made while the Scope holds the batch are collected by it, and their outputs
      // reach their names only at commit.
      const DurableBatch::Scope scope(&batch);
      for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(lockFile(folder / name, kPassword, batchContext));
    }
    EXPECT_FALSE(fs::exists(folder / "a.mirolvanta")) << "nothing takes its name before the batch is flushed";
    // Taking b's locked name before commit makes only that output fail, with NameExists; a and c
    // still commit and lose their inputs.
    writeText(folder / "b.mirolvanta", "the user's");
    EXPECT_FALSE(batch.commit());
    ASSERT_EQ(batchContext.failures().size(), 1u);
    EXPECT_EQ(batchContext.failures()[0].path, folder / "b");
    EXPECT_EQ(batchContext.failures()[0].kind, FailureKind::NameExists);
    EXPECT_EQ(readText(folder / "b"), "content of b");
    EXPECT_EQ(readText(folder / "b.mirolvanta"), "the user's");
    for (const char* name : {"a", "c"}) {
      EXPECT_FALSE(fs::exists(folder / name));
      // This call passes no context, so its failures are not added to batchContext.
      EXPECT_TRUE(unlockpath(folder / (std::string(name) + ".mirolvanta"), kPassword));
      EXPECT_EQ(readText(folder / name), std::string("content of ") + name);
    }
  }
  setFlushByFileSystem(false);
}

// Run by root on a user's files (a helper, a backup job), lock, unlock, pack and unpack
// leave everything they make to the files' owner: a 0600 file stays readable by its user.
TEST_F(FileOperationsTest, OutputsKeepTheirInputsOwnerWhenRootWorksOnThem) {
  // Giving files to another user needs root, so the test is skipped otherwise.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  const uid_t user = 4242;
  const gid_t group = 4343;
  const auto ownerOf = [](const fs::path& path) {
    struct stat st = {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return std::pair(st.st_uid, st.st_gid);
  };
  const std::pair owned(user, group);
  writeText(dir / "a.txt", "a user's file");
  ::chmod((dir / "a.txt").c_str(), 0600);
  fs::create_directories(dir / "F" / "S");
  writeText(dir / "F" / "S" / "b.txt", "inside");
  // lchown changes each path itself, so the folders and the files all start with the user's owner.
  for (const fs::path& path : {dir / "a.txt", dir / "F", dir / "F" / "S", dir / "F" / "S" / "b.txt"})
    ASSERT_EQ(::lchown(path.c_str(), user, group), 0);

  ASSERT_TRUE(lockpath(dir / "a.txt", kPassword, context));
  ASSERT_TRUE(lockpath(dir / "F", kPassword, context));
  EXPECT_EQ(ownerOf(dir / "a.txt.mirolvanta"), owned);
  EXPECT_EQ(ownerOf(dir / "F.dir.mirolvanta"), owned);
  ASSERT_TRUE(unlockpath(dir / "a.txt.mirolvanta", kPassword, context));
  ASSERT_TRUE(unlockpath(dir / "F.dir.mirolvanta", kPassword, context));
  for (const fs::path& path : {dir / "a.txt", dir / "F", dir / "F" / "S", dir / "F" / "S" / "b.txt"})
    EXPECT_EQ(ownerOf(path), owned) << path;
  EXPECT_EQ(modeOf(dir / "a.txt"), 0600u);
  EXPECT_TRUE(context.failures().empty());
}

// A locked file or container named only by the suffix has no name to unlock to: the
// container would otherwise be unpacked into the folder it stands in, mixed with it.
TEST_F(FileOperationsTest, ANameThatIsOnlyTheSuffixIsNotUnlocked) {
  fs::create_directory(dir / "F");
  writeText(dir / "F" / "x.txt", "x");
  ASSERT_TRUE(lockpath(dir / "F", kPassword, context));
  // Renamed to names that are nothing but the suffix, so there is no base name to unlock to. Both
  // unlocks have to fail, leaving the folder's snapshot unchanged.
  fs::rename(dir / "F.dir.mirolvanta", dir / ".dir.mirolvanta");
  writeText(dir / "a.txt", "a");
  ASSERT_TRUE(lockpath(dir / "a.txt", kPassword, context));
  fs::rename(dir / "a.txt.mirolvanta", dir / ".mirolvanta");
  const auto before = snapshot(dir.path());
  for (const char* name : {".dir.mirolvanta", ".mirolvanta"}) {
    // A fresh context for each attempt, so each one reports exactly one failure.
    OperationContext attempt;
    EXPECT_FALSE(unlockpath(dir / name, kPassword, attempt));
    ASSERT_EQ(attempt.failures().size(), 1u);
    EXPECT_EQ(attempt.failures().front().message, std::string("no name before ") + name);
  }
  EXPECT_EQ(snapshot(dir.path()), before);
}

// Locked under one name, a file with other names would stay readable under those: lock
// refuses it, leaving it as it is, unless the user has agreed.
TEST_F(FileOperationsTest, AFileWithAnotherNameIsLockedOnlyWhenTheUserAgrees) {
  writeText(dir / "a.txt", "also known as b");
  // A hard link gives the same content a second name in the folder.
  ASSERT_EQ(::link((dir / "a.txt").c_str(), (dir / "b.txt").c_str()), 0);
  EXPECT_FALSE(lockpath(dir / "a.txt", kPassword, context));
  ASSERT_EQ(context.failures().size(), 1u);
  EXPECT_EQ(context.failures()[0].kind, FailureKind::OtherNames);
  EXPECT_EQ(context.failures()[0].message, "has another name: its content would stay readable there");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.txt", "b.txt"}));

  OperationContext agreed;
  agreed.allowOtherNames = true;
  // allowOtherNames lets the lock go ahead. b.txt still holds the plain content afterwards.
  ASSERT_TRUE(lockpath(dir / "a.txt", kPassword, agreed));
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.txt.mirolvanta", "b.txt"}));
  EXPECT_EQ(readText(dir / "b.txt"), "also known as b") << "the other name is the user's to deal with";
}

// On a file system without RENAME_NOREPLACE and hard links an output is moved in over an
// empty placeholder. One a crash left gives way to the next run; a user's empty file, or
// a placeholder a running run still holds, never does.
TEST_F(FileOperationsTest, OnlyAPlaceholderOfOursGivesWayToTheOutput) {
  const auto placeholderAt = [](const fs::path& path) {
    // O_EXCL with mode 0 makes a new empty file with no permission bits. The descriptor is
    // returned so the caller decides how long it is held.
    platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0));
    EXPECT_TRUE(fd.valid());
    return fd;
  };
  writeText(dir / "left", "a crash left a placeholder");
  (void)placeholderAt(dir / "left.mirolvanta");
  writeText(dir / "users", "beside the user's own empty file");
  // An empty file written the usual way belongs to the user, so it must not give way to the
  // output.
  writeText(dir / "users.mirolvanta", "");
  writeText(dir / "held", "a running run holds its placeholder");
  const platform::UniqueFd holder = placeholderAt(dir / "held.mirolvanta");
  ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);

  // Switched on only for these three locks and off again straight after, so later calls move
  // normally.
  setPlaceholderMovesOnly(true);
  EXPECT_TRUE(lockpath(dir / "left", kPassword, context));
  EXPECT_FALSE(lockpath(dir / "users", kPassword, context));
  EXPECT_FALSE(lockpath(dir / "held", kPassword, context));
  setPlaceholderMovesOnly(false);
  EXPECT_EQ(namesIn(dir.path()),
            (std::vector<std::string>{"held", "held.mirolvanta", "left.mirolvanta", "users", "users.mirolvanta"}));
  // Both the user's file and the held placeholder make their locks fail; the first failure is
  // NameExists.
  ASSERT_EQ(context.failures().size(), 2u);
  EXPECT_EQ(context.failures()[0].kind, FailureKind::NameExists);
  ASSERT_TRUE(unlockpath(dir / "left.mirolvanta", kPassword, context));
  EXPECT_EQ(readText(dir / "left"), "a crash left a placeholder");
}
