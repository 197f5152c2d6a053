#pragma once
// Calls that mostly wait on the device (flushes, and removals on a file system that
// discards the freed blocks as it goes) cost a trip to the disk each when made one after
// another; made from several threads at once, their waits overlap and the device takes
// them together.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

namespace mirolvanta {

// Threads that share such calls at most.
inline constexpr std::size_t kOverlappedCallThreads = 8;

// Calls `call(i)` once for every i below `count`, from up to kOverlappedCallThreads
// threads at once, the calling one among them; returns when every call has returned.
// `call` must not throw. Where no thread can be started, the calling one does them all.
void overlapCalls(std::size_t count, const std::function<void(std::size_t)>& call);

// Removes the names `paths` with overlapped calls; the errno of each removal, 0 where it
// went.
[[nodiscard]] std::vector<int> unlinkTogether(const std::vector<std::filesystem::path>& paths);

}  // namespace mirolvanta
