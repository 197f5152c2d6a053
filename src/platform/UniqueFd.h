#pragma once
// Sole owner of a POSIX file descriptor: closed on destruction, movable, never copied.

#include <cstddef>
#include <cstdint>
#include <span>
#include <sys/types.h>

namespace mirolvanta::platform {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : m_fd(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  [[nodiscard]] int get() const { return m_fd; }
  [[nodiscard]] bool valid() const { return m_fd >= 0; }
  explicit operator bool() const { return valid(); }
  int release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
  }
  void reset(int fd = -1);
  // Closes now and reports whether close() succeeded (it can report a delayed write error).
  [[nodiscard]] bool close();

 private:
  int m_fd = -1;
};

// read() until `buffer` is full or end of file; retries EINTR. Returns bytes read, -1 on error.
[[nodiscard]] ssize_t readFully(int fd, std::span<std::uint8_t> buffer);
// write() the whole span; retries EINTR and short writes. Returns false on error (errno set).
[[nodiscard]] bool writeFully(int fd, std::span<const std::uint8_t> bytes);
[[nodiscard]] bool pwriteFully(int fd, std::span<const std::uint8_t> bytes, off_t offset);
[[nodiscard]] ssize_t preadFully(int fd, std::span<std::uint8_t> buffer, off_t offset);
// fsync(); false on error (errno set).
[[nodiscard]] bool syncToDevice(int fd);

}  // namespace mirolvanta::platform
