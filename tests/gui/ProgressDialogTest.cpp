// The progress dialog goes by bytes: a tree locked as one item moves the bar and shows
// the rate and the time left before the item ends.

#include <QLabel>
#include <QProgressBar>
#include <QtTest>
#include <filesystem>

#include "TestSupport.h"
#include "fileops/JobRunner.h"
#include "gui/ProgressDialog.h"

using namespace mirolvanta;
using namespace mirolvanta::gui;
namespace fs = std::filesystem;

class ProgressDialogTest : public QObject {
  Q_OBJECT

 private slots:
  // Locks one tree of 64 MiB plus 10 bytes as a single item, so only byte progress can move the
  // bar. At least one value strictly between 0 and 100 must appear.
  void aTreeMovesTheBarByBytes() {
    test::TempDir dir;
    fs::create_directories(dir.path() / "tree" / "sub");
    test::writeBytes(dir.path() / "tree" / "big", test::patternBytes(64 << 20, 3));
    test::writeBytes(dir.path() / "tree" / "sub" / "small", test::Bytes(10, 's'));
    LockJob job("password", {dir.path() / "tree"});
    ProgressDialog dialog(job);
    QList<int> values;
    QStringList rates;
    connect(dialog.bar, &QProgressBar::valueChanged, this, [&](int value) { values << value; });
    // Every 50 ms while no item has finished, records the rate line. One sample must match, e.g.
    // "37% of 64.0 MiB, 120 MiB/s, about 1 s left".
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
      if (job.processedItems() == 0) rates << dialog.rateLine->text();
    });
    watch.start(50);
    // exec() runs the event loop, so the timer and the bar's signal fire while the job works.
    // wait() then makes sure the job has ended before its counts are read.
    dialog.exec();
    job.wait();
    QCOMPARE(job.doneItems(), 1);
    bool between = false;
    for (int value : values) between = between || (value > 0 && value < 100);
    QVERIFY2(between, qPrintable(QString("bar values: %1").arg(values.size())));
    QVERIFY2(rates.filter(QRegularExpression("^\\d+% of 64.0 MiB, .+/s, about .+ left$")).size() > 0,
             qPrintable(rates.join(" | ")));
  }
};

QTEST_MAIN(ProgressDialogTest)
#include "ProgressDialogTest.moc"
