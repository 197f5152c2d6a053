#pragma once
// What the window program is asked to do by its command line:
//
//   mirolvanta [PATH | /m]                       as ever: the whole line is one string, the
//                                                start path (or /m: start in the tray)
//   mirolvanta --lock | --unlock | --shred PATH...   that command on those items
//   mirolvanta --open PATH...                    show the items and offer to unlock the
//                                                locked ones (a file manager's double-click)
//   mirolvanta --help | --version                printed; needs no display
//
// A command without PATH (a desktop launcher's action, run with no files) starts the
// window as an empty line does: the user picks the items there.
//
// The options are looked for only when one of them stands on the line, so that every
// other line stays one string exactly as before.

#include <QString>
#include <QStringList>
#include <optional>

namespace mirolvanta::gui {

enum class Verb { Lock, Unlock, Shred, Open };

struct VerbRequest {
  Verb verb = Verb::Open;
  QStringList paths;  // absolute
  friend bool operator==(const VerbRequest&, const VerbRequest&) = default;
};

struct StartRequest {
  enum class Kind { CommandLine, Verbs, Print, Error };
  Kind kind = Kind::CommandLine;
  bool optionsGiven = false;  // with CommandLine: the line held options, so it names no path
  VerbRequest verbs;          // with Verbs
  QString text;               // with Print (standard output, exit 0) and Error (standard error, exit 2)
};

// `arguments` as main() receives them, the program's name first.
[[nodiscard]] StartRequest parseStartRequest(const QStringList& arguments);

// The text of a hand-over of verbs: the verb's name and the paths, separated by NULs
// (the one character no path holds). Every path must be absolute, or nothing is read.
[[nodiscard]] QString verbText(const VerbRequest& request);
[[nodiscard]] std::optional<VerbRequest> verbRequestOf(const QString& text);

}  // namespace mirolvanta::gui
