#pragma once
// The rate of a job and the time it has left, from what a display sees each time it
// looks: bytes done at that moment. The rate is taken over the last few seconds, so it
// follows a change of pace (small files after a large one) without jumping about.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>

namespace mirolvanta {

class ProgressRate {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kWindow{5};

  void sample(std::uint64_t done, Clock::time_point now = Clock::now());
  // Bytes per second; 0 until two samples a moment apart are in.
  [[nodiscard]] double bytesPerSecond() const;
  // Nothing until a rate is known.
  [[nodiscard]] std::optional<std::chrono::seconds> timeLeft(std::uint64_t done, std::uint64_t total) const;

 private:
  std::deque<std::pair<Clock::time_point, std::uint64_t>> m_samples;
};

// "512 bytes", "12.3 KiB", "4.0 MiB", "1.21 GiB".
[[nodiscard]] std::string byteAmount(std::uint64_t bytes);
// "7 s", "3 min 05 s", "2 h 10 min".
[[nodiscard]] std::string duration(std::chrono::seconds time);

}  // namespace mirolvanta
