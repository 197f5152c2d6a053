// Built without special instruction flags: only clearUpper() is compiled for AVX, and it
// runs only where the processor and the system have AVX.

#include "crypto/fast/FastCrypto.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace mirolvanta::fast {

#if defined(__x86_64__)
namespace {

__attribute__((target("avx"))) void clearUpper() { _mm256_zeroupper(); }

}  // namespace
#endif

void clearUpperVectorState() {
#if defined(__x86_64__)
  static const bool avx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
  }();
  if (avx) clearUpper();
#endif
}

}  // namespace mirolvanta::fast
