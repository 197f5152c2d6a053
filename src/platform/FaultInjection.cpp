/*
 * Keeps one process-wide plan, tally and recording behind g_mutex, with atomic flags that let each
 * seam call return at once when nothing is installed. Each read, write, flush or rename gate first
 * passes a throw point, then under the lock logs the call in the tally and draws from its own
 * budget. The two test hooks are copied out under their own mutex and run after it is released.
 * The recorder appends calls with absolute, normalized names until takeRecording hands the list
 * over and empties it.
 */
#include "platform/FaultInjection.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <utility>

namespace mirolvanta::platform::faults {
namespace {

std::atomic<bool> g_active{false};
std::mutex g_mutex;
Plan g_plan;    // guarded by g_mutex
Tally g_tally;  // guarded by g_mutex
std::atomic<bool> g_recording{false};
std::vector<Call> g_calls;  // guarded by g_mutex

// A negative budget passes every byte; otherwise a call may get a short count before the failure.
// With budget 10, asking for 4 gives 4 (6 left), asking for 8 gives 6 (0 left), and the next ask
// sets errno and gives -1. A zero-byte ask on an empty budget gives 0, not a failure.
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

// Counts whole calls. With budget 2 the first two calls pass and the third fails with EIO; the
// budget stays 0, so every later call fails too.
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
  // Every point is logged with its thread, even after the plan has thrown.
  g_tally.throwPoints.push_back(std::this_thread::get_id());
  if (g_plan.throwBudget < 0) return false;
  // With budget 2 the first two points pass (2→1, 1→0); the third finds 0, leaves -1 behind and
  // throws.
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
    // Falls out of the switch to the throw below.
    case Plan::Throw::SystemError: break;
  }
  throw std::system_error(io, "planned fault");
}

// Counts a call of the seam as a throw point and throws when the plan says so.
void passThrowPoint() {
  // The kind is read under the lock but thrown after it is released, so a catcher can call tally()
  // at once.
  Plan::Throw kind;
  {
    std::lock_guard lock(g_mutex);
    if (!takeThrow()) return;
    kind = g_plan.throwKind;
  }
  throwPlanned(kind);
}

// An empty string when the link cannot be read.
std::string pathOf(int fd) {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
}

}  // namespace

void throwPoint() {
  if (g_active.load(std::memory_order_relaxed)) passThrowPoint();
}

namespace {
std::mutex g_readBackMutex;
std::function<void(int)> g_beforeReadBack;
std::atomic<bool> g_readBackHooked{false};
}  // namespace

void setBeforeReadBack(std::function<void(int fd)> hook) {
  std::lock_guard lock(g_readBackMutex);
  // The flag goes up or down with the hook under the same lock; a reader that checked a stale flag
  // still finds an empty copy and runs nothing.
  g_readBackHooked.store(static_cast<bool>(hook), std::memory_order_release);
  g_beforeReadBack = std::move(hook);
}

void beforeReadBack(int fd) {
  if (!g_readBackHooked.load(std::memory_order_acquire)) return;
  std::function<void(int)> hook;
  {
    std::lock_guard lock(g_readBackMutex);
    hook = g_beforeReadBack;
  }
  if (hook) hook(fd);
}

namespace {
std::function<void(const std::filesystem::path&)> g_beforeInputRemoval;
std::atomic<bool> g_removalHooked{false};
}  // namespace

void setBeforeInputRemoval(std::function<void(const std::filesystem::path&)> hook) {
  // Shares g_readBackMutex with the read-back hook.
  std::lock_guard lock(g_readBackMutex);
  g_removalHooked.store(static_cast<bool>(hook), std::memory_order_release);
  g_beforeInputRemoval = std::move(hook);
}

void beforeInputRemoval(const std::filesystem::path& input) {
  if (!g_removalHooked.load(std::memory_order_acquire)) return;
  std::function<void(const std::filesystem::path&)> hook;
  {
    std::lock_guard lock(g_readBackMutex);
    hook = g_beforeInputRemoval;
  }
  if (hook) hook(input);
}

void install(const Plan& plan) {
  std::lock_guard lock(g_mutex);
  g_plan = plan;
  // A fresh tally: it counts only what passed since this plan.
  g_tally = Tally{};
  g_active.store(true, std::memory_order_release);
}

void clear() {
  std::lock_guard lock(g_mutex);
  // The tally is kept, so it can still be read after a ScopedPlan has ended.
  g_plan = Plan{};
  g_active.store(false, std::memory_order_release);
}

Tally tally() {
  std::lock_guard lock(g_mutex);
  return g_tally;
}

std::int64_t allowRead(std::uint64_t wanted) {
  if (!g_active.load(std::memory_order_relaxed)) return static_cast<std::int64_t>(wanted);
  // The throw point comes first, so a call that throws is not logged in readCalls.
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

void installRecorder() {
  std::lock_guard lock(g_mutex);
  // Drops whatever an earlier recording left.
  g_calls.clear();
  g_recording.store(true, std::memory_order_release);
}

std::vector<Call> takeRecording() {
  std::lock_guard lock(g_mutex);
  g_recording.store(false, std::memory_order_release);
  // The flag is lowered under the lock, so a noteCall that started earlier adds nothing after this
  // hand-over.
  return std::exchange(g_calls, {});
}

bool recording() { return g_recording.load(std::memory_order_relaxed); }

void noteCall(Call call) {
  if (!recording()) return;
  std::error_code ec;
  // Names are made absolute before the lock is taken.
  if (!call.path.empty()) call.path = std::filesystem::absolute(call.path, ec).lexically_normal().string();
  if (!call.from.empty()) call.from = std::filesystem::absolute(call.from, ec).lexically_normal().string();
  std::lock_guard lock(g_mutex);
  // Checked again under the lock, because recording may have stopped since the first check.
  if (g_recording.load(std::memory_order_relaxed)) g_calls.push_back(std::move(call));
}

void noteFdCall(Call::Kind kind, int fd, mode_t mode) {
  if (!recording()) return;
  struct stat st = {};
  // A descriptor that cannot be stat-ed leaves no record.
  if (::fstat(fd, &st) != 0) return;
  noteCall({.kind = kind,
            .inode = st.st_ino,
            .folder = S_ISDIR(st.st_mode),
            .fdPath = pathOf(fd),
            .mode = mode,
            .mtime = kind == Call::Kind::SetTimes ? static_cast<std::int64_t>(st.st_mtime) : 0});
}

void noteWrite(int fd, std::uint64_t offset, const std::uint8_t* bytes, std::size_t size) {
  if (!recording()) return;
  struct stat st = {};
  if (::fstat(fd, &st) != 0) return;
  // The bytes are copied, so the caller's buffer may change afterwards.
  noteCall({.kind = Call::Kind::Write,
            .inode = st.st_ino,
            .fdPath = pathOf(fd),
            .offset = offset,
            .bytes = {bytes, bytes + size}});
}

}  // namespace mirolvanta::platform::faults
