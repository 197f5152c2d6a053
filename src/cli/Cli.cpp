#include "cli/Cli.h"

#include <fstream>
#include <iostream>
#include <sys/stat.h>

#include "Version.h"
#include "cli/Commands.h"

namespace mirolvanta::cli {
namespace {

constexpr const char* kUsage = R"(Usage:
  mirolvanta-cli lock   [--yes] [--password-file FILE | --password-stdin] PATH...
  mirolvanta-cli unlock [--password-file FILE | --password-stdin] [--old-password-file FILE]... PATH...
  mirolvanta-cli shred  [--yes] [--password-file FILE | --password-stdin] PATH...
  mirolvanta-cli rekey  [--password-file FILE | --password-stdin] --old-password-file FILE... PATH...
  mirolvanta-cli status PATH...
  mirolvanta-cli setup
  mirolvanta-cli passwd [--forgot]
  mirolvanta-cli --help | --version

Locks, unlocks and reports files and folders. A locked file is named like the file
with '.mirolvanta' added; a locked folder becomes one '<folder>.dir.mirolvanta' file.

Commands:
  lock     compress and encrypt each file; pack each folder, bottom-up, into one
           container. The plain files are removed once their locked form is safe.
  unlock   the reverse; names without '.mirolvanta' are left alone.
  shred    overwrite each file (and every file in each folder) several times, then
           delete it. Asks "Do you really want to shred the file?" first.
  rekey    move locked files and containers (folders are searched) from an old
           password to the current one, in place, without unlocking them.
  status   print 'locked', 'container', 'plain' or 'missing', a tab, and the path.
  setup    choose three challenge questions, answer them, and set the password.
  passwd   change the password (the current one is asked first); with --forgot,
           reset it by answering the three challenge questions.

Options:
  --password-file FILE  take the password from the first line of FILE
  --password-stdin      take the password from the first line of standard input
  --yes                 answer yes to the questions of shred and of locking more
                        than 100 files (shred needs it when there is no terminal)
  --old-password-file FILE
                        unlock and rekey: a password (the file's first line) that
                        files locked before a password change open with; may be
                        given several times. The current password is still needed.
  --help, --version     show this help, or the version

Once a password is set up, lock, unlock and rekey accept only that password; files
locked with an earlier one open with --old-password-file, and on a terminal unlock
asks for it. Without a
password option it is asked on the terminal, without echo (twice when locking with
no password set up). Paths are handled from the last to the first; a failed item
does not stop the others. Without a terminal, setup and passwd read their answers
from standard input, one per line.

Exit status: 0 all done, 1 some item failed, 2 usage error, 3 password rejected.
)";

int usageError(Console& console, const std::string& problem) {
  console.err << "mirolvanta-cli: " << problem << "\nTry 'mirolvanta-cli --help'.\n";
  return kExitUsage;
}

// Splits "[options] PATH..." for the commands that take a password.
bool parseJobOptions(const std::vector<std::string>& args, bool allowYes, bool allowOld, JobOptions& options,
                     std::vector<std::string>& paths, std::string& problem) {
  PasswordSource& source = options.password;
  bool optionsEnded = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      paths.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--yes" && allowYes) {
      options.yes = true;
    } else if (arg == "--old-password-file" && allowOld) {
      if (i + 1 >= args.size()) {
        problem = "--old-password-file needs a file";
        return false;
      }
      options.oldPasswordFiles.push_back(args[++i]);
    } else if (arg.rfind("--old-password-file=", 0) == 0 && allowOld) {
      options.oldPasswordFiles.push_back(arg.substr(std::string("--old-password-file=").size()));
    } else if (arg == "--password-stdin" || arg == "--password-file") {
      if (source.kind != PasswordSource::Kind::Terminal) {
        problem = "give the password only once";
        return false;
      }
      if (arg == "--password-stdin") {
        source.kind = PasswordSource::Kind::Stdin;
      } else {
        if (i + 1 >= args.size()) {
          problem = "--password-file needs a file";
          return false;
        }
        source.kind = PasswordSource::Kind::File;
        source.file = args[++i];
      }
    } else if (arg.rfind("--password-file=", 0) == 0 && source.kind == PasswordSource::Kind::Terminal) {
      source.kind = PasswordSource::Kind::File;
      source.file = arg.substr(std::string("--password-file=").size());
    } else {
      problem = "unknown option '" + arg + "'";
      return false;
    }
  }
  if (paths.empty()) {
    problem = "no path given";
    return false;
  }
  return true;
}

}  // namespace

int run(const std::vector<std::string>& args, Console& console, const std::atomic<bool>* cancel) {
  if (args.empty()) return usageError(console, "no command given");
  const std::string& command = args[0];
  if (command == "--help" || command == "-h" || command == "help") {
    console.out << kUsage;
    return kExitOk;
  }
  if (command == "--version") {
    console.out << "mirolvanta-cli " << kVersion << "\n";
    return kExitOk;
  }
  if (command == "status") {
    std::vector<std::string> paths(args.begin() + 1, args.end());
    if (!paths.empty() && paths[0] == "--") paths.erase(paths.begin());
    if (paths.empty()) return usageError(console, "no path given");
    return statusCommand(paths, console);
  }
  if (command == "setup" || command == "passwd") {
    const bool forgot = args.size() == 2 && args[1] == "--forgot" && command == "passwd";
    if (args.size() > 1 && !forgot) return usageError(console, "unexpected argument '" + args[1] + "'");
    return command == "setup" ? setupCommand(console) : passwdCommand(forgot, console);
  }
  if (command == "rekey") {
    JobOptions options;
    std::vector<std::string> paths;
    std::string problem;
    if (!parseJobOptions(args, false, true, options, paths, problem)) return usageError(console, problem);
    if (options.oldPasswordFiles.empty()) return usageError(console, "rekey needs --old-password-file");
    return rekeyCommand(options, paths, console, cancel);
  }
  if (command == "lock" || command == "unlock" || command == "shred") {
    JobOptions options;
    std::vector<std::string> paths;
    std::string problem;
    if (!parseJobOptions(args, command != "unlock", command == "unlock", options, paths, problem))
      return usageError(console, problem);
    const Operation operation = command == "lock"     ? Operation::Lock
                                : command == "unlock" ? Operation::Unlock
                                                      : Operation::Shred;
    return jobCommand(operation, options, paths, console, cancel);
  }
  return usageError(console, "unknown command '" + command + "'");
}

}  // namespace mirolvanta::cli
