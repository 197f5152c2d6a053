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

}  // namespace mirolvanta::fast
