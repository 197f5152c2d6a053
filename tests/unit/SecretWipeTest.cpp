// Every buffer that held a secret is wiped before it goes back to the heap: the wiping
// allocator's release observer counts the buffers released during a real lock and
// unlock (small file and the pipelined path of a large one) and around a password
// check, and checks each is all zero. SecretString wipes its small-string buffer too,
// also when its text is moved away.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "TestSupport.h"
#include "credentials/Credentials.h"
#include "settings/ConfigStore.h"
#include "fileops/FileNames.h"
#include "fileops/FileOperations.h"
#include "fileops/JobRunner.h"
#include "platform/SecureBuffer.h"

using namespace mirolvanta;
using namespace mirolvanta::test;
namespace fs = std::filesystem;

namespace {

std::atomic<std::uint64_t> g_released{0};
std::atomic<std::uint64_t> g_releasedBytes{0};
std::atomic<std::uint64_t> g_dirty{0};

void observe(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  ++g_released;
  g_releasedBytes += size;
  if (std::any_of(bytes, bytes + size, [](std::uint8_t b) { return b != 0; })) ++g_dirty;
}

class SecretWipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_released = 0;
    g_releasedBytes = 0;
    g_dirty = 0;
    platform::setReleaseObserver(observe);
  }
  void TearDown() override { platform::setReleaseObserver(nullptr); }
  TempDir dir;
};

TEST_F(SecretWipeTest, LockAndUnlockReleaseOnlyWipedBuffers) {
  const Bytes small = patternBytes(5000, 2);
  const Bytes large = patternBytes((2 << 20) + 12345, 4);  // parallel deflate, unlock pipeline
  writeBytes(dir / "small.bin", small);
  writeBytes(dir / "large.bin", large);
  {
    LockJob lock("wipe password", {dir / "small.bin", dir / "large.bin"});
    ASSERT_TRUE(lock.Start(0));
    lock.wait();
    ASSERT_EQ(lock.doneItems(), 2);
  }
  const std::uint64_t afterLock = g_releasedBytes.load();
  EXPECT_GT(afterLock, large.size()) << "the plain bytes of lock went through secret buffers";
  {
    UnlockJob unlock("wipe password", {dir / "small.bin.mirolvanta", dir / "large.bin.mirolvanta"});
    ASSERT_TRUE(unlock.Start(0));
    unlock.wait();
    ASSERT_EQ(unlock.doneItems(), 2);
  }
  EXPECT_GT(g_releasedBytes.load() - afterLock, large.size()) << "the plain bytes of unlock too";
  EXPECT_EQ(readBytes(dir / "small.bin"), small);
  EXPECT_EQ(readBytes(dir / "large.bin"), large);
  EXPECT_EQ(g_dirty.load(), 0u) << "of " << g_released.load() << " buffers released";
}

TEST_F(SecretWipeTest, PasswordHeldForACheckIsWipedWhenReleased) {
  ScopedConfigHome home;
  ASSERT_TRUE(EnsureConfigFile());
  ASSERT_TRUE(setpassword("checked password"));
  {
    const platform::SecretString typed("checked password");
    EXPECT_TRUE(checkpassword(std::string(typed.view())));
    platform::SecretString moved = typed.clone();
    const platform::SecretString target(std::move(moved));
    EXPECT_EQ(target.view(), "checked password");
    EXPECT_TRUE(moved.empty());
  }
  EXPECT_GT(g_released.load(), 0u);
  EXPECT_EQ(g_dirty.load(), 0u) << "of " << g_released.load() << " buffers released";
}

// A secret's text lives in the heap from its first byte, never in the string object's
// own small buffer, which neither a move nor growing would wipe: the object's bytes hold
// no character of it, short or grown, and a move hands the buffer over whole.
TEST(SecretStringTest, KeepsNoTextInsideTheObject) {
  const auto holdsText = [](const platform::SecretString& secret, char mark) {
    const auto* bytes = reinterpret_cast<const char*>(&secret);
    return std::find(bytes, bytes + sizeof secret, mark) != bytes + sizeof secret;
  };
  platform::SecretString source("QQQQQ");
  EXPECT_FALSE(holdsText(source, 'Q'));
  const char* buffer = source.data();
  const platform::SecretString target(std::move(source));
  EXPECT_EQ(target.data(), buffer);
  EXPECT_EQ(target.view(), "QQQQQ");
  EXPECT_TRUE(source.empty());  // NOLINT(bugprone-use-after-move): what a move leaves is the point
  platform::SecretString grown;
  for (int i = 0; i < 100; ++i) grown.push_back('Z');
  EXPECT_FALSE(holdsText(grown, 'Z'));
}

TEST(SecretStringTest, TakesAnOrdinaryStringAndWipesIt) {
  std::string typed(40, 'p');  // longer than the small-string buffer
  const char* heap = typed.data();
  const platform::SecretString secret(std::move(typed));
  EXPECT_EQ(secret.view(), std::string(40, 'p'));
  EXPECT_TRUE(std::all_of(heap, heap + 40, [](char c) { return c == 0; }));
}

}  // namespace
