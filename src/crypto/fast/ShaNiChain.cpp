// Many steps of the key chain K(i+1) = SHA-256(K(i) || LE32(i)) with the SHA extensions,
// the running key kept in registers: the words of one digest are the first eight message
// words of the next step, so they go from the state registers to the message registers
// by two shuffles each, without the trip through memory and the byte swaps that a call
// of sha256Of36 per step costs on the chain's critical path.
// Compiled with -msha -msse4.1 -mssse3; called only after fast::available().

#include "crypto/fast/FastCrypto.h"
#include "crypto/fast/ShaNiStep.h"

namespace mirolvanta::fast {

void sha256Chain(std::uint8_t* key32, std::uint64_t counter, std::size_t steps, std::uint8_t* keysOut) {
  clearUpperVectorState();
  const __m128i swap = shani::wordByteSwap();
  __m128i w0[1] = {_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(key32)), swap)};
  __m128i w1[1] = {_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(key32 + 16)), swap)};
  for (std::size_t i = 0; i < steps; ++i, ++counter) {
    // The counter is 32 bits in the format; a body of 2^32 blocks (64 GiB) wraps it.
    shani::step<1>(w0, w1, static_cast<std::uint32_t>(counter));
    if (keysOut) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(keysOut), _mm_shuffle_epi8(w0[0], swap));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(keysOut + 16), _mm_shuffle_epi8(w1[0], swap));
      keysOut += 32;
    }
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(key32), _mm_shuffle_epi8(w0[0], swap));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(key32 + 16), _mm_shuffle_epi8(w1[0], swap));
}

}  // namespace mirolvanta::fast
