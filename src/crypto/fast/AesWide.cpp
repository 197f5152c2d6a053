// CBC decryption of blocks under keys of their own with the 512-bit AES instructions
// (VAES): one instruction runs an AES round on four blocks, each under its own round
// key, so four key schedules are expanded and four blocks decrypted at the cost of one.
// The schedule is expanded with AESENCLAST on a broadcast word, as AESKEYGENASSIST has
// no wide form; InvMixColumns of a round key is AESDEC after AESENCLAST, both with a zero
// key (the S-box and row shift of one undo those of the other).
// Compiled with -mvaes -mavx512f -mavx512bw; called only after fast::wideAesAvailable().

// GCC 12's own AVX-512 header fills unused lanes from a self-initialised variable
// (_mm512_undefined_epi32), which its uninitialised-use warnings report as ours.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include "crypto/fast/FastCrypto.h"

namespace mirolvanta::fast {
namespace {

// Each 32-bit word XORed with all the words before it in its 128-bit lane.
inline __m512i prefixXor(__m512i words) {
  __m512i shifted = _mm512_bslli_epi128(words, 4);
  words = _mm512_xor_si512(words, shifted);
  shifted = _mm512_bslli_epi128(shifted, 4);
  words = _mm512_xor_si512(words, shifted);
  shifted = _mm512_bslli_epi128(shifted, 4);
  return _mm512_xor_si512(words, shifted);
}

// The last word of each lane in all four words: rotated (RotWord) or not.
inline __m512i lastWordRotated() {
  return _mm512_broadcast_i32x4(_mm_set_epi8(12, 15, 14, 13, 12, 15, 14, 13, 12, 15, 14, 13, 12, 15, 14, 13));
}
inline __m512i lastWord() {
  return _mm512_broadcast_i32x4(_mm_set_epi8(15, 14, 13, 12, 15, 14, 13, 12, 15, 14, 13, 12, 15, 14, 13, 12));
}

// With all four columns equal, ShiftRows changes nothing: AESENCLAST is SubWord of the
// word, XOR the key.
inline __m512i subWord(__m512i words, __m512i select, int rcon) {
  return _mm512_aesenclast_epi128(_mm512_shuffle_epi8(words, select), _mm512_set1_epi32(rcon));
}

// The 15 round keys of the four AES-256 keys at keys (32 bytes each), lane j for key j;
// the middle ones already through InvMixColumns, for decryption.
inline void expandForDecryption(const std::uint8_t* keys, __m512i rk[15]) {
  const __m512i firstTwo = _mm512_loadu_si512(keys);      // key 0, key 1
  const __m512i lastTwo = _mm512_loadu_si512(keys + 64);  // key 2, key 3
  rk[0] = _mm512_permutex2var_epi64(firstTwo, _mm512_set_epi64(13, 12, 9, 8, 5, 4, 1, 0), lastTwo);
  rk[1] = _mm512_permutex2var_epi64(firstTwo, _mm512_set_epi64(15, 14, 11, 10, 7, 6, 3, 2), lastTwo);
  const __m512i rotated = lastWordRotated(), plain = lastWord();
  const int rcons[7] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40};
  for (int i = 2; i < 15; i += 2) {
    rk[i] = _mm512_xor_si512(prefixXor(rk[i - 2]), subWord(rk[i - 1], rotated, rcons[i / 2 - 1]));
    if (i + 1 < 15) rk[i + 1] = _mm512_xor_si512(prefixXor(rk[i - 1]), subWord(rk[i], plain, 0));
  }
  const __m512i zero = _mm512_setzero_si512();
  for (int i = 1; i < 14; ++i) rk[i] = _mm512_aesdec_epi128(_mm512_aesenclast_epi128(rk[i], zero), zero);
}

}  // namespace

std::size_t cbcDecryptBlocksWide(const std::uint8_t* keys, std::uint8_t* chain16, const std::uint8_t* in,
                                 std::uint8_t* out, std::size_t blocks) {
  constexpr std::size_t kGroup = 4;
  // The cipher block before each lane's block: lane 3 of `previous` is the chain.
  __m512i previous = _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chain16)));
  std::size_t b = 0;
  for (; b + kGroup <= blocks; b += kGroup) {
    const __m512i cipher = _mm512_loadu_si512(in + 16 * b);
    __m512i rk[15];
    expandForDecryption(keys + 32 * b, rk);
    __m512i block = _mm512_xor_si512(cipher, rk[14]);
    for (int round = 13; round > 0; --round) block = _mm512_aesdec_epi128(block, rk[round]);
    block = _mm512_aesdeclast_epi128(block, rk[0]);
    // [chain, c0, c1, c2]: the last lane of the previous group, then this group's first three.
    block = _mm512_xor_si512(block, _mm512_alignr_epi64(cipher, previous, 6));
    _mm512_storeu_si512(out + 16 * b, block);
    previous = cipher;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(chain16), _mm512_extracti32x4_epi32(previous, 3));
  return b;
}

}  // namespace mirolvanta::fast
