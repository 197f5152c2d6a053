// The key derivation's rounds on a few running hashes at once with the SHA extensions,
// their steps interleaved in one loop (ShaNiStep.h). Each group of chains stays in
// registers for all its rounds.
// Compiled with -msha -msse4.1 -mssse3; called only after fast::available().

#include "crypto/fast/FastCrypto.h"
#include "crypto/fast/ShaNiStep.h"

namespace mirolvanta::fast {
namespace {

template <int N>
void roundsOf(std::uint8_t* const* keys32, std::uint32_t first, std::uint32_t rounds) {
  const __m128i swap = shani::wordByteSwap();
  __m128i w0[N], w1[N];
  for (int n = 0; n < N; ++n) {
    w0[n] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(keys32[n])), swap);
    w1[n] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(keys32[n] + 16)), swap);
  }
  for (std::uint32_t round = first; round < first + rounds; ++round) shani::step<N>(w0, w1, round);
  for (int n = 0; n < N; ++n) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(keys32[n]), _mm_shuffle_epi8(w0[n], swap));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(keys32[n] + 16), _mm_shuffle_epi8(w1[n], swap));
  }
}

}  // namespace

void derivationRoundsShaNi(std::uint8_t* const* keys32, std::size_t count, unsigned width, std::uint32_t first,
                           std::uint32_t rounds) {
  clearUpperVectorState();
  std::size_t done = 0;
  if (width >= 4)
    for (; count - done >= 4; done += 4) roundsOf<4>(keys32 + done, first, rounds);
  if (width >= 3)
    for (; count - done >= 3; done += 3) roundsOf<3>(keys32 + done, first, rounds);
  if (width >= 2)
    for (; count - done >= 2; done += 2) roundsOf<2>(keys32 + done, first, rounds);
  for (; done < count; ++done) roundsOf<1>(keys32 + done, first, rounds);
}

}  // namespace mirolvanta::fast
