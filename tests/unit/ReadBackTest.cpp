// Nothing is removed until what replaces it reads back whole: a byte of each output is
// turned right before its read-back, at places that matter to each format, and the
// input must survive every time, with the bad output gone.

#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"
#include "fileops/FileOperations.h"
#include "fileops/Rekeying.h"
#include "format/LockedFileFormat.h"
#include "platform/FaultInjection.h"

using namespace mirolvanta;
using namespace mirolvanta::test;
namespace fs = std::filesystem;

namespace {

const std::string kPassword = "read back password";
const std::string kNewPassword = "the next password";

// Where a byte is turned: from the start (>= 0) or from the end (< 0), in the `nth`
// output read back (1 = the first).
struct Corruption {
  const char* where;
  std::int64_t offset;
  int nth = 1;
};

// Turns one byte of the nth output read back while it lives.
class CorruptOneOutput {
 public:
  explicit CorruptOneOutput(const Corruption& corruption) {
    platform::faults::setBeforeReadBack([this, corruption](int fd) {
      if (++m_seen != corruption.nth) return;
      struct stat st = {};
      ASSERT_EQ(::fstat(fd, &st), 0);
      const off_t at = corruption.offset >= 0 ? corruption.offset : st.st_size + corruption.offset;
      ASSERT_GE(at, 0);
      ASSERT_LT(at, st.st_size);
      std::uint8_t byte = 0;
      ASSERT_EQ(::pread(fd, &byte, 1, at), 1);
      byte ^= 0x40;
      ASSERT_EQ(::pwrite(fd, &byte, 1, at), 1);
      m_turned = true;
    });
  }
  ~CorruptOneOutput() { platform::faults::setBeforeReadBack({}); }
  [[nodiscard]] bool turned() const { return m_turned; }

 private:
  std::atomic<int> m_seen{0};
  std::atomic<bool> m_turned{false};
};

// The item failed because its output did not read back, and nothing else failed.
void expectReadBackFailure(const OperationContext& context) {
  ASSERT_EQ(context.failures().size(), 1u);
  EXPECT_EQ(context.failures().front().kind, FailureKind::ReadBackMismatch) << context.failures().front().message;
}

const Bytes kContent = patternBytes(300000, 7);  // several blocks and chunks, compressible

// Places in a locked file: its header, its first body block, its middle, its last block.
const Corruption kLockedPlaces[] = {
    {"header", 10}, {"header's plainsize", static_cast<std::int64_t>(format::kPlainSizeOffset)},
    {"first block", static_cast<std::int64_t>(format::kHeaderSize)}, {"middle", -3000}, {"last block", -1}};

}  // namespace

TEST(ReadBackTest, LockKeepsThePlainFileWhenItsLockedCopyDoesNotReadBack) {
  for (const auto& place : kLockedPlaces) {
    SCOPED_TRACE(place.where);
    TempDir dir;
    writeBytes(dir / "a.bin", kContent);
    OperationContext context;
    CorruptOneOutput corrupt(place);
    EXPECT_FALSE(lockpath(dir / "a.bin", kPassword, context));
    EXPECT_TRUE(corrupt.turned());
    expectReadBackFailure(context);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.bin"});
    EXPECT_EQ(readBytes(dir / "a.bin"), kContent);
  }
}

TEST(ReadBackTest, UnlockKeepsTheLockedFileWhenItsPlainCopyDoesNotReadBack) {
  for (const auto& place : {Corruption{"first byte", 0}, Corruption{"middle", 150000}, Corruption{"last byte", -1}}) {
    SCOPED_TRACE(place.where);
    TempDir dir;
    writeBytes(dir / "a.bin", kContent);
    OperationContext locking;
    ASSERT_TRUE(lockpath(dir / "a.bin", kPassword, locking));
    const Bytes locked = readBytes(dir / "a.bin.mirolvanta");
    OperationContext context;
    CorruptOneOutput corrupt(place);
    EXPECT_FALSE(unlockpath(dir / "a.bin.mirolvanta", kPassword, context));
    EXPECT_TRUE(corrupt.turned());
    expectReadBackFailure(context);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.bin.mirolvanta"});
    EXPECT_EQ(readBytes(dir / "a.bin.mirolvanta"), locked);
  }
}

