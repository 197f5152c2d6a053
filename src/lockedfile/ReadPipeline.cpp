#include "lockedfile/ReadPipeline.h"

#include <atomic>
#include <exception>
#include <optional>
#include <thread>
#include <utility>

#include "crypto/BlockChainCipher.h"
#include "lockedfile/LockedFileReader.h"
#include "platform/BoundedQueue.h"
#include "platform/SecureBuffer.h"

namespace mirolvanta {
namespace {

constexpr std::size_t kBufferSize = 256 * 1024;
constexpr std::size_t kBuffers = 4;
// The sample after which the consumer decides whether the key chain gets its own core.
constexpr std::uint64_t kSample = 2 << 20;

struct Filled {
  platform::SecretBytes bytes;
  std::size_t size = 0;
};

// The decrypting thread: fills buffers until the reader ends or the consumer stops.
// Each buffer is handed over by move and released (wiped) once consumed; a fresh one
// costs two passes of memset over 256 KiB, about 1 % of unlocking it.
class Decrypting {
 public:
  explicit Decrypting(LockedFileReader& reader) : m_reader(reader) { m_thread = std::thread(&Decrypting::run, this); }
  // However the consumer leaves (an exception of its own included), the thread is told
  // to stop and joined first.
  ~Decrypting() { stop(); }
  Decrypting(const Decrypting&) = delete;
  Decrypting& operator=(const Decrypting&) = delete;

  std::optional<Filled> next() { return m_filled.pop(); }
  void keysAhead() { m_keysAhead.store(true, std::memory_order_relaxed); }

  // Ends the thread and throws what it threw.
  void finish() {
    stop();
    if (m_failure) std::rethrow_exception(m_failure);
  }

 private:
  void stop() noexcept {
    m_filled.close();
    if (m_thread.joinable()) m_thread.join();
  }

  void run() noexcept {
    try {
      bool keysAheadStarted = false;
      for (;;) {
        if (!keysAheadStarted && m_keysAhead.load(std::memory_order_relaxed)) {
          m_reader.computeKeysAhead();
          keysAheadStarted = true;
        }
        platform::SecretBytes buffer(kBufferSize);
        const ssize_t got = m_reader.read(buffer);
        if (got <= 0 || !m_filled.push({std::move(buffer), static_cast<std::size_t>(got)})) break;
      }
    } catch (...) {
      m_failure = std::current_exception();
    }
    m_filled.close();
  }

  LockedFileReader& m_reader;
  platform::BoundedQueue<Filled> m_filled{kBuffers};
  std::atomic<bool> m_keysAhead{false};
  std::exception_ptr m_failure;  // set by the thread before it closes m_filled
  std::thread m_thread;
};

}  // namespace

void readPipelined(LockedFileReader& reader, const ReadPipelineConsumer& consumer) {
  Decrypting decrypting(reader);
  std::uint64_t seen = 0;
  bool decided = false;
  while (auto filled = decrypting.next()) {
    const bool consuming = consumer.consume(std::span(filled->bytes.data(), filled->size));
    seen += filled->size;
    if (!consuming) break;
    if (!decided && seen >= kSample) {
      decided = true;
      if (keysAheadPay(reader.header().plainsize) && consumer.barelyCompressed()) decrypting.keysAhead();
    }
  }
  decrypting.finish();
}

}  // namespace mirolvanta
