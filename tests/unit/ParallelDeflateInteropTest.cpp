// The parallel deflater's output read by every gzip reader we promise it to: ours,
// zlib's inflate (member by member, with each member's header), GNU gzip and Python's
// gzip module; and our inflater refusing the same streams damaged.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <zlib.h>

#include "TestSupport.h"
#include "compress/ByteSink.h"
#include "compress/GzipStream.h"
#include "compress/ParallelGzipDeflater.h"

using namespace mirolvanta;
using namespace mirolvanta::test;

namespace {

constexpr std::uint32_t kTime = 1700000000;
constexpr std::size_t kChunk = ParallelGzipDeflater::kChunkSize;

Bytes text(std::size_t bytes) {
  std::string out;
  for (std::size_t i = 0; out.size() < bytes; ++i)
    out += "line " + std::to_string(i * 7919 % 100003) + " of the text\n";
  out.resize(bytes);
  return Bytes(out.begin(), out.end());
}

Bytes parallelDeflate(const Bytes& plain, int level = kDeflateLevel) {
  VectorSink sink;
  ParallelGzipDeflater deflater(sink, 2, FileTime{kTime, 0}, level);
  for (std::size_t at = 0; at < plain.size(); at += 65536)
    EXPECT_TRUE(deflater.write(std::span(plain.data() + at, std::min<std::size_t>(65536, plain.size() - at))));
  EXPECT_TRUE(deflater.finish());
  return sink.data;
}

struct ZlibRead {
  Bytes plain;
  std::size_t members = 0;
  bool everyHeaderAsWritten = true;  // MTIME kTime, OS 3, no name, comment or extra
  bool ok = false;
};

// zlib's inflate with the gzip wrapper, one member after the other as a gzip file reader
// does, looking at every member's header.
ZlibRead readWithZlib(const Bytes& gz) {
  ZlibRead result;
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return result;
  stream.next_in = const_cast<Bytef*>(gz.data());
  stream.avail_in = static_cast<uInt>(gz.size());
  Bytes buffer(1 << 16);
  for (;;) {
    gz_header header{};
    inflateGetHeader(&stream, &header);
    int status = Z_OK;
    while (status == Z_OK) {
      stream.next_out = buffer.data();
      stream.avail_out = static_cast<uInt>(buffer.size());
      status = inflate(&stream, Z_NO_FLUSH);
      result.plain.insert(result.plain.end(), buffer.data(), buffer.data() + (buffer.size() - stream.avail_out));
    }
    if (status != Z_STREAM_END) break;
    ++result.members;
    result.everyHeaderAsWritten &= header.time == kTime && header.os == 3 && header.extra == Z_NULL &&
                                   header.name == Z_NULL && header.comment == Z_NULL;
    if (stream.avail_in == 0) {
      result.ok = true;
      break;
    }
    inflateReset(&stream);
  }
  inflateEnd(&stream);
  return result;
}

Bytes readWithTool(const std::filesystem::path& gz, const std::string& command) {
  const std::filesystem::path out = gz.string() + ".out";
  const std::string line = command + " < '" + gz.string() + "' > '" + out.string() + "'";
  if (std::system(line.c_str()) != 0) return {};
  return readBytes(out);
}

}  // namespace

TEST(ParallelDeflateInterop, EveryGzipReaderReadsTheStream) {
  TempDir dir;
  const std::tuple<const char*, Bytes, bool> cases[] = {
      // name, input, incompressible (then one member)
      {"empty", Bytes{}, false},
      {"one byte", Bytes{7}, false},
      {"random 64 KiB - 1", patternBytes(65535, 2), true},
      {"random 64 KiB + 1", patternBytes(65537, 3), true},
      {"text, chunk - 1", text(kChunk - 1), false},
      {"text, one chunk", text(kChunk), false},
      {"text, chunk + 1", text(kChunk + 1), false},
      {"random, several chunks", patternBytes(3 * kChunk + 12345, 9), true},
      {"random, chunk boundary", patternBytes(2 * kChunk, 4), true},
      {"text and random in 96 KiB turns",
       [] {
         Bytes mixed;
         for (int i = 0; mixed.size() < 3 * kChunk; ++i) {
           const Bytes part = i % 2 ? patternBytes(98304, static_cast<unsigned>(i)) : text(98304);
           mixed.insert(mixed.end(), part.begin(), part.end());
         }
         return mixed;
       }(),
       false},
  };
  for (const auto& [name, plain, incompressible] : cases) {
    SCOPED_TRACE(name);
    const Bytes gz = parallelDeflate(plain);

    VectorSink ours;
    GzipInflater inflater(ours);
    ASSERT_TRUE(inflater.write(gz));
    ASSERT_TRUE(inflater.finish());
    EXPECT_EQ(ours.data, plain);
    EXPECT_EQ(inflater.modificationTime(), (FileTime{kTime, 0}));

    const ZlibRead zlib = readWithZlib(gz);
    EXPECT_TRUE(zlib.ok);
    EXPECT_EQ(zlib.plain, plain);
    EXPECT_TRUE(zlib.everyHeaderAsWritten);
    if (incompressible) {
      EXPECT_EQ(zlib.members, 1u);
    }

    const std::filesystem::path file = dir / "stream.gz";
    writeBytes(file, gz);
    EXPECT_EQ(readWithTool(file, "gzip -dc"), plain) << "GNU gzip";
    EXPECT_EQ(readWithTool(file,
                           "python3 -c 'import gzip, sys; "
                           "sys.stdout.buffer.write(gzip.decompress(sys.stdin.buffer.read()))'"),
              plain)
        << "Python's gzip module";
  }
}

