/*
 * Tests for compressfile and decompressfile, which turn a whole file into gzip and back. Empty
 * input must give an exact 20-byte stream. Output must be the same on every run and must round
 * trip. Streams made by the gzip tool, with several members and header names, must be readable.
 * Damaged, cut or foreign input must be refused. I/O failures are forced through
 * platform::faults::ScopedPlan budgets.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "TestSupport.h"
#include "compat/Compression.h"
#include "platform/FaultInjection.h"

using namespace mirolvanta;
using namespace mirolvanta::test;
namespace fs = std::filesystem;

TEST(Compression, EmptyInputGivesTheTwentyByteGzipAndBack) {
  TempDir dir;
  // An input of zero bytes still gives a complete gzip stream.
  writeBytes(dir / "empty", {});
  ASSERT_TRUE(compressfile(dir / "empty", dir / "empty.gz"));
  // Header without name or time, the empty final deflate block, CRC 0 and length 0.
  EXPECT_EQ(toHex(readBytes(dir / "empty.gz")),
            "1f8b0800000000000003"
            "0300"
            "00000000"
            "00000000");
  ASSERT_TRUE(decompressfile(dir / "empty.gz", dir / "back"));
  EXPECT_TRUE(readBytes(dir / "back").empty());
}

TEST(Compression, RoundTripsAndIsDeterministic) {
  TempDir dir;
  std::string text;
  // 20,000 lines whose numbers repeat every 97 lines make the input highly repetitive.
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i % 97) + " of a compressible file\n";
  const std::pair<const char*, Bytes> inputs[] = {
      {"text", Bytes(text.begin(), text.end())}, {"random", patternBytes(300001)}, {"one byte", Bytes{42}}};
  for (const auto& [name, plain] : inputs) {
    SCOPED_TRACE(name);
    writeBytes(dir / "plain", plain);
    ASSERT_TRUE(compressfile(dir / "plain", dir / "a.gz"));
    ASSERT_TRUE(compressfile(dir / "plain", dir / "b.gz"));
    // Two runs on the same input must give the same bytes, so the output holds nothing that varies
    // between runs.
    EXPECT_EQ(readBytes(dir / "a.gz"), readBytes(dir / "b.gz"));
    ASSERT_TRUE(decompressfile(dir / "a.gz", dir / "back"));
    EXPECT_EQ(readBytes(dir / "back"), plain);
  }
}

TEST(Compression, ReadsMultiMemberGzipWithNamesAndTimesFromTheGzipTool) {
  TempDir dir;
  writeText(dir / "one.txt", "first member\n");
  writeText(dir / "two.txt", "second member\n");
  // This needs the gzip tool on PATH; ">>" appends a second complete member to both.gz.
  const std::string command =
      "cd '" + dir.path().string() + "' && gzip -c one.txt > both.gz && gzip -c two.txt >> both.gz";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_TRUE(decompressfile(dir / "both.gz", dir / "back"));
  // The members are joined in order into one output file.
  EXPECT_EQ(readText(dir / "back"), "first member\nsecond member\n");
}

TEST(Compression, RefusesDamagedAndForeignInput) {
  TempDir dir;
  writeBytes(dir / "plain", patternBytes(5000));
  ASSERT_TRUE(compressfile(dir / "plain", dir / "good.gz"));
  const Bytes good = readBytes(dir / "good.gz");
  // with copies the good stream and applies one change, so each case differs from a valid file in
  // exactly one way.
  auto with = [&](auto change) {
    Bytes b = good;
    change(b);
    return b;
  };
  // Offset 40 falls inside the deflate data after the 10-byte header; size-8 and size-4 hit the
  // trailer's CRC32 and length fields, 4 bytes each.
  const std::pair<const char*, Bytes> cases[] = {
      {"deflate data damaged", with([](Bytes& b) { b.at(40) ^= 0x55; })},
      {"CRC flipped", with([](Bytes& b) { b.at(b.size() - 8) ^= 1; })},
      {"length wrong", with([](Bytes& b) { b.at(b.size() - 4) ^= 1; })},
      {"trailer cut", with([](Bytes& b) { b.resize(b.size() - 3); })},
      {"stream cut", with([](Bytes& b) { b.resize(b.size() / 2); })},
      {"not gzip", Bytes{'p', 'l', 'a', 'i', 'n', ' ', 't', 'e', 'x', 't'}},
      {"empty file", Bytes{}},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    writeBytes(dir / "bad.gz", bytes);
    EXPECT_FALSE(decompressfile(dir / "bad.gz", dir / "out"));
  }
  // A source file that does not exist also gives false.
  EXPECT_FALSE(decompressfile(dir / "missing.gz", dir / "out"));
}

TEST(Compression, ReportsUnopenableFilesAndReadErrors) {
  TempDir dir;
  writeBytes(dir / "plain", patternBytes(200000));
  EXPECT_FALSE(compressfile(dir / "missing", dir / "x.gz"));
  // The destination's folder does not exist, so the output cannot be created.
  EXPECT_FALSE(compressfile(dir / "plain", dir / "no" / "folder.gz"));
  {
    // Only 100,000 of the 200,000 bytes can be read, so the read fails partway.
    platform::faults::ScopedPlan faults({.readBudget = 100000});
    EXPECT_FALSE(compressfile(dir / "plain", dir / "y.gz"));
  }
  ASSERT_TRUE(compressfile(dir / "plain", dir / "z.gz"));
  // The destination's folder does not exist, so decompression cannot create its output.
  EXPECT_FALSE(decompressfile(dir / "z.gz", dir / "no" / "folder"));
  {
    // A 1,000-byte write budget makes writing the decompressed output fail.
    platform::faults::ScopedPlan faults({.writeBudget = 1000});
    EXPECT_FALSE(decompressfile(dir / "z.gz", dir / "out"));
  }
}

TEST(Compression, DecompressReplacesAnExistingDestination) {
  TempDir dir;
  writeText(dir / "plain", "new content");
  writeText(dir / "out", "old content that is longer");
  ASSERT_TRUE(compressfile(dir / "plain", dir / "p.gz"));
  ASSERT_TRUE(decompressfile(dir / "p.gz", dir / "out"));
  // The old content is longer, so any leftover tail would show if the destination were not
  // replaced.
  EXPECT_EQ(readText(dir / "out"), "new content");
}
