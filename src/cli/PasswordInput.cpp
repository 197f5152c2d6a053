#include <cerrno>
#include <cstring>
#include <fstream>
#include <istream>

#include "cli/Cli.h"
#include "cli/Commands.h"
#include "platform/Utf16.h"

namespace mirolvanta::cli {
namespace {

// The first line, without its line end (LF or CR LF).
std::optional<std::string> firstLine(std::istream& in) {
  std::string line;
  if (!std::getline(in, line) && line.empty()) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

std::optional<std::string> obtainPassword(const PasswordSource& source, bool confirm, Console& console,
                                          int& exitCode) {
  std::optional<std::string> password;
  switch (source.kind) {
    case PasswordSource::Kind::File: {
      std::ifstream file(source.file, std::ios::binary);
      if (!file) {
        console.err << "mirolvanta-cli: " << source.file << ": cannot read the password file: "
                    << std::strerror(errno) << "\n";
        exitCode = kExitUsage;
        return std::nullopt;
      }
      password = firstLine(file);
      break;
    }
    case PasswordSource::Kind::Stdin:
      password = firstLine(console.in);
      break;
    case PasswordSource::Kind::Terminal:
      if (!console.interactive || !console.askSecret) {
        console.err << "mirolvanta-cli: no terminal to ask for the password on; "
                       "use --password-file or --password-stdin\n";
        exitCode = kExitUsage;
        return std::nullopt;
      }
      password = console.askSecret("Password: ");
      if (password && confirm) {
        const auto again = console.askSecret("Repeat password: ");
        if (!again || *again != *password) {
          console.err << "mirolvanta-cli: the passwords are different\n";
          exitCode = kExitPassword;
          return std::nullopt;
        }
      }
      break;
  }
  if (!password || password->empty()) {
    console.err << "mirolvanta-cli: please enter a password\n";
    exitCode = kExitPassword;
    return std::nullopt;
  }
  if (!platform::isValidUtf8(*password)) {
    console.err << "mirolvanta-cli: the password is not valid UTF-8 text\n";
    exitCode = kExitPassword;
    return std::nullopt;
  }
  return password;
}

}  // namespace mirolvanta::cli
