/*
 * Builds and shows the program's message boxes through one replaceable presenter. showInformation,
 * showError and askYesNo each wrap their arguments into a ShownMessage and call whatever
 * presenter() holds. By default that is realPresenter, which builds a box with makeMessageBox and
 * runs it modally. setMessagePresenter swaps the held function and hands back the previous one, so
 * a caller can put it back afterwards.
 */
#include "gui/MessageBoxes.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace mirolvanta::gui {
namespace {

// Wide enough that the window manager shows the whole caption.
constexpr int kMinimumBoxWidth = 300;
constexpr int kShownDetailLines = 10;

bool realPresenter(QWidget* parent, const ShownMessage& message) {
  const auto box = makeMessageBox(parent, message);
  const int answer = box->exec();
  // Only a question's answer carries meaning: Yes gives true and any other answer false, while
  // information and error boxes report true whatever is clicked.
  return message.kind == MessageKind::Question ? answer == QMessageBox::Yes : true;
}

}  // namespace

std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, const ShownMessage& message) {
  const bool question = message.kind == MessageKind::Question;
  auto box = std::make_unique<QMessageBox>(question                                   ? QMessageBox::Question
                                           : message.kind == MessageKind::Information ? QMessageBox::Information
                                                                                      : QMessageBox::Critical,
                                           message.caption, message.text,
                                           question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, parent);
  // Enter and the default focus pick No, not Yes.
  if (question) box->setDefaultButton(QMessageBox::No);
  if (!message.details.isEmpty()) {
    // A long list shows its first lines; the box's Show Details holds all of them.
    const QStringList lines = message.details.split('\n');
    // Details with 14 lines show their first 10 followed by "... and 4 more", and the full 14 go
    // to the detailed text; 10 lines or fewer are shown whole, with no detailed text.
    if (lines.size() > kShownDetailLines) {
      box->setInformativeText(lines.mid(0, kShownDetailLines).join('\n') + '\n' +
                              QMessageBox::tr("... and %1 more").arg(lines.size() - kShownDetailLines));
      box->setDetailedText(message.details);
    } else {
      box->setInformativeText(message.details);
    }
  }
  // A zero-height spacer 300 pixels wide in a new last row spanning every column holds the box at
  // least kMinimumBoxWidth wide; if the layout is not a grid, no minimum width is set.
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
    grid->addItem(new QSpacerItem(kMinimumBoxWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(),
                  0, 1, grid->columnCount());
  return box;
}

namespace {

MessagePresenter& presenter() {
  // Function-local static, set to realPresenter on first use and shared by every later call;
  // setMessagePresenter writes through the returned reference.
  static MessagePresenter current = realPresenter;
  return current;
}

}  // namespace

MessagePresenter setMessagePresenter(MessagePresenter next) {
  MessagePresenter previous = presenter();
  // Calling an empty std::function throws, so an empty argument puts realPresenter back instead of
  // being stored.
  presenter() = next ? std::move(next) : MessagePresenter(realPresenter);
  return previous;
}

// The presenter's result is dropped here and in showError; only askYesNo returns it.
void showInformation(QWidget* parent, const QString& caption, const QString& text, const QString& details) {
  presenter()(parent, {caption, text, MessageKind::Information, details});
}

void showError(QWidget* parent, const QString& caption, const QString& text, const QString& details) {
  presenter()(parent, {caption, text, MessageKind::Error, details});
}

bool askYesNo(QWidget* parent, const QString& caption, const QString& text, const QString& details) {
  return presenter()(parent, {caption, text, MessageKind::Question, details});
}

}  // namespace mirolvanta::gui
