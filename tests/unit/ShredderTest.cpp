#include <gtest/gtest.h>

#include <fstream>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "RenameFault.h"
#include "TestSupport.h"
#include "fileops/JobRunner.h"
#include "fileops/Shredder.h"

using namespace mirolvanta;
using namespace mirolvanta::test;
namespace fs = std::filesystem;

namespace {

bool libraryMapped() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find(kWipeLibraryName) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(Shredder, LoadsTheLibraryBesideTheProgramOncePerItem) {
  EXPECT_EQ(wipeLibraryPath(), programFolder() / "libdwipe.so");
  TempDir dir;
  std::vector<fs::path> items;
  for (const char* name : {"one", "two", "three"}) {
    writeText(dir / name, name);
    items.push_back(dir / name);
  }
  fs::create_directories(dir / "tree" / "sub");
  writeText(dir / "tree" / "sub" / "deep", "deep");
  items.push_back(dir / "tree");

  const unsigned before = wipeLibraryLoads();
  ShredJob job(items);
  job.Start(0);
  job.wait();
  EXPECT_EQ(wipeLibraryLoads() - before, 4u);
  EXPECT_FALSE(libraryMapped()) << "freed after every call";
  EXPECT_EQ(job.failedItems(), 0);
  EXPECT_TRUE(fs::is_empty(dir.path())) << "files and the folder tree are gone";
}

TEST(Shredder, WithoutTheLibraryNothingChanges) {
  TempDir dir;
  writeText(dir / "f", "stays");
  fs::create_directories(dir / "D");
  writeText(dir / "D" / "g", "stays too");
  setWipeLibraryPath(dir / "no-such-library.so");
  OperationContext context;
  EXPECT_FALSE(wipepath(dir / "f"));
  EXPECT_FALSE(shredItem(dir / "f", context));
  EXPECT_FALSE(shredItem(dir / "D", context));
  setWipeLibraryPath(std::nullopt);
  EXPECT_EQ(readText(dir / "f"), "stays");
  EXPECT_EQ(readText(dir / "D" / "g"), "stays too");
  ASSERT_EQ(context.failures().size(), 2u);
  EXPECT_EQ(context.failures()[0].kind, FailureKind::WipeFailed);
  EXPECT_NE(context.failures()[0].message.find("is missing"), std::string::npos);
}

TEST(Shredder, RemovepathDeletesWhatTheWipeLeft) {
  TempDir dir;
  fs::create_directories(dir / "D" / "a" / "b");
  writeText(dir / "D" / "a" / "b" / "x", "x");
  writeText(dir / "D" / "y", "y");
  EXPECT_TRUE(removepath(dir / "D", true));
  EXPECT_FALSE(fs::exists(dir / "D"));
  writeText(dir / "file", "f");
  removepath(dir / "file", false);
  EXPECT_FALSE(fs::exists(dir / "file"));
}

// A folder one of whose files cannot be overwritten (a running program: ETXTBSY, even for
// root) is left whole: the shred looks at every file before it overwrites any, and says
// which one is in the way and why.
TEST(Shredder, FolderWithAFileThatCannotBeOverwrittenIsLeftWhole) {
  TempDir dir;
  fs::create_directories(dir / "D" / "sub");
  writeText(dir / "D" / "a", "a");
  writeText(dir / "D" / "sub" / "b", "b");
  const fs::path busy = dir / "D" / "running";
  fs::copy_file("/bin/sleep", busy);
  ::chmod(busy.c_str(), 0755);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::execl(busy.c_str(), "running", "30", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Wait until the program runs from the file, which then refuses writers.
  const fs::path exe = "/proc/" + std::to_string(child) + "/exe";
  std::error_code ec;
  for (int tries = 0; tries < 10000 && fs::read_symlink(exe, ec) != busy; ++tries) ::usleep(1000);
  ASSERT_EQ(fs::read_symlink(exe, ec), busy);
  OperationContext context;
  EXPECT_FALSE(shredItem(dir / "D", context));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ASSERT_EQ(context.failures().size(), 1u);
  EXPECT_EQ(context.failures()[0].message,
            "left as it was: it could not be overwritten and removed (running: text file busy: a program is "
            "running from it)");
  EXPECT_TRUE(fs::exists(dir / "D" / "a"));
  EXPECT_TRUE(fs::exists(dir / "D" / "sub" / "b"));
  EXPECT_TRUE(fs::exists(busy));
}

// A folder shred never overwrites a file that a name outside the folder reaches: that
// file stays with the folder and the item says so; files whose names are all inside go.
TEST(Shredder, AFolderKeepsTheFilesANameOutsideItReaches) {
  TempDir dir;
  fs::create_directories(dir / "D" / "sub");
  fs::create_directories(dir / "D" / "gone");
  writeText(dir / "elsewhere", "the user's own file");
  ASSERT_EQ(::link((dir / "elsewhere").c_str(), (dir / "D" / "sub" / "linked").c_str()), 0);
  writeText(dir / "D" / "plain", "plain");
  writeText(dir / "D" / "gone" / "twice", "both names inside");
  ASSERT_EQ(::link((dir / "D" / "gone" / "twice").c_str(), (dir / "D" / "twin").c_str()), 0);

  OperationContext context;
  EXPECT_FALSE(shredItem(dir / "D", context));
  EXPECT_EQ(readText(dir / "elsewhere"), "the user's own file");
  EXPECT_EQ(namesIn(dir / "D"), std::vector<std::string>{"sub"});
  EXPECT_EQ(namesIn(dir / "D" / "sub"), std::vector<std::string>{"linked"});
  ASSERT_EQ(context.failures().size(), 1u);
  EXPECT_EQ(context.failures()[0].kind, FailureKind::OtherNames);
  EXPECT_NE(context.failures()[0].message.find("sub/linked"), std::string::npos) << context.failures()[0].message;
}

// Shredding one of several names overwrites the content for all of them: only with the
// user's yes, and then the other names hold random bytes.
TEST(Shredder, OneOfSeveralNamesIsShreddedOnlyWhenTheUserAgrees) {
  TempDir dir;
  const Bytes original = patternBytes(5000);
  writeBytes(dir / "f", original);
  ASSERT_EQ(::link((dir / "f").c_str(), (dir / "other").c_str()), 0);

  OperationContext refused;
  EXPECT_FALSE(shredItem(dir / "f", refused));
  EXPECT_EQ(readBytes(dir / "f"), original);
  ASSERT_EQ(refused.failures().size(), 1u);
  EXPECT_EQ(refused.failures()[0].kind, FailureKind::OtherNames);
  EXPECT_EQ(refused.failures()[0].message, "has 1 other name, which would hold random bytes after shredding");

  OperationContext agreed;
  agreed.allowOtherNames = true;
  EXPECT_TRUE(shredItem(dir / "f", agreed));
  EXPECT_FALSE(fs::exists(dir / "f"));
  EXPECT_NE(readBytes(dir / "other"), original);
}

// A file system that renames nothing: the file is still overwritten and removed, and the
// item tells that its name stayed visible until then.
TEST(Shredder, ANameThatCouldNotBeHiddenIsTold) {
  TempDir dir;
  writeText(dir / "f", "secret");
  const RenameSupportAs fileSystem(RenameSupport::NoRename);
  OperationContext context;
  EXPECT_TRUE(shredItem(dir / "f", context));
  EXPECT_FALSE(fs::exists(dir / "f"));
  ASSERT_EQ(context.notes().size(), 1u);
  EXPECT_NE(context.notes()[0].words.find("could not rename"), std::string::npos);
}
