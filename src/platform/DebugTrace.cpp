/*
 * Each line is formatted into a stack buffer, prefix first, and handed to the current sink in two
 * calls under sinkMutex: the line, then a lone "\n". The sink and the environment check are
 * function-local statics built on first use. setTraceSink swaps the sink under the same mutex.
 */
#include "platform/DebugTrace.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string_view>

#include "platform/Utf16.h"

namespace mirolvanta {
namespace {

std::mutex& sinkMutex() {
  static std::mutex mutex;
  return mutex;
}

bool traceToStandardError() {
  // The variable is read once, at the first trace, so changing it later has no effect. Only the
  // exact value "1" enables the trace.
  static const bool enabled = [] {
    const char* value = std::getenv("MIROLVANTA_TRACE");
    return value != nullptr && std::string_view(value) == "1";
  }();
  return enabled;
}

void defaultSink(std::string_view text) {
  if (traceToStandardError()) std::fwrite(text.data(), 1, text.size(), stderr);
}

TraceSink& currentSink() {
  static TraceSink sink = defaultSink;
  return sink;
}

}  // namespace

TraceSink setTraceSink(TraceSink sink) {
  std::lock_guard lock(sinkMutex());
  TraceSink previous = std::move(currentSink());
  // An empty function is replaced by defaultSink, so currentSink() never holds an empty function
  // to call.
  currentSink() = sink ? std::move(sink) : TraceSink(defaultSink);
  return previous;
}

const char* traceLevelWord(int level) {
  switch (level) {
    case 0: return "Info";
    case 1: return "Warn";
    case 2: return "Err ";
    default: return "----";
  }
}

bool DebugTrace(int level, const char* format, ...) {
  char buffer[kTraceBufferSize] = {};
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const int prefix = std::snprintf(buffer, sizeof buffer, "[%02d:%02d:%02d][%s]", local.tm_hour, local.tm_min,
                                   local.tm_sec, traceLevelWord(level));
  const std::size_t prefixLength = static_cast<std::size_t>(prefix);
  // For the prefix "[12:34:56][Info]" (16 bytes), room is 1,008, which leaves at most 1,007
  // message bytes and a 1,023-byte line.
  const std::size_t room = sizeof buffer - prefixLength;  // includes the terminator

  va_list args;
  va_start(args, format);
  const int wanted = std::vsnprintf(buffer + prefixLength, room, format, args);
  va_end(args);
  std::size_t messageLength = 0;
  // An empty message or a formatting error (wanted <= 0) leaves the prefix alone on the line.
  if (wanted > 0) {
    const auto full = static_cast<std::size_t>(wanted);
    messageLength = std::min(full, room - 1);
    if (messageLength < full)
      messageLength = platform::utf8CompletePrefix(std::string_view(buffer + prefixLength, messageLength));
  }

  // Formatting happens outside the lock; only the two sink calls are serialised, so nothing from
  // another thread comes between a line and its line feed.
  std::lock_guard lock(sinkMutex());
  currentSink()(std::string_view(buffer, prefixLength + messageLength));
  currentSink()("\n");
  return true;
}

}  // namespace mirolvanta
