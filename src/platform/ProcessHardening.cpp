/*
 * Turns off core files and marks the process non-dumpable; a failure of either call is ignored.
 */
#include "platform/ProcessHardening.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace mirolvanta::platform {

void disableCoreDumps() noexcept {
  const struct rlimit none { 0, 0 };
  (void)::setrlimit(RLIMIT_CORE, &none);
  (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

}  // namespace mirolvanta::platform
