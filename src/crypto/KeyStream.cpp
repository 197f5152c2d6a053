#include "crypto/KeyStream.h"

#include <algorithm>
#include <array>
#include <exception>
#include <stdexcept>

#include "crypto/fast/FastCrypto.h"
#include "platform/BoundedQueue.h"
#include "platform/ByteOrder.h"
#include "platform/FaultInjection.h"
#include "platform/SecureBuffer.h"

namespace mirolvanta {

struct KeyStream::Batch {
  platform::SecretBytes keys{kBatchBlocks * format::kKeySize};
};

struct KeyStream::Queues {
  platform::BoundedQueue<std::unique_ptr<Batch>> filled{kBatches};
  platform::BoundedQueue<std::unique_ptr<Batch>> empty{kBatches};
  platform::SecureArray<format::kKeySize + 4> message;  // the producer's running key
  std::exception_ptr failure;                           // set by the producer before it closes `filled`
};

KeyStream::KeyStream(std::span<const std::uint8_t, format::kKeySize> key, std::uint64_t counter)
    : m_queues(std::make_unique<Queues>()) {
  std::copy(key.begin(), key.end(), m_queues->message.bytes.begin());
  for (std::size_t i = 0; i < kBatches; ++i) (void)m_queues->empty.push(std::make_unique<Batch>());
  m_producer = std::thread(&KeyStream::produce, this, counter);
}

KeyStream::~KeyStream() {
  m_queues->filled.close();
  m_queues->empty.close();
  m_producer.join();
}

void KeyStream::produce(std::uint64_t counter) noexcept {
  // An exception here belongs to the item being encrypted or decrypted: it is kept for
  // the consumer, which throws it on its own thread when it asks for the next key.
  try {
    produceBatches(counter);
  } catch (...) {
    m_queues->failure = std::current_exception();
  }
  m_queues->filled.close();
}

void KeyStream::produceBatches(std::uint64_t counter) {
  std::uint8_t* key = m_queues->message.data();
  while (auto batch = m_queues->empty.pop()) {
    platform::faults::throwPoint();
    fast::sha256Chain(key, counter, kBatchBlocks, (*batch)->keys.data());
    counter += kBatchBlocks;
    if (!m_queues->filled.push(std::move(*batch))) return;
  }
}

const std::uint8_t* KeyStream::next() {
  std::size_t got = 0;
  return take(1, got);
}

const std::uint8_t* KeyStream::take(std::size_t wanted, std::size_t& got) {
  if (!m_current || m_used == kBatchBlocks) {
    // A used batch goes back as it is: the producer overwrites every key of it with
    // new ones at once, on its own core (wiping here would cost the busier consumer).
    if (m_current) (void)m_queues->empty.push(std::move(m_current));
    auto batch = m_queues->filled.pop();
    // The producer only stops early when it failed: its exception is this thread's now.
    if (!batch) {
      if (m_queues->failure) std::rethrow_exception(m_queues->failure);
      throw std::logic_error("the key stream ended early");
    }
    m_current = std::move(*batch);
    m_used = 0;
  }
  got = std::min(std::max<std::size_t>(wanted, 1), kBatchBlocks - m_used);
  const std::uint8_t* keys = m_current->keys.data() + format::kKeySize * m_used;
  m_used += got;
  return keys;
}

}  // namespace mirolvanta
