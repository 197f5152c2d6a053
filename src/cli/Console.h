#pragma once
// The command line's view of its surroundings: three streams, whether they are
// terminals, and a way to ask for a secret without echo. The real one talks to the
// process's standard streams and /dev/tty; tests build one over string streams.

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "platform/SecureBuffer.h"

namespace mirolvanta::cli {

struct Console {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  bool interactive = false;    // a terminal is there to ask questions on
  bool errIsTerminal = false;  // progress lines go to standard error only then
  // Asks on the terminal without echo; nothing when there is no terminal or it ended.
  std::function<std::optional<platform::SecretString>(const std::string& prompt)> askSecret;
  // Asks on the terminal with echo (for yes/no and set-up answers, which may be secret).
  std::function<std::optional<platform::SecretString>(const std::string& prompt)> askLine;
};

// The process's own console.
Console systemConsole();

// Asks for one line: on the terminal when there is one (without echo when `hidden`),
// otherwise the next line of standard input (the prompt then goes to standard error).
// Nothing when the input has ended. The line is read into wiped memory and nowhere
// else: passwords and challenge answers come this way.
std::optional<platform::SecretString> askSecret(Console& console, const std::string& prompt, bool hidden);

// The same for an answer that is no secret (yes or no, a number, a folder).
std::optional<std::string> ask(Console& console, const std::string& prompt, bool hidden);

}  // namespace mirolvanta::cli
