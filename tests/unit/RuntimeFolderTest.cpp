// The single-instance socket's folder: only a private folder of the effective user,
// never a relative name or a folder someone else made; without a usable
// $XDG_RUNTIME_DIR, one folder of our own, found again by every later start.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "platform/RuntimeFolder.h"

namespace fs = std::filesystem;
using mirolvanta::platform::findRuntimeFolder;
using mirolvanta::platform::isPrivateFolder;
using mirolvanta::platform::RuntimeFolderPlaces;

namespace {

constexpr uid_t kOtherUser = 65534;

fs::path makeFolder(const fs::path& path, mode_t mode) {
  fs::create_directory(path);
  ::chmod(path.c_str(), mode);
  return path;
}

class RuntimeFolderTest : public ::testing::Test {
 protected:
  RuntimeFolderTest() { makeFolder(m_tmpRoot, 01777); }

  [[nodiscard]] RuntimeFolderPlaces places(std::string xdg = {}) const {
    return {std::move(xdg), m_root / "cache" / "mirolvanta", m_tmpRoot};
  }
  [[nodiscard]] fs::path recordFile() const { return m_root / "cache" / "mirolvanta" / "runtime-folder"; }

  // A folder of our own: private, and made under the temporary folder given.
  void expectOwnFolder(const std::optional<fs::path>& found) const {
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->parent_path(), m_tmpRoot);
    EXPECT_TRUE(isPrivateFolder(*found));
  }

  mirolvanta::test::TempDir m_root;
  fs::path m_tmpRoot = m_root / "tmp";
};

struct XdgCase {
  const char* name;
  std::function<std::string(const fs::path& root)> make;  // the $XDG_RUNTIME_DIR to try
  bool taken;
};

const XdgCase kXdgCases[] = {
    {"private folder", [](const fs::path& root) { return makeFolder(root / "run", 0700).string(); }, true},
    {"private folder, trailing slash",
     [](const fs::path& root) { return makeFolder(root / "run", 0700).string() + "/"; }, true},
    {"open to others", [](const fs::path& root) { return makeFolder(root / "run", 0755).string(); }, false},
    {"open to the group", [](const fs::path& root) { return makeFolder(root / "run", 0770).string(); }, false},
    {"link to a private folder",
     [](const fs::path& root) {
       fs::create_directory_symlink(makeFolder(root / "run", 0700), root / "link");
       return (root / "link").string();
     },
     false},
    {"another user's folder",
     [](const fs::path& root) {
       const fs::path folder = makeFolder(root / "run", 0700);
       EXPECT_EQ(::chown(folder.c_str(), kOtherUser, kOtherUser), 0);
       return folder.string();
     },
     false},
    {"relative name of a private folder",
     [](const fs::path& root) { return fs::relative(makeFolder(root / "run", 0700), fs::current_path()).string(); },
     false},
    {"unset", [](const fs::path&) { return std::string(); }, false},
    {"missing", [](const fs::path& root) { return (root / "gone").string(); }, false},
};

TEST_F(RuntimeFolderTest, XdgRuntimeDirIsTakenOnlyWhenPrivate) {
  for (const XdgCase& each : kXdgCases) {
    SCOPED_TRACE(each.name);
    mirolvanta::test::TempDir root;
    const std::string xdg = each.make(root.path());
    const std::optional<fs::path> found = findRuntimeFolder(places(xdg));
    if (each.taken) {
      EXPECT_EQ(found, fs::path(root.path() / "run"));
    } else {
      expectOwnFolder(found);
    }
  }
}

TEST_F(RuntimeFolderTest, OwnFolderIsRecordedAndFoundAgain) {
  const std::optional<fs::path> first = findRuntimeFolder(places());
  expectOwnFolder(first);
  struct stat status {};
  ASSERT_EQ(::lstat(first->c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0700u);
  EXPECT_EQ(findRuntimeFolder(places()), first);
  EXPECT_EQ(findRuntimeFolder(places("relative")), first);
}

// The recorded name is checked again on every start: what stands there now may be
// someone else's.
TEST_F(RuntimeFolderTest, ARecordedFolderThatNoLongerPassesIsReplaced) {
  const std::vector<std::pair<const char*, std::function<void(const fs::path&)>>> hostile{
      {"other owner", [](const fs::path& folder) { EXPECT_EQ(::chown(folder.c_str(), kOtherUser, kOtherUser), 0); }},
      {"opened up", [](const fs::path& folder) { ::chmod(folder.c_str(), 0777); }},
      {"gone", [](const fs::path& folder) { fs::remove(folder); }},
      {"link to a private folder",
       [this](const fs::path& folder) {
         fs::remove(folder);
         fs::create_directory_symlink(makeFolder(m_root / "elsewhere", 0700), folder);
       }},
  };
  for (const auto& [name, spoil] : hostile) {
    SCOPED_TRACE(name);
    const std::optional<fs::path> before = findRuntimeFolder(places());
    expectOwnFolder(before);
    spoil(*before);
    const std::optional<fs::path> after = findRuntimeFolder(places());
    expectOwnFolder(after);
    EXPECT_NE(after, before);
    EXPECT_EQ(findRuntimeFolder(places()), after);
  }
}

// The record is the user's file, but it can only name a folder this program made.
TEST_F(RuntimeFolderTest, ARecordNamingAnotherPrivateFolderIsNotFollowed) {
  expectOwnFolder(findRuntimeFolder(places()));
  const fs::path elsewhere = makeFolder(m_root / "private", 0700);
  std::ofstream(recordFile()) << elsewhere.string() << '\n';
  const std::optional<fs::path> found = findRuntimeFolder(places());
  expectOwnFolder(found);
  EXPECT_NE(found, elsewhere);
}

TEST_F(RuntimeFolderTest, NothingWhenNoFolderCanBeMade) {
  // Permission bits do not stop root: the temporary folder is a file instead.
  fs::remove(m_tmpRoot);
  std::ofstream(m_tmpRoot) << "x";
  EXPECT_EQ(findRuntimeFolder(places()), std::nullopt);
}

}  // namespace
