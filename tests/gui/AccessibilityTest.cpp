// What a screen reader and a keyboard user get from the windows: every control has an
// accessible name, the strength meter says its level in words, and Tab goes through a
// dialog in reading order. Offscreen.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "AllWindows.h"
#include "TestSupport.h"
#include "gui/StrengthMeter.h"

using namespace mirolvanta;
using namespace mirolvanta::gui;
using guitest::allWindows;

namespace {

// The controls of `top` a user can reach or operate: buttons, fields, lists, trees,
// combo and check boxes, and anything else Tab stops at. Widgets hidden on purpose
// (an unused wizard button) and other windows (a combo box's popup) are left out.
QList<QWidget*> controlsOf(QWidget* top) {
  QList<QWidget*> found;
  for (QWidget* widget : top->findChildren<QWidget*>()) {
    if (widget->window() != top || widget->isHidden()) continue;
    const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                         qobject_cast<QComboBox*>(widget) || (widget->focusPolicy() & Qt::TabFocus);
    if (control) found << widget;
  }
  return found;
}

QString describeWidget(const QWidget* widget) {
  return QString("%1 \"%2\"").arg(widget->metaObject()->className(), widget->objectName());
}

// Focusable, visible and enabled: where Tab stops.
bool isTabStop(const QWidget* widget, const QWidget* top) {
  return widget->window() == top && widget->isVisible() && widget->isEnabled() &&
         (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

// The tab stops of `top` as they are read: rows from top to bottom (widgets whose middle
// lies within a row's height share it), each row from left to right.
QList<QWidget*> readingOrder(QWidget* top) {
  QList<QWidget*> stops;
  for (QWidget* widget : top->findChildren<QWidget*>())
    if (isTabStop(widget, top)) stops << widget;
  const auto area = [top](const QWidget* w) { return QRect(w->mapTo(top, QPoint(0, 0)), w->size()); };
  std::stable_sort(stops.begin(), stops.end(),
                   [&](const QWidget* a, const QWidget* b) { return area(a).top() < area(b).top(); });
  QList<QList<QWidget*>> rows;
  for (QWidget* widget : stops) {
    const QRect rowArea = rows.isEmpty() ? QRect() : area(rows.last().first());
    if (!rows.isEmpty() && area(widget).center().y() <= rowArea.bottom()) rows.last() << widget;
    else rows << QList<QWidget*>{widget};
  }
  QList<QWidget*> ordered;
  for (QList<QWidget*>& row : rows) {
    std::stable_sort(row.begin(), row.end(),
                     [&](const QWidget* a, const QWidget* b) { return area(a).left() < area(b).left(); });
    ordered << row;
  }
  return ordered;
}

// The tab stops as Tab visits them, from `first` on.
QList<QWidget*> tabOrder(QWidget* first, QWidget* top, qsizetype count) {
  QList<QWidget*> visited{first};
  for (QWidget* widget = first->nextInFocusChain(); visited.size() < count && widget != first;
       widget = widget->nextInFocusChain())
    if (isTabStop(widget, top)) visited << widget;
  return visited;
}

QStringList names(const QList<QWidget*>& widgets) {
  QStringList out;
  for (const QWidget* widget : widgets) out << describeWidget(widget);
  return out;
}

// Types like a user would (ASCII only).
void type(QLineEdit* edit, const QString& text) {
  edit->clear();
  QTest::keyClicks(edit, text);
}

}  // namespace

class AccessibilityTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { m_home = std::make_unique<test::ScopedConfigHome>(); }
  void cleanup() { m_home.reset(); }

  void everyControlHasAnAccessibleName_data() { guitest::addWindowRows(); }

  void everyControlHasAnAccessibleName() {
    QFETCH(int, index);
    const std::unique_ptr<QWidget> window = allWindows()[static_cast<std::size_t>(index)].make();
    const QList<QWidget*> controls = controlsOf(window.get());
    QVERIFY(!controls.isEmpty());
    QStringList unnamed;
    for (QWidget* control : controls) {
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
      if (accessible == nullptr || accessible->text(QAccessible::Name).trimmed().isEmpty())
        unnamed << describeWidget(control);
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable("no accessible name: " + unnamed.join(", ")));
  }

  void strengthMeterSaysItsLevelInWords_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("level");
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("short, one kind") << "abc"
                                     << "weak";
    QTest::newRow("longer, one kind") << "abcdefgh"
                                      << "medium";
    QTest::newRow("long, mixed, digits, symbol") << "Abcdef12!"
                                                 << "strong";
  }

  void strengthMeterSaysItsLevelInWords() {
    QFETCH(QString, password);
    QFETCH(QString, level);
    ChangePasswordDialog dialog;
    dialog.show();
    type(dialog.password, "x");  // a change to follow, whatever the row
    type(dialog.password, password);
    QVERIFY(dialog.meter->levelLabel() != nullptr);
    QCOMPARE(dialog.meter->levelLabel()->text(), level);
    QVERIFY(dialog.meter->levelLabel()->isVisible());
    QCOMPARE(dialog.meter->accessibleDescription(), level);
    QCOMPARE(dialog.meter->accessibleName(), QString("Password strength"));
    // The label sits beside the bar, not under or over it.
    const QPoint bar = dialog.meter->mapTo(&dialog, QPoint(dialog.meter->width(), 0));
    const QPoint label = dialog.meter->levelLabel()->mapTo(&dialog, QPoint(0, 0));
    QVERIFY(label.x() >= bar.x());
  }

  // The main window's order is the desktop's (menus, toolbar, panes); the progress
  // dialog has one button.
  void tabFollowsReadingOrder_data() { guitest::addWindowRows({"main window", "progress"}); }

  void tabFollowsReadingOrder() {
    QFETCH(int, index);
    const std::unique_ptr<QWidget> window = allWindows()[static_cast<std::size_t>(index)].make();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QList<QWidget*> reading = readingOrder(window.get());
    QVERIFY(reading.size() >= 2);
    QCOMPARE(names(tabOrder(reading.first(), window.get(), reading.size())), names(reading));
  }

  // The questions page: question 1, answer 1, question 2, ... then the wizard's buttons.
  void tabFollowsReadingOrderOnTheQuestionsPage() {
    SetupWizard wizard;
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    wizard.next();
    QCOMPARE(wizard.currentPage(), wizard.questionsPage);
    const QList<QWidget*> reading = readingOrder(&wizard);
    QVERIFY(reading.size() >= 6);
    QCOMPARE(reading.first(), static_cast<QWidget*>(wizard.questionsPage->lists[0]));
    QCOMPARE(names(tabOrder(reading.first(), &wizard, reading.size())), names(reading));
  }

 private:
  std::unique_ptr<test::ScopedConfigHome> m_home;
};

QTEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
