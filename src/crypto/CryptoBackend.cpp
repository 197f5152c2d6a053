/*
 * Picks the processor-specific or the portable crypto path. A process-wide flag, read once from
 * the environment and settable through forcePortableCrypto, overrides fast::available().
 */
#include "crypto/CryptoBackend.h"

#include <atomic>
#include <cstdlib>
#include <string_view>

#include "crypto/fast/FastCrypto.h"

namespace mirolvanta {
namespace {

std::atomic<bool>& forced() {
  static std::atomic<bool> value = [] {
    const char* setting = std::getenv("MIROLVANTA_PORTABLE_CRYPTO");
    // Only the exact value "1" forces the portable path.
    return setting != nullptr && std::string_view(setting) == "1";
  }();
  return value;
}

}  // namespace

bool useFastCrypto() { return !forced().load(std::memory_order_relaxed) && fast::available(); }

void forcePortableCrypto(bool force) { forced() = force; }

bool portableCryptoForced() { return forced().load(std::memory_order_relaxed); }

}  // namespace mirolvanta
