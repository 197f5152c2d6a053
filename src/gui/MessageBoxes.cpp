#include "gui/MessageBoxes.h"

#include <QMessageBox>

namespace mirolvanta::gui {
namespace {

bool realPresenter(QWidget* parent, const ShownMessage& message) {
  switch (message.kind) {
    case MessageKind::Information:
      QMessageBox::information(parent, message.caption, message.text);
      return true;
    case MessageKind::Error:
      QMessageBox::critical(parent, message.caption, message.text);
      return true;
    case MessageKind::Question:
      return QMessageBox::question(parent, message.caption, message.text, QMessageBox::Yes | QMessageBox::No,
                                   QMessageBox::No) == QMessageBox::Yes;
  }
  return false;
}

MessagePresenter& presenter() {
  static MessagePresenter current = realPresenter;
  return current;
}

}  // namespace

MessagePresenter setMessagePresenter(MessagePresenter next) {
  MessagePresenter previous = presenter();
  presenter() = next ? std::move(next) : MessagePresenter(realPresenter);
  return previous;
}

void showInformation(QWidget* parent, const QString& caption, const QString& text) {
  presenter()(parent, {caption, text, MessageKind::Information});
}

void showError(QWidget* parent, const QString& caption, const QString& text) {
  presenter()(parent, {caption, text, MessageKind::Error});
}

bool askYesNo(QWidget* parent, const QString& caption, const QString& text) {
  return presenter()(parent, {caption, text, MessageKind::Question});
}

}  // namespace mirolvanta::gui
