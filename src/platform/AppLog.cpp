/*
 * Each message is formatted into the shared buffer while the mutex is held, and goes to the file
 * in three calls to append(), which reopens the file by name every time. write() checks the
 * enabled flag, the threshold and the file name before any formatting, and setEnabled() changes
 * the flag under the same mutex.
 */
#include "platform/AppLog.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "platform/UniqueFile.h"
#include "platform/Utf16.h"

namespace mirolvanta {

AppLog::AppLog(std::string fileName, std::string mutexName)
    : m_strFileName(std::move(fileName)), m_strMutexName(std::move(mutexName)), m_buffer(kBufferSize) {}

void AppLog::setEnabled(bool enabled) {
  std::lock_guard lock(m_mutex);
  m_bEnabled = enabled;
}

bool AppLog::enabled() const { return m_bEnabled; }

const char* AppLog::levelWord(int level) {
  switch (level) {
    case kLogInfo: return "info";
    case kLogWarn: return "warn";
    case kLogError: return "err ";
    default: return "----";
  }
}

void AppLog::append(const char* text, std::size_t length) const {
  // A relative name resolves against the current directory at every write.
  platform::UniqueFile file(std::fopen(m_strFileName.c_str(), "a+"));
  if (!file) return;
  std::fwrite(text, 1, length, file.get());
}

bool AppLog::write(int level, const char* format, ...) {
  std::lock_guard lock(m_mutex);
  // A skipped message returns true like a written one. The threshold starts at 0, so by default a
  // message is dropped only when logging is off or the name is empty.
  if (!m_bEnabled || level < m_intThreshold || m_strFileName.empty()) return true;

  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Clears whatever the previous message left in the shared buffer before formatting into it.
  std::memset(m_buffer.data(), 0, m_buffer.size());
  int length = std::snprintf(m_buffer.data(), m_buffer.size(), "[%s][%02d:%02d:%02d]", levelWord(level), local.tm_hour,
                             local.tm_min, local.tm_sec);
  append(m_buffer.data(), static_cast<std::size_t>(length));

  std::memset(m_buffer.data(), 0, m_buffer.size());
  va_list args;
  va_start(args, format);
  length = std::vsnprintf(m_buffer.data(), m_buffer.size(), format, args);
  va_end(args);
  if (length > 0) {
    const auto wanted = static_cast<std::size_t>(length);
    // vsnprintf returns the length it wanted, not the length it wrote. A 40,000-byte message keeps
    // 32,767 bytes, which utf8CompletePrefix then shortens to its last whole UTF-8 sequence.
    const std::size_t kept = std::min(wanted, m_buffer.size() - 1);
    const std::string_view written(m_buffer.data(), kept);
    append(written.data(), kept < wanted ? platform::utf8CompletePrefix(written) : kept);
  }
  // The line feed is appended even when formatting produced nothing, so every write that passes
  // the checks ends a line.
  append("\n", 1);
  return true;
}

}  // namespace mirolvanta
