// What a careless user or an attacker can put in the way of lock and unlock: files named
// like our temporary files, files named like containers, names as long as the file
// system allows, crafted and deeply nested containers, and fifos at an output name. Each
// case must keep every user file with its bytes, and fail with a reason or succeed.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "compress/ByteSink.h"
#include "fileops/FileNames.h"
#include "fileops/FileOperations.h"
#include "fileops/FolderContainer.h"
#include "fileops/TempOutput.h"
#include "platform/FaultInjection.h"
#include "platform/UniqueFd.h"

using namespace mirolvanta;
using namespace mirolvanta::test;
namespace fs = std::filesystem;

namespace {

const std::string kPassword = "hostile password";

void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

Bytes entry(const std::string& name, const Bytes& content) {
  Bytes bytes = container::encodeEntryHead(name, static_cast<std::uint32_t>(content.size()));
  append(bytes, content);
  return bytes;
}

bool contains(const Bytes& haystack, std::string_view needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// Runs each test once with unnamed outputs and once with the named fallback.
class HostileInputTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override { setNamedTemporariesOnly(GetParam()); }
  void TearDown() override { setNamedTemporariesOnly(false); }

  std::string failure() const { return context.failures().empty() ? "" : context.failures().back().message; }

  TempDir dir;
  OperationContext context;
};

INSTANTIATE_TEST_SUITE_P(Outputs, HostileInputTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& param) { return param.param ? "Named" : "Unnamed"; });

}  // namespace

// Every name shape our temporary files ever had, and ours with a broken check, belongs to
// the user: nothing removes it, a lock beside it or of its folder keeps its bytes.
TEST_P(HostileInputTest, FilesNamedLikeTemporariesAreTheUsers) {
  std::string brokenCheck = temporaryName();
  brokenCheck[kTemporaryPrefix.size()] = brokenCheck[kTemporaryPrefix.size()] == '0' ? '1' : '0';
  const std::vector<std::string> lookAlikes = {"a.txt" + maketempname(), "notes-12345678901234567890123456789012.tmp",
                                               maketempname(), brokenCheck,
                                               std::string(kTemporaryPrefix) + "0123456789abcdef-" + maketempname()};
  fs::create_directory(dir / "F");
  for (std::size_t i = 0; i < lookAlikes.size(); ++i) {
    writeText(dir / lookAlikes[i], i % 2 ? "" : "user data " + std::to_string(i));
    writeText(dir / "F" / lookAlikes[i], i % 2 ? "user data " + std::to_string(i) : "");
  }
  writeText(dir / "a.txt", "a");
  const auto before = snapshot(dir.path());

  ASSERT_TRUE(lockpath(dir / "a.txt", kPassword, context)) << failure();
  ASSERT_TRUE(unlockpath(dir / "a.txt.mirolvanta", kPassword, context)) << failure();
  ASSERT_TRUE(lockpath(dir / "F", kPassword, context)) << failure();
  const Bytes packed = readBytes(dir / "F.dir.mirolvanta");
  EXPECT_FALSE(contains(packed, "user data")) << "every look-alike inside is locked";
  ASSERT_TRUE(unlockpath(dir / "F.dir.mirolvanta", kPassword, context)) << failure();
  EXPECT_EQ(snapshot(dir.path()), before);
}

// Only a container this program provably packed is packed as it is; a look-alike is
// locked like any file and comes back from unlock as the same file.
TEST_P(HostileInputTest, FilesNamedLikeContainersAreLockedLikeAnyFile) {
  fs::create_directories(dir / "F" / "Real");
  writeText(dir / "F" / "Real" / "inside.txt", "packed by an interrupted run");
  ASSERT_TRUE(lockpath(dir / "F" / "Real", kPassword, context)) << failure();
  const Bytes real = readBytes(dir / "F" / "Real.dir.mirolvanta");

  ASSERT_TRUE(lockpath(dir / "F" / "Real.dir.mirolvanta", "some password", context));  // a locked file...
  Bytes forged =
      entry("x.mirolvanta", readBytes(dir / "F" / "Real.dir.mirolvanta.mirolvanta"));  // ...of another password
  fs::remove(dir / "F" / "Real.dir.mirolvanta.mirolvanta");
  writeBytes(dir / "F" / "Real.dir.mirolvanta", real);

  writeBytes(dir / "F" / "empty.dir.mirolvanta", {});
  writeBytes(dir / "F" / "crafted.dir.mirolvanta",
             entry("secret.txt", Bytes{'T', 'O', 'P', ' ', 'S', 'E', 'C', 'R', 'E', 'T'}));
  writeBytes(dir / "F" / "forged.dir.mirolvanta", forged);
  writeBytes(dir / "F" / "cut.dir.mirolvanta", Bytes(real.begin(), real.end() - 1));
  const auto before = snapshot(dir / "F");

  ASSERT_TRUE(lockpath(dir / "F", kPassword, context)) << failure();
  const Bytes packed = readBytes(dir / "F.dir.mirolvanta");
  EXPECT_FALSE(contains(packed, "TOP SECRET"));
  std::vector<std::string> names;
  platform::UniqueFd fd(::open((dir / "F.dir.mirolvanta").c_str(), O_RDONLY));
  container::Reader reader(fd.get());
  while (reader.next() == container::Reader::Status::Entry) {
    names.push_back(reader.name());
    NullSink skip;
    ASSERT_EQ(reader.copyContent(skip), container::Reader::Status::Entry);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Real.dir.mirolvanta", "crafted.dir.mirolvanta.mirolvanta",
                                             "cut.dir.mirolvanta.mirolvanta", "empty.dir.mirolvanta.mirolvanta",
                                             "forged.dir.mirolvanta.mirolvanta"}));

  ASSERT_TRUE(unlockpath(dir / "F.dir.mirolvanta", kPassword, context)) << failure();
  auto after = snapshot(dir / "F");
  EXPECT_EQ(after.erase("Real"), 1u) << "the real container came back as its folder";
  EXPECT_EQ(readText(dir / "F" / "Real" / "inside.txt"), "packed by an interrupted run");
  after.erase("Real/inside.txt");
  auto expected = before;
  expected.erase("Real.dir.mirolvanta");
  EXPECT_EQ(after, expected);
}

