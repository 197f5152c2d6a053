// The threads of large-file lock and unlock: the deflater's pipeline gives the same
// stream whatever the number of threads and wherever a chunk or the set of chunks ends,
// stops cleanly when its sink fails, throws or is abandoned; the test that decides which
// pieces are stored; and lock and unlock of files around the sizes where the pipelines
// change, full disk and cancel included.

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <stdexcept>

#include "TestSupport.h"
#include "compress/ByteSink.h"
#include "compress/GzipStream.h"
#include "compress/IncompressibleTest.h"
#include "compress/ParallelGzipDeflater.h"
#include "fileops/FileOperations.h"
#include "platform/FaultInjection.h"

using namespace mirolvanta;
using namespace mirolvanta::test;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunk = ParallelGzipDeflater::kChunkSize;
constexpr std::size_t kPiece = 64 * 1024;
const std::string kPassword = "pipeline password";

Bytes text(std::size_t bytes, std::size_t seed = 0) {
  std::string out;
  for (std::size_t i = seed; out.size() < bytes; ++i)
    out += "record " + std::to_string(i * 7919 % 100003) + " in use\n";
  out.resize(bytes);
  return Bytes(out.begin(), out.end());
}

// Stretches of text and of random-looking bytes in turn, so that chunks hold both
// stored and deflated parts.
Bytes mixed(std::size_t bytes) {
  Bytes out;
  for (std::uint32_t i = 0; out.size() < bytes; ++i) {
    const Bytes part = i % 2 ? patternBytes(300 * 1024, i) : text(300 * 1024, i);
    out.insert(out.end(), part.begin(), part.end());
  }
  out.resize(bytes);
  return out;
}

Bytes deflateWith(unsigned threads, const Bytes& plain) {
  VectorSink sink;
  ParallelGzipDeflater deflater(sink, threads, FileTime{1700000000, 0});
  for (std::size_t at = 0; at < plain.size(); at += 100000)
    EXPECT_TRUE(deflater.write(std::span(plain.data() + at, std::min<std::size_t>(100000, plain.size() - at))));
  EXPECT_TRUE(deflater.finish());
  return sink.data;
}

Bytes inflate(const Bytes& gz) {
  VectorSink sink;
  GzipInflater inflater(sink);
  EXPECT_TRUE(inflater.write(gz));
  EXPECT_TRUE(inflater.finish());
  return sink.data;
}

// Takes `budget` bytes, then refuses; counts what is offered after refusing once.
class FailingSink : public ByteSink {
 public:
  explicit FailingSink(std::size_t budget) : m_budget(budget) {}
  bool write(std::span<const std::uint8_t> bytes) override {
    if (refused) ++offeredAfterRefusal;
    if (bytes.size() > m_budget) return !(refused = true);
    m_budget -= bytes.size();
    return true;
  }
  bool refused = false;
  int offeredAfterRefusal = 0;

 private:
  std::size_t m_budget;
};

class ThrowingSink : public ByteSink {
 public:
  explicit ThrowingSink(int calls) : m_calls(calls) {}
  bool write(std::span<const std::uint8_t>) override {
    if (--m_calls < 0) throw std::runtime_error("sink broke");
    return true;
  }

 private:
  int m_calls;
};

}  // namespace

TEST(LargeFilePipeline, StreamIsTheSameWithAnyNumberOfThreadsAtEverySize) {
  // Around one chunk, and around the set of chunks in flight (threads + 2) for 2 threads.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, kChunk - 1, kChunk, kChunk + 1, 4 * kChunk - 1,
                                 4 * kChunk, 4 * kChunk + 1, 9 * kChunk + 17}) {
    SCOPED_TRACE(size);
    const Bytes plain = mixed(size);
    const Bytes one = deflateWith(1, plain);
    EXPECT_EQ(deflateWith(2, plain), one);
    EXPECT_EQ(deflateWith(3, plain), one);
    EXPECT_EQ(inflate(one), plain);
  }
}

TEST(LargeFilePipeline, FailingSinkEndsTheStreamAndIsNotWrittenAgain) {
  const Bytes plain = mixed(8 * kChunk);
  for (const std::size_t budget : {std::size_t{0}, std::size_t{10}, kChunk / 2, 3 * kChunk}) {
    SCOPED_TRACE(budget);
    FailingSink sink(budget);
    ParallelGzipDeflater deflater(sink, 2);
    bool ok = true;
    for (std::size_t at = 0; ok && at < plain.size(); at += kChunk / 4)
      ok = deflater.write(std::span(plain.data() + at, kChunk / 4));
    ok = deflater.finish() && ok;
    EXPECT_FALSE(ok);
    EXPECT_TRUE(sink.refused);
    EXPECT_EQ(sink.offeredAfterRefusal, 0);
  }
}

