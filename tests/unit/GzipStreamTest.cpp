#include <gtest/gtest.h>

#include "TestSupport.h"
#include "compress/ByteSink.h"
#include "compat/Compression.h"
#include "compress/GzipStream.h"
#include "compress/ParallelGzipDeflater.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

using namespace mirolvanta;
using namespace mirolvanta::test;

namespace {

Bytes deflateInSteps(const Bytes& plain, std::size_t step) {
  VectorSink sink;
  GzipDeflater deflater(sink);
  for (std::size_t at = 0; at < plain.size(); at += step)
    EXPECT_TRUE(deflater.write(std::span(plain.data() + at, std::min(step, plain.size() - at))));
  EXPECT_TRUE(deflater.finish());
  return sink.data;
}

GzipInflater::Status inflateAll(const Bytes& gz, Bytes* out = nullptr, std::size_t step = 4096) {
  VectorSink sink;
  GzipInflater inflater(sink);
  for (std::size_t at = 0; at < gz.size(); at += step)
    if (!inflater.write(std::span(gz.data() + at, std::min(step, gz.size() - at)))) return inflater.status();
  if (!inflater.finish()) return inflater.status();
  if (out) *out = sink.data;
  return inflater.status();
}

Bytes compressibleText(std::size_t lines) {
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) text += "entry " + std::to_string(i % 113) + " of the stream\n";
  return Bytes(text.begin(), text.end());
}

}  // namespace

// The streamed deflater writes exactly what compressfile writes, in any step size.
TEST(GzipStream, DeflaterMatchesCompressfileByteForByte) {
  TempDir dir;
  const std::pair<const char*, Bytes> inputs[] = {
      {"empty", Bytes{}}, {"text", compressibleText(30000)}, {"random", patternBytes(200000)}};
  for (const auto& [name, plain] : inputs) {
    writeBytes(dir / "plain", plain);
    ASSERT_TRUE(compressfile(dir / "plain", dir / "plain.gz"));
    const Bytes expected = readBytes(dir / "plain.gz");
    for (const std::size_t step : {1u, 1000u, 65536u, 1u << 20}) {
      if (step == 1 && plain.size() > 50000) continue;
      SCOPED_TRACE(testing::Message() << name << " in steps of " << step);
      EXPECT_EQ(deflateInSteps(plain, step), expected);
    }
  }
}

TEST(GzipStream, InflaterRoundTripsInAnyStepSize) {
  const Bytes plain = compressibleText(5000);
  const Bytes gz = deflateInSteps(plain, 65536);
  for (const std::size_t step : {1u, 7u, 4096u, 1u << 20}) {
    Bytes out;
    EXPECT_EQ(inflateAll(gz, &out, step), GzipInflater::Status::Ok) << step;
    EXPECT_EQ(out, plain);
  }
}

TEST(GzipStream, InflaterAcceptsSeveralMembers) {
  Bytes both = deflateInSteps(Bytes{'a', 'b'}, 10);
  const Bytes second = deflateInSteps(Bytes{'c'}, 10);
  both.insert(both.end(), second.begin(), second.end());
  Bytes out;
  EXPECT_EQ(inflateAll(both, &out), GzipInflater::Status::Ok);
  EXPECT_EQ(out, (Bytes{'a', 'b', 'c'}));
}