// A nested entry named like a container whose content is not one is restored as the
// file it is, not turned into a folder.
TEST_P(HostileInputTest, NestedEntryThatIsNoContainerIsRestoredAsAFile) {
  const Bytes odd = {'n', 'o', 't', ' ', 'a', ' ', 'c', 'o', 'n', 't', 'a', 'i', 'n', 'e', 'r'};
  writeBytes(dir / "C.dir.mirolvanta", entry("odd.dir.mirolvanta", odd));
  ASSERT_TRUE(unlockpath(dir / "C.dir.mirolvanta", kPassword, context)) << failure();
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"C"});
  EXPECT_EQ(readBytes(dir / "C" / "odd.dir.mirolvanta"), odd);
}

// Unpacking a deep tree never puts a copy of a nested container on disk, at any moment.
TEST_P(HostileInputTest, NestedLevelsAreUnpackedWithoutCopies) {
  fs::path deep = dir / "T";
  for (int level = 0; level < 12; ++level) {
    fs::create_directories(deep);
    writeBytes(deep / "f.bin", patternBytes(3000, static_cast<std::uint32_t>(level)));
    deep /= "d";
  }
  const auto original = snapshot(dir / "T");
  ASSERT_TRUE(lockpath(dir / "T", kPassword, context)) << failure();
  const Bytes locked = readBytes(dir / "T.dir.mirolvanta");

  std::size_t copiesSeen = 0;
  std::size_t looks = 0;
  context.onProgress = [&](const fs::path&, std::uint64_t, std::uint64_t) {
    ++looks;
    for (auto it = fs::recursive_directory_iterator(dir / "T"); it != fs::recursive_directory_iterator(); ++it)
      if (hasfoldersuffix(it->path())) ++copiesSeen;
  };
  ASSERT_TRUE(unlockpath(dir / "T.dir.mirolvanta", kPassword, context)) << failure();
  EXPECT_GE(looks, 12u);
  EXPECT_EQ(copiesSeen, 0u);
  EXPECT_EQ(snapshot(dir / "T"), original);

  // A failure half-way keeps the container and leaves no copy and no empty folder; the
  // next run finishes the job.
  fs::remove_all(dir / "T");
  writeBytes(dir / "T.dir.mirolvanta", locked);
  context.onProgress = nullptr;
  {
    platform::faults::ScopedPlan faults({.writeBudget = 6 * 3000});
    EXPECT_FALSE(unlockpath(dir / "T.dir.mirolvanta", kPassword, context));
  }
  EXPECT_EQ(readBytes(dir / "T.dir.mirolvanta"), locked);
  for (auto it = fs::recursive_directory_iterator(dir / "T"); it != fs::recursive_directory_iterator(); ++it) {
    EXPECT_FALSE(hasfoldersuffix(it->path())) << it->path();
    if (it->is_directory()) {
      EXPECT_FALSE(fs::is_empty(it->path())) << it->path();
    }
  }
  ASSERT_TRUE(unlockpath(dir / "T.dir.mirolvanta", kPassword, context)) << failure();
  EXPECT_EQ(snapshot(dir / "T"), original);
}

// A crafted container nested thousands of levels deep is refused before anything is
// written: its paths could not exist.
TEST_P(HostileInputTest, ContainerTooDeepForItsPathsWritesNothing) {
  constexpr std::size_t kLevels = 3000;
  const std::string name = "d.dir.mirolvanta";
  const std::size_t headBytes = container::encodeEntryHead(name, 0).size();
  Bytes bytes;
  for (std::size_t level = kLevels; level-- > 0;)
    append(bytes, container::encodeEntryHead(name, static_cast<std::uint32_t>(level * headBytes)));
  writeBytes(dir / "Deep.dir.mirolvanta", bytes);
  EXPECT_FALSE(unlockpath(dir / "Deep.dir.mirolvanta", kPassword, context));
  EXPECT_EQ(context.failures().back().kind, FailureKind::FolderTooDeep);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"Deep.dir.mirolvanta"});
}

