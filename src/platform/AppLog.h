#pragma once
// The program's file log. One exists per process; it is handed to every codec call.
//
// Each message becomes one line "[word][HH:MM:SS]message\n" appended to the log file,
// written in three pieces (prefix, message, line end), each with its own open, append
// and close, so the file can be moved or removed between messages. A log file that
// cannot be opened or written is skipped silently: logging never fails an operation.
//
// Thread safety: write() may be called from any thread; the object's mutex serialises
// writers. The mutex is taken and released even when the log is disabled, so that
// disabled logging still orders the codec's callers the same way.
//
// A formatted message is cut to fit a 32 KiB buffer (32,767 bytes plus terminator);
// the cut never splits a UTF-8 sequence.

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace mirolvanta {

enum LogLevel : int { kLogInfo = 0, kLogWarn = 1, kLogError = 2 };

class AppLog {
 public:
  static constexpr std::size_t kBufferSize = 32 * 1024;

  // `mutexName` names a mutex shared between processes on Windows; here every
  // AppLog has its own in-process mutex and the name is kept for the record only.
  AppLog(std::string fileName, std::string mutexName);
  AppLog(const AppLog&) = delete;
  AppLog& operator=(const AppLog&) = delete;

  // printf-style; always returns true.
  bool write(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

  void setEnabled(bool enabled);
  [[nodiscard]] bool enabled() const;
  [[nodiscard]] int threshold() const { return m_intThreshold; }
  [[nodiscard]] const std::string& fileName() const { return m_strFileName; }
  [[nodiscard]] const std::string& mutexName() const { return m_strMutexName; }
  // The writers' mutex: whoever holds it keeps every write() waiting.
  [[nodiscard]] std::mutex& mutex() { return m_mutex; }

  // The level word of the file log: "info", "warn", "err " or "----".
  [[nodiscard]] static const char* levelWord(int level);

 private:
  void append(const char* text, std::size_t length) const;

  int m_intThreshold = 0;
  std::mutex m_mutex;
  std::string m_strFileName;
  std::string m_strMutexName;
  bool m_bEnabled = true;
  std::vector<char> m_buffer;  // guarded by m_mutex
};

// Writes to the log when there is one: the codec's calls take an optional log.
template <typename... Args>
void writeIfLogged(AppLog* log, int level, const char* format, Args... args) {
  if (log == nullptr) return;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  log->write(level, format, args...);
#pragma GCC diagnostic pop
}

}  // namespace mirolvanta
