// browser_responsiveness: how the window copes with a big folder.
//
//   QT_QPA_PLATFORM=offscreen browser_responsiveness [--files N]
//
// Creates a folder of N files (default 20,000), opens it in the main window's file
// list and prints how long the listing took and the longest time the window's event
// loop was blocked meanwhile (a 10 ms timer measures the gaps). Prints figures only.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "gui/FolderBrowser.h"
#include "gui/MainWindow.h"

using namespace mirolvanta::gui;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  int files = 20000;
  for (int i = 1; i + 1 < argc; i += 2)
    if (QString(argv[i]) == "--files") files = QString(argv[i + 1]).toInt();

  QTemporaryDir dir;
  for (int i = 0; i < files; ++i) {
    QFile file(dir.filePath(QString("file%1.txt").arg(i, 5, 10, QChar('0'))));
    file.open(QIODevice::WriteOnly);
  }
  MainWindow window(false);
  window.show();
  window.buildBrowserNow();

  QElapsedTimer clock, gap;
  qint64 longestGap = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longestGap = std::max(longestGap, gap.restart());
  });
  bool loaded = false;
  QObject::connect(window.browser(), &FolderBrowser::listLoaded, [&] { loaded = true; });
  clock.start();
  gap.start();
  ticker.start(10);
  window.browser()->navigate(dir.path() + "/");
  while (!loaded || window.browser()->rowNames().size() < files) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    if (clock.elapsed() > 120000) break;
  }
  std::printf("folder of %d files: listed in %lld ms; longest event-loop stall %lld ms (10 ms timer)\n", files,
              static_cast<long long>(clock.elapsed()), static_cast<long long>(longestGap));
  return 0;
}