TEST(LargeFilePipeline, ExceptionOfTheWritingThreadIsThrownToTheCaller) {
  const Bytes plain = mixed(6 * kChunk);
  for (const int calls : {0, 1, 5}) {
    SCOPED_TRACE(calls);
    ThrowingSink sink(calls);
    ParallelGzipDeflater deflater(sink, 2);
    EXPECT_THROW(
        {
          for (std::size_t at = 0; at < plain.size(); at += kChunk)
            if (!deflater.write(std::span(plain.data() + at, kChunk))) break;
          (void)deflater.finish();
        },
        std::runtime_error);
  }
}

TEST(LargeFilePipeline, DeflaterLeftUnfinishedEndsItsThreads) {
  const Bytes plain = mixed(7 * kChunk + 5);
  for (const std::size_t written : {std::size_t{0}, kChunk, 7 * kChunk + 5}) {
    VectorSink sink;
    std::optional<ParallelGzipDeflater> deflater(std::in_place, sink, 2);
    EXPECT_TRUE(deflater->write(std::span(plain.data(), written)));
    deflater.reset();  // as a cancelled lock leaves it: no hang, nothing left running
  }
}

// Stored only where deflate would gain next to nothing.
TEST(LargeFilePipeline, PiecesAreStoredOnlyWhenDeflateCannotShrinkThem) {
  const Bytes random = patternBytes(kPiece, 11);
  const auto with = [&](auto change) {
    Bytes b = random;
    change(b);
    return b;
  };
  struct Case {
    const char* what;
    Bytes piece;
    bool incompressible;
  };
  const Case cases[] = {
      {"random bytes", random, true},
      {"too short to judge", Bytes(random.begin(), random.begin() + 512), false},
      {"text", text(kPiece), false},
      {"4 KiB repeated 20 KiB later", with([](Bytes& b) { std::copy_n(b.begin() + 1000, 4096, b.begin() + 21480); }),
       false},
      {"forty 32-byte repeats", with([](Bytes& b) {
         for (std::size_t i = 0; i < 40; ++i) std::copy_n(b.begin() + 29000 + 800 * i, 32, b.begin() + 30000 + 800 * i);
       }),
       false},
      {"a repeat beyond deflate's window", with([](Bytes& b) { std::copy_n(b.begin(), 8192, b.begin() + 50000); }),
       true},
      {"4-byte values with a zero top byte", with([](Bytes& b) {
         for (std::size_t i = 3; i < b.size(); i += 4) b[i] = 0;
       }),
       false},
      {"3-byte pixels with one channel constant", with([](Bytes& b) {
         for (std::size_t i = 0; i < b.size(); i += 3) b[i] = 0x80;
       }),
       false},
  };
  IncompressibleTest incompressible;
  for (const Case& c : cases) EXPECT_EQ(incompressible(c.piece), c.incompressible) << c.what;
}

class LargeFileLockTest : public testing::Test {
 protected:
  TempDir dir;
  OperationContext context;
};

// Around the sizes where lock starts deflating in parallel and unlock starts its
// decrypting thread and decides on the key chain's core.
TEST_F(LargeFileLockTest, FilesAroundThePipelineSizesComeBackByteForByte) {
  for (const std::size_t size : {kChunk - 1, kChunk, 2 * kChunk - 1, 2 * kChunk, 2 * kChunk + 1, 6 * kChunk + 5}) {
    for (const bool random : {false, true}) {
      SCOPED_TRACE(std::to_string(size) + (random ? " random" : " text"));
      const Bytes plain = random ? patternBytes(size, 3) : text(size);
      writeBytes(dir / "f", plain);
      ASSERT_TRUE(lockpath(dir / "f", kPassword, context));
      ASSERT_TRUE(unlockpath(dir / "f.mirolvanta", kPassword, context));
      EXPECT_EQ(readBytes(dir / "f"), plain);
    }
  }
}

TEST_F(LargeFileLockTest, FullDiskOrCancelDuringLockKeepsThePlainFileAlone) {
  const Bytes plain = mixed(8 * kChunk + 3);
  writeBytes(dir / "big", plain);
  {
    platform::faults::ScopedPlan faults({.writeBudget = 3 << 20});
    EXPECT_FALSE(lockpath(dir / "big", kPassword, context));
  }
  ASSERT_FALSE(context.failures().empty());
  EXPECT_EQ(context.failures().back().kind, FailureKind::DiskFull);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"big"});

  std::atomic<bool> cancel{false};
  context.cancel = &cancel;
  context.onProgress = [&](const fs::path&, std::uint64_t done, std::uint64_t) {
    if (done >= (3 << 20)) cancel = true;
  };
  EXPECT_FALSE(lockpath(dir / "big", kPassword, context));
  EXPECT_EQ(context.failures().back().kind, FailureKind::Cancelled);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"big"});
  EXPECT_EQ(readBytes(dir / "big"), plain);
}
