#pragma once
// Keeps secrets out of core dumps: no core file is written and the process cannot be
// read by a debugger of the same user. Called first thing by both programs.

namespace mirolvanta::platform {

// Best effort: what the system refuses is left as it is.
void disableCoreDumps() noexcept;

}  // namespace mirolvanta::platform
