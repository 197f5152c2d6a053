// mirolvanta: the window program. One instance serves the user; the password is asked
// before any window opens.

#include <QApplication>
#include <QScreen>
#include <QSystemTrayIcon>

#include "platform/ProcessHardening.h"
#include "engine/AppLog.h"
#include "gui/Artwork.h"
#include "gui/InstanceChannel.h"
#include "gui/MainWindow.h"
#include "gui/PasswordGate.h"
#include "gui/Startup.h"

using namespace mirolvanta;
using namespace mirolvanta::gui;

int main(int argc, char** argv) {
  // The password lives in this process's memory: no core dump may carry it to disk.
  platform::disableCoreDumps();
  useLocalTimeZoneFile();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Mirolvanta");
  QApplication::setWindowIcon(artwork::appIcon());
  // Closing the window hides it; only Exit ends the program.
  QApplication::setQuitOnLastWindowClosed(false);

  // The one diagnostic log of the process, switched off in normal operation.
  AppLog log("mirollog.log", "");
  log.setEnabled(false);

  const QString commandLine = commandLineOf(QApplication::arguments());
  InstanceChannel channel;
  if (channel.claim(commandLine) == InstanceChannel::Role::Second) return 1;  // handed over
  channel.setSharedText(commandLine);

  auto password = runPasswordGate(realGateDialogs());
  if (!password) return 0;
  setVerifiedPassword(std::move(*password));

  MainWindow window(QSystemTrayIcon::isSystemTrayAvailable());
  if (const QScreen* screen = QGuiApplication::primaryScreen()) window.setGeometry(initialGeometry(screen->geometry()));
  QObject::connect(&channel, &InstanceChannel::handOverReceived, &window, &MainWindow::handOver);
  showAtStart(window, commandLine, channel);
  return QApplication::exec();
}
