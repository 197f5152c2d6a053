#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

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
  EXPECT_FALSE(shreditem(dir / "f", context));
  EXPECT_FALSE(shreditem(dir / "D", context));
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
