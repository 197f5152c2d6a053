/*
 * Scrambles a byte buffer in place with a passphrase-derived permutation of 4-byte words followed
 * by a repeating 4-byte XOR, and Unscramble applies the inverse steps in reverse order. The
 * constructor folds the key into the seed, hashes it into the step, and builds one index table
 * used for every full block; each call builds a separate table for the last segment from the same
 * seed and step. The word moves go through a scratch vector owned by the object, so one instance
 * must not be used by two threads at once.
 */
#include "settings/TarnScrambler.h"

#include <chrono>
#include <cstring>
#include <set>

#include "platform/DebugTrace.h"

namespace mirolvanta {

namespace {
constexpr std::size_t kWordBytes = 4;
}

// A null or empty passphrase uses the default key, and a block size outside 1 to kMaxBlockSize
// uses the default size.
TarnScrambler::TarnScrambler(const char* passPhrase, std::int32_t blockSize)
    : m_strKey(passPhrase != nullptr && *passPhrase != '\0' ? passPhrase : kDefaultPassPhrase),
      m_nSeed(KeyFold(m_strKey)),
      m_nStep(KeyHash(m_strKey)),
      m_nBlockSize(blockSize <= 0 || blockSize > kMaxBlockSize ? kDefaultBlockSize : blockSize) {
  m_pBlockIndex.resize(static_cast<std::size_t>(m_nBlockSize));
  GenerateBlockIndex_fast(m_pBlockIndex.data(), m_nBlockSize, m_nSeed, m_nStep);
  m_pScratch.resize(static_cast<std::size_t>(m_nBlockSize));
}

std::uint32_t TarnScrambler::KeyFold(std::string_view text) {
  std::uint8_t b[4] = {0, 0, 0, 0};
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i)
    b[i % 4] ^= static_cast<std::uint8_t>(static_cast<std::uint8_t>(text[i]) ^ static_cast<std::uint8_t>(n - 1 - i));
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

std::uint32_t TarnScrambler::KeyHash(std::string_view text) {
  std::uint32_t h = 0;
  for (const char c : text)
    h = h * 5 + static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(c)));
  return h;
}

// Each step j aims at (k+step-j) mod n and takes the first free index at or above it, wrapping to
// the smallest, then stores j there; because each index is taken once, the result is a permutation
// of 0..n-1. Example: n=4, start 0, step 5 gives {3,0,1,2}.
bool TarnScrambler::GenerateBlockIndex_fast(std::int32_t* values, std::int32_t intSize, std::uint32_t start,
                                            std::uint32_t step) {
  const auto began = std::chrono::steady_clock::now();
  if (intSize > 0) {
    const auto n = static_cast<std::uint32_t>(intSize);
    std::set<std::uint32_t> remaining;
    // Inserting ascending values with the end hint keeps building the set linear.
    for (std::uint32_t i = 0; i < n; ++i) remaining.insert(remaining.end(), i);
    std::uint32_t k = start;
    for (std::uint32_t j = 0; j < n; ++j) {
      const std::uint32_t t = (k + step - j) % n;
      auto chosen = remaining.lower_bound(t);
      if (chosen == remaining.end()) chosen = remaining.begin();
      k = *chosen;
      values[k] = static_cast<std::int32_t>(j);
      remaining.erase(chosen);
    }
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  DebugTrace(0, "GenerateBlockIndex_fast used %d ms{intSize=%d}", static_cast<int>(elapsed.count()), intSize);
  return true;
}

void TarnScrambler::permuteWords(std::uint8_t* words, const std::int32_t* index, std::int32_t count,
                                 Direction direction) {
  // With Gather, output word i is input word index[i]; Scatter writes input word i to index[i].
  // Scatter therefore undoes Gather with the same table.
  if (count <= 0) return;
  std::vector<std::uint32_t>& scratch = m_pScratch;
  if (scratch.size() < static_cast<std::size_t>(count)) scratch.resize(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    // Words move as a whole; their inner byte order never matters.
    if (direction == Direction::Gather)
      std::memcpy(&scratch[static_cast<std::size_t>(i)], words + kWordBytes * static_cast<std::size_t>(index[i]),
                  kWordBytes);
    else
      std::memcpy(&scratch[static_cast<std::size_t>(index[i])], words + kWordBytes * static_cast<std::size_t>(i),
                  kWordBytes);
  }
  // Words are copied back only after all are read, because source and destination are the same
  // buffer.
  std::memcpy(words, scratch.data(), kWordBytes * static_cast<std::size_t>(count));
}

void TarnScrambler::permute(std::uint8_t* buffer, int length, Direction direction) {
  const int blockBytes = static_cast<int>(kWordBytes) * m_nBlockSize;
  int off = 0;
  int rem = length;
  // Whole blocks; the last segment (1 to blockBytes bytes) is always left to the tail.
  if (length > blockBytes) {
    // Example with 16-byte blocks: length 40 permutes two blocks and leaves 8 bytes to the tail,
    // and length 16 goes entirely to the tail.
    do {
      permuteWords(buffer + off, m_pBlockIndex.data(), m_nBlockSize, direction);
      off += blockBytes;
      rem -= blockBytes;
    } while (rem > blockBytes);
  }
  // The 1 to 3 bytes after the last whole word are not moved; they are only XORed.
  const std::int32_t words = (length - off) / static_cast<int>(kWordBytes);
  std::vector<std::int32_t> tail(static_cast<std::size_t>(words));
  GenerateBlockIndex_fast(tail.data(), words, m_nSeed, m_nStep);
  permuteWords(buffer + off, tail.data(), words, direction);
}

void TarnScrambler::xorWithSeed(std::uint8_t* buffer, int length) const {
  const std::uint8_t k[4] = {static_cast<std::uint8_t>(m_nSeed >> 24), static_cast<std::uint8_t>(m_nSeed >> 16),
                             static_cast<std::uint8_t>(m_nSeed >> 8), static_cast<std::uint8_t>(m_nSeed)};
  // The key bytes are the seed's bytes, most significant first, repeating from the start of the
  // buffer.
  for (int i = 0; i < length; ++i) buffer[i] ^= k[i % 4];
}

int TarnScrambler::Scramble(std::uint8_t* buffer, int length) {
  // A negative length leaves the buffer untouched and reports 0.
  if (length < 0) return 0;
  permute(buffer, length, Direction::Gather);
  xorWithSeed(buffer, length);
  return length;
}

int TarnScrambler::Unscramble(std::uint8_t* buffer, int length) {
  if (length < 0) return 0;
  // The steps run in the reverse order of Scramble.
  xorWithSeed(buffer, length);
  permute(buffer, length, Direction::Scatter);
  return length;
}

}  // namespace mirolvanta
