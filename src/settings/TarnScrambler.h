#pragma once
// Hides the bytes of a settings file from casual reading. This is obfuscation, not
// encryption: the pass phrase is built into the program.
//
// Scramble permutes the buffer's 32-bit words block by block under a permutation keyed
// by the pass phrase, permutes the words of the tail with a permutation of the tail's
// size, then XORs every byte with the four bytes of KeyFold(pass phrase). Unscramble
// runs the same walk backwards. Every step is exact: a file written by any
// implementation must read back in every other.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mirolvanta {

class TarnScrambler {
 public:
  static constexpr const char* kDefaultPassPhrase = "RhvqXhrfducRmk_17385854_704505";
  static constexpr std::int32_t kDefaultBlockSize = 4096;  // words
  static constexpr std::int32_t kMaxBlockSize = 0x100000;  // words

  // An empty pass phrase is replaced by the default one. A block size outside
  // 1 .. 0x100000 words (0 included, which could never advance) is replaced by 4096.
  TarnScrambler(const char* passPhrase, std::int32_t blockSize);

  // Both work in place and return the number of bytes processed.
  int Scramble(std::uint8_t* buffer, int length);
  int Unscramble(std::uint8_t* buffer, int length);

  // Fills values[0 .. intSize-1] with the permutation walked from `start` by `step`
  // over an ordered set, and traces how long it took. Returns true.
  static bool GenerateBlockIndex_fast(std::int32_t* values, std::int32_t intSize, std::uint32_t start,
                                      std::uint32_t step);
  [[nodiscard]] static std::uint32_t KeyFold(std::string_view text);
  [[nodiscard]] static std::uint32_t KeyHash(std::string_view text);

  [[nodiscard]] std::int32_t blockSize() const { return m_nBlockSize; }
  [[nodiscard]] std::uint32_t seed() const { return m_nSeed; }
  [[nodiscard]] std::uint32_t step() const { return m_nStep; }

 private:
  enum class Direction { Gather, Scatter };
  void permuteWords(std::uint8_t* words, const std::int32_t* index, std::int32_t count, Direction direction);
  void xorWithSeed(std::uint8_t* buffer, int length) const;
  // Applies the block and tail permutations of a buffer of `length` bytes.
  void permute(std::uint8_t* buffer, int length, Direction direction);

  std::string m_strKey;
  std::uint32_t m_nSeed;
  std::uint32_t m_nStep;
  std::vector<std::int32_t> m_pBlockIndex;
  std::vector<std::uint32_t> m_pScratch;
  std::int32_t m_nBlockSize;
};

}  // namespace mirolvanta
