// The key derivation's rounds on 8 chains at once with AVX2, for processors without
// AVX-512. Compiled with -mavx2; called only after fast::derivationLanes() said so.

#include <immintrin.h>

#include "crypto/fast/FastCrypto.h"
#include "crypto/fast/ShaLanes.h"

namespace mirolvanta::fast {
namespace {

// The lane operations chainRounds asks of V, on 256-bit registers: each of the 8 lanes of 32 bits
// carries one chain.
struct Avx2 {
  static constexpr int kLanes = 8;
  using Reg = __m256i;
  static Reg load(const std::uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void store(std::uint32_t* p, Reg x) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x); }
  static Reg set1(std::uint32_t x) { return _mm256_set1_epi32(static_cast<int>(x)); }
  static Reg add(Reg x, Reg y) { return _mm256_add_epi32(x, y); }
  template <int N>
  static Reg ror(Reg x) {
    // AVX2 has no 32-bit rotate, so rotating right by N is a right shift by N ORed with a left
    // shift by 32 - N; chainRounds uses N from 2 to 25 only.
    return _mm256_or_si256(_mm256_srli_epi32(x, N), _mm256_slli_epi32(x, 32 - N));
  }
  template <int N>
  static Reg shr(Reg x) {
    return _mm256_srli_epi32(x, N);
  }
  static Reg xor3(Reg x, Reg y, Reg z) { return _mm256_xor_si256(_mm256_xor_si256(x, y), z); }
  // SHA-256's choose: where a bit of e is 1 this gives f's bit, where it is 0 g's, as (e AND (f
  // XOR g)) XOR g.
  static Reg choose(Reg e, Reg f, Reg g) { return _mm256_xor_si256(_mm256_and_si256(e, _mm256_xor_si256(f, g)), g); }
  static Reg majority(Reg a, Reg b, Reg c) {
    // Majority: a bit is set when at least two of a, b and c have it (both a and b, or c with
    // either).
    return _mm256_or_si256(_mm256_and_si256(a, b), _mm256_and_si256(c, _mm256_or_si256(a, b)));
  }
};

}  // namespace

void derivationRounds8(std::uint32_t (&words)[8][8], std::uint32_t first, std::uint32_t rounds) {
  lanes::chainRounds<Avx2>(words, first, rounds);
}

}  // namespace mirolvanta::fast
