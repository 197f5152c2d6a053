// Built without special instruction flags: the check must run on any x86-64. The
// compiler's check also asks the system whether it saves the wide registers.

#include "crypto/fast/FastCrypto.h"

namespace mirolvanta::fast {

unsigned derivationLanes() {
#if defined(__x86_64__) || defined(__i386__)
  static const unsigned lanes = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return 16u;
    if (__builtin_cpu_supports("avx2")) return 8u;
    return 0u;
  }();
  return lanes;
#else
  return 0;
#endif
}

}  // namespace mirolvanta::fast
