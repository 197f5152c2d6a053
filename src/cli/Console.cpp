#include "cli/Console.h"

#include <fcntl.h>
#include <iostream>
#include <termios.h>
#include <unistd.h>

#include "platform/SecureBuffer.h"
#include "platform/UniqueFd.h"

namespace mirolvanta::cli {
namespace {

// Reads one line from the controlling terminal, optionally without echo, into wiped
// memory. The echo setting is restored on every path.
std::optional<platform::SecretString> askTerminal(const std::string& prompt, bool echo) {
  platform::UniqueFd tty(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
  if (!tty) return std::nullopt;
  // Echo goes off before the prompt appears, so nothing typed in answer to it is shown.
  termios saved{};
  const bool haveTermios = ::tcgetattr(tty.get(), &saved) == 0;
  if (haveTermios && !echo) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    ::tcsetattr(tty.get(), TCSAFLUSH, &quiet);
  }
  (void)platform::writeFully(tty.get(), std::span(reinterpret_cast<const std::uint8_t*>(prompt.data()), prompt.size()));
  platform::SecretString line;
  char c = 0;
  bool ended = false;
  for (;;) {
    const ssize_t got = ::read(tty.get(), &c, 1);
    if (got <= 0) {
      ended = line.empty();
      break;
    }
    if (c == '\n') break;
    line.push_back(c);
  }
  if (haveTermios && !echo) ::tcsetattr(tty.get(), TCSAFLUSH, &saved);
  platform::secureWipe(&c, 1);
  if (ended) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool haveTerminal() {
  platform::UniqueFd tty(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
  return tty.valid();
}

}  // namespace

std::optional<platform::SecretString> askSecret(Console& console, const std::string& prompt, bool hidden) {
  if (console.interactive) {
    if (hidden && console.askSecret) return console.askSecret(prompt);
    if (!hidden && console.askLine) return console.askLine(prompt);
  }
  console.err << prompt << std::flush;
  // Byte by byte into wiped memory: a std::string would leave copies as it grows.
  platform::SecretString line;
  char c = 0;
  bool any = false;
  while (console.in.get(c)) {
    any = true;
    if (c == '\n') break;
    line.push_back(c);
  }
  platform::secureWipe(&c, 1);
  if (!any) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!console.interactive) console.err << "\n";
  return line;
}

std::optional<std::string> ask(Console& console, const std::string& prompt, bool hidden) {
  const auto answer = askSecret(console, prompt, hidden);
  return answer ? std::optional<std::string>(std::string(answer->view())) : std::nullopt;
}

Console systemConsole() {
  Console console{std::cin, std::cout, std::cerr, false, false, {}, {}};
  console.interactive = haveTerminal();
  console.errIsTerminal = ::isatty(STDERR_FILENO) == 1;
  console.askSecret = [](const std::string& prompt) { return askTerminal(prompt, false); };
  console.askLine = [](const std::string& prompt) { return askTerminal(prompt, true); };
  return console;
}

}  // namespace mirolvanta::cli
