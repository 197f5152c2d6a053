#pragma once
// Where a stream stage sends its output. write() returns false to stop the stream.

#include <cstdint>
#include <span>
#include <vector>

namespace mirolvanta {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  [[nodiscard]] virtual bool write(std::span<const std::uint8_t> bytes) = 0;
};

// Takes everything and keeps nothing: for skipping a stretch of a stream.
class NullSink : public ByteSink {
 public:
  bool write(std::span<const std::uint8_t>) override { return true; }
};

// Writes to a borrowed file descriptor; remembers errno of a failed write.
class FdSink : public ByteSink {
 public:
  explicit FdSink(int fd) : m_fd(fd) {}
  bool write(std::span<const std::uint8_t> bytes) override;
  [[nodiscard]] int lastErrno() const { return m_errno; }

 private:
  int m_fd;
  int m_errno = 0;
};

// Compares the stream with a file's bytes instead of writing it: matchesWhole() is
// true when every byte agreed and the file holds nothing more.
class CompareSink : public ByteSink {
 public:
  explicit CompareSink(int fd);
  bool write(std::span<const std::uint8_t> bytes) override;
  [[nodiscard]] bool matchesWhole();

 private:
  int m_fd;
  bool m_equal = true;
  std::vector<std::uint8_t> m_buffer;
};

}  // namespace mirolvanta