TEST(GzipStream, InflaterRefusesForeignAndDamagedStreams) {
  const Bytes good = deflateInSteps(compressibleText(2000), 65536);
  auto with = [&](auto change) {
    Bytes b = good;
    change(b);
    return b;
  };
  const std::tuple<const char*, Bytes, GzipInflater::Status> cases[] = {
      {"empty", Bytes{}, GzipInflater::Status::NotGzip},
      {"one byte", Bytes{0x1F}, GzipInflater::Status::NotGzip},
      {"plain text", Bytes{'h', 'e', 'l', 'l', 'o'}, GzipInflater::Status::NotGzip},
      {"deflate damaged", with([](Bytes& b) { b.at(30) ^= 0xFF; }), GzipInflater::Status::Damaged},
      {"CRC flipped", with([](Bytes& b) { b.at(b.size() - 6) ^= 1; }), GzipInflater::Status::Damaged},
      {"length flipped", with([](Bytes& b) { b.at(b.size() - 2) ^= 1; }), GzipInflater::Status::Damaged},
      {"cut inside", with([](Bytes& b) { b.resize(b.size() / 2); }), GzipInflater::Status::Damaged},
      {"trailer cut", with([](Bytes& b) { b.resize(b.size() - 1); }), GzipInflater::Status::Damaged},
      {"trailing garbage", with([](Bytes& b) {
         b.push_back(0);
         b.push_back(1);
       }),
       GzipInflater::Status::Damaged},
  };
  for (const auto& [name, bytes, expected] : cases) EXPECT_EQ(inflateAll(bytes), expected) << name;
}

