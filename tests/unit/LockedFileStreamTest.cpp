/*
 * Tests the streaming side of locked files. LockedFileWriter is fed plain bytes in pieces of any
 * size, and LockedFileReader is drained in pieces of any size. The writer's output is compared
 * byte for byte with encryptfile's, and the reader's output with the plain input. A fixed random
 * source makes the salt and IV repeat, so two files made from the same plain bytes can be equal.
 * The tests also cover the header seal (buildheader and checkHeader) and headers prepared in
 * batches by prepareHeaders.
 */
#include <gtest/gtest.h>

#include <fcntl.h>

#include <optional>

#include "TestSupport.h"
#include "lockedfile/HeaderBatch.h"
#include "lockedfile/HeaderSeal.h"
#include "compat/LockedFileCodec.h"
#include "lockedfile/LockedFileReader.h"
#include "lockedfile/LockedFileWriter.h"
#include "platform/OpenFile.h"

using namespace mirolvanta;
using namespace mirolvanta::test;
namespace fs = std::filesystem;

namespace {

const std::string kPassword = "stream password";

// buildheader takes 128 random bytes for each header: with 127 it fails (see
// DrawsRandomBytesInFormatOrder). Each call returns the same 128 bytes, so every writer here draws
// the same salt and IV.
Bytes fixedRandomBytes() { return patternBytes(128, 77); }

// Feeds `plain` to a writer in steps of `step` bytes and returns the file's bytes.
Bytes writeInSteps(const fs::path& path, const Bytes& plain, std::size_t step, std::uint64_t announcedSize) {
  platform::UniqueFd fd = platform::createForWriting(path, 0600, true);
  EXPECT_TRUE(fd);
  LockedFileWriter writer(fd.get());
  // begin() must succeed before any write(). An announced size of 0 is allowed;
  // WriterRecordsTheTrueLengthWhenItWasUnknown checks that finish() then records the true length.
  EXPECT_TRUE(writer.begin(kPassword, announcedSize, platform::fixedRandom(fixedRandomBytes())).ok());
  // The last piece is shorter when the plain size is not a multiple of `step`; an empty `plain`
  // makes no write() calls at all.
  for (std::size_t at = 0; at < plain.size(); at += step)
    EXPECT_TRUE(writer.write(std::span(plain.data() + at, std::min(step, plain.size() - at))));
  EXPECT_TRUE(writer.finish());
  EXPECT_FALSE(writer.write(plain)) << "a finished writer takes nothing more";
  return readBytes(path);
}

// `failure` is empty when the reader had none.
Bytes readInSteps(const fs::path& path, std::size_t step, std::optional<FailureKind>& failure) {
  platform::UniqueFd fd = platform::openRegularForReading(path);
  LockedFileHeader header;
  // The header is read from the descriptor first, and the reader is then built with it and the
  // password.
  EXPECT_TRUE(loadheader(fd.get(), path, &header, nullptr));
  LockedFileReader reader(fd.get(), kPassword, header);
  Bytes out, piece(step);
  for (;;) {
    const ssize_t got = reader.read(piece);
    // A return of 0 or less ends the loop both at the end of the data and on a failure, so
    // failed() is checked afterwards to tell the two apart.
    if (got <= 0) break;
    out.insert(out.end(), piece.begin(), piece.begin() + got);
  }
  failure = reader.failed() ? std::optional(reader.failure().kind) : std::nullopt;
  return out;
}

}  // namespace

// The writer in any step size gives exactly the bytes of the file-to-file operation,
// and the reader in any step size gives the plain bytes back.
TEST(LockedFileStream, AnyStepSizeGivesTheSameFile) {
  TempDir dir;
  // The sizes sit on and around the 16-byte block boundary and the 65536-byte boundary, plus one
  // larger size that is not a multiple of either.
  for (const std::size_t size : {0, 1, 16, 17, 65536, 65537, 150001}) {
    const Bytes plain = patternBytes(size, static_cast<std::uint32_t>(size) + 3);
    writeBytes(dir / "plain", plain);
    // The reference file from the previous size is removed so that encryptfile writes a new one.
    fs::remove(dir / "reference");
    ASSERT_EQ(encryptfile(kPassword, dir / "plain", dir / "reference", false, nullptr,
                          platform::fixedRandom(fixedRandomBytes())),
              kCodecOk);
    const Bytes reference = readBytes(dir / "reference");
    // The steps are smaller than, equal to, and larger than a block, plus one step that spans more
    // than 65536 bytes.
    for (const std::size_t step : {1, 7, 16, 4096, 65539}) {
      SCOPED_TRACE(testing::Message() << size << " bytes in steps of " << step);
      if (size > 20000 && step == 1) continue;  // slow without telling more
      EXPECT_EQ(writeInSteps(dir / "streamed", plain, step, size), reference);
      std::optional<FailureKind> failure;
      EXPECT_EQ(readInSteps(dir / "reference", step, failure), plain);
      EXPECT_EQ(failure, std::nullopt);
    }
  }
}

TEST(LockedFileStream, WriterRecordsTheTrueLengthWhenItWasUnknown) {
  TempDir dir;
  const Bytes plain = patternBytes(1000);
  // An announced size of 0 leaves the length for the writer to find out by itself.
  writeInSteps(dir / "locked", plain, 333, 0);
  LockedFileHeader header;
  ASSERT_TRUE(loadheader(dir / "locked", &header, nullptr));
  EXPECT_EQ(header.plainsize, 1000u);
  ASSERT_EQ(decryptfile(kPassword, dir / "locked", dir / "back", false, nullptr), kCodecOk);
  EXPECT_EQ(readBytes(dir / "back"), plain);
}

