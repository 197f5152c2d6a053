/*
 * Holds the out-of-line helpers the secret types call: the wipe, the release hook and page
 * locking.
 */
#include "platform/SecureBuffer.h"

#include <atomic>
#include <openssl/crypto.h>
#include <sys/mman.h>

namespace mirolvanta::platform {
namespace {
std::atomic<ReleaseObserver> g_observer{nullptr};
}  // namespace

void secureWipe(void* data, std::size_t size) noexcept { OPENSSL_cleanse(data, size); }

void setReleaseObserver(ReleaseObserver observer) noexcept { g_observer.store(observer); }

void notifyRelease(const void* data, std::size_t size) noexcept {
  // A relaxed load is enough because only the pointer itself is read; a null observer means no
  // call.
  if (const ReleaseObserver observer = g_observer.load(std::memory_order_relaxed)) observer(data, size);
}

bool lockPages(const void* data, std::size_t size) noexcept { return ::mlock(data, size) == 0; }

void unlockPages(const void* data, std::size_t size) noexcept { (void)::munlock(data, size); }

}  // namespace mirolvanta::platform
