#pragma once
// A test seam for I/O failures. When a plan is installed, the read and write helpers of
// UniqueFd.h fail with the plan's errno once the given number of bytes has passed
// through them, as a full disk (ENOSPC) or a failing medium (EIO) would. Production
// code never installs a plan; the cost of the seam is one relaxed atomic load per call.

#include <cerrno>
#include <cstdint>

namespace mirolvanta::platform::faults {

struct Plan {
  std::int64_t readBudget = -1;   // bytes readable before reads fail; -1: never fail
  int readErrno = EIO;
  std::int64_t writeBudget = -1;  // bytes writable before writes fail; -1: never fail
  int writeErrno = ENOSPC;
};

void install(const Plan& plan);
void clear();

// Used by the I/O helpers: how many of `wanted` bytes may go through now; -1 means the
// call must fail (errno is set).
[[nodiscard]] std::int64_t allowRead(std::uint64_t wanted);
[[nodiscard]] std::int64_t allowWrite(std::uint64_t wanted);

// Installs a plan for the lifetime of the object (tests).
class ScopedPlan {
 public:
  explicit ScopedPlan(const Plan& plan) { install(plan); }
  ~ScopedPlan() { clear(); }
  ScopedPlan(const ScopedPlan&) = delete;
  ScopedPlan& operator=(const ScopedPlan&) = delete;
};

}  // namespace mirolvanta::platform::faults
