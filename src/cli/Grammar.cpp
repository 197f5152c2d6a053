/*
 * Builds the command-line grammar once with CLI11 and reuses it three ways: the parser fills a
 * Request through each option's bound field, commandHelp formats one subcommand's help, and
 * completionScript writes a bash, zsh or fish script. The constructor registers each subcommand
 * through command(), which also records it by name in `commands`. The help and completion writers
 * walk that map, and since it is a std::map they list commands in name order. namedOptions,
 * takesPaths and takesFile read back what the constructor declared, so an option added there
 * reaches the help and all three scripts without further code.
 */
#include "cli/Grammar.h"

#include <cctype>
#include <sstream>

#include "Version.h"

namespace mirolvanta::cli {

// Every option writes into a field of `request`, so after parsing, the Request holds what the
// command line asked for.
Grammar::Grammar() {
  app.set_version_flag("-V,--version", std::string("mirolvanta-cli ") + kVersion, "show the version");
  app.set_help_flag("-h,--help", "show this help");
  // Zero or one subcommand, so --version, --help or --completion alone is a complete command line.
  app.require_subcommand(0, 1);
  // An empty group hides --completion from the generated help.
  app.add_option("--completion", request.completionShell, "print the completion script of bash, zsh or fish")
      ->group("");  // for packagers: not in the help
  // `options` refers to the Request's own JobOptions, so the bindings below write straight into
  // request.options.
  JobOptions& options = request.options;
  CLI::App* lock = command("lock", "compress and encrypt each file; pack each folder into one container");
  CLI::App* unlock = command("unlock", "the reverse; names without .mirolvanta are left alone");
  CLI::App* shred = command("shred", "overwrite each file several times, then delete it");
  CLI::App* rekey = command("rekey", "move locked files from an old password to the current one");
  CLI::App* verify = command("verify", "check that locked files and containers decode whole, changing nothing");
  CLI::App* status = command("status", "tell whether each path is locked, a container, plain or missing");
  command("setup", "choose three challenge questions, answer them, and set the password");
  CLI::App* passwd = command("passwd", "change the password, or reset it through the challenge questions");
  // The five job commands share both password sources. ExistingFile makes the parser reject a
  // password file that is not there, and excludes() rejects a line that gives both --password-file
  // and --password-stdin.
  for (CLI::App* job : {lock, unlock, shred, rekey, verify}) {
    CLI::Option* file =
        job->add_option("--password-file", options.password.file, "take the password from the first line of FILE");
    file->type_name("FILE")->check(CLI::ExistingFile);
    CLI::Option* fromStdin = job->add_flag("--password-stdin", request.passwordStdin,
                                           "take the password from the first line of standard input");
    file->excludes(fromStdin);
  }
  // Only lock and shred ask a confirmation question, so only they take --yes.
  for (CLI::App* asking : {lock, shred})
    asking->add_flag("-y,--yes", options.yes, "answer yes to the question before shredding or locking many files");
  // The same flag is declared on both commands, each with a description of what it does to a
  // file's other names.
  lock->add_flag("--force-links", options.forceLinks,
                 "lock files that have other names too (their content stays readable under those)");
  shred->add_flag("--force-links", options.forceLinks,
                  "shred files that have other names too (those then hold random bytes)");
  // Binding a vector lets the option repeat. allow_extra_args(false) takes one value per
  // occurrence, so the following words fall to PATH: `unlock --old-password-file a.txt x y` gives
  // oldPasswordFiles {a.txt} and paths {x, y}.
  for (CLI::App* old : {unlock, rekey, verify})
    old->add_option("--old-password-file", options.oldPasswordFiles,
                    "a password (the first line of FILE) that files locked before a change open with; repeatable")
        ->allow_extra_args(false)  // one file per --old-password-file; the paths follow
        ->type_name("FILE")
        ->check(CLI::ExistingFile);
  // PATH is a positional bound to the same request.paths on every command that takes paths;
  // takesPaths finds it again by this name.
  for (CLI::App* withPaths : {lock, unlock, shred, rekey, verify, status})
    withPaths->add_option("PATH", request.paths, "files and folders")->type_name("PATH");
  passwd->add_flag("--forgot", request.forgot, "reset the password by answering the three challenge questions");
}

// Each subcommand gets its own help flag, and its pointer is kept by name for the help and
// completion writers. The parent App owns the subcommand, so these pointers last as long as `app`.
CLI::App* Grammar::command(const std::string& name, const std::string& description) {
  CLI::App* sub = app.add_subcommand(name, description);
  sub->set_help_flag("-h,--help", "show this help");
  commands[name] = sub;
  return sub;
}

namespace {

// The options of a command that have a name (not its paths, not its help).
std::vector<const CLI::Option*> namedOptions(const CLI::App& command) {
  // nonpositional() drops PATH, and an empty group drops options hidden from the help.
  std::vector<const CLI::Option*> named;
  for (const CLI::Option* option : command.get_options())
    if (option->nonpositional() && !option->get_group().empty()) named.push_back(option);
  return named;
}

// get_option_no_throw gives null when no option of that name was added, which here means the
// command takes no paths (setup and passwd).
bool takesPaths(const CLI::App& command) { return command.get_option_no_throw("PATH") != nullptr; }

// The options that take a value take a file (their type is "FILE", and the parser adds
// its check's name: "FILE:FILE").
bool takesFile(const CLI::Option& option) { return option.get_type_name().rfind("FILE", 0) == 0; }

// "-y, --yes" or "--password-file FILE".
std::string spelling(const CLI::Option& option) {
  std::string names;
  // Short names come first. Each name is followed by ", ", and the resize below drops the last
  // separator, so {y} and {yes} give "-y, --yes".
  for (const std::string& name : option.get_snames()) names += "-" + name + ", ";
  for (const std::string& name : option.get_lnames()) names += "--" + name + ", ";
  names.resize(names.size() - 2);
  // Only options whose type name begins with FILE get the placeholder, so flags show their names
  // alone.
  if (takesFile(option)) names += " FILE";
  return names;
}

// "the reverse" as a sentence: "The reverse."
std::string sentence(std::string text) {
  // The cast to unsigned char keeps std::toupper's argument in range for bytes above 127.
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text + ".";
}

}  // namespace

std::string commandHelp(const CLI::App& command) {
  std::ostringstream out;
  // " [OPTIONS]" appears only when the command has more than one named option, and " PATH..." only
  // when it takes paths.
  out << "Usage: mirolvanta-cli " << command.get_name() << (namedOptions(command).size() > 1 ? " [OPTIONS]" : "")
      << (takesPaths(command) ? " PATH..." : "") << "\n\n"
      << sentence(command.get_description()) << "\n\nOptions:\n";
  for (const CLI::Option* option : namedOptions(command)) {
    const std::string names = spelling(*option);
    // Names are padded to a 24-column field, and longer ones get a single space. "-y, --yes" (9
    // characters) gets 15 spaces, while "--old-password-file FILE" (exactly 24) gets 1.
    out << "  " << names << std::string(names.size() < 24 ? 24 - names.size() : 1, ' ') << option->get_description()
        << "\n";
  }
  return out.str();
}

namespace {

// A description in single quotes for a shell script.
std::string quoted(const std::string& text) {
  // A quote cannot appear inside single quotes, so each one closes the quote, adds an escaped
  // quote and reopens it: it's becomes 'it'\''s'.
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string bashScript(const Grammar& grammar) {
  std::ostringstream out;
  // The first word after the program name completes from the command names and the global flags;
  // later words branch on the command in COMP_WORDS[1].
  out << "# bash completion for mirolvanta-cli\n_mirolvanta_cli() {\n"
      << "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} options=\n"
      << "  if [[ $COMP_CWORD -eq 1 ]]; then\n    COMPREPLY=($(compgen -W '";
  for (const auto& [name, command] : grammar.commands) out << name << " ";
  out << "-h --help -V --version' -- \"$cur\"))\n    return\n  fi\n  case ${COMP_WORDS[1]} in\n";
  for (const auto& [name, command] : grammar.commands) {
    out << "    " << name << ") options='";
    for (const CLI::Option* option : namedOptions(*command)) {
      for (const std::string& s : option->get_snames()) out << "-" << s << " ";
      for (const std::string& l : option->get_lnames()) out << "--" << l << " ";
    }
    // Steps back over the space after the last option name, so the closing quote overwrites it.
    out.seekp(-1, std::ios_base::cur);
    out << "'";
    // When the previous word is an option that takes a file, the current word completes as a file
    // name.
    for (const CLI::Option* option : namedOptions(*command))
      if (takesFile(*option))
        for (const std::string& l : option->get_lnames())
          out << "\n      [[ $prev == --" << l << " ]] && { COMPREPLY=($(compgen -f -- \"$cur\")); return; }";
    // A word not starting with - completes as a file for commands that take paths, and to nothing
    // for the others. A word starting with - falls through to the option list this branch set.
    out << "\n      [[ $cur != -* ]] && { COMPREPLY=(" << (takesPaths(*command) ? "$(compgen -f -- \"$cur\")" : "")
        << "); return; } ;;\n";
  }
  // -o filenames makes bash treat the replies as file names, for example adding a slash after
  // folders.
  out << "  esac\n  COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n}\n"
      << "complete -o filenames -F _mirolvanta_cli mirolvanta-cli\n";
  return out.str();
}

std::string zshScript(const Grammar& grammar) {
  std::ostringstream out;
  // `commands` holds name:description pairs, which _describe offers for the second word (CURRENT
  // == 2).
  out << "#compdef mirolvanta-cli\n_mirolvanta_cli() {\n  local -a commands\n  commands=(\n";
  for (const auto& [name, command] : grammar.commands)
    out << "    " << quoted(name + ":" + command->get_description()) << "\n";
  out << "  )\n  if (( CURRENT == 2 )); then\n    _describe command commands\n    return\n  fi\n"
      << "  case $words[2] in\n";
  for (const auto& [name, command] : grammar.commands) {
    out << "    " << name << ") _arguments -s";
    for (const CLI::Option* option : namedOptions(*command)) {
      std::string names;
      for (const std::string& s : option->get_snames()) names += "-" + s + " ";
      for (const std::string& l : option->get_lnames()) names += "--" + l + " ";
      names.pop_back();
      const std::string description =
          "[" + option->get_description() + "]" + (takesFile(*option) ? ":file:_files" : "");
      // An option that can take more than one value gets a leading *, so zsh offers it again after
      // it has been used.
      const bool many = option->get_expected_max() > 1;
      // A single name gives one spec, such as '--password-stdin[...]'. Several names give an
      // exclusion list and a brace expansion, such as '(-y --yes)'{-y,--yes}'[...]', so once one
      // of them is used, neither is offered again.
      if (names.find(' ') == std::string::npos) {
        out << " " << quoted((many ? "*" : "") + names + description);
      } else {
        out << " " << quoted("(" + names + ")") << "{";
        // Splits the space-separated names and joins them with commas for the brace expansion: "-y
        // --yes" becomes -y,--yes.
        for (std::size_t at = 0, next; at < names.size(); at = next + 1) {
          next = names.find(' ', at);
          if (next == std::string::npos) next = names.size();
          out << names.substr(at, next - at) << (next < names.size() ? "," : "");
        }
        out << "}" << quoted(description);
      }
    }
    // '*:path:_files' completes any number of remaining words as files.
    if (takesPaths(*command)) out << " '*:path:_files'";
    out << " ;;\n";
  }
  out << "  esac\n}\n_mirolvanta_cli \"$@\"\n";
  return out.str();
}

std::string fishScript(const Grammar& grammar) {
  std::ostringstream out;
  // -f turns file completion off by default. It comes back only through -F on options that take a
  // file and on commands that take paths.
  out << "# fish completion for mirolvanta-cli\ncomplete -c mirolvanta-cli -f\n"
      << "complete -c mirolvanta-cli -n __fish_use_subcommand -s h -l help -d 'show the help'\n"
      << "complete -c mirolvanta-cli -n __fish_use_subcommand -s V -l version -d 'show the version'\n";
  for (const auto& [name, command] : grammar.commands) {
    out << "complete -c mirolvanta-cli -n __fish_use_subcommand -a " << name << " -d "
        << quoted(command->get_description()) << "\n";
    // Each option below is offered only once its command has been typed.
    const std::string when = "-n '__fish_seen_subcommand_from " + name + "'";
    for (const CLI::Option* option : namedOptions(*command)) {
      out << "complete -c mirolvanta-cli " << when;
      for (const std::string& s : option->get_snames()) out << " -s " << s;
      for (const std::string& l : option->get_lnames()) out << " -l " << l;
      // -r marks the option as needing an argument, and -F completes that argument as a file name.
      out << (takesFile(*option) ? " -r -F" : "") << " -d " << quoted(option->get_description()) << "\n";
    }
    if (takesPaths(*command)) out << "complete -c mirolvanta-cli " << when << " -F\n";
  }
  return out.str();
}

}  // namespace

// Names are matched exactly and are case-sensitive. Any other shell gives an empty string for the
// caller to handle.
std::string completionScript(const Grammar& grammar, const std::string& shell) {
  if (shell == "bash") return bashScript(grammar);
  if (shell == "zsh") return zshScript(grammar);
  if (shell == "fish") return fishScript(grammar);
  return {};
}

}  // namespace mirolvanta::cli
