/*
 * Replaces the C library's renameat2 and renameat so a test can make renames fail as on a limited
 * file system. A RenameSupportAs guard sets a shared mode and sets it back to Full when it goes.
 * Each call reads that mode, then either fails with errno set or goes straight to the renameat2
 * system call.
 */
#include "RenameFault.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace mirolvanta::test {
namespace {
std::atomic<RenameSupport> g_support{RenameSupport::Full};
}  // namespace

RenameSupportAs::RenameSupportAs(RenameSupport support) { g_support = support; }
RenameSupportAs::~RenameSupportAs() { g_support = RenameSupport::Full; }

}  // namespace mirolvanta::test

using mirolvanta::test::RenameSupport;

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
  const RenameSupport support = mirolvanta::test::g_support.load();
  // NoReplaceUnsupported fails only calls that pass flags; a plain rename with flags 0 still goes
  // through.
  if (support == RenameSupport::NoRename || (support == RenameSupport::NoReplaceUnsupported && flags != 0)) {
    errno = EINVAL;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  if (mirolvanta::test::g_support.load() == RenameSupport::NoRename) {
    errno = EPERM;
    return -1;
  }
  // Calls the system call directly, because calling renameat by name would reach this same
  // function.
  return static_cast<int>(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, 0));
}