TEST(LockedFileStream, ReaderReportsATruncatedBody) {
  TempDir dir;
  Bytes locked = writeInSteps(dir / "locked", patternBytes(100000), 4096, 100000);
  // This cuts off the last 100 blocks of 16 bytes each.
  locked.resize(locked.size() - 16 * 100);
  writeBytes(dir / "cut", locked);
  std::optional<FailureKind> failure;
  const Bytes out = readInSteps(dir / "cut", 65536, failure);
  EXPECT_EQ(failure, FailureKind::DamagedLockedFile);
  // 6,251 blocks, 100 cut off: the reader delivers the 6,151 whole blocks it read.
  EXPECT_EQ(out.size(), 6151u * 16);
}

TEST(HeaderSeal, OnlyTheSealingPasswordOpensTheHeader) {
  LockedFileHeader header;
  std::array<std::uint8_t, 32> headerKey{};
  // A fresh header for a 5-byte plain file, sealed with the password "right" and drawing from the
  // system's random source.
  ASSERT_TRUE(buildheader("right", 5, header, headerKey, platform::systemRandom()));
  EXPECT_EQ(header.magic, 0xFF00);
  EXPECT_EQ(header.version, 1);
  EXPECT_EQ(header.plainsize, 5u);
  EXPECT_TRUE(checkHeader("right", header));
  // A change of case, a trailing space, an empty password and a single 0xFF byte must all fail the
  // check.
  for (const char* other : {"Right", "right ", "", "\xFF"}) EXPECT_FALSE(checkHeader(other, header)) << other;

  LockedFileHeader damaged = header;
  // Flipping one bit of the sealed digest breaks the seal even with the right password.
  damaged.sealeddigest[31] ^= 1;
  EXPECT_FALSE(checkHeader("right", damaged));
}

TEST(HeaderSeal, DrawsRandomBytesInFormatOrder) {
  Bytes random(128);
  // Each random byte equals its own position, so a field's first byte shows the offset it was
  // drawn from.
  for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<std::uint8_t>(i);
  LockedFileHeader header;
  std::array<std::uint8_t, 32> headerKey{};
  ASSERT_TRUE(buildheader("pw", 0, header, headerKey, platform::fixedRandom(random)));
  EXPECT_EQ(header.headersalt[0], 0);
  // The IV block takes bytes 64 to 127, so the 64 bytes drawn before it go to the fields ahead of
  // it, starting with the salt at offset 0.
  EXPECT_EQ(header.ivblock[0], 64);
  EXPECT_EQ(header.ivblock[63], 127);
  // With one byte too few for a header, buildheader reports a failure.
  EXPECT_FALSE(buildheader("pw", 0, header, headerKey, platform::fixedRandom(Bytes(127))));
}

// Headers made many at a time (their keys derived side by side where the processor
// allows) give exactly the file a writer makes with the same random bytes on its own.
TEST(HeaderBatch, WritesTheSameFilesAsHeadersMadeOneByOne) {
  TempDir dir;
  const Bytes plain = patternBytes(5000, 3);
  // The counts cover a single header, a small batch, 16, and 21, a count that is not a multiple of
  // 16.
  for (const std::size_t count : {std::size_t{1}, std::size_t{5}, std::size_t{16}, std::size_t{21}}) {
    SCOPED_TRACE(count);
    Bytes random;
    for (std::size_t i = 0; i < count; ++i) {
      // Header i takes its own 128-byte slice, so a slice given to the wrong header would show up
      // as a different file.
      const Bytes slice = patternBytes(128, static_cast<int>(i) + 1);
      random.insert(random.end(), slice.begin(), slice.end());
    }
    std::vector<PreparedHeader> headers;
    ASSERT_TRUE(prepareHeaders(kPassword, count, platform::fixedRandom(random), headers));
    ASSERT_EQ(headers.size(), count);
    // Only the first, middle and last headers of each batch are checked, which keeps the number of
    // files written small.
    for (const std::size_t i : {std::size_t{0}, count / 2, count - 1}) {
      const auto write = [&](const fs::path& path, bool ahead) {
        platform::UniqueFd fd = platform::createForWriting(path, 0600, true);
        LockedFileWriter writer(fd.get());
        const Bytes slice(random.begin() + static_cast<std::ptrdiff_t>(128 * i),
                          random.begin() + static_cast<std::ptrdiff_t>(128 * (i + 1)));
        // The "ahead" file uses the prepared header. The "alone" file draws exactly header i's
        // slice, with an announced size of 0.
        EXPECT_TRUE((ahead ? writer.begin(headers[i]) : writer.begin(kPassword, 0, platform::fixedRandom(slice))).ok());
        EXPECT_TRUE(writer.write(plain) && writer.finish());
        return readBytes(path);
      };
      EXPECT_EQ(write(dir / "ahead", true), write(dir / "alone", false)) << "header " << i;
    }
  }
  std::vector<PreparedHeader> none;
  // This password is refused. A 200-byte random source is also refused for two headers, because
  // two headers need 256 bytes.
  EXPECT_FALSE(prepareHeaders("caf\xE9", 16, platform::systemRandom(), none));
  EXPECT_FALSE(prepareHeaders(kPassword, 2, platform::fixedRandom(Bytes(200)), none));
  // Neither failed call leaves any header behind in its output.
  EXPECT_TRUE(none.empty());
}
