#pragma once
// The grammar of mirolvanta-cli: every command with its options, defined once for the
// parser, for each command's --help and for the shell completions.

#include <CLI/CLI.hpp>
#include <map>
#include <string>
#include <vector>

#include "cli/Commands.h"

namespace mirolvanta::cli {

// What one command line asked for, filled in by the parser.
struct Request {
  JobOptions options;
  bool passwordStdin = false;
  bool forgot = false;
  std::string completionShell;  // --completion SHELL: print that shell's completion script
  std::vector<std::string> paths;
};

struct Grammar {
  Grammar();
  CLI::App app{"Locks, unlocks and reports files and folders.", "mirolvanta-cli"};
  Request request;
  std::map<std::string, CLI::App*> commands;

 private:
  CLI::App* command(const std::string& name, const std::string& description);
};

// One command's help: its usage line, what it does, and its options.
[[nodiscard]] std::string commandHelp(const CLI::App& command);

// The completion script of the grammar for "bash", "zsh" or "fish"; empty for another.
[[nodiscard]] std::string completionScript(const Grammar& grammar, const std::string& shell);

}  // namespace mirolvanta::cli
