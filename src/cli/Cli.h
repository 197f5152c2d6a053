#pragma once
// mirolvanta-cli: the command-line front end over the core.
//
//   mirolvanta-cli lock   [--password-file FILE | --password-stdin] PATH...
//   mirolvanta-cli unlock [--password-file FILE | --password-stdin] PATH...
//   mirolvanta-cli status PATH...
//   mirolvanta-cli --help | --version
//
// Exit status: 0 every item succeeded; 1 at least one item failed (each failure on
// standard error as "mirolvanta-cli: PATH: reason"); 2 usage error; 3 password rejected.

#include <atomic>
#include <string>
#include <vector>

#include "cli/Console.h"

namespace mirolvanta::cli {

enum ExitCode : int { kExitOk = 0, kExitItemFailed = 1, kExitUsage = 2, kExitPassword = 3 };

// Runs one command line (without the program name). `cancel`, when given, stops the
// work between items and buffers (set from a signal handler by main).
int run(const std::vector<std::string>& args, Console& console, const std::atomic<bool>* cancel = nullptr);

}  // namespace mirolvanta::cli
