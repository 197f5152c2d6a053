// Many steps of the key chain K(i+1) = SHA-256(K(i) || LE32(i)) with the SHA extensions,
// the running key kept in registers: the words of one digest are the first eight message
// words of the next step, so they go from the state registers to the message registers
// by two shuffles each, without the trip through memory and the byte swaps that a call
// of sha256Of36 per step costs on the chain's critical path.
// Compiled with -msha -msse4.1 -mssse3; called only after fast::available().

#include <immintrin.h>

#include "crypto/fast/FastCrypto.h"
#include "crypto/fast/Sha256Constants.h"

namespace mirolvanta::fast {
namespace {

// The initial state in the instructions' order: ABEF and CDGH (lane 3 first).
inline __m128i initialAbef() {
  return _mm_set_epi32(0x6a09e667, static_cast<int>(0xbb67ae85), 0x510e527f, static_cast<int>(0x9b05688c));
}
inline __m128i initialCdgh() { return _mm_set_epi32(0x3c6ef372, static_cast<int>(0xa54ff53a), 0x1f83d9ab, 0x5be0cd19); }

// Bytes swapped within each 32-bit word: digest bytes <-> big-endian words.
inline __m128i wordByteSwap() { return _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL); }

// One compression of the padded 36-byte message whose words are w0 (W0-W3), w1 (W4-W7)
// and the counter word; gives the digest words back as w0 = A B C D, w1 = E F G H.
inline void step(__m128i& w0, __m128i& w1, std::uint32_t counter) {
  __m128i state0 = initialAbef();
  __m128i state1 = initialCdgh();
  __m128i w[4] = {w0, w1,
                  _mm_set_epi32(0, 0, static_cast<int>(0x80000000u), static_cast<int>(__builtin_bswap32(counter))),
                  _mm_set_epi32(288, 0, 0, 0)};
#pragma GCC unroll 16
  for (int group = 0; group < 16; ++group) {
    __m128i current;
    if (group < 4) {
      current = w[group];
    } else {
      const __m128i& w4 = w[group % 4];
      const __m128i& w3 = w[(group + 1) % 4];
      const __m128i& w2 = w[(group + 2) % 4];
      const __m128i& w1r = w[(group + 3) % 4];
      current = _mm_sha256msg2_epu32(_mm_add_epi32(_mm_sha256msg1_epu32(w4, w3), _mm_alignr_epi8(w1r, w2, 4)), w1r);
      w[group % 4] = current;
    }
    __m128i message =
        _mm_add_epi32(current, _mm_load_si128(reinterpret_cast<const __m128i*>(&kRoundConstants[4 * group])));
    state1 = _mm_sha256rnds2_epu32(state1, state0, message);
    message = _mm_shuffle_epi32(message, 0x0E);
    state0 = _mm_sha256rnds2_epu32(state0, state1, message);
  }
  state0 = _mm_add_epi32(state0, initialAbef());
  state1 = _mm_add_epi32(state1, initialCdgh());
  // ABEF / CDGH -> (D C B A), (H G F E) in lanes 0-3 -> reversed.
  w0 = _mm_shuffle_epi32(_mm_unpackhi_epi64(state1, state0), 0x1B);
  w1 = _mm_shuffle_epi32(_mm_unpacklo_epi64(state1, state0), 0x1B);
}

}  // namespace

void sha256Chain(std::uint8_t* key32, std::uint64_t counter, std::size_t steps, std::uint8_t* keysOut) {
  const __m128i swap = wordByteSwap();
  __m128i w0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(key32)), swap);
  __m128i w1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(key32 + 16)), swap);
  for (std::size_t i = 0; i < steps; ++i, ++counter) {
    // The counter is 32 bits in the format; a body of 2^32 blocks (64 GiB) wraps it.
    step(w0, w1, static_cast<std::uint32_t>(counter));
    if (keysOut) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(keysOut), _mm_shuffle_epi8(w0, swap));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(keysOut + 16), _mm_shuffle_epi8(w1, swap));
      keysOut += 32;
    }
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(key32), _mm_shuffle_epi8(w0, swap));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(key32 + 16), _mm_shuffle_epi8(w1, swap));
}

}  // namespace mirolvanta::fast
