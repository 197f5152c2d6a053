#include "fileops/TempOutput.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileops/FileNames.h"
#include "platform/FaultInjection.h"
#include "platform/FsCalls.h"
#include "platform/OpenFile.h"

namespace mirolvanta {

namespace {

std::atomic<bool> g_namedOnly{[] {
  const char* value = std::getenv("MIROLVANTA_NAMED_TEMPORARIES");
  return value != nullptr && std::strcmp(value, "1") == 0;
}()};

std::filesystem::path folderOf(const std::filesystem::path& path) {
  return path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
}

// Whether `path` still names the file open as `fd`.
bool stillNamed(const std::filesystem::path& path, int fd) {
  struct stat named = {};
  struct stat open = {};
  return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 && named.st_dev == open.st_dev &&
         named.st_ino == open.st_ino;
}

// An unnamed file is given its name through /proc/self/fd; without /proc it cannot be.
bool procAvailable() {
  static const bool available = ::access("/proc/self/fd", X_OK) == 0;
  return available;
}

// The errors with which a kernel or a file system says it has no unnamed files.
bool noUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

}  // namespace

void setNamedTemporariesOnly(bool only) { g_namedOnly = only; }
bool namedTemporariesOnly() { return g_namedOnly.load(); }

Result<TempOutput> TempOutput::create(const std::filesystem::path& item, const platform::RandomSource& random,
                                      const struct stat* ownerOf) {
  Result<TempOutput> output = createIn(folderOf(item), random);
  if (output && ownerOf && platform::keepOwner(output->fd(), *ownerOf) != 0)
    return failureFromErrno(item, "cannot give the new file its owner");
  return output;
}

Result<TempOutput> TempOutput::createIn(const std::filesystem::path& folder, const platform::RandomSource& random) {
  if (namedTemporariesOnly() || placeholderMovesOnly() || !procAvailable()) return createNamed(folder, random);
  platform::UniqueFd fd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (fd) {
    platform::noteCreated(fd.get(), {});
    return TempOutput({}, std::move(fd));
  }
  if (!noUnnamedFiles(errno)) return failureFromErrno(folder);
  return createNamed(folder, random);
}

Result<TempOutput> TempOutput::createNamed(const std::filesystem::path& folder, const platform::RandomSource& random) {
  // Between creating the file and locking it, another run's sweep may take the file for
  // a leftover (it is not locked yet) and remove it. Locking first and then checking that
  // the name still leads to this file closes that gap; a lost race tries a new name.
  constexpr int kAttempts = 8;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::filesystem::path path = folder / temporaryName(random);
    platform::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return failureFromErrno(folder);
    platform::noteCreated(fd.get(), path);
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0 && stillNamed(path, fd.get()))
      return TempOutput(std::move(path), std::move(fd));
    // A sweep holds the file or has removed it; it removes it in any case.
  }
  return Failure::fromErrno(EAGAIN, folder);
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
  if (isNamed()) platform::unlinkName(m_path);
  m_fd.reset();  // an unnamed file is gone with its last descriptor
  errno = saved;
}

bool TempOutput::linkInto(const std::filesystem::path& target) {
  if (!platform::faults::allowRename()) return false;
  if (isNamed()) return renameNoReplace(m_path, target);
  // linkat never replaces: EEXIST when the name is taken.
  return platform::linkOpenFile(m_fd.get(), target) == 0;
}

// The failure errno holds, after the output is removed (which keeps errno).
Failure TempOutput::failAndDiscard(const std::filesystem::path& target) {
  const int error = errno != 0 ? errno : EIO;
  discard();
  return Failure::fromErrno(error, target);
}

