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
  std::exception_ptr failure;  // set by the producer before it closes `filled`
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
  std::uint8_t* message = m_queues->message.data();
  while (auto batch = m_queues->empty.pop()) {
    platform::faults::throwPoint();
    std::uint8_t* out = (*batch)->keys.data();
    for (std::size_t i = 0; i < kBatchBlocks; ++i, ++counter, out += format::kKeySize) {
      // The counter is 32 bits in the format; a body of 2^32 blocks (64 GiB) wraps it.
      platform::storeLE32(message + format::kKeySize, static_cast<std::uint32_t>(counter));
      fast::sha256Of36(message, message);
      std::copy_n(message, format::kKeySize, out);
    }
    if (!m_queues->filled.push(std::move(*batch))) return;
  }
}

const std::uint8_t* KeyStream::next() {
  if (!m_current || m_used == kBatchBlocks) {
    if (m_current) {
      platform::secureWipe(m_current->keys.data(), m_current->keys.size());
      (void)m_queues->empty.push(std::move(m_current));
    }
    auto batch = m_queues->filled.pop();
    // The producer only stops early when it failed: its exception is this thread's now.
    if (!batch) {
      if (m_queues->failure) std::rethrow_exception(m_queues->failure);
      throw std::logic_error("the key stream ended early");
    }
    m_current = std::move(*batch);
    m_used = 0;
  }
  return m_current->keys.data() + format::kKeySize * m_used++;
}

}  // namespace mirolvanta
