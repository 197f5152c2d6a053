/*
 * Implements the descriptor owner's reset and close, plus loops that move a whole span through
 * read, pread, write or pwrite, retrying EINTR and short transfers. Before each system call a loop
 * asks the fault hooks how many bytes it may move; a negative answer ends the call as a failure.
 * Completed writes and successful syncs are reported back to the hooks so a recorder can follow
 * them.
 */
#include "platform/UniqueFd.h"

#include <cerrno>
#include <unistd.h>

#include "platform/FaultInjection.h"

namespace mirolvanta::platform {

void UniqueFd::reset(int fd) {
  // A negative value means nothing is owned, so only a held descriptor is closed.
  if (m_fd >= 0) ::close(m_fd);
  m_fd = fd;
}

bool UniqueFd::close() {
  if (m_fd < 0) return true;
  const int result = ::close(m_fd);
  // The number is dropped whatever close returned, because closing it again could hit a descriptor
  // that has since been reused for another file.
  m_fd = -1;
  // After EINTR the descriptor is gone on Linux; the data may still be written.
  return result == 0 || errno == EINTR;
}

ssize_t readFully(int fd, std::span<std::uint8_t> buffer) {
  std::size_t total = 0;
  while (total < buffer.size()) {
    const std::int64_t allowed = faults::allowRead(buffer.size() - total);
    if (allowed < 0) return -1;
    const ssize_t got = ::read(fd, buffer.data() + total, static_cast<std::size_t>(allowed));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // End of file stops the loop early, so the count can be smaller than the buffer and callers
    // must compare it.
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(total);
}

ssize_t preadFully(int fd, std::span<std::uint8_t> buffer, off_t offset) {
  std::size_t total = 0;
  while (total < buffer.size()) {
    const std::int64_t allowed = faults::allowRead(buffer.size() - total);
    if (allowed < 0) return -1;
    // Each retry continues after what is already read: offset 100 after 30 bytes resumes at 130,
    // and the file position is left alone.
    const ssize_t got =
        ::pread(fd, buffer.data() + total, static_cast<std::size_t>(allowed), offset + static_cast<off_t>(total));
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) break;
    total += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(total);
}

bool syncToDevice(int fd) {
  // A sync the hook refuses returns false without calling fsync, and Flush is noted only after
  // fsync succeeded.
  if (!faults::allowSync() || ::fsync(fd) != 0) return false;
  faults::noteFdCall(faults::Call::Kind::Flush, fd);
  return true;
}

bool writeFully(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t total = 0;
  while (total < bytes.size()) {
    const std::int64_t allowed = faults::allowWrite(bytes.size() - total);
    if (allowed < 0) return false;
    // The offset is looked up only while a recorder wants it.
    const off_t offset = faults::recording() ? ::lseek(fd, 0, SEEK_CUR) : 0;
    const ssize_t put = ::write(fd, bytes.data() + total, static_cast<std::size_t>(allowed));
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // offset is the position before this write, which is where these put bytes landed.
    faults::noteWrite(fd, static_cast<std::uint64_t>(offset), bytes.data() + total, static_cast<std::size_t>(put));
    total += static_cast<std::size_t>(put);
  }
  return true;
}

bool pwriteFully(int fd, std::span<const std::uint8_t> bytes, off_t offset) {
  std::size_t total = 0;
  while (total < bytes.size()) {
    const std::int64_t allowed = faults::allowWrite(bytes.size() - total);
    if (allowed < 0) return false;
    const ssize_t put =
        ::pwrite(fd, bytes.data() + total, static_cast<std::size_t>(allowed), offset + static_cast<off_t>(total));
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // The recorded offset advances with total, matching where pwrite placed the bytes.
    faults::noteWrite(fd, static_cast<std::uint64_t>(offset) + total, bytes.data() + total,
                      static_cast<std::size_t>(put));
    total += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace mirolvanta::platform
