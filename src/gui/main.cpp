// mirolvanta: the window program. One instance serves the user; the password is asked
// before any window opens. The command line is described in gui/StartRequest.h.

#include <QApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <cstdio>

#include "platform/ProcessHardening.h"
#include "platform/AppLog.h"
#include "gui/Artwork.h"
#include "gui/CommandIds.h"
#include "gui/InstanceChannel.h"
#include "gui/MainWindow.h"
#include "app/Session.h"
#include "gui/PasswordGate.h"
#include "gui/StartRequest.h"
#include "gui/Translations.h"
#include "gui/Startup.h"
#include "gui/VerbRunner.h"

using namespace mirolvanta;
using namespace mirolvanta::gui;

namespace {

QStringList argumentsOf(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  return arguments;
}

// A later start with commands on items: they go to the running instance.
int handOverVerbs(InstanceChannel& channel, const StartRequest& request) {
  switch (channel.claimForVerbs(verbText(request.verbs))) {
    case InstanceChannel::Role::Second: return 0;
    case InstanceChannel::Role::Refused:
      std::fputs(qPrintable(QCoreApplication::translate(
                     "main", "mirolvanta: the running Mirolvanta did not take the request; quit it and try again.\n")),
                 stderr);
      return 1;
    default: return -1;  // this is the first instance, or one that runs alone
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The password lives in this process's memory: no core dump may carry it to disk.
  platform::disableCoreDumps();
  // --help and --version are answered before anything needs a display.
  const StartRequest request = parseStartRequest(argumentsOf(argc, argv));
  if (request.kind == StartRequest::Kind::Print || request.kind == StartRequest::Kind::Error) {
    std::fputs(request.text.toLocal8Bit().constData(), request.kind == StartRequest::Kind::Print ? stdout : stderr);
    return request.kind == StartRequest::Kind::Print ? 0 : 2;
  }
  const bool verbs = request.kind == StartRequest::Kind::Verbs;
  useLocalTimeZoneFile();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Mirolvanta");
  QApplication::setWindowIcon(artwork::appIcon());
  // The desktop's language, before any text is made.
  installTranslations();
  // Closing the window hides it; only Exit ends the program.
  QApplication::setQuitOnLastWindowClosed(false);

  // The one diagnostic log of the process, switched off in normal operation.
  AppLog log("mirollog.log", "");
  log.setEnabled(false);

  InstanceChannel channel;
  // Started for commands on items, the window opens (when asked to) at the first item.
  const QString commandLine = verbs                  ? request.verbs.paths.front()
                              : request.optionsGiven ? QString()
                                                     : commandLineOf(QApplication::arguments());
  if (verbs) {
    if (const int handedOver = handOverVerbs(channel, request); handedOver >= 0) return handedOver;
  } else if (channel.claim(commandLine) == InstanceChannel::Role::Second) {
    return 1;  // handed over
  }
  channel.setSharedText(commandLine);
  // Commands handed over while the password is asked wait for the window.
  QStringList earlyVerbs;
  const QMetaObject::Connection early = QObject::connect(&channel, &InstanceChannel::verbsReceived,
                                                         [&earlyVerbs](const QString& text) { earlyVerbs << text; });

  auto password = runPasswordGate(realGateDialogs());
  if (!password) return 0;
  app::session().open(std::move(*password));

  MainWindow window(QSystemTrayIcon::isSystemTrayAvailable());
  if (const QScreen* screen = QGuiApplication::primaryScreen()) window.setGeometry(initialGeometry(screen->geometry()));
  QObject::connect(&channel, &InstanceChannel::handOverReceived, &window, &MainWindow::handOver);
  VerbRunner runner(window);
  QObject::disconnect(early);
  QObject::connect(&channel, &InstanceChannel::verbsReceived, &runner, &VerbRunner::enqueueText);
  if (verbs) {
    // Only the commands were asked for: no window, and the program ends with them
    // unless the window has been shown meanwhile.
    window.setStartPath(&channel.sharedText());
    runner.whenIdle = [&window] {
      if (window.isHidden()) window.onCommand(cmd::kExit);
    };
    runner.enqueue(request.verbs);
  } else {
    showAtStart(window, commandLine, channel);
  }
  for (const QString& text : earlyVerbs) runner.enqueueText(text);
  const int code = QApplication::exec();
  app::session().end();  // the password goes with the session, before the program does
  return code;
}
