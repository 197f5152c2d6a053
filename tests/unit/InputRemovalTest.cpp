// The file removed is the file that was read: an input saved over, grown or replaced
// between its reading and its removal is kept beside the new output.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include "TestSupport.h"
#include "fileops/FileOperations.h"
#include "platform/FaultInjection.h"

using namespace mirolvanta;
using namespace mirolvanta::test;
namespace fs = std::filesystem;

namespace {

const std::string kPassword = "removal password";

// Runs `change` on the input right before its removal, while it lives.
class ChangeBeforeRemoval {
 public:
  explicit ChangeBeforeRemoval(std::function<void(const fs::path&)> change) {
    platform::faults::setBeforeInputRemoval(std::move(change));
  }
  ~ChangeBeforeRemoval() { platform::faults::setBeforeInputRemoval({}); }
};

void appendText(const fs::path& file, std::string_view text) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
}

struct Change {
  const char* what;
  std::function<void(const fs::path&)> apply;
  std::string after;  // what the input's name holds afterwards
};

std::vector<Change> changes() {
  return {
      {"a line appended", [](const fs::path& p) { appendText(p, "one more line\n"); }, "old content\none more line\n"},
      {"saved over by rename",
       [](const fs::path& p) {
         writeText(p.string() + ".new", "saved by an editor\n");
         fs::rename(p.string() + ".new", p);
       },
       "saved by an editor\n"},
  };
}

}  // namespace

TEST(InputRemovalTest, LockKeepsAPlainFileThatChangedAndItsLockedCopyOfTheOld) {
  for (const bool inFolder : {false, true}) {
    for (const auto& change : changes()) {
      SCOPED_TRACE(std::string(change.what) + (inFolder ? " in a folder" : ""));
      TempDir dir;
      const fs::path folder = inFolder ? dir / "F" : dir.path();
      fs::create_directories(folder);
      const fs::path plain = folder / "a.txt";
      writeText(plain, "old content\n");
      OperationContext context;
      {
        ChangeBeforeRemoval during(change.apply);
        EXPECT_FALSE(lockpath(inFolder ? folder : plain, kPassword, context));
      }
      ASSERT_FALSE(context.failures().empty());
      EXPECT_EQ(context.failures().front().kind, FailureKind::InputChanged);
      EXPECT_EQ(context.failures().front().message, "changed while it was being locked; both kept");
      EXPECT_EQ(readText(plain), change.after);
      // The locked copy holds what was read: moved aside, it unlocks to the old content.
      fs::rename(plain, folder / "newer.txt");
      OperationContext unlocking;
      ASSERT_TRUE(unlockpath(folder / "a.txt.mirolvanta", kPassword, unlocking));
      EXPECT_EQ(readText(plain), "old content\n");
    }
  }
}

TEST(InputRemovalTest, UnlockKeepsALockedFileThatWasReplaced) {
  TempDir dir;
  writeText(dir / "a.txt", "first");
  OperationContext locking;
  ASSERT_TRUE(lockpath(dir / "a.txt", kPassword, locking));
  writeText(dir / "b.txt", "second");
  OperationContext lockingSecond;
  ASSERT_TRUE(lockpath(dir / "b.txt", kPassword, lockingSecond));
  const Bytes second = readBytes(dir / "b.txt.mirolvanta");
  OperationContext context;
  {
    ChangeBeforeRemoval during([&](const fs::path& p) { fs::rename(dir / "b.txt.mirolvanta", p); });
    EXPECT_FALSE(unlockpath(dir / "a.txt.mirolvanta", kPassword, context));
  }
  ASSERT_EQ(context.failures().size(), 1u);
  EXPECT_EQ(context.failures().front().message, "changed while it was being unlocked; both kept");
  EXPECT_EQ(readText(dir / "a.txt"), "first");
  EXPECT_EQ(readBytes(dir / "a.txt.mirolvanta"), second);
}

// A log written line by line (each line opened, appended, closed, as ">>" does) while
// it is locked loses no line: every line stands in the plain file, in the locked copy,
// or in the file the writer made anew after the lock took the old one.
TEST(InputRemovalTest, NoLineOfALogGrowingDuringTheLockIsLost) {
  TempDir dir;
  const fs::path log = dir / "a.log";
  writeBytes(log, patternBytes(6 << 20, 3));  // long enough for the writer to meet the lock
  std::atomic<bool> stop{false};
  std::atomic<int> written{0};
  std::thread writer([&] {
    for (int i = 0; !stop.load() || i < 50; ++i) {
      char line[32];
      std::snprintf(line, sizeof line, "\nline %06d", i);
      appendText(log, line);
      written = i + 1;
      std::this_thread::sleep_for(std::chrono::microseconds(200));  // a log, not a flood
    }
  });
  OperationContext context;
  const bool locked = lockpath(log, kPassword, context);
  stop = true;
  writer.join();
  if (!locked) {
    ASSERT_EQ(context.failures().size(), 1u);
    EXPECT_EQ(context.failures().front().kind, FailureKind::InputChanged);
  }
  std::string all;
  for (const char* name : {"a.log", "a.log.kept"})
    if (fs::exists(dir / name)) {
      all += readText(dir / name);
      fs::rename(dir / name, dir / (std::string(name) + ".later"));
    }
  if (fs::exists(dir / "a.log.mirolvanta")) {
    OperationContext unlocking;
    ASSERT_TRUE(unlockpath(dir / "a.log.mirolvanta", kPassword, unlocking));
    all += readText(log);
  }
  for (int i = 0; i < written; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "\nline %06d", i);
    ASSERT_NE(all.find(line), std::string::npos) << line << " was lost";
  }
}
