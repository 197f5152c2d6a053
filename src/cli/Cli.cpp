/*
 * The command-line front end. run() hands the argument list to the grammar's parser and answers
 * help, version and shell-completion requests itself. It then passes the chosen command's name and
 * the parsed request to dispatch(), which settles the password source, checks paths and settings,
 * and calls the command's function. Parse and usage problems never leave run() as exceptions: each
 * one is printed through usageError and becomes the usage exit status, while the commands return
 * their own exit statuses.
 */
#include "cli/Cli.h"

#include <cctype>
#include <optional>
#include <string>
#include <utility>

#include "cli/Grammar.h"

#include "Version.h"
#include "cli/Commands.h"
#include "settings/ConfigStore.h"

namespace mirolvanta::cli {
namespace {

// The whole help, printed for the bare word 'help' and for --help given without a command; the
// help of one command comes from commandHelp instead.
constexpr const char* kUsage = R"(Usage:
  mirolvanta-cli lock   [-y] [--force-links] [--password-file FILE | --password-stdin] PATH...
  mirolvanta-cli unlock [--password-file FILE | --password-stdin] [--old-password-file FILE]... PATH...
  mirolvanta-cli shred  [-y] [--force-links] [--password-file FILE | --password-stdin] PATH...
  mirolvanta-cli rekey  [--password-file FILE | --password-stdin] --old-password-file FILE... PATH...
  mirolvanta-cli verify [--password-file FILE | --password-stdin] [--old-password-file FILE]... PATH...
  mirolvanta-cli status PATH...
  mirolvanta-cli setup
  mirolvanta-cli passwd [--forgot]
  mirolvanta-cli -h | --help | -V | --version
  mirolvanta-cli COMMAND --help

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
  verify   decode every locked file and container (folders are searched) to nowhere
           and print one line each: 'intact', 'intact-old-password', 'damaged',
           'other-password', 'not-locked' or 'unchecked', a tab, and the path.
           Changes nothing; exit status 0 only when every item is intact.
  status   print 'locked', 'container', 'plain' or 'missing', a tab, and the path.
  setup    choose three challenge questions, answer them, and set the password.
  passwd   change the password (the current one is asked first); with --forgot,
           reset it by answering the three challenge questions.

Options:
  --password-file FILE  take the password from the first line of FILE
  --password-stdin      take the password from the first line of standard input
  -y, --yes             answer yes to the questions of shred and of locking more
                        than 100 files (shred needs it when there is no terminal)
  --force-links         lock and shred: go ahead with a file that has other names
                        (hard links). Locked, its content stays readable under
                        them; shredded, they hold random bytes. Without it such a
                        file fails and is left as it is. A folder shred never
                        overwrites a file that a name outside the folder reaches.
  --old-password-file FILE
                        unlock, rekey and verify: a password (the file's first
                        line) that files locked before a password change open
                        with; may be given several times. The current password
                        is still needed.
  -h, --help            show this help (after a command: that command's help)
  -V, --version         show the version
  --                    end of options: what follows are paths

Once a password is set up, lock, unlock, rekey and verify accept only that
password; files locked with an earlier one open with --old-password-file, and on a
terminal unlock asks for it. Without a password option it is asked on the terminal,
without echo (twice when locking with no password set up). Paths are handled from
the last to the first; a failed item does not stop the others. Without a terminal, setup and passwd read their answers
from standard input, one per line.

Exit status: 0 all done, 1 some item failed, 2 usage error, 3 password rejected.
)";

// Every usage problem ends here: one line naming the problem, one line pointing at --help, and
// kExitUsage as the result.
int usageError(Console& console, const std::string& problem) {
  console.err << "mirolvanta-cli: " << problem << "\nTry 'mirolvanta-cli --help'.\n";
  return kExitUsage;
}

// The parser's complaint in our words where it has its own ("--password-file: 1
// required FILE:FILE missing").
std::string problemOf(const CLI::ParseError& error) {
  // For an ArgumentMismatch the text before the first colon is kept, so "--password-file: 1
  // required FILE:FILE missing" (colon at index 15) becomes "--password-file needs a file".
  std::string problem = error.what();
  const std::size_t colon = problem.find(':');
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr && colon != std::string::npos)
    return problem.substr(0, colon) + " needs a file";
  // Any other message keeps its text with only its first letter lowered, so it reads on after
  // "mirolvanta-cli: ".
  if (!problem.empty()) problem[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(problem[0])));
  return problem;
}

// The commands of the grammar. Dispatch is a switch over them with no default, so a
// command added here and forgotten there does not compile (-Wswitch).
enum class Command { Status, Setup, Passwd, Verify, Rekey, Lock, Unlock, Shred };

// A linear search over the eight names; a name not in the table gives nullopt, which dispatch
// reports as an unknown command.
std::optional<Command> commandNamed(const std::string& name) {
  static const std::pair<const char*, Command> kNames[] = {
      {"status", Command::Status}, {"setup", Command::Setup}, {"passwd", Command::Passwd}, {"verify", Command::Verify},
      {"rekey", Command::Rekey},   {"lock", Command::Lock},   {"unlock", Command::Unlock}, {"shred", Command::Shred}};
  for (const auto& [known, command] : kNames)
    if (name == known) return command;
  return std::nullopt;
}

