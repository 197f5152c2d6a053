#pragma once
// Where a stream stage sends its output. write() returns false to stop the stream.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/Failure.h"

namespace mirolvanta {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  [[nodiscard]] virtual bool write(std::span<const std::uint8_t> bytes) = 0;

  // Why write() returned false when the system refused the bytes; empty when the sink
  // stopped the stream on purpose (CompareSink on the first difference) or never failed.
  [[nodiscard]] const std::optional<Failure>& failure() const { return m_failure; }

 protected:
  bool fail(Failure failure) {
    m_failure = std::move(failure);
    return false;
  }

 private:
  std::optional<Failure> m_failure;
};

// Takes everything and keeps nothing: for skipping a stretch of a stream.
class NullSink : public ByteSink {
 public:
  bool write(std::span<const std::uint8_t>) override { return true; }
};

// Writes to a borrowed file descriptor; a failed write leaves its reason in failure().
class FdSink : public ByteSink {
 public:
  explicit FdSink(int fd) : m_fd(fd) {}
  bool write(std::span<const std::uint8_t> bytes) override;

 private:
  int m_fd;
};

// Compares the stream with a file's bytes instead of writing it: matchesWhole() is
// true when every byte agreed and the file holds nothing more. A file that cannot be
// read stops the stream with its failure.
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
