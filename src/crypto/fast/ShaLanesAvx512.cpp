// The key derivation's rounds on 16 chains at once with AVX-512 (rotates and three-way
// logic in one instruction each). Compiled with -mavx512f; called only after
// fast::derivationLanes() said so.

// GCC 12 reports its own header's placeholder for the unused result lanes of rotates and
// shifts (_mm512_undefined_epi32) as maybe uninitialised once they are inlined here.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <immintrin.h>

#include "crypto/fast/FastCrypto.h"
#include "crypto/fast/ShaLanes.h"

namespace mirolvanta::fast {
namespace {

struct Avx512 {
  static constexpr int kLanes = 16;
  using Reg = __m512i;
  static Reg load(const std::uint32_t* p) { return _mm512_loadu_si512(p); }
  static void store(std::uint32_t* p, Reg x) { _mm512_storeu_si512(p, x); }
  static Reg set1(std::uint32_t x) { return _mm512_set1_epi32(static_cast<int>(x)); }
  static Reg add(Reg x, Reg y) { return _mm512_add_epi32(x, y); }
  template <int N>
  static Reg ror(Reg x) {
    return _mm512_ror_epi32(x, N);
  }
  template <int N>
  static Reg shr(Reg x) {
    return _mm512_srli_epi32(x, N);
  }
  static Reg xor3(Reg x, Reg y, Reg z) { return _mm512_ternarylogic_epi32(x, y, z, 0x96); }
  static Reg choose(Reg e, Reg f, Reg g) { return _mm512_ternarylogic_epi32(e, f, g, 0xCA); }
  static Reg majority(Reg a, Reg b, Reg c) { return _mm512_ternarylogic_epi32(a, b, c, 0xE8); }
};

}  // namespace

void derivationRounds16(std::uint32_t (&words)[8][16], std::uint32_t first, std::uint32_t rounds) {
  lanes::chainRounds<Avx512>(words, first, rounds);
}

}  // namespace mirolvanta::fast