Bytes repeated(const Bytes& part, std::size_t times) {
  Bytes out;
  for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes interleaved(const Bytes& a, const Bytes& b, std::size_t size) {
  Bytes out;
  for (bool first = true; out.size() < size; first = !first)
    out.insert(out.end(), (first ? a : b).begin(), (first ? a : b).end());
  out.resize(size);
  return out;
}

// Parallel deflate: any gzip reader opens it (ours and the gzip tool), whatever the size
// around chunk boundaries, and it compresses about as well as zlib's default level does
// each chunk on its own (a chunk, and a compressible stretch after a stored one, starts
// without the bytes before as dictionary): within a percent of that, or of the input on
// these synthetic inputs that shrink to a hundredth (ParallelDeflateInteropTest holds it
// to a percent of zlib on real data).
TEST(GzipStream, ParallelDeflaterWritesStandardGzip) {
  TempDir dir;
  const std::size_t chunk = ParallelGzipDeflater::kChunkSize;
  const std::pair<const char*, Bytes> inputs[] = {
      {"empty", Bytes{}},
      {"one byte", Bytes{7}},
      {"chunk - 1", patternBytes(chunk - 1)},
      {"one chunk", patternBytes(chunk, 5)},
      {"chunk + 1", patternBytes(chunk + 1, 3)},
      {"text, several chunks", compressibleText(250000)},
      {"random, several chunks", patternBytes(3 * chunk + 12345, 9)},
      // Looks random byte by byte, but repeats within deflate's window: not stored.
      {"random 16 KiB repeated", repeated(patternBytes(16384, 4), 3 * chunk / 16384)},
      {"text and random in turn", interleaved(compressibleText(100000), patternBytes(100000, 8), 3 * chunk)},
  };
  for (const auto& [name, plain] : inputs) {
    SCOPED_TRACE(name);
    VectorSink sink;
    ParallelGzipDeflater deflater(sink, 2);
    for (std::size_t at = 0; at < plain.size(); at += 65536)
      ASSERT_TRUE(deflater.write(std::span(plain.data() + at, std::min<std::size_t>(65536, plain.size() - at))));
    ASSERT_TRUE(deflater.finish());
    Bytes back;
    ASSERT_EQ(inflateAll(sink.data, &back), GzipInflater::Status::Ok);
    EXPECT_EQ(back, plain);
    writeBytes(dir / "p.gz", sink.data);
    const std::string command = "gzip -t '" + (dir / "p.gz").string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << "the gzip tool accepts it";
    double single = 0;
    for (std::size_t at = 0; at == 0 || at < plain.size(); at += chunk) {
      const Bytes part(plain.begin() + static_cast<std::ptrdiff_t>(at),
                       plain.begin() + static_cast<std::ptrdiff_t>(std::min(plain.size(), at + chunk)));
      single += static_cast<double>(deflateInSteps(part, 65536).size());
    }
    EXPECT_LE(static_cast<double>(sink.data.size()), single * 1.01 + static_cast<double>(plain.size()) / 100 + 32);
  }
}

namespace {

// Deflates `plain` with one of the two streaming deflaters, handing it over in 64 KiB steps.
Bytes deflateWith(bool parallel, const Bytes& plain, std::optional<FileTime> mtime) {
  VectorSink sink;
  std::optional<GzipDeflater> single;
  std::optional<ParallelGzipDeflater> several;
  if (parallel) several.emplace(sink, 2, mtime);
  else single.emplace(sink, mtime);
  for (std::size_t at = 0; at < plain.size(); at += 65536) {
    const std::span piece(plain.data() + at, std::min<std::size_t>(65536, plain.size() - at));
    EXPECT_TRUE(parallel ? several->write(piece) : single->write(piece));
  }
  EXPECT_TRUE(parallel ? several->finish() : single->finish());
  return sink.data;
}

}  // namespace

// A time goes into the header and nowhere else: into MTIME (bytes 4-7, little-endian)
// when it holds it exactly, else also into the extra field (FLG bit 2, XLEN 16, subfield
// "Mv" of 12 bytes: seconds and nanoseconds). Without a time the bytes are those zlib's
// gzip writer gives.
TEST(GzipStream, TimeGoesIntoTheHeaderOnly) {
  const Bytes abc{'a', 'b', 'c'};
  EXPECT_EQ(toHex(deflateWith(false, abc, std::nullopt)), "1f8b08000000000000034b4c4a0600c241243503000000");
  EXPECT_EQ(toHex(deflateWith(false, abc, FileTime{0x499602D2, 0})), "1f8b0800d202964900034b4c4a0600c241243503000000");
  const std::tuple<bool, std::optional<FileTime>, const char*> headers[] = {
      {false, std::nullopt, "1f8b0800000000000003"},
      {false, FileTime{1, 0}, "1f8b0800010000000003"},
      {false, FileTime{0xFFFFFFFF, 0}, "1f8b0800ffffffff0003"},
      {true, std::nullopt, "1f8b0800000000000003"},
      {true, FileTime{0x499602D2, 0}, "1f8b0800d20296490003"},
      {false, FileTime{0x499602D2, 5},
       "1f8b0804d20296490003"
       "1000"
       "4d760c00"
       "d202964900000000"
       "05000000"},
      {true, FileTime{-1, 999999999},
       "1f8b0804000000000003"
       "1000"
       "4d760c00"
       "ffffffffffffffff"
       "ffc99a3b"},
      {false, FileTime{0, 0},
       "1f8b0804000000000003"
       "1000"
       "4d760c00"
       "0000000000000000"
       "00000000"},
      {true, FileTime{0x100000000, 0},
       "1f8b0804000000000003"
       "1000"
       "4d760c00"
       "0000000001000000"
       "00000000"},
  };
  const Bytes plain = compressibleText(80000);  // several chunks for the parallel deflater
  for (const auto& [parallel, mtime, header] : headers) {
    SCOPED_TRACE(testing::Message() << (parallel ? "parallel " : "single ") << (mtime ? mtime->seconds : -42));
    const std::size_t headerSize = std::strlen(header) / 2;
    const Bytes timed = deflateWith(parallel, plain, mtime);
    EXPECT_EQ(toHex(Bytes(timed.begin(), timed.begin() + static_cast<std::ptrdiff_t>(headerSize))), header);
    // The parallel deflater may write several members, each with the time.
    const Bytes untimed = deflateWith(parallel, plain, std::nullopt);
    const Bytes untimedHeader(untimed.begin(), untimed.begin() + 10);
    Bytes stamped;
    for (auto at = untimed.begin(); at != untimed.end();) {  // at: a member's header
      const auto next = std::search(at + 10, untimed.end(), untimedHeader.begin(), untimedHeader.end());
      stamped.insert(stamped.end(), timed.begin(), timed.begin() + static_cast<std::ptrdiff_t>(headerSize));
      stamped.insert(stamped.end(), at + 10, next);
      at = next;
    }
    EXPECT_EQ(timed, stamped) << "only the header differs";
  }
}

// The inflater gives back the time of the first member's header, exact where the extra
// field carries it, whatever else the header holds and however the input is cut; streams
// with a time still open with the gzip tool and Python's gzip module.
TEST(GzipStream, InflaterReportsTheTimeAndOtherReadersStillReadIt) {
  TempDir dir;
  const Bytes plain = compressibleText(30000);
  for (const bool parallel : {false, true}) {
    for (const FileTime time : {FileTime{1700000000, 0}, FileTime{-946771200, 123456789}}) {
      const Bytes gz = deflateWith(parallel, plain, time);
      for (const std::size_t step : {1u, 5u, 4096u}) {
        SCOPED_TRACE(testing::Message() << (parallel ? "parallel" : "single") << ", step " << step << ", "
                                        << time.seconds);
        VectorSink sink;
        GzipInflater inflater(sink);
        for (std::size_t at = 0; at < gz.size(); at += step)
          ASSERT_TRUE(inflater.write(std::span(gz.data() + at, std::min(step, gz.size() - at))));
        ASSERT_TRUE(inflater.finish());
        EXPECT_EQ(inflater.modificationTime(), time) << parallel << " " << step;
        EXPECT_EQ(sink.data, plain);
      }
      const std::filesystem::path packed = dir / "t.gz", out = dir / "t";
      writeBytes(packed, gz);
      EXPECT_EQ(std::system(("gzip -t '" + packed.string() + "'").c_str()), 0);
      EXPECT_EQ(std::system(("gzip -dc '" + packed.string() + "' > '" + out.string() + "'").c_str()), 0);
      EXPECT_EQ(readBytes(out), plain);
      std::filesystem::remove(out);
      EXPECT_EQ(
          std::system(("python3 -c 'import gzip,sys; open(sys.argv[2],\"wb\").write(gzip.open(sys.argv[1]).read())' '" +
                       packed.string() + "' '" + out.string() + "'")
                          .c_str()),
          0);
      EXPECT_EQ(readBytes(out), plain);
    }
  }
  // A foreign writer's header with a name (FLG.FNAME) and a time; one with a foreign
  // extra subfield ("AB", 2 bytes) before ours; one with a cut subfield of ours (LEN 2,
  // not ours then: MTIME stands); and one without a time.
  const std::pair<Bytes, std::optional<FileTime>> foreign[] = {
      {fromHex("1f8b0808d202964900036100"
               "4b4c4a0600c241243503000000"),
       FileTime{0x499602D2, 0}},
      {fromHex("1f8b0804d20296490003"
               "1600"
               "41420200ffff"
               "4d760c00"
               "d202964900000000"
               "07000000"
               "4b4c4a0600c241243503000000"),
       FileTime{0x499602D2, 7}},
      {fromHex("1f8b0804d20296490003"
               "0600"
               "4d760200ffff"
               "4b4c4a0600c241243503000000"),
       FileTime{0x499602D2, 0}},
      {fromHex("1f8b08000000000000034b4c4a0600c241243503000000"), std::nullopt},
  };
  for (const auto& [gz, mtime] : foreign) {
    VectorSink sink;
    GzipInflater inflater(sink);
    ASSERT_TRUE(inflater.write(gz) && inflater.finish());
    EXPECT_EQ(inflater.modificationTime(), mtime);
    EXPECT_EQ(sink.data, (Bytes{'a', 'b', 'c'}));
  }
}

TEST(GzipStream, TimeFieldHoldsOnlyTimesItCanCarry) {
  const std::pair<std::int64_t, std::uint32_t> cases[] = {
      {-1, 0}, {0, 0}, {1, 1}, {1700000000, 1700000000}, {0xFFFFFFFFll, 0xFFFFFFFFu}, {0x100000000ll, 0}};
  for (const auto& [seconds, field] : cases) EXPECT_EQ(gzipTimeField(seconds), field) << seconds;
}
