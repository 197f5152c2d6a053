/*
 * Turns the program's arguments into a StartRequest and packs a VerbRequest into a text for
 * another running instance and back. A line with none of our exact option strings is left whole as
 * a command line. Otherwise QCommandLineParser reads it. Help and version print. Exactly one verb
 * is required. A verb with no paths only starts the window; with paths it becomes a Verbs request
 * whose paths are made absolute. The hand-over text joins the verb's name and the paths with NULs,
 * and reading it back refuses any list that is empty or holds a relative path.
 */
#include "gui/StartRequest.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <array>
#include <utility>

#include "Version.h"

namespace mirolvanta::gui {
namespace {

// The one table of verbs: the parser's options, nameOf and verbRequestOf all walk it, so a verb
// added here gets an option and a hand-over name together.
constexpr std::array<std::pair<const char*, Verb>, 4> kVerbs{
    {{"lock", Verb::Lock}, {"unlock", Verb::Unlock}, {"shred", Verb::Shred}, {"open", Verb::Open}}};

const char* nameOf(Verb verb) {
  for (const auto& [name, each] : kVerbs)
    if (each == verb) return name;
  return "";
}

QString tr(const char* text) { return QCoreApplication::translate("StartRequest", text); }

QString helpText() {
  return tr(
      "Usage: mirolvanta [PATH | /m]\n"
      "       mirolvanta --lock | --unlock | --shred PATH...\n"
      "       mirolvanta --open PATH...\n"
      "Locks, unlocks and shreds files and folders with your password.\n"
      "\n"
      "  PATH              open the window at PATH\n"
      "  /m                start in the notification area, without a window\n"
      "  --lock PATH...    lock these files and folders\n"
      "  --unlock PATH...  unlock these locked files and folders\n"
      "  --shred PATH...   overwrite and delete these files and folders (asks first)\n"
      "  --open PATH...    show these items and offer to unlock the locked ones\n"
      "  -h, --help        show this help and exit\n"
      "  -v, --version     show the version and exit\n"
      "\n"
      "Without PATH, --lock, --unlock, --shred and --open open the window.\n"
      "When Mirolvanta already runs, the request goes to it and this start ends.\n");
}

// Starts at 1 to skip the program's name and matches whole arguments only, so "mirolvanta -hv" or
// "--lock=x" finds nothing and the line stays one start string.
bool hasOptionOfOurs(const QStringList& arguments) {
  static const QStringList kOptions{"-h", "--help", "-v", "--version", "--lock", "--unlock", "--shred", "--open"};
  for (qsizetype i = 1; i < arguments.size(); ++i)
    if (kOptions.contains(arguments[i])) return true;
  return false;
}

// For "nothing to do" the text is "mirolvanta: nothing to do", a newline, "Try 'mirolvanta
// --help'." and a newline.
StartRequest error(const QString& message) {
  return {StartRequest::Kind::Error,
          false,
          {},
          QStringLiteral("mirolvanta: ") + message + '\n' + tr("Try 'mirolvanta --help'.") + '\n'};
}

}  // namespace

StartRequest parseStartRequest(const QStringList& arguments) {
  // The default request is CommandLine with optionsGiven false: the caller keeps using the whole
  // line.
  if (!hasOptionOfOurs(arguments)) return {};
  QCommandLineParser parser;
  const QCommandLineOption help(QStringList{"h", "help"});
  const QCommandLineOption version(QStringList{"v", "version"});
  parser.addOptions({help, version});
  for (const auto& [name, verb] : kVerbs) parser.addOption(QCommandLineOption(QString::fromLatin1(name)));
  // An unknown option beside ours, such as "--lock --foo", ends here with the parser's own
  // message.
  if (!parser.parse(arguments)) return error(parser.errorText());
  // Help is checked before version and the verbs, so "--help --lock x" only prints the help.
  if (parser.isSet(help)) return {StartRequest::Kind::Print, false, {}, helpText()};
  if (parser.isSet(version))
    return {StartRequest::Kind::Print, false, {}, QStringLiteral("mirolvanta %1\n").arg(kVersion)};

  // The second verb found fails, so "--lock --shred a" is an error whatever their order on the
  // line.
  std::optional<Verb> chosen;
  for (const auto& [name, verb] : kVerbs) {
    if (!parser.isSet(QString::fromLatin1(name))) continue;
    if (chosen) return error(tr("give one of --lock, --unlock, --shred and --open"));
    chosen = verb;
  }
  if (!chosen) return error(tr("nothing to do"));
  // optionsGiven tells the caller that this line is options, not a path to open.
  if (parser.positionalArguments().isEmpty()) return {StartRequest::Kind::CommandLine, true, {}, {}};
  StartRequest request{StartRequest::Kind::Verbs, false, {*chosen, {}}, {}};
  // Absolute, because a running instance that takes the request over has another
  // current folder.
  for (const QString& path : parser.positionalArguments()) request.verbs.paths << QFileInfo(path).absoluteFilePath();
  return request;
}

QString verbText(const VerbRequest& request) {
  // Lock on /a and /b gives "lock", NUL, "/a", NUL, "/b".
  return (QStringList{QString::fromLatin1(nameOf(request.verb))} + request.paths).join(QChar(0));
}

std::optional<VerbRequest> verbRequestOf(const QString& text) {
  // split always returns at least one part, so front() exists even for a text without a NUL.
  const QStringList parts = text.split(QChar(0));
  for (const auto& [name, verb] : kVerbs) {
    if (parts.front() != QLatin1String(name)) continue;
    VerbRequest request{verb, parts.mid(1)};
    // A verb's name with no paths after it is refused.
    if (request.paths.isEmpty()) return std::nullopt;
    // A relative path would be read against the running instance's current folder,
    // not the sender's: it could name any item.
    for (const QString& path : request.paths)
      if (!path.startsWith('/')) return std::nullopt;
    return request;
  }
  return std::nullopt;
}

}  // namespace mirolvanta::gui
