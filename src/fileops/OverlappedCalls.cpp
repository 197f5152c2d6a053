#include "fileops/OverlappedCalls.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <thread>
#include <vector>

#include "platform/FsCalls.h"

namespace mirolvanta {

void overlapCalls(std::size_t count, const std::function<void(std::size_t)>& call) {
  std::atomic<std::size_t> next{0};
  const auto work = [&]() noexcept {
    for (std::size_t i; (i = next++) < count;) call(i);
  };
  std::vector<std::jthread> threads;
  try {
    for (std::size_t t = 1; t < std::min(kOverlappedCallThreads, count); ++t) threads.emplace_back(work);
  } catch (const std::exception&) {
    // Fewer threads: the ones started and this one share the calls.
  }
  work();
}

std::vector<int> unlinkTogether(const std::vector<std::filesystem::path>& paths) {
  std::vector<int> errors(paths.size(), 0);
  overlapCalls(paths.size(), [&](std::size_t i) noexcept {
    try {
      if (platform::unlinkName(paths[i]) != 0) errors[i] = errno != 0 ? errno : EIO;
    } catch (...) {
      errors[i] = ENOMEM;  // the removal was not recorded (a test's recorder ran out of memory)
    }
  });
  return errors;
}

}  // namespace mirolvanta
