#pragma once
// The body's key chain computed ahead, on a thread of its own: K(i+1) = SHA-256(K(i) ||
// LE32(i)) depends on nothing but the previous key, so while one core runs AES over the
// data with these keys another can compute the next ones. The keys travel in batches
// through two bounded queues (filled and returned), so memory stays a few batches and
// nothing is allocated per batch. A used batch is overwritten with new keys as soon as
// the producer takes it back, and every batch is wiped when the stream ends.
//
// For the fast (SHA-NI) path only; one consumer thread.

#include <cstdint>
#include <memory>
#include <span>
#include <thread>

#include "format/LockedFileFormat.h"

namespace mirolvanta {

class KeyStream {
 public:
  static constexpr std::size_t kBatchBlocks = 8192;  // 128 KiB of data, 256 KiB of keys
  static constexpr std::size_t kBatches = 4;

  // `key` is K(counter): the next key handed out is K(counter + 1).
  KeyStream(std::span<const std::uint8_t, format::kKeySize> key, std::uint64_t counter);
  ~KeyStream();
  KeyStream(const KeyStream&) = delete;
  KeyStream& operator=(const KeyStream&) = delete;

  // The key of the next block (valid until the next call). Throws what the producer
  // thread threw, if it failed.
  [[nodiscard]] const std::uint8_t* next();
  // The keys of the next `got` blocks, one after the other (valid until the next call):
  // at least one and at most `wanted`, fewer where a batch ends.
  [[nodiscard]] const std::uint8_t* take(std::size_t wanted, std::size_t& got);

 private:
  struct Batch;
  struct Queues;
  void produce(std::uint64_t counter) noexcept;
  void produceBatches(std::uint64_t counter);

  std::unique_ptr<Queues> m_queues;
  std::unique_ptr<Batch> m_current;
  std::size_t m_used = 0;
  std::thread m_producer;
};

}  // namespace mirolvanta
