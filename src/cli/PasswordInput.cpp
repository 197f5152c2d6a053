/*
 * Gets the password for a command from one of three sources: the first line of a file, the first
 * line of standard input, or a terminal prompt that can be asked twice. Every source then has to
 * yield a non-empty, valid UTF-8 password, or the caller gets nullopt and an exit code. The two
 * line readers drop one trailing CR, so CR LF and LF files give the same password.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <istream>
#include <unistd.h>

#include "cli/Cli.h"
#include "cli/Commands.h"
#include "platform/UniqueFd.h"
#include "platform/Utf16.h"

namespace mirolvanta::cli {
namespace {

// The first line, without its line end (LF or CR LF), read straight into wiped memory.
std::optional<platform::SecretString> firstLine(std::istream& in) {
  platform::SecretString line;
  bool any = false;
  // Characters are copied one at a time straight into the wiped string, stopping at the first LF
  // or at end of input.
  for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
    any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  // nullopt only when input ends before any byte; a bare "\n" gives an empty password, which
  // obtainPassword rejects.
  if (!any) return std::nullopt;
  // Only one CR comes off: "abc\r\n" yields "abc", and "abc\r\r\n" yields "abc\r".
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The first line of a password file. Read through the descriptor in small wiped pieces:
// a file stream would keep the bytes in a buffer of its own that is freed unwiped.
std::optional<platform::SecretString> firstLineOfFile(const std::string& path, int& error) {
  const platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd) {
    error = errno;
    return std::nullopt;
  }
  platform::SecretString line;
  platform::SecureArray<256> piece;
  bool any = false;
  for (;;) {
    const ssize_t got = ::read(fd.get(), piece.data(), piece.size());
    // A read cut short by a signal is retried, not reported as a failure.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      return std::nullopt;
    }
    if (got == 0) break;
    any = true;
    const std::uint8_t* begin = piece.data();
    const std::uint8_t* end = begin + got;
    // Bytes before the first LF in this piece are kept and the loop ends there; a line longer than
    // 256 bytes spans pieces. For "pw\nmore", only "pw" is kept.
    const std::uint8_t* newline = std::find(begin, end, std::uint8_t{'\n'});
    for (const std::uint8_t* at = begin; at != newline; ++at) line.push_back(static_cast<char>(*at));
    if (newline != end) break;
  }
  // An empty file gives an empty password rather than nullopt, so it is reported as a missing
  // password, not as a read error.
  if (!any) return platform::SecretString();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

std::optional<platform::SecretString> obtainPassword(const PasswordSource& source, bool confirm, Console& console,
                                                     int& exitCode) {
  std::optional<platform::SecretString> password;
  switch (source.kind) {
    case PasswordSource::Kind::File: {
      int error = 0;
      password = firstLineOfFile(source.file, error);
      if (!password) {
        console.err << "mirolvanta-cli: " << source.file << ": cannot read the password file: " << std::strerror(error)
                    << "\n";
        // A file that cannot be read is a usage error (kExitUsage); a file that reads but holds no
        // usable password gets kExitPassword below.
        exitCode = kExitUsage;
        return std::nullopt;
      }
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
      // Only the terminal source asks for confirmation; with a file or standard input, confirm has
      // no effect.
      if (password && confirm) {
        const auto again = console.askSecret("Repeat password: ");
        // A second prompt that returns nothing counts as a mismatch.
        if (!again || again->view() != password->view()) {
          console.err << "mirolvanta-cli: the passwords are different\n";
          exitCode = kExitPassword;
          return std::nullopt;
        }
      }
      break;
  }
  // Catches an empty file or line, empty standard input, and a terminal prompt that returned
  // nothing.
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
