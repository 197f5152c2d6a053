#pragma once
// The subcommands of mirolvanta-cli; each returns its exit code.

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "cli/Console.h"

namespace mirolvanta {
class JobRunner;
}

namespace mirolvanta::cli {

struct PasswordSource {
  enum class Kind { Terminal, File, Stdin };
  Kind kind = Kind::Terminal;
  std::string file;
};

enum class Operation { Lock, Unlock, Shred, Verify };

// "1 file", "3 files".
[[nodiscard]] inline std::string plural(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

struct JobOptions {
  PasswordSource password;
  bool yes = false;  // answers the confirmation questions
  // lock and shred: go ahead with files that have other names (hard links)
  bool forceLinks = false;
  // unlock, rekey and verify: files whose first line is a password items locked before a
  // password change may open with.
  std::vector<std::string> oldPasswordFiles;
};

// The password from the chosen source. `confirm` asks twice on a terminal. Nothing
// (after a message on the console) when there is none; `exitCode` tells why.
std::optional<platform::SecretString> obtainPassword(const PasswordSource& source, bool confirm, Console& console,
                                                     int& exitCode);

// Runs a job to its end, showing its progress line on standard error when that is a
// terminal, and passing on Ctrl+C.
void runWithProgress(JobRunner& job, Operation operation, int total, Console& console, const std::atomic<bool>* cancel);

// lock, unlock and shred through a batch job.
int jobCommand(Operation operation, const JobOptions& options, const std::vector<std::string>& paths, Console& console,
               const std::atomic<bool>* cancel);

// The passwords of the --old-password-file files; nothing (after a message) when one
// cannot be read.
std::optional<std::vector<platform::SecretString>> readOldPasswords(const JobOptions& options, Console& console,
                                                                    int& exitCode);

// After an unlock: the items that failed only because they open under another password
// are retried, on a terminal, with passwords the user types, until none is left or the
// answer is empty. Returns the paths that still fail that way.
std::vector<std::string> retryWithOtherPasswords(std::vector<std::string> paths, const std::vector<std::string>& given,
                                                 const platform::SecretString& password,
                                                 std::vector<platform::SecretString>& otherPasswords, Console& console,
                                                 const std::atomic<bool>* cancel);

// verify: checks locked files and containers without writing anything; one line per
// item checked on standard output.
int verifyCommand(const JobOptions& options, const std::vector<std::string>& paths, Console& console,
                  const std::atomic<bool>* cancel);

// Re-keys `paths` from the old passwords to `current`, showing progress on a terminal and
// ending with the summary line; returns the exit code. Wipes the passwords.
int runRekeyJob(std::vector<platform::SecretString> old, platform::SecretString current,
                const std::vector<std::string>& paths, Console& console, const std::atomic<bool>* cancel);

// rekey: moves locked files and containers from old passwords to the current one.
int rekeyCommand(const JobOptions& options, const std::vector<std::string>& paths, Console& console,
                 const std::atomic<bool>* cancel);

int statusCommand(const std::vector<std::string>& paths, Console& console);

int setupCommand(Console& console);
int passwdCommand(bool forgot, Console& console);

}  // namespace mirolvanta::cli
