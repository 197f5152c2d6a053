// SHA-256 of a 36-byte message with the SHA extensions: the message fits one padded
// block, so this is one compression from the standard initial state.
// Compiled with -msha -msse4.1 -mssse3; called only after fast::available().

#include <cstring>
#include <immintrin.h>

#include "crypto/fast/FastCrypto.h"
#include "crypto/fast/Sha256Constants.h"

namespace mirolvanta::fast {

void sha256Of36(const std::uint8_t* message36, std::uint8_t* digest32) {
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i tmp = _mm_load_si128(reinterpret_cast<const __m128i*>(&kInitialState[0]));    // DCBA
  __m128i state1 = _mm_load_si128(reinterpret_cast<const __m128i*>(&kInitialState[4])); // HGFE
  tmp = _mm_shuffle_epi32(tmp, 0xB1);                     // CDAB
  state1 = _mm_shuffle_epi32(state1, 0x1B);               // EFGH
  __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);       // ABEF
  state1 = _mm_blend_epi16(state1, tmp, 0xF0);            // CDGH
  const __m128i abefSave = state0;
  const __m128i cdghSave = state1;

  // The padded block as message words, built in registers: the 36 bytes, 0x80, zeros,
  // and the length in bits (288), all big-endian.
  std::uint32_t last;
  std::memcpy(&last, message36 + 32, 4);
  __m128i w[4];
  w[0] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(message36)), byteSwap);
  w[1] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(message36 + 16)), byteSwap);
  w[2] = _mm_set_epi32(0, 0, static_cast<int>(0x80000000u), static_cast<int>(__builtin_bswap32(last)));
  w[3] = _mm_set_epi32(288, 0, 0, 0);
#pragma GCC unroll 16
  for (int group = 0; group < 16; ++group) {
    __m128i current;
    if (group < 4) {
      current = w[group];
    } else {
      // W[g] = sigma-expanded from W[g-4], W[g-3], W[g-2], W[g-1].
      const __m128i& w4 = w[group % 4];
      const __m128i& w3 = w[(group + 1) % 4];
      const __m128i& w2 = w[(group + 2) % 4];
      const __m128i& w1 = w[(group + 3) % 4];
      current = _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(w4, w3), _mm_alignr_epi8(w1, w2, 4)), w1);
      w[group % 4] = current;
    }
    __m128i message = _mm_add_epi32(current, _mm_load_si128(reinterpret_cast<const __m128i*>(&kRoundConstants[4 * group])));
    state1 = _mm_sha256rnds2_epu32(state1, state0, message);
    message = _mm_shuffle_epi32(message, 0x0E);
    state0 = _mm_sha256rnds2_epu32(state0, state1, message);
  }
  state0 = _mm_add_epi32(state0, abefSave);
  state1 = _mm_add_epi32(state1, cdghSave);

  tmp = _mm_shuffle_epi32(state0, 0x1B);        // FEBA
  state1 = _mm_shuffle_epi32(state1, 0xB1);     // DCHG
  state0 = _mm_blend_epi16(tmp, state1, 0xF0);  // DCBA
  state1 = _mm_alignr_epi8(state1, tmp, 8);     // HGFE
  // The digest is the state words big-endian.
  const __m128i wordSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(digest32), _mm_shuffle_epi8(state0, wordSwap));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(digest32 + 16), _mm_shuffle_epi8(state1, wordSwap));
}

}  // namespace mirolvanta::fast
