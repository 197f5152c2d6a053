#pragma once
// The diagnostic trace used by the settings tree and the scrambler: timestamped lines
// "[HH:MM:SS][Word]message", each followed by a separate lone line feed.
//
// Lines go to a replaceable sink. By default they reach standard error only when the
// environment variable MIROLVANTA_TRACE is "1"; otherwise they are dropped. Tests
// install a sink to capture them. The sink is called under a mutex, so it sees whole
// pieces from one thread at a time.
//
// A line is bounded to 1,023 bytes: the prefix is always kept whole and the message is
// cut to the room left, never inside a UTF-8 sequence.

#include <functional>
#include <string_view>

namespace mirolvanta {

inline constexpr std::size_t kTraceBufferSize = 1024;

using TraceSink = std::function<void(std::string_view)>;

// Returns the sink that was installed before. An empty function restores the default.
TraceSink setTraceSink(TraceSink sink);

// printf-style; always returns true.
bool DebugTrace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// "Info", "Warn", "Err " or "----".
[[nodiscard]] const char* traceLevelWord(int level);

}  // namespace mirolvanta
