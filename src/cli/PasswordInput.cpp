#include <cerrno>
#include <cstring>
#include <fstream>
#include <istream>

#include "cli/Cli.h"
#include "cli/Commands.h"
#include "platform/Utf16.h"

namespace mirolvanta::cli {
namespace {

// The first line, without its line end (LF or CR LF), read straight into wiped memory.
std::optional<platform::SecretString> firstLine(std::istream& in) {
  platform::SecretString line;
  bool any = false;
  for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
    any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  if (!any) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

std::optional<platform::SecretString> obtainPassword(const PasswordSource& source, bool confirm, Console& console,
                                                     int& exitCode) {
  std::optional<platform::SecretString> password;
  switch (source.kind) {
    case PasswordSource::Kind::File: {
      std::ifstream file(source.file, std::ios::binary);
      if (!file) {
        console.err << "mirolvanta-cli: " << source.file << ": cannot read the password file: " << std::strerror(errno)
                    << "\n";
        exitCode = kExitUsage;
        return std::nullopt;
      }
      password = firstLine(file);
      break;
    }
    case PasswordSource::Kind::Stdin: password = firstLine(console.in); break;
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
        if (!again || again->view() != password->view()) {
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
