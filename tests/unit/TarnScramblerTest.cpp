/*
 * Checks TarnScrambler against fixed values and reference vectors: its key hashes and block
 * permutation, the timing trace the permutation writes, byte-exact output for each reference line,
 * round trips over many lengths, the XOR-only handling of short tails, and how out-of-range block
 * sizes and an empty pass phrase fall back to defaults.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "TestSupport.h"
#include "settings/TarnScrambler.h"

using namespace mirolvanta;
using namespace mirolvanta::test;

namespace {
// Byte i is (7*i + 3) mod 256, so index 0 gives 3, 1 gives 10 and 37 gives 262 & 0xFF = 6; the
// reference vectors were made from this same plain text.
Bytes referencePlain(std::size_t size) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>((7 * i + 3) & 0xFF);
  return out;
}
}  // namespace

TEST(TarnScrambler, KeyHashesAndPermutationOfTheWorkedExamples) {
  EXPECT_EQ(TarnScrambler::KeyFold("abc"), 0x63636300u);
  EXPECT_EQ(TarnScrambler::KeyHash("abc"), 3014u);
  // A 0xFF byte is read as a signed char of -1, so it sign-extends to all ones instead of adding
  // 255.
  EXPECT_EQ(TarnScrambler::KeyHash("\xFF"), 0xFFFFFFFFu) << "bytes count as signed";
  std::int32_t values[5] = {};
  EXPECT_TRUE(TarnScrambler::GenerateBlockIndex_fast(values, 5, 7, 3));
  EXPECT_EQ(std::vector<std::int32_t>(values, values + 5), (std::vector<std::int32_t>{0, 4, 1, 2, 3}));
}

TEST(TarnScrambler, TracesHowLongThePermutationTook) {
  TraceCapture trace;
  std::int32_t unused = 0;
  // Even a permutation of zero entries writes exactly one timing line.
  TarnScrambler::GenerateBlockIndex_fast(&unused, 0, 1, 1);
  ASSERT_EQ(trace.lines().size(), 1u);
  EXPECT_EQ(trace.lines()[0].word, "Info");
  EXPECT_TRUE(trace.lines()[0].message.find("GenerateBlockIndex_fast used ") == 0);
  EXPECT_TRUE(trace.lines()[0].message.ends_with(" ms{intSize=0}"));
}

// Vectors made by the independent reference implementation (fixtures/settings).
TEST(TarnScrambler, MatchesTheReferenceVectors) {
  std::ifstream in(fixture("settings/scrambled.txt"));
  int count = 0;
  // Each line holds a key in hex, the block size, the plain length and the expected output in hex,
  // where "-" stands for an empty key or output.
  for (std::string line; std::getline(in, line); ++count) {
    std::istringstream fields(line);
    std::string keyHex, scrambledHex;
    int words = 0;
    std::size_t length = 0;
    fields >> keyHex >> words >> length >> scrambledHex;
    const Bytes key = keyHex == "-" ? Bytes{} : fromHex(keyHex);
    const std::string pass(key.begin(), key.end());
    const Bytes expected = scrambledHex == "-" ? Bytes{} : fromHex(scrambledHex);
    Bytes buffer = referencePlain(length);
    TarnScrambler scrambler(pass.c_str(), words);
    scrambler.Scramble(buffer.data(), static_cast<int>(buffer.size()));
    EXPECT_EQ(buffer, expected) << line.substr(0, 60);
    // After matching the vector, the buffer must come back to the plain text, so each line checks
    // both directions.
    scrambler.Unscramble(buffer.data(), static_cast<int>(buffer.size()));
    EXPECT_EQ(buffer, referencePlain(length));
  }
  // A missing or truncated fixture gives fewer lines and fails here instead of passing with
  // nothing checked.
  EXPECT_EQ(count, 12);
}

TEST(TarnScrambler, UnscrambleRestoresEveryLength) {
  TarnScrambler scrambler("fetchsystemserialno", 1024);
  for (int length = 0; length <= 3 * 4096 + 9; ++length) {
    // Every length near the start and around each block boundary, a sample elsewhere.
    const int fromBoundary = length % 4096;
    // Skipped unless the length is at most 64, within 8 bytes of a multiple of 4096, or a multiple
    // of 97: 4090 is tested (4090 >= 4088), 4105 is skipped (remainder 9, and 4105 is not a
    // multiple of 97).
    if (length > 64 && fromBoundary > 8 && fromBoundary < 4088 && length % 97 != 0) continue;
    Bytes buffer = patternBytes(static_cast<std::size_t>(length), static_cast<std::uint32_t>(length));
    const Bytes original = buffer;
    scrambler.Scramble(buffer.data(), length);
    // Output is only required to differ from 8 bytes up.
    if (length >= 8) {
      EXPECT_NE(buffer, original) << length;
    }
    scrambler.Unscramble(buffer.data(), length);
    ASSERT_EQ(buffer, original) << length;
  }
}

TEST(TarnScrambler, ShortBuffersAreOnlyXored) {
  TarnScrambler scrambler("abc", 1024);
  Bytes three = {1, 2, 3};
  scrambler.Scramble(three.data(), 3);
  EXPECT_EQ(three, (Bytes{1 ^ 0x63, 2 ^ 0x63, 3 ^ 0x63}));
  Bytes none;
  // A zero-length call returns 0 and touches nothing.
  EXPECT_EQ(scrambler.Scramble(none.data(), 0), 0);

  // 4097 bytes: one whole block, then a tail of one byte (no whole word) only XORed.
  Bytes big = patternBytes(4097);
  Bytes expectedLast = {static_cast<std::uint8_t>(big[4096] ^ 0x63)};  // i = 4096: K[0]
  scrambler.Scramble(big.data(), 4097);
  EXPECT_EQ(big[4096], expectedLast[0]);
}

// Sizes of 2000000, -1 and 0 must both report 4096 and give output equal to a scrambler built with
// 4096.
TEST(TarnScrambler, OutOfRangeBlockSizesActAs4096) {
  const Bytes original = patternBytes(40000);
  Bytes reference = original;
  TarnScrambler(nullptr, 4096).Scramble(reference.data(), 40000);
  for (const std::int32_t size : {2000000, -1, 0}) {
    TarnScrambler scrambler(nullptr, size);
    EXPECT_EQ(scrambler.blockSize(), 4096) << size;
    Bytes buffer = original;
    scrambler.Scramble(buffer.data(), 40000);
    EXPECT_EQ(buffer, reference) << size;
  }
  // An empty pass phrase gives the same seed as kDefaultPassPhrase.
  EXPECT_EQ(TarnScrambler("", 1024).seed(), TarnScrambler(TarnScrambler::kDefaultPassPhrase, 1024).seed());
}
