/*
 * Tests for the dwipe command entry point dwipefile, called through wipe, which builds argv. A
 * hard link named "witness" shares the wiped file's inode, so its content can still be read after
 * the file's name is gone, which proves the overwrite happened in place. Cases cover a plain file,
 * file systems limited in renaming via RenameSupportAs, a read-only file, a folder tree holding a
 * symlink and a fifo, and refused arguments with their exit codes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "RenameFault.h"
#include "TestSupport.h"
#include "dwipe/dwipe.h"

using namespace mirolvanta::test;
namespace fs = std::filesystem;

namespace {

int wipe(std::vector<std::string> args) {
  // argv[0] holds a program name as on a real command line, and argv ends with a null pointer that
  // argc does not count.
  args.insert(args.begin(), "dwipe-4.2.exe");
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return dwipefile(static_cast<int>(args.size()), argv.data());
}

// None of the original's 16-byte blocks survives anywhere in `after`.
void expectNoOriginalBlock(const Bytes& original, const Bytes& after) {
  ASSERT_EQ(after.size(), original.size()) << "overwritten in place, length kept";
  // Only whole 16-byte blocks at the same offset are compared; with 1000 bytes that is 62 blocks,
  // and the last 8 bytes go unchecked.
  for (std::size_t at = 0; at + 16 <= original.size(); at += 16)
    ASSERT_FALSE(std::equal(original.begin() + static_cast<long>(at), original.begin() + static_cast<long>(at + 16),
                            after.begin() + static_cast<long>(at)))
        << "block at " << at << " survived";
}

}  // namespace

TEST(Dwipe, OverwritesInPlaceThenRenamesAndRemoves) {
  TempDir dir;
  // 3 MiB plus 5 bytes is not a multiple of 16, so the final partial block is written but never
  // compared.
  const Bytes original = patternBytes(3 * (1 << 20) + 5);
  writeBytes(dir / "secret.txt", original);
  ASSERT_EQ(::link((dir / "secret.txt").c_str(), (dir / "witness").c_str()), 0);  // the same inode

  EXPECT_EQ(wipe({"-7", "-f", "-n", "2", (dir / "secret.txt").string()}), 0);
  EXPECT_FALSE(fs::exists(dir / "secret.txt"));
  EXPECT_EQ(fs::directory_iterator(dir.path())->path().filename(), "witness") << "no renamed leftover";
  expectNoOriginalBlock(original, readBytes(dir / "witness"));
}

// Where the file system cannot rename without replacing (FUSE), the renames still
// happen; where it cannot rename at all, the file is overwritten and removed under its
// own name, and the result says so. Never is overwritten content left behind.
TEST(Dwipe, FileSystemsThatRenameLessStillGetTheFileWipedAndRemoved) {
  const struct {
    RenameSupport support;
    int result;
  } cases[] = {{RenameSupport::NoReplaceUnsupported, 0}, {RenameSupport::NoRename, 3}};
  for (const auto& [support, result] : cases) {
    SCOPED_TRACE(static_cast<int>(support));
    TempDir dir;
    const Bytes original = patternBytes(70000);
    writeBytes(dir / "secret.txt", original);
    ASSERT_EQ(::link((dir / "secret.txt").c_str(), (dir / "witness").c_str()), 0);
    const RenameSupportAs fileSystem(support);
    EXPECT_EQ(wipe({"-7", "-f", "-n", "2", (dir / "secret.txt").string()}), result);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"witness"});
    expectNoOriginalBlock(original, readBytes(dir / "witness"));
  }
}

TEST(Dwipe, WithoutRenamesTheFileStaysOverwritten) {
  TempDir dir;
  const Bytes original = patternBytes(1000);
  writeBytes(dir / "f", original);
  ::chmod((dir / "f").c_str(), 0444);
  // The file is made read-only first, and without -n it stays in place under its name,
  // overwritten, while the result is 0.
  EXPECT_EQ(wipe({"-3", "-f", (dir / "f").string()}), 0);
  expectNoOriginalBlock(original, readBytes(dir / "f"));
}

TEST(Dwipe, FoldersAreWipedBelowWithoutFollowingLinksOrOpeningFifos) {
  TempDir dir;
  fs::create_directories(dir / "F" / "sub");
  const Bytes a = patternBytes(5000, 1), b = patternBytes(70000, 2), outside = patternBytes(300, 3);
  writeBytes(dir / "F" / "a", a);
  writeBytes(dir / "F" / "sub" / "b", b);
  writeBytes(dir / "outside", outside);
  fs::create_symlink(dir / "outside", dir / "F" / "link");
  ASSERT_EQ(::mkfifo((dir / "F" / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::link((dir / "F" / "a").c_str(), (dir / "witness-a").c_str()), 0);
  ASSERT_EQ(::link((dir / "F" / "sub" / "b").c_str(), (dir / "witness-b").c_str()), 0);

  // Wiping the folder overwrites both hard-linked files; the link target outside, the link itself,
  // the fifo and the subfolder all stay.
  EXPECT_EQ(wipe({"-7", "-f", "-n", "2", (dir / "F").string()}), 0);
  expectNoOriginalBlock(a, readBytes(dir / "witness-a"));
  expectNoOriginalBlock(b, readBytes(dir / "witness-b"));
  EXPECT_EQ(readBytes(dir / "outside"), outside);
  EXPECT_TRUE(fs::is_symlink(dir / "F" / "link"));
  EXPECT_TRUE(fs::is_fifo(dir / "F" / "fifo"));
  EXPECT_TRUE(fs::is_directory(dir / "F" / "sub")) << "folders are left for the caller";
}

TEST(Dwipe, RefusesWhatItCannotWipe) {
  TempDir dir;
  writeText(dir / "target", "keep");
  fs::create_symlink(dir / "target", dir / "link");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // A missing path, a symlink or a fifo gives 1; no path, a bad level, -n without a count or an
  // unknown option gives 2; the target stays untouched in every case.
  EXPECT_EQ(wipe({"-7", (dir / "missing").string()}), 1);
  EXPECT_EQ(wipe({"-7", (dir / "link").string()}), 1);
  EXPECT_EQ(wipe({"-7", (dir / "fifo").string()}), 1);
  EXPECT_EQ(readText(dir / "target"), "keep");
  EXPECT_EQ(wipe({"-7"}), 2);
  EXPECT_EQ(wipe({"-99", (dir / "target").string()}), 2);
  EXPECT_EQ(wipe({"-n", (dir / "target").string()}), 2);
  EXPECT_EQ(wipe({"--bogus", (dir / "target").string()}), 2);
  EXPECT_EQ(readText(dir / "target"), "keep");
}
