// Built without special instruction flags: the check must run on any x86-64.

#include "crypto/fast/FastCrypto.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace mirolvanta::fast {

bool available() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool present = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19), aes = c & (1u << 25);
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    const bool sha = b & (1u << 29);
    return ssse3 && sse41 && aes && sha;
  }();
  return present;
#else
  return false;
#endif
}

bool wideAesAvailable() {
#if defined(__x86_64__)
  static const bool present = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!available() || !__get_cpuid(1, &a, &b, &c, &d) || !(c & (1u << 27))) return false;  // OSXSAVE
    unsigned low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    // SSE, AVX and the three AVX-512 states are saved by the system.
    if ((low & 0xE6) != 0xE6) return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    const bool avx512f = b & (1u << 16), avx512bw = b & (1u << 30), vaes = c & (1u << 9);
    return avx512f && avx512bw && vaes;
  }();
  return present;
#else
  return false;
#endif
}

}  // namespace mirolvanta::fast
