#pragma once
// The program's message boxes. Everything goes through one presenter, which tests
// replace to read what would have been shown and to answer questions.

#include <QString>
#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

namespace mirolvanta::gui {

enum class MessageKind { Information, Question, Error };

struct ShownMessage {
  QString caption;
  QString text;
  MessageKind kind;
  // Our own words under the text: what a question is about, which items failed.
  QString details = {};
};

// Returns true for OK or Yes.
using MessagePresenter = std::function<bool(QWidget* parent, const ShownMessage& message)>;

// The box the real presenter shows (for pictures of it).
[[nodiscard]] std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, const ShownMessage& message);

// Installs a presenter; an empty one restores the real message boxes. Returns the old one.
MessagePresenter setMessagePresenter(MessagePresenter presenter);

void showInformation(QWidget* parent, const QString& caption, const QString& text, const QString& details = {});
void showError(QWidget* parent, const QString& caption, const QString& text, const QString& details = {});
[[nodiscard]] bool askYesNo(QWidget* parent, const QString& caption, const QString& text, const QString& details = {});

}  // namespace mirolvanta::gui