void TempOutput::reopenForReadBack() {
  if (!isNamed() || !readBackAfterFlush(m_fd.get())) return;
  platform::UniqueFd reader(::open(m_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat read = {}, written = {};
  if (!reader || ::fstat(reader.get(), &read) != 0 || ::fstat(m_fd.get(), &written) != 0 ||
      read.st_ino != written.st_ino)
    return;
  // The lock goes with the writing descriptor and is taken again at once; a sweep that
  // came in between removes the output, and its move then fails, the input kept.
  m_fd = std::move(reader);
  (void)::flock(m_fd.get(), LOCK_EX | LOCK_NB);
}

// The data to the device while it is read back; the output is removed when either fails.
Status TempOutput::flushAndCheck(const std::filesystem::path& target, const ReadBack& check) {
  if (check && readBackAfterFlush(m_fd.get())) {
    if (!platform::syncToDevice(m_fd.get())) return failAndDiscard(target);
    reopenForReadBack();
    if (Status checked = runReadBack(check, m_fd.get()); !checked) {
      discard();
      return checked;
    }
    return {};
  }
  const FlushAndCheck done = flushWhileReadingBack(m_fd.get(), check);
  if (!done.flushed) {
    errno = done.flushError;
    return failAndDiscard(target);
  }
  if (!done.checked) {
    discard();
    return done.checked;
  }
  return {};
}

Status TempOutput::setMode(mode_t mode) {
  if (platform::changeMode(m_fd.get(), mode) == 0) return {};
  return failureFromErrno();
}

Status TempOutput::moveIntoPlace(const std::filesystem::path& target) {
  if (!linkInto(target)) return failAndDiscard(target);
  m_done = true;
  m_fd.reset();
  return {};
}

Status TempOutput::commit(const std::filesystem::path& target, mode_t mode, const ReadBack& check) {
  if (platform::changeMode(m_fd.get(), mode) != 0) return failAndDiscard(target);
  if (Status flushed = flushAndCheck(target, check); !flushed) return flushed;
  if (Status moved = moveIntoPlace(target); !moved) return moved;
  // Until the folder is flushed the new name may not survive a crash, so the caller
  // must not remove the input yet: the complete output stays, and a later run that
  // finds both finishes the job.
  if (!syncFolder(folderOf(target))) return failureFromErrno(target);
  return {};
}

Status TempOutput::replace(const std::filesystem::path& target, mode_t mode, const ReadBack& check) {
  if (platform::changeMode(m_fd.get(), mode) != 0) return failAndDiscard(target);
  if (Status flushed = flushAndCheck(target, check); !flushed) return flushed;
  if (!isNamed()) {
    // A name of our form, held by our lock so that no sweep takes it for a leftover.
    std::filesystem::path named = folderOf(target) / temporaryName();
    if (::flock(m_fd.get(), LOCK_EX | LOCK_NB) != 0 || !platform::faults::allowRename() ||
        platform::linkOpenFile(m_fd.get(), named) != 0)
      return failAndDiscard(target);
    m_path = std::move(named);
  }
  if (!platform::faults::allowRename() || platform::renameName(m_path, target) != 0) return failAndDiscard(target);
  m_done = true;
  m_fd.reset();
  if (!syncFolder(folderOf(target))) return failureFromErrno(target);
  return {};
}

namespace {

std::atomic<bool> g_placeholdersOnly{[] {
  const char* value = std::getenv("MIROLVANTA_PLACEHOLDER_MOVES");
  return value != nullptr && std::strcmp(value, "1") == 0;
}()};

// A placeholder is dated in the first days FAT can store, a time no file of the user's
// plausibly has; the day around it allows for a file system that keeps local time.
constexpr std::time_t kPlaceholderTime = 315576000;  // 1980-01-01 12:00 UTC
constexpr std::time_t kPlaceholderSlack = 2 * 24 * 3600;


// The errors with which a file system says it has no hard links (FAT, exFAT).
bool noHardLinks(int error) { return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK; }

// Where a file system can neither rename without replacing nor link: the name is
// reserved by an exclusive creation, which every file system that creates files does
// atomically, and the output is renamed over that empty file, which only this run owns.
// While it stands the placeholder is locked; it is created with no permission bits and
// then dated kPlaceholderTime (for file systems that keep no permissions), so that a
// later run can tell one a crash left (removePlaceholder) from a user's empty file.
bool renameOverPlaceholder(const std::filesystem::path& from, const std::filesystem::path& to) {
  platform::UniqueFd placeholder(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0));
  if (!placeholder) return false;  // EEXIST when the name is taken
  platform::noteCreated(placeholder.get(), to);
  const struct timespec dated[2] = {{kPlaceholderTime, 0}, {kPlaceholderTime, 0}};
  (void)::flock(placeholder.get(), LOCK_EX | LOCK_NB);
  (void)platform::setTimes(placeholder.get(), dated);
  if (platform::renameName(from, to) == 0) return true;
  const int error = errno;
  if (stillNamed(to, placeholder.get())) platform::unlinkName(to);
  errno = error;
  return false;
}

}  // namespace

bool marksPlaceholder(const struct stat& st) {
  const bool dated =
      st.st_mtime >= kPlaceholderTime - kPlaceholderSlack && st.st_mtime <= kPlaceholderTime + kPlaceholderSlack;
  return S_ISREG(st.st_mode) && st.st_size == 0 && st.st_nlink == 1 && ((st.st_mode & 07777) == 0 || dated);
}

void setPlaceholderMovesOnly(bool only) { g_placeholdersOnly = only; }
bool placeholderMovesOnly() { return g_placeholdersOnly.load(); }

bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (placeholderMovesOnly()) return renameOverPlaceholder(from, to);
  if (platform::renameNoReplaceName(from, to) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // File systems without RENAME_NOREPLACE: a hard link fails when the name exists.
  if (platform::linkName(from, to) == 0) {
    platform::unlinkName(from);
    return true;
  }
  if (!noHardLinks(errno)) return false;
  return renameOverPlaceholder(from, to);
}

bool removePlaceholder(const std::filesystem::path& path) {
  // Looked at before it is opened: a fifo or device at the name is never opened.
  struct stat named = {};
  if (::lstat(path.c_str(), &named) != 0 || !marksPlaceholder(named)) return false;
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st = {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !marksPlaceholder(st) || st.st_uid != ::geteuid()) return false;
  // Free of any lock: the run that made it is gone.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || !stillNamed(path, fd.get())) return false;
  if (platform::unlinkName(path) != 0) return false;
  syncFolder(folderOf(path));
  return true;
}

bool nameTaken(const std::filesystem::path& target) {
  if (!platform::nameExists(target)) return false;
  return !removePlaceholder(target);
}

bool syncFolder(const std::filesystem::path& folder) {
  platform::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd && platform::syncToDevice(fd.get());
}

std::size_t sweepStaleTemporaries(const std::filesystem::path& folder) {
  std::size_t removed = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (!isTemporaryName(entry.path().filename().native())) continue;
    platform::UniqueFd fd(::open(entry.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st = {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid())
      continue;
    // The lock is taken on a descriptor of our own: if it is free now, the writer is
    // gone, and no new writer can pick up this name again.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || !stillNamed(entry.path(), fd.get())) continue;
    if (platform::unlinkName(entry.path()) == 0) ++removed;
  }
  if (removed > 0) syncFolder(folder);
  return removed;
}

}  // namespace mirolvanta
