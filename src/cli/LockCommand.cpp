#include <cstdio>
#include <iomanip>
#include <ostream>

#include "cli/Cli.h"
#include "cli/Commands.h"
#include "credentials/Credentials.h"
#include "fileops/FileOperations.h"
#include "platform/SecureBuffer.h"

namespace mirolvanta::cli {
namespace {

// Files below this size finish too fast for a progress line to help.
constexpr std::uint64_t kProgressThreshold = 8u << 20;

// Shows "locking NAME  42%" on one terminal line, rewritten as the percentage grows.
class ProgressLine {
 public:
  ProgressLine(std::ostream& err, const char* verb) : m_err(err), m_verb(verb) {}
  ~ProgressLine() { clear(); }

  void update(const std::filesystem::path& file, std::uint64_t done, std::uint64_t total) {
    if (total < kProgressThreshold) return;
    const int percent = static_cast<int>(done * 100 / total);
    if (file == m_file && percent == m_percent) return;
    m_file = file;
    m_percent = percent;
    m_err << "\r\033[K" << m_verb << " " << file.filename().string() << "  " << percent << "%" << std::flush;
    m_shown = true;
  }
  void clear() {
    if (m_shown) m_err << "\r\033[K" << std::flush;
    m_shown = false;
    m_file.clear();
    m_percent = -1;
  }

 private:
  std::ostream& m_err;
  const char* m_verb;
  std::filesystem::path m_file;
  int m_percent = -1;
  bool m_shown = false;
};

}  // namespace

int lockCommand(Operation operation, const PasswordSource& source, const std::vector<std::string>& paths,
                Console& console, const std::atomic<bool>* cancel) {
  const bool locking = operation == Operation::Lock;
  const bool passwordSetUp = haspassword();
  int exitCode = kExitOk;
  // Without a stored password nothing can catch a typing error but a second entry.
  std::optional<std::string> password = obtainPassword(source, locking && !passwordSetUp, console, exitCode);
  if (!password) return exitCode;
  if (passwordSetUp && !checkpassword(*password)) {
    platform::secureWipe(password->data(), password->size());
    console.err << "mirolvanta-cli: wrong password\n";
    return kExitPassword;
  }

  ProgressLine progress(console.err, locking ? "locking" : "unlocking");
  OperationContext context;
  context.cancel = cancel;
  if (console.errIsTerminal)
    context.onProgress = [&progress](const std::filesystem::path& file, std::uint64_t done, std::uint64_t total) {
      progress.update(file, done, total);
    };

  bool allDone = true;
  // The last path first, as the window program's batch does; a failure stops nothing.
  for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
    context.clearFailures();
    const bool ok = locking ? lockpath(*it, *password, context) : unlockpath(*it, *password, context);
    progress.clear();
    if (ok) continue;
    allDone = false;
    if (context.failures().empty()) console.err << "mirolvanta-cli: " << *it << ": failed\n";
    for (const auto& failure : context.failures())
      console.err << "mirolvanta-cli: " << failure.path.string() << ": " << failure.message << "\n";
  }
  platform::secureWipe(password->data(), password->size());
  return allDone ? kExitOk : kExitItemFailed;
}

}  // namespace mirolvanta::cli