TEST(ReadBackTest, FolderLockKeepsEveryFileWhenItsContainerDoesNotReadBack) {
  // Two files are locked and read back first; the container is the third output. Its
  // first entry is "a.txt.mirolvanta": a 2-byte-per-unit name of 16 units and its
  // terminator, a 4-byte size, then the locked file.
  const std::int64_t firstEntry = (16 + 1) * 2 + 4;
  const Corruption places[] = {{"an entry's name", 2, 3},
                               {"an entry's size", firstEntry - 2, 3},
                               {"an entry's locked header", firstEntry + 10, 3},
                               {"an entry's first block", firstEntry + static_cast<std::int64_t>(format::kHeaderSize), 3},
                               {"the last entry's last block", -1, 3}};
  for (const auto& place : places) {
    SCOPED_TRACE(place.where);
    TempDir dir;
    fs::create_directory(dir / "F");
    writeText(dir / "F" / "a.txt", "first file");
    writeBytes(dir / "F" / "b.bin", kContent);
    OperationContext context;
    CorruptOneOutput corrupt(place);
    EXPECT_FALSE(lockpath(dir / "F", kPassword, context));
    EXPECT_TRUE(corrupt.turned());
    expectReadBackFailure(context);
    // The folder stays, its files locked in place (each read back whole); unlock gives
    // every byte back.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"F"});
    EXPECT_EQ(namesIn(dir / "F"), (std::vector<std::string>{"a.txt.mirolvanta", "b.bin.mirolvanta"}));
    OperationContext unlocking;
    ASSERT_TRUE(unlockpath(dir / "F", kPassword, unlocking));
    EXPECT_EQ(readText(dir / "F" / "a.txt"), "first file");
    EXPECT_EQ(readBytes(dir / "F" / "b.bin"), kContent);
  }
}

TEST(ReadBackTest, RekeyKeepsTheOldFileWhenTheRekeyedOneDoesNotReadBack) {
  std::vector<platform::SecretString> old;
  old.emplace_back(kPassword);
  for (const bool inContainer : {false, true}) {
    for (const auto& place : kLockedPlaces) {
      SCOPED_TRACE(std::string(place.where) + (inContainer ? " of a container's entry" : ""));
      TempDir dir;
      fs::path item;
      if (inContainer) {
        fs::create_directory(dir / "F");
        writeBytes(dir / "F" / "b.bin", kContent);
        OperationContext locking;
        ASSERT_TRUE(lockpath(dir / "F", kPassword, locking));
        item = dir / "F.dir.mirolvanta";
      } else {
        writeBytes(dir / "b.bin", kContent);
        OperationContext locking;
        ASSERT_TRUE(lockpath(dir / "b.bin", kPassword, locking));
        item = dir / "b.bin.mirolvanta";
      }
      const Bytes before = readBytes(item);
      // "b.bin.mirolvanta" as an entry's name: 16 units, terminator, size.
      const std::int64_t origin = inContainer ? (16 + 1) * 2 + 4 : 0;
      const Corruption shifted{place.where, place.offset >= 0 ? place.offset + origin : place.offset};
      OperationContext context;
      RekeyTally tally;
      CorruptOneOutput corrupt(shifted);
      EXPECT_FALSE(rekeyPath(item, old, kNewPassword, context, tally));
      EXPECT_TRUE(corrupt.turned());
      expectReadBackFailure(context);
      EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{item.filename().string()});
      EXPECT_EQ(readBytes(item), before);
    }
  }
}

// "back\slash.txt" is a legal name here that no container can carry: its reader refuses
// it. Locking the folder must never strand it: the folder stays, its files locked in
// place, the reason is told, and unlock gives every byte back.
TEST(ReadBackTest, AFolderWhoseNameTheContainerCannotCarryIsNeverStranded) {
  TempDir dir;
  fs::create_directory(dir / "F");
  writeText(dir / "F" / "back\\slash.txt", "behind a backslash");
  writeText(dir / "F" / "plain.txt", "beside it");
  OperationContext context;
  EXPECT_FALSE(lockpath(dir / "F", kPassword, context));
  ASSERT_EQ(context.failures().size(), 1u);
  EXPECT_EQ(context.failures().front().message,
            "kept as a folder: a name holds a character a locked folder cannot store: back\\slash.txt");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"F"});
  EXPECT_EQ(namesIn(dir / "F"), (std::vector<std::string>{"back\\slash.txt.mirolvanta", "plain.txt.mirolvanta"}));
  OperationContext unlocking;
  ASSERT_TRUE(unlockpath(dir / "F", kPassword, unlocking));
  EXPECT_EQ(readText(dir / "F" / "back\\slash.txt"), "behind a backslash");
  EXPECT_EQ(readText(dir / "F" / "plain.txt"), "beside it");
}
