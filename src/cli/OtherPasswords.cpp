// Passwords of files locked before a password change: --old-password-file, and the
// question an unlock asks on a terminal when such items remain.

#include <ostream>

#include "cli/Cli.h"
#include "cli/Commands.h"
#include "fileops/JobRunner.h"
#include "fileops/Jobs.h"
#include "fileops/Rekeying.h"
#include "platform/SecureBuffer.h"

namespace mirolvanta::cli {

// Each --old-password-file is read in order with no confirmation. The first one that fails stops
// the whole read with nullopt; obtainPassword has already printed the reason and set exitCode.
std::optional<std::vector<platform::SecretString>> readOldPasswords(const JobOptions& options, Console& console,
                                                                    int& exitCode) {
  std::vector<platform::SecretString> passwords;
  for (const auto& file : options.oldPasswordFiles) {
    auto password = obtainPassword(PasswordSource{PasswordSource::Kind::File, file}, false, console, exitCode);
    if (!password) return std::nullopt;
    passwords.push_back(std::move(*password));
  }
  return passwords;
}

std::vector<std::string> retryWithOtherPasswords(std::vector<std::string> paths, const std::vector<std::string>& given,
                                                 const platform::SecretString& password,
                                                 std::vector<platform::SecretString>& otherPasswords, Console& console,
                                                 const std::atomic<bool>* cancel) {
  // Asking needs an interactive console with askSecret and no cancel request; otherwise the paths
  // are returned as they came.
  while (!paths.empty() && console.interactive && console.askSecret && !(cancel && cancel->load())) {
    const std::string count = std::to_string(paths.size());
    auto typed = console.askSecret(count + (paths.size() == 1 ? " item was" : " items were") +
                                   " locked with another password. Password (empty to skip): ");
    // An empty answer, or no answer, ends the loop and leaves the remaining paths unopened.
    if (!typed || typed->empty()) break;
    // Typed passwords pile up in the caller's vector, so each round tries every password typed so
    // far.
    otherPasswords.push_back(std::move(*typed));
    std::vector<std::filesystem::path> failed(paths.begin(), paths.end());
    const std::unique_ptr<JobRunner> made =
        makeJob({JobCommand::Unlock, password.clone(), {}, pathsHolding(failed, {given.begin(), given.end()})});
    JobRunner& job = *made;
    job.context().cancel = cancel;
    for (const auto& other : otherPasswords) job.context().otherPasswords.push_back(other.clone());
    job.Start(0);
    job.wait();
    std::vector<std::string> still;
    for (const auto& failure : job.failures()) {
      // Only wrong-password failures go on to the next round. Any other failure is reported once
      // and dropped, so 3 items with 1 opened and 1 unreadable leave 1.
      if (failure.kind == FailureKind::WrongPassword) still.push_back(failure.path.string());
      else console.err << "mirolvanta-cli: " << failure.path.string() << ": " << failure.message << "\n";
    }
    // Printed when the list did not shrink, so this round's password opened none of the items
    // still waiting.
    if (still.size() >= paths.size()) console.err << "mirolvanta-cli: that password opens none of them\n";
    paths = std::move(still);
  }
  return paths;
}

}  // namespace mirolvanta::cli
