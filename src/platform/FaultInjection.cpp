#include "platform/FaultInjection.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <new>
#include <system_error>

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

// Counts one throw point; true when this one must throw. Called with g_mutex held.
bool takeThrow() {
  g_tally.throwPoints.push_back(std::this_thread::get_id());
  if (g_plan.throwBudget < 0) return false;
  if (g_plan.throwBudget-- > 0) return false;
  g_tally.thrown = true;  // the budget is now -1: the plan throws once
  return true;
}

[[noreturn]] void throwPlanned(Plan::Throw kind) {
  const std::error_code io(EIO, std::generic_category());
  switch (kind) {
    case Plan::Throw::BadAlloc: throw std::bad_alloc();
    case Plan::Throw::FileSystemError:
      throw std::filesystem::filesystem_error("planned fault", std::filesystem::path("/planned/fault"), io);
    case Plan::Throw::SystemError: break;
  }
  throw std::system_error(io, "planned fault");
}

// Counts a call of the seam as a throw point and throws when the plan says so.
void passThrowPoint() {
  Plan::Throw kind;
  {
    std::lock_guard lock(g_mutex);
    if (!takeThrow()) return;
    kind = g_plan.throwKind;
  }
  throwPlanned(kind);
}

}  // namespace

void throwPoint() {
  if (g_active.load(std::memory_order_relaxed)) passThrowPoint();
}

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
  passThrowPoint();
  std::lock_guard lock(g_mutex);
  g_tally.readCalls.push_back(wanted);
  return take(g_plan.readBudget, g_plan.readErrno, wanted);
}

std::int64_t allowWrite(std::uint64_t wanted) {
  if (!g_active.load(std::memory_order_relaxed)) return static_cast<std::int64_t>(wanted);
  passThrowPoint();
  std::lock_guard lock(g_mutex);
  g_tally.writeCalls.push_back(wanted);
  return take(g_plan.writeBudget, g_plan.writeErrno, wanted);
}

bool allowSync() {
  if (!g_active.load(std::memory_order_relaxed)) return true;
  passThrowPoint();
  std::lock_guard lock(g_mutex);
  ++g_tally.syncs;
  return takeCall(g_plan.syncBudget);
}

bool allowRename() {
  if (!g_active.load(std::memory_order_relaxed)) return true;
  passThrowPoint();
  std::lock_guard lock(g_mutex);
  ++g_tally.renames;
  return takeCall(g_plan.renameBudget);
}

}  // namespace mirolvanta::platform::faults
