#pragma once
// The subcommands of mirolvanta-cli; each returns its exit code.

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "cli/Console.h"

namespace mirolvanta::cli {

struct PasswordSource {
  enum class Kind { Terminal, File, Stdin };
  Kind kind = Kind::Terminal;
  std::string file;
};

enum class Operation { Lock, Unlock, Shred };

struct JobOptions {
  PasswordSource password;
  bool yes = false;  // answers the confirmation questions
};

// The password from the chosen source. `confirm` asks twice on a terminal. Nothing
// (after a message on the console) when there is none; `exitCode` tells why.
std::optional<std::string> obtainPassword(const PasswordSource& source, bool confirm, Console& console, int& exitCode);

// lock, unlock and shred through a batch job.
int jobCommand(Operation operation, const JobOptions& options, const std::vector<std::string>& paths,
               Console& console, const std::atomic<bool>* cancel);

int statusCommand(const std::vector<std::string>& paths, Console& console);

int setupCommand(Console& console);
int passwdCommand(bool forgot, Console& console);

}  // namespace mirolvanta::cli
