#pragma once
// One step of the key chain, H' = SHA-256(H || LE32(counter)), with the SHA extensions,
// on `N` independent chains at once. A step's 64 rounds form one dependent chain of
// sha256rnds2 instructions, each waiting for the one before; the instructions of
// separate chains do not wait for each other, so interleaving a few chains fills the
// unit's idle cycles.
//
// Included only by files compiled with -msha -msse4.1 -mssse3 (ShaNiChain*.cpp).

#include <immintrin.h>

#include <cstdint>

#include "crypto/fast/Sha256Constants.h"

namespace mirolvanta::fast::shani {

// The initial state in the instructions' order: ABEF and CDGH (lane 3 first).
inline __m128i initialAbef() {
  return _mm_set_epi32(0x6a09e667, static_cast<int>(0xbb67ae85), 0x510e527f, static_cast<int>(0x9b05688c));
}
inline __m128i initialCdgh() { return _mm_set_epi32(0x3c6ef372, static_cast<int>(0xa54ff53a), 0x1f83d9ab, 0x5be0cd19); }

// Bytes swapped within each 32-bit word: digest bytes <-> big-endian words.
inline __m128i wordByteSwap() { return _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL); }

// One compression of the padded 36-byte message of each chain n, whose words are
// w0[n] (W0-W3), w1[n] (W4-W7) and the counter word; gives the digest words back as
// w0[n] = A B C D, w1[n] = E F G H.
template <int N>
inline void step(__m128i (&w0)[N], __m128i (&w1)[N], std::uint32_t counter) {
  __m128i state0[N], state1[N], w[N][4];
  const __m128i counterWords =
      _mm_set_epi32(0, 0, static_cast<int>(0x80000000u), static_cast<int>(__builtin_bswap32(counter)));
  for (int n = 0; n < N; ++n) {
    state0[n] = initialAbef();
    state1[n] = initialCdgh();
    w[n][0] = w0[n];
    w[n][1] = w1[n];
    w[n][2] = counterWords;
    w[n][3] = _mm_set_epi32(288, 0, 0, 0);
  }
#pragma GCC unroll 16
  for (int group = 0; group < 16; ++group) {
    const __m128i constants = _mm_load_si128(reinterpret_cast<const __m128i*>(&kRoundConstants[4 * group]));
#pragma GCC unroll 4
    for (int n = 0; n < N; ++n) {
      __m128i current;
      if (group < 4) {
        current = w[n][group];
      } else {
        const __m128i& w4 = w[n][group % 4];
        const __m128i& w3 = w[n][(group + 1) % 4];
        const __m128i& w2 = w[n][(group + 2) % 4];
        const __m128i& w1r = w[n][(group + 3) % 4];
        current = _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(w4, w3), _mm_alignr_epi8(w1r, w2, 4)), w1r);
        w[n][group % 4] = current;
      }
      __m128i message = _mm_add_epi32(current, constants);
      state1[n] = _mm_sha256rnds2_epu32(state1[n], state0[n], message);
      message = _mm_shuffle_epi32(message, 0x0E);
      state0[n] = _mm_sha256rnds2_epu32(state0[n], state1[n], message);
    }
  }
  for (int n = 0; n < N; ++n) {
    state0[n] = _mm_add_epi32(state0[n], initialAbef());
    state1[n] = _mm_add_epi32(state1[n], initialCdgh());
    // ABEF / CDGH -> (D C B A), (H G F E) in lanes 0-3 -> reversed.
    w0[n] = _mm_shuffle_epi32(_mm_unpackhi_epi64(state1[n], state0[n]), 0x1B);
    w1[n] = _mm_shuffle_epi32(_mm_unpacklo_epi64(state1[n], state0[n]), 0x1B);
  }
}

}  // namespace mirolvanta::fast::shani
