// AES-256 of one block under a key used once, with AES-NI: the key schedule is expanded
// for every call, as the format changes the key with every block.
// Compiled with -maes -msse4.1 -mssse3; called only after fast::available().

#include <wmmintrin.h>
#include <smmintrin.h>

#include "crypto/fast/FastCrypto.h"

namespace mirolvanta::fast {
namespace {

// Each word XORed with all the words before it: the running XOR of the key schedule.
inline __m128i prefixXor(__m128i words) {
  __m128i shifted = _mm_slli_si128(words, 4);
  words = _mm_xor_si128(words, shifted);
  shifted = _mm_slli_si128(shifted, 4);
  words = _mm_xor_si128(words, shifted);
  shifted = _mm_slli_si128(shifted, 4);
  return _mm_xor_si128(words, shifted);
}

inline __m128i expandEven(__m128i previous, __m128i assist) {
  return _mm_xor_si128(prefixXor(previous), _mm_shuffle_epi32(assist, 0xFF));
}

inline __m128i expandOdd(__m128i even, __m128i previousOdd) {
  return _mm_xor_si128(prefixXor(previousOdd), _mm_shuffle_epi32(_mm_aeskeygenassist_si128(even, 0x00), 0xAA));
}

// The 15 round keys of AES-256.
[[gnu::always_inline]] inline void expandKey(const std::uint8_t* key32, __m128i rk[15]) {
  rk[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key32));
  rk[1] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key32 + 16));
#define MIROLVANTA_ROUND_PAIR(i, rcon)                                       \
  rk[i] = expandEven(rk[(i)-2], _mm_aeskeygenassist_si128(rk[(i)-1], rcon)); \
  if ((i) + 1 < 15) rk[(i) + 1] = expandOdd(rk[i], rk[(i)-1]);
  MIROLVANTA_ROUND_PAIR(2, 0x01)
  MIROLVANTA_ROUND_PAIR(4, 0x02)
  MIROLVANTA_ROUND_PAIR(6, 0x04)
  MIROLVANTA_ROUND_PAIR(8, 0x08)
  MIROLVANTA_ROUND_PAIR(10, 0x10)
  MIROLVANTA_ROUND_PAIR(12, 0x20)
  rk[14] = expandEven(rk[12], _mm_aeskeygenassist_si128(rk[13], 0x40));
#undef MIROLVANTA_ROUND_PAIR
}

}  // namespace

void aes256Encrypt(const std::uint8_t* key32, const std::uint8_t* in16, std::uint8_t* out16) {
  __m128i rk[15];
  expandKey(key32, rk);
  __m128i block = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in16)), rk[0]);
  for (int round = 1; round < 14; ++round) block = _mm_aesenc_si128(block, rk[round]);
  block = _mm_aesenclast_si128(block, rk[14]);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out16), block);
}

void aes256Decrypt(const std::uint8_t* key32, const std::uint8_t* in16, std::uint8_t* out16) {
  __m128i rk[15];
  expandKey(key32, rk);
  // The equivalent inverse cipher: round keys in reverse, the middle ones through InvMixColumns.
  __m128i block = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in16)), rk[14]);
  for (int round = 13; round > 0; --round) block = _mm_aesdec_si128(block, _mm_aesimc_si128(rk[round]));
  block = _mm_aesdeclast_si128(block, rk[0]);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out16), block);
}

void cbcDecryptBlocks(const std::uint8_t* keys, std::uint8_t* chain16, const std::uint8_t* in, std::uint8_t* out,
                      std::size_t blocks) {
  constexpr std::size_t kLanes = 4;
  std::size_t b = wideAesAvailable() ? cbcDecryptBlocksWide(keys, chain16, in, out, blocks) : 0;
  clearUpperVectorState();
  __m128i chain = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain16));
  // Blocks of CBC decryption do not wait for each other: four at a time keep the AES
  // units busy while each one's key schedule is still being expanded.
  for (; b + kLanes <= blocks; b += kLanes) {
    __m128i cipher[kLanes], block[kLanes], rk[kLanes][15];
    for (std::size_t j = 0; j < kLanes; ++j) {
      cipher[j] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * (b + j)));
      expandKey(keys + 32 * (b + j), rk[j]);
      block[j] = _mm_xor_si128(cipher[j], rk[j][14]);
    }
    for (int round = 13; round > 0; --round)
      for (std::size_t j = 0; j < kLanes; ++j) block[j] = _mm_aesdec_si128(block[j], _mm_aesimc_si128(rk[j][round]));
    for (std::size_t j = 0; j < kLanes; ++j) {
      block[j] = _mm_xor_si128(_mm_aesdeclast_si128(block[j], rk[j][0]), j == 0 ? chain : cipher[j - 1]);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * (b + j)), block[j]);
    }
    chain = cipher[kLanes - 1];
  }
  for (; b < blocks; ++b) {
    const __m128i cipher = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * b));
    std::uint8_t plain[16];
    aes256Decrypt(keys + 32 * b, in + 16 * b, plain);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * b),
                     _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(plain)), chain));
    chain = cipher;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(chain16), chain);
}

}  // namespace mirolvanta::fast
