/*
 * Implements the sinks that use a file descriptor. FdSink writes each span fully. CompareSink
 * reads the same number of bytes from its descriptor and compares them, and after the first
 * mismatch every later write fails at once.
 */
#include "compress/ByteSink.h"

#include <cerrno>
#include <cstring>

#include "platform/UniqueFd.h"

namespace mirolvanta {

bool FdSink::write(std::span<const std::uint8_t> bytes) {
  if (platform::writeFully(m_fd, bytes)) return true;
  return fail(failureFromErrno({}, "cannot write"));
}

CompareSink::CompareSink(int fd) : m_fd(fd) {}

bool CompareSink::write(std::span<const std::uint8_t> bytes) {
  if (!m_equal) return false;
  m_buffer.resize(bytes.size());
  const ssize_t got = platform::readFully(m_fd, m_buffer);
  if (got < 0) {
    m_equal = false;
    return fail(failureFromErrno({}, "cannot read the file"));
  }
  m_equal = got == static_cast<ssize_t>(bytes.size()) && std::memcmp(m_buffer.data(), bytes.data(), bytes.size()) == 0;
  return m_equal;
}

bool CompareSink::matchesWhole() {
  if (!m_equal) return false;
  std::uint8_t probe = 0;
  // One more byte tells whether the file goes on past the stream; reading 0 bytes means it ends
  // exactly where the stream did.
  const ssize_t got = platform::readFully(m_fd, std::span(&probe, 1));
  if (got < 0) return fail(failureFromErrno({}, "cannot read the file"));
  return got == 0;
}

}  // namespace mirolvanta
