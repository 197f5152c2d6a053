#include "platform/FaultInjection.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace mirolvanta::platform::faults {
namespace {

std::atomic<bool> g_active{false};
std::mutex g_mutex;
Plan g_plan;    // guarded by g_mutex
Tally g_tally;  // guarded by g_mutex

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

bool takeCall(std::int64_t& budget) {
  if (budget < 0) return true;
  if (budget == 0) {
    errno = EIO;
    return false;
  }
  --budget;
  return true;
}

}  // namespace

void install(const Plan& plan) {
  std::lock_guard lock(g_mutex);
  g_plan = plan;
  g_tally = Tally{};
  g_active.store(true, std::memory_order_release);
}

void clear() {
  std::lock_guard lock(g_mutex);
  g_plan = Plan{};
  g_active.store(false, std::memory_order_release);
}

Tally tally() {
  std::lock_guard lock(g_mutex);
  return g_tally;
}

std::int64_t allowRead(std::uint64_t wanted) {
  if (!g_active.load(std::memory_order_relaxed)) return static_cast<std::int64_t>(wanted);
  std::lock_guard lock(g_mutex);
  g_tally.readCalls.push_back(wanted);
  return take(g_plan.readBudget, g_plan.readErrno, wanted);
}

std::int64_t allowWrite(std::uint64_t wanted) {
  if (!g_active.load(std::memory_order_relaxed)) return static_cast<std::int64_t>(wanted);
  std::lock_guard lock(g_mutex);
  g_tally.writeCalls.push_back(wanted);
  return take(g_plan.writeBudget, g_plan.writeErrno, wanted);
}

bool allowSync() {
  if (!g_active.load(std::memory_order_relaxed)) return true;
  std::lock_guard lock(g_mutex);
  ++g_tally.syncs;
  return takeCall(g_plan.syncBudget);
}

bool allowRename() {
  if (!g_active.load(std::memory_order_relaxed)) return true;
  std::lock_guard lock(g_mutex);
  ++g_tally.renames;
  return takeCall(g_plan.renameBudget);
}

}  // namespace mirolvanta::platform::faults
