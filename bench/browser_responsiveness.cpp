// browser_responsiveness: how the window copes with a big folder.
//
//   QT_QPA_PLATFORM=offscreen browser_responsiveness [--files N]
//
// Creates a folder of N files (default 20,000), opens it in the main window's file
// list, then works on it as a user would: select every row, sort by each column both
// ways with every row selected, open another folder and come back, refresh. Prints how
// long each step took, the longest time the window's event loop was blocked during it
// (a 10 ms timer measures the gaps) and the most CPU time the window's thread spent in
// one such block; the worst of all comes last. Prints figures only.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <cstdio>
#include <functional>
#include <time.h>

#include "gui/FolderBrowser.h"
#include "gui/MainWindow.h"
#include "gui/Startup.h"

using namespace mirolvanta::gui;

namespace {

// The CPU time of the calling thread, in milliseconds.
double threadCpuMs() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Runs `step`, then events until `done` holds (at most two minutes); prints the time, the
// longest stall of the event loop, and the most CPU time the window's thread spent
// between two turns of the loop (on a busy machine a stall also holds the time other
// programs had the processor; the CPU time is the window's own share). Returns the
// longest stall.
qint64 measure(const char* name, const std::function<void()>& step, const std::function<bool()>& done) {
  QElapsedTimer clock, gap;
  qint64 longestGap = 0;
  double longestCpu = 0, cpuAtTick = threadCpuMs();
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longestGap = std::max(longestGap, gap.restart());
    const double cpu = threadCpuMs();
    longestCpu = std::max(longestCpu, cpu - cpuAtTick);
    cpuAtTick = cpu;
  });
  clock.start();
  gap.start();
  ticker.start(10);
  // The step itself runs inside the event loop, as a user's click does.
  QTimer::singleShot(0, step);
  QApplication::processEvents(QEventLoop::AllEvents, 50);
  while (!done() && clock.elapsed() < 120000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  // A little more, so that work queued by the step is measured too.
  const qint64 settleUntil = clock.elapsed() + 300;
  while (clock.elapsed() < settleUntil) QApplication::processEvents(QEventLoop::AllEvents, 50);
  longestGap = std::max(longestGap, gap.elapsed());
  longestCpu = std::max(longestCpu, threadCpuMs() - cpuAtTick);
  std::printf("  %-36s %6lld ms; longest stall %5lld ms (%4.0f ms of CPU)\n", name,
              static_cast<long long>(clock.elapsed() - 300), static_cast<long long>(longestGap), longestCpu);
  return longestGap;
}

}  // namespace

int main(int argc, char** argv) {
  useLocalTimeZoneFile();  // as the program does
  QApplication app(argc, argv);
  int files = 20000;
  for (int i = 1; i + 1 < argc; i += 2)
    if (QString(argv[i]) == "--files") files = QString(argv[i + 1]).toInt();

  QTemporaryDir dir;
  QDir(dir.path()).mkdir("big");
  QDir(dir.path()).mkdir("small");
  QFile(dir.filePath("small/one.txt")).open(QIODevice::WriteOnly);
  for (int i = 0; i < files; ++i) {
    QFile file(dir.filePath(QString("big/file%1.txt").arg(i, 5, 10, QChar('0'))));
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(i % 4096, 'x'));
  }
  MainWindow window(false);
  window.show();
  window.buildBrowserNow();
  FolderBrowser* browser = window.browser();
  const QString big = dir.filePath("big"), small = dir.filePath("small");
  const auto showing = [browser](const QString& folder, int rows) {
    // Counted from the model: listing 20,000 names after every batch of events would be
    // a stall of the benchmark's own making.
    return [browser, folder, rows] {
      const QTreeView* list = browser->detailsView();
      return browser->currentFolder() == folder && list->model()->rowCount(list->rootIndex()) == rows;
    };
  };

  std::printf("a folder of %d files\n", files);
  qint64 worst = 0;
  worst = std::max(worst, measure(
                              "open the folder", [&] { browser->navigate(big + "/"); }, showing(big, files)));
  worst = std::max(worst, measure(
                              "select every row", [&] { browser->detailsView()->selectAll(); }, [] { return true; }));
  QHeaderView* header = browser->detailsView()->header();
  for (int column = 0; column < 4; ++column)
    for (int turn = 0; turn < 2; ++turn) {
      const std::string name = "sort by column " + std::to_string(column) + (turn == 0 ? " (first click)" : " (again)");
      worst = std::max(worst, measure(
                                  name.c_str(), [&] { emit header->sectionClicked(column); }, [] { return true; }));
    }
  worst = std::max(worst, measure(
                              "open another folder", [&] { browser->navigate(small + "/"); }, showing(small, 1)));
  worst = std::max(worst, measure(
                              "come back", [&] { browser->navigate(big + "/"); }, showing(big, files)));
  worst =
      std::max(worst, measure(
                          "select every row again", [&] { browser->detailsView()->selectAll(); }, [] { return true; }));
  worst = std::max(worst, measure(
                              "refresh (F5)", [&] { browser->refresh(); }, showing(big, files)));
  std::printf("worst stall over all steps: %lld ms\n", static_cast<long long>(worst));
  return 0;
}