// Runs the parsed command.
int dispatch(const std::string& name, Request& request, Console& console, const std::atomic<bool>* cancel) {
  const std::optional<Command> command = commandNamed(name);
  if (!command) return usageError(console, "unknown command '" + name + "'");
  JobOptions& options = request.options;
  // Giving both options is already refused during parsing, so this order only picks the kind. With
  // neither option, the kind stays as JobOptions set it.
  if (request.passwordStdin) options.password.kind = PasswordSource::Kind::Stdin;
  else if (!options.password.file.empty()) options.password.kind = PasswordSource::Kind::File;
  // Only setup and passwd run without paths; every other command needs at least one.
  const bool takesPaths = *command != Command::Setup && *command != Command::Passwd;
  if (takesPaths && request.paths.empty()) return usageError(console, "no path given");
  // Status and setup return before the settings check below, so neither of them is stopped by a
  // settings file that cannot be read.
  if (*command == Command::Status) return statusCommand(request.paths, console);
  if (*command == Command::Setup) return setupCommand(console);
  // Every other command takes the password the settings keep: settings that cannot be
  // read stop it here, so that a damaged file never passes for "no password set up".
  if (const Status readable = CheckConfigReadable(); !readable) {
    console.err << "mirolvanta-cli: " << readable.failure().message << "\n";
    return kExitItemFailed;
  }
  // Status and Setup have already returned above; their cases stay here only so that the switch
  // names every command.
  switch (*command) {
    case Command::Status: return statusCommand(request.paths, console);
    case Command::Setup: return setupCommand(console);
    case Command::Passwd: return passwdCommand(request.forgot, console);
    case Command::Verify: return verifyCommand(options, request.paths, console, cancel);
    case Command::Rekey:
      // Rekey with no old password has nothing to move files from, so it is refused as a usage
      // error before any file is touched.
      if (options.oldPasswordFiles.empty()) return usageError(console, "rekey needs --old-password-file");
      return rekeyCommand(options, request.paths, console, cancel);
    case Command::Lock: return jobCommand(Operation::Lock, options, request.paths, console, cancel);
    case Command::Unlock: return jobCommand(Operation::Unlock, options, request.paths, console, cancel);
    case Command::Shred: return jobCommand(Operation::Shred, options, request.paths, console, cancel);
  }
  // Reached only when the command holds a value outside the enum.
  return usageError(console, "unknown command '" + name + "'");
}

}  // namespace

int run(const std::vector<std::string>& args, Console& console, const std::atomic<bool>* cancel) {
  // An empty argument list never reaches the parser.
  if (args.empty()) return usageError(console, "no command given");
  // The bare word 'help' is answered before parsing, with the whole usage.
  if (args[0] == "help") {
    console.out << kUsage;
    return kExitOk;
  }
  Grammar grammar;
  // A first word that is neither an option nor a known command is refused here, so the message
  // names that word rather than repeating the parser's complaint.
  if (args[0][0] != '-' && grammar.commands.count(args[0]) == 0)
    return usageError(console, "unknown command '" + args[0] + "'");
  // CLI11's vector overload of parse expects the last argument first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());  // the parser takes them from the back
  try {
    grammar.app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // The help of the command asked about, or the whole usage.
    const std::vector<CLI::App*> chosen = grammar.app.get_subcommands();
    console.out << (chosen.empty() ? std::string(kUsage) : commandHelp(*chosen.front()));
    return kExitOk;
  } catch (const CLI::CallForVersion& version) {
    console.out << version.what() << "\n";
    return kExitOk;
  } catch (const CLI::ExcludesError&) {
    return usageError(console, "give the password only once");
  } catch (const CLI::ParseError& error) {
    return usageError(console, problemOf(error));
  }
  // A completion request is answered instead of running any command; an unsupported shell name
  // gives an empty script and a usage error.
  if (!grammar.request.completionShell.empty()) {
    const std::string script = completionScript(grammar, grammar.request.completionShell);
    if (script.empty()) return usageError(console, "completions are made for bash, zsh and fish");
    console.out << script;
    return kExitOk;
  }
  const std::vector<CLI::App*> chosen = grammar.app.get_subcommands();
  if (chosen.empty()) return usageError(console, "no command given");
  // A password option repeated on its own, as in "--password-file a --password-file b" (count 2),
  // is refused the same way as giving both kinds.
  for (const char* once : {"--password-stdin", "--password-file"}) {
    const CLI::Option* option = chosen.front()->get_option_no_throw(once);
    if (option != nullptr && option->count() > 1) return usageError(console, "give the password only once");
  }
  // Only the first matched subcommand is run, with the request the grammar filled while parsing.
  return dispatch(chosen.front()->get_name(), grammar.request, console, cancel);
}

}  // namespace mirolvanta::cli
