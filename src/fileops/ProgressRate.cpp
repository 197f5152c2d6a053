/*
 * Keeps timestamped byte counts for the last few seconds and takes a rate and a remaining time
 * from the oldest and the newest. Also formats byte amounts and durations.
 */
#include "fileops/ProgressRate.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace mirolvanta {

void ProgressRate::sample(std::uint64_t done, Clock::time_point now) {
  m_samples.emplace_back(now, done);
  // Keep one sample older than the window, so the window is always covered.
  while (m_samples.size() > 2 && now - m_samples[1].first > kWindow) m_samples.pop_front();
}

double ProgressRate::bytesPerSecond() const {
  if (m_samples.size() < 2) return 0;
  const auto& [firstTime, firstDone] = m_samples.front();
  const auto& [lastTime, lastDone] = m_samples.back();
  const double seconds = std::chrono::duration<double>(lastTime - firstTime).count();
  // Under 0.2 s the span is too short for a steady rate, and a count that went down gives 0 rather
  // than a negative rate.
  if (seconds < 0.2 || lastDone < firstDone) return 0;
  return static_cast<double>(lastDone - firstDone) / seconds;
}

std::optional<std::chrono::seconds> ProgressRate::timeLeft(std::uint64_t done, std::uint64_t total) const {
  const double rate = bytesPerSecond();
  if (rate <= 0 || total == 0) return std::nullopt;
  // Example: 21 MiB left at 10 MiB/s is 2.1 s, which the ceiling turns into 3 s.
  const double left = done >= total ? 0.0 : static_cast<double>(total - done) / rate;
  return std::chrono::seconds(static_cast<long long>(std::ceil(left)));
}

std::string byteAmount(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
  double value = static_cast<double>(bytes) / 1024;
  int unit = 0;
  // Stops at TiB, so larger amounts show as thousands of TiB.
  while (value >= 1024 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  // Two decimals under 10, one under 100, none above: 1.5 MiB shows as "1.50 MiB".
  std::snprintf(text, sizeof text, value < 10 ? "%.2f %s" : value < 100 ? "%.1f %s" : "%.0f %s", value, units[unit]);
  return text;
}

std::string duration(std::chrono::seconds time) {
  const long long s = time.count();
  char text[32];
  // Example: 7805 s gives "2 h 10 min"; seconds are dropped once an hour is reached.
  if (s < 60) std::snprintf(text, sizeof text, "%lld s", s);
  else if (s < 3600) std::snprintf(text, sizeof text, "%lld min %02lld s", s / 60, s % 60);
  else std::snprintf(text, sizeof text, "%lld h %02lld min", s / 3600, s / 60 % 60);
  return text;
}

}  // namespace mirolvanta