// The first `size` bytes of this test program and the libraries it has loaded, one after
// another: code, tables and, in builds with them, debugging records. A release build's
// program alone is smaller than a few chunks.
namespace {
Bytes realData(std::size_t size) {
  Bytes data = readBytes("/proc/self/exe");
  std::ifstream maps("/proc/self/maps");
  std::set<std::string> read;
  for (std::string line; data.size() < size && std::getline(maps, line);) {
    const auto slash = line.find('/');
    if (slash == std::string::npos || !read.insert(line.substr(slash)).second) continue;
    const Bytes more = readBytes(line.substr(slash));
    data.insert(data.end(), more.begin(), more.end());
  }
  data.resize(std::min(data.size(), size));
  return data;
}
}  // namespace

// Real data (4 MiB of code, tables and debugging records) compresses at the default
// level to within a percent of zlib's default level over the whole stream, although each
// chunk starts without the one before as dictionary; a faster level still writes a
// stream that reads back.
TEST(ParallelDeflateInterop, SizeStaysNearZlibsDefaultLevelOnRealData) {
  const Bytes plain = realData(4 * kChunk);
  ASSERT_GT(plain.size(), kChunk);
  uLongf zlibSize = compressBound(static_cast<uLong>(plain.size()));
  Bytes zlibOut(zlibSize);
  ASSERT_EQ(compress2(zlibOut.data(), &zlibSize, plain.data(), static_cast<uLong>(plain.size()), Z_DEFAULT_COMPRESSION),
            Z_OK);
  EXPECT_LE(static_cast<double>(parallelDeflate(plain).size()), static_cast<double>(zlibSize) * 1.01);
  const ZlibRead fast = readWithZlib(parallelDeflate(plain, 1));
  EXPECT_TRUE(fast.ok);
  EXPECT_EQ(fast.plain, plain);
}

// Damage anywhere in a stream of several members is a failure, never a shorter file:
// the second member's trailer, a cut inside a member, a foreign first byte.
TEST(ParallelDeflateInterop, InflaterRefusesDamagedSeveralMemberStreams) {
  Bytes plain = text(kChunk);
  const Bytes randomPart = patternBytes(kChunk, 5);
  plain.insert(plain.end(), randomPart.begin(), randomPart.end());
  const Bytes more = text(kChunk / 2);
  plain.insert(plain.end(), more.begin(), more.end());
  const Bytes good = parallelDeflate(plain);
  ASSERT_GE(readWithZlib(good).members, 2u);
  auto with = [&](auto change) {
    Bytes b = good;
    change(b);
    return b;
  };
  const std::tuple<const char*, Bytes, GzipInflater::Status> cases[] = {
      {"bad magic", with([](Bytes& b) { b[1] = 0x8C; }), GzipInflater::Status::NotGzip},
      {"last CRC flipped", with([](Bytes& b) { b[b.size() - 6] ^= 1; }), GzipInflater::Status::Damaged},
      {"last length flipped", with([](Bytes& b) { b[b.size() - 2] ^= 1; }), GzipInflater::Status::Damaged},
      {"cut in the middle", with([](Bytes& b) { b.resize(b.size() / 2); }), GzipInflater::Status::Damaged},
      {"cut before the trailer", with([](Bytes& b) { b.resize(b.size() - 3); }), GzipInflater::Status::Damaged},
      {"stored byte flipped", with([&](Bytes& b) { b[b.size() / 2] ^= 0x40; }), GzipInflater::Status::Damaged},
  };
  for (const auto& [name, bytes, expected] : cases) {
    VectorSink sink;
    GzipInflater inflater(sink);
    for (std::size_t at = 0; at < bytes.size(); at += 100000)
      if (!inflater.write(std::span(bytes.data() + at, std::min<std::size_t>(100000, bytes.size() - at)))) break;
    if (inflater.status() == GzipInflater::Status::Ok) (void)inflater.finish();
    EXPECT_EQ(inflater.status(), expected) << name;
  }
}
