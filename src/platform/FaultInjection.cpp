#include "platform/FaultInjection.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace mirolvanta::platform::faults {
namespace {

std::atomic<bool> g_active{false};
std::mutex g_mutex;
Plan g_plan;  // guarded by g_mutex

std::int64_t take(std::int64_t& budget, int error, std::uint64_t wanted) {
  if (budget < 0) return static_cast<std::int64_t>(wanted);
  if (budget == 0 && wanted > 0) {
    errno = error;
    return -1;
  }
  const auto allowed = static_cast<std::int64_t>(std::min<std::uint64_t>(wanted, static_cast<std::uint64_t>(budget)));
  budget -= allowed;
  return allowed;
}

}  // namespace

void install(const Plan& plan) {
  std::lock_guard lock(g_mutex);
  g_plan = plan;
  g_active.store(true, std::memory_order_release);
}

void clear() {
  std::lock_guard lock(g_mutex);
  g_plan = Plan{};
  g_active.store(false, std::memory_order_release);
}

std::int64_t allowRead(std::uint64_t wanted) {
  if (!g_active.load(std::memory_order_relaxed)) return static_cast<std::int64_t>(wanted);
  std::lock_guard lock(g_mutex);
  return take(g_plan.readBudget, g_plan.readErrno, wanted);
}

std::int64_t allowWrite(std::uint64_t wanted) {
  if (!g_active.load(std::memory_order_relaxed)) return static_cast<std::int64_t>(wanted);
  std::lock_guard lock(g_mutex);
  return take(g_plan.writeBudget, g_plan.writeErrno, wanted);
}

}  // namespace mirolvanta::platform::faults