// The password is checked on the first locked entry before the folder is created.
TEST_P(HostileInputTest, ContainerOfAnotherPasswordWritesNothing) {
  fs::create_directories(dir / "F" / "S");
  writeText(dir / "F" / "S" / "a.txt", "a");
  writeText(dir / "F" / "b.txt", "b");
  ASSERT_TRUE(lockpath(dir / "F", kPassword, context)) << failure();
  const Bytes locked = readBytes(dir / "F.dir.mirolvanta");
  EXPECT_FALSE(unlockpath(dir / "F.dir.mirolvanta", "not the password", context));
  EXPECT_EQ(context.failures().back().kind, FailureKind::WrongPassword);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"F.dir.mirolvanta"});
  EXPECT_EQ(readBytes(dir / "F.dir.mirolvanta"), locked);
}

// Every name up to the file system's limit locks and unlocks, in folders and containers;
// a locked name that would pass the limit is refused with that reason.
TEST_P(HostileInputTest, NamesUpToTheLimitLockAndUnlock) {
  const std::string longest = std::string(244, 'n');   // + ".mirolvanta" = 255 bytes
  const std::string wide = std::string(2, 'w') + [] {  // 244 bytes of two-byte characters
    std::string s;
    for (int i = 0; i < 121; ++i) s += "\xC3\xA9";
    return s;
  }();
  const std::string folder = std::string(240, 'f');  // + ".dir.mirolvanta" = 255 bytes
  for (const std::string& name : {longest, wide}) {
    SCOPED_TRACE(name.size());
    writeText(dir / name, "long name");
    ASSERT_TRUE(lockpath(dir / name, kPassword, context)) << failure();
    ASSERT_TRUE(unlockpath(lockedPathFor(dir / name), kPassword, context)) << failure();
    EXPECT_EQ(readText(dir / name), "long name");
    fs::remove(dir / name);
  }
  fs::create_directory(dir / folder);
  writeText(dir / folder / longest, "inside");
  ASSERT_TRUE(lockpath(dir / folder, kPassword, context)) << failure();
  ASSERT_TRUE(unlockpath(containerPathFor(dir / folder), kPassword, context)) << failure();
  EXPECT_EQ(readText(dir / folder / longest), "inside");
  fs::remove_all(dir / folder);

  const std::string tooLong = std::string(250, 't');
  writeText(dir / tooLong, "stays");
  EXPECT_FALSE(lockpath(dir / tooLong, kPassword, context));
  EXPECT_EQ(context.failures().back().kind, FailureKind::NameTooLong);
  EXPECT_NE(failure().find("longer than the 255 bytes"), std::string::npos) << failure();
  fs::create_directory(dir / (tooLong + "D"));
  writeText(dir / (tooLong + "D") / "x", "x");
  EXPECT_FALSE(lockpath(dir / (tooLong + "D"), kPassword, context));
  EXPECT_EQ(context.failures().back().kind, FailureKind::NameTooLong);
  EXPECT_EQ(readText(dir / (tooLong + "D") / "x"), "x") << "nothing inside was locked";
}

// A fifo standing at an output name is never opened (opening it would release or block
// another program), and the item fails with the reason.
TEST_P(HostileInputTest, FifoAtTheOutputNameIsNeverOpened) {
  writeText(dir / "f", "f");
  ASSERT_TRUE(lockpath(dir / "f", kPassword, context));
  fs::create_directory(dir / "C");
  writeText(dir / "C" / "g", "g");
  ASSERT_TRUE(lockpath(dir / "C", kPassword, context));
  fs::create_directory(dir / "C");
  ASSERT_EQ(::mkfifo((dir / "f").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((dir / "C" / "g.mirolvanta").c_str(), 0600), 0);

  platform::UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  ASSERT_GE(::inotify_add_watch(watch.get(), (dir / "f").c_str(), IN_OPEN), 0);
  ASSERT_GE(::inotify_add_watch(watch.get(), (dir / "C" / "g.mirolvanta").c_str(), IN_OPEN), 0);
  EXPECT_FALSE(unlockpath(dir / "f.mirolvanta", kPassword, context));
  EXPECT_EQ(context.failures().back().kind, FailureKind::NameExists);
  EXPECT_NE(failure().find("not a regular file"), std::string::npos) << failure();
  EXPECT_FALSE(unlockpath(dir / "C.dir.mirolvanta", kPassword, context));
  EXPECT_EQ(context.failures().back().kind, FailureKind::NameExists);
  char events[4096];
  EXPECT_EQ(::read(watch.get(), events, sizeof events), -1) << "a fifo was opened";
  EXPECT_TRUE(fs::exists(dir / "f.mirolvanta"));
  EXPECT_TRUE(fs::exists(dir / "C.dir.mirolvanta"));
}
