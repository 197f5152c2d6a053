#include <gtest/gtest.h>

#include "TestSupport.h"
#include "engine/ByteSink.h"
#include "engine/Compression.h"
#include "engine/GzipStream.h"
#include "engine/ParallelGzipDeflater.h"

#include <cstdlib>

using namespace mirolvanta;
using namespace mirolvanta::test;

namespace {

class VectorSink : public ByteSink {
 public:
  bool write(std::span<const std::uint8_t> bytes) override {
    data.insert(data.end(), bytes.begin(), bytes.end());
    return true;
  }
  Bytes data;
};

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
  auto with = [&](auto change) { Bytes b = good; change(b); return b; };
  const std::tuple<const char*, Bytes, GzipInflater::Status> cases[] = {
      {"empty", Bytes{}, GzipInflater::Status::NotGzip},
      {"one byte", Bytes{0x1F}, GzipInflater::Status::NotGzip},
      {"plain text", Bytes{'h', 'e', 'l', 'l', 'o'}, GzipInflater::Status::NotGzip},
      {"deflate damaged", with([](Bytes& b) { b.at(30) ^= 0xFF; }), GzipInflater::Status::Damaged},
      {"CRC flipped", with([](Bytes& b) { b.at(b.size() - 6) ^= 1; }), GzipInflater::Status::Damaged},
      {"length flipped", with([](Bytes& b) { b.at(b.size() - 2) ^= 1; }), GzipInflater::Status::Damaged},
      {"cut inside", with([](Bytes& b) { b.resize(b.size() / 2); }), GzipInflater::Status::Damaged},
      {"trailer cut", with([](Bytes& b) { b.resize(b.size() - 1); }), GzipInflater::Status::Damaged},
      {"trailing garbage", with([](Bytes& b) { b.push_back(0); b.push_back(1); }), GzipInflater::Status::Damaged},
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
  for (bool first = true; out.size() < size; first = !first) out.insert(out.end(), (first ? a : b).begin(), (first ? a : b).end());
  out.resize(size);
  return out;
}

// Parallel deflate: any gzip reader opens it (ours and the gzip tool), whatever the size
// around chunk boundaries, and it stays within a percent of single-threaded deflate.
TEST(GzipStream, ParallelDeflaterWritesOneStandardMember) {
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
    const Bytes single = deflateInSteps(plain, 65536);
    EXPECT_LE(static_cast<double>(sink.data.size()), static_cast<double>(single.size()) * 1.01 + 32);
  }
}
