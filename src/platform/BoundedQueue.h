#pragma once
// A queue between two threads that holds at most `capacity` items: the producer waits
// when it is full, the consumer when it is empty. close() ends it for both sides: a
// closed queue hands out what it still holds, then nothing; push() on it fails.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace mirolvanta::platform {

template <typename T>
class BoundedQueue {
 public:
  explicit BoundedQueue(std::size_t capacity) : m_capacity(capacity) {}

  bool push(T item) {
    std::unique_lock lock(m_mutex);
    m_notFull.wait(lock, [this] { return m_closed || m_items.size() < m_capacity; });
    if (m_closed) return false;
    m_items.push_back(std::move(item));
    m_notEmpty.notify_one();
    return true;
  }

  std::optional<T> pop() {
    std::unique_lock lock(m_mutex);
    m_notEmpty.wait(lock, [this] { return m_closed || !m_items.empty(); });
    if (m_items.empty()) return std::nullopt;
    T item = std::move(m_items.front());
    m_items.pop_front();
    m_notFull.notify_one();
    return item;
  }

  void close() {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_notFull.notify_all();
    m_notEmpty.notify_all();
  }

 private:
  std::size_t m_capacity;
  std::mutex m_mutex;
  std::condition_variable m_notFull;
  std::condition_variable m_notEmpty;
  std::deque<T> m_items;
  bool m_closed = false;
};

}  // namespace mirolvanta::platform
