#pragma once
// Runs a function when the scope ends, however it ends (return or exception): the way to
// stop and join a helper thread before the data it uses goes away.

#include <utility>

namespace mirolvanta::platform {

template <typename Function>
class ScopeExit {
 public:
  explicit ScopeExit(Function function) : m_function(std::move(function)) {}
  ~ScopeExit() { m_function(); }
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  Function m_function;
};

}  // namespace mirolvanta::platform
