#include "fileops/TempOutput.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileops/FileNames.h"
#include "platform/FaultInjection.h"

namespace mirolvanta {

namespace {

// Whether `path` still names the file open as `fd`.
bool stillNamed(const std::filesystem::path& path, int fd) {
  struct stat named{};
  struct stat open{};
  return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
         named.st_ino == open.st_ino;
}

}  // namespace

std::optional<TempOutput> TempOutput::create(const std::filesystem::path& item, const platform::RandomSource& random) {
  // Between creating the file and locking it, another run's sweep may take the file for
  // a leftover (it is not locked yet) and remove it. Locking first and then checking that
  // the name still leads to this file closes that gap; a lost race tries a new name.
  constexpr int kAttempts = 8;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::filesystem::path path(item.native() + maketempname(random));
    platform::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return std::nullopt;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && stillNamed(path, fd.get()))
      return TempOutput(std::move(path), std::move(fd));
    // A sweep holds the file or has removed it; it removes it in any case.
  }
  errno = EAGAIN;
  return std::nullopt;
}

TempOutput::TempOutput(TempOutput&& other) noexcept
    : m_path(std::move(other.m_path)), m_fd(std::move(other.m_fd)), m_done(other.m_done) {
  other.m_done = true;
}

TempOutput& TempOutput::operator=(TempOutput&& other) noexcept {
  if (this != &other) {
    discard();
    m_path = std::move(other.m_path);
    m_fd = std::move(other.m_fd);
    m_done = other.m_done;
    other.m_done = true;
  }
  return *this;
}

TempOutput::~TempOutput() { discard(); }

void TempOutput::discard() {
  if (m_done) return;
  m_done = true;
  const int saved = errno;
  ::unlink(m_path.c_str());
  m_fd.reset();
  errno = saved;
}

bool TempOutput::commit(const std::filesystem::path& target, mode_t mode) {
  if (::fchmod(m_fd.get(), mode) != 0 || !platform::syncToDevice(m_fd.get()) || !renameNoReplace(m_path, target)) {
    discard();
    return false;
  }
  m_done = true;
  m_fd.reset();
  // Until the folder is flushed the new name may not survive a crash, so the caller
  // must not remove the input yet: the complete output stays, and a later run that
  // finds both finishes the job.
  return syncFolder(target.parent_path().empty() ? "." : target.parent_path());
}

bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!platform::faults::allowRename()) return false;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without RENAME_NOREPLACE: a hard link fails when the name exists.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

bool syncFolder(const std::filesystem::path& folder) {
  platform::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd && platform::syncToDevice(fd.get());
}

bool temporaryInUse(const std::filesystem::path& file) {
  platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return false;
  return ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

std::size_t sweepStaleTemporaries(const std::filesystem::path& folder) {
  std::size_t removed = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().native();
    if (!istempname(name) || !entry.is_regular_file(ec) || entry.is_symlink(ec)) continue;
    // The lock is taken on a descriptor of our own: if it is free now, the writer is
    // gone, and no new writer can pick up this name again.
    platform::UniqueFd fd(::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    if (::unlink(entry.path().c_str()) == 0) ++removed;
  }
  if (removed > 0) syncFolder(folder);
  return removed;
}

}  // namespace mirolvanta
