#pragma once
// Starts the device writing a long output while it is still being produced. Without
// this the kernel keeps the written pages in memory, and the fsync that makes the
// output durable at the end waits for all of them; with it, most are on their way by
// then and the wait is for the last few MiB. Only a hint: durability still comes from
// that fsync, and a failure here changes nothing (the fsync reports it).
//
// The call may wait while the device is busy, so it belongs on a thread that can wait:
// unlock's output. Lock does not use it: there the thread that writes also encrypts,
// and a wait held the whole pipeline up.

#include <cstddef>
#include <cstdint>

namespace mirolvanta::platform {

class WriteBehind {
 public:
  static constexpr std::uint64_t kStep = 8 << 20;

  explicit WriteBehind(int fd) : m_fd(fd) {}
  // After `bytes` more were written to the descriptor.
  void wrote(std::size_t bytes);

 private:
  int m_fd;
  std::uint64_t m_written = 0;
  std::uint64_t m_started = 0;  // bytes the device was asked to write
};

}  // namespace mirolvanta::platform
