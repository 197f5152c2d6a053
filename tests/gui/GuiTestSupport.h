#pragma once
// Helpers of the window tests: a password set up and passed, answering message boxes,
// and acting on modal dialogs.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/Session.h"
#include "credentials/Credentials.h"
#include "gui/MainWindow.h"
#include "gui/MessageBoxes.h"
#include "gui/PasswordGate.h"
#include "settings/ConfigStore.h"

namespace mirolvanta::guitest {

using gui::MessagePresenter;
using gui::setMessagePresenter;
using gui::ShownMessage;

// As after a start-up: `password` is set up (in the test's own settings) and was
// accepted at the gate.
inline void signIn(const char* password) {
  (void)EnsureConfigFile();
  (void)setpassword(password);
  app::session().open(password);
}

// The main window as after a start-up with a tray: shown and active (window shortcuts
// need an active window), its browser built.
inline std::unique_ptr<gui::MainWindow> shownMainWindow() {
  auto window = std::make_unique<gui::MainWindow>(true);
  window->show();
  QApplication::setActiveWindow(window.get());
  window->buildBrowserNow();
  return window;
}

// Answers every message box with `answer` and records what was shown.
struct Answers {
  explicit Answers(bool answer) {
    previous = setMessagePresenter([this, answer](QWidget*, const ShownMessage& m) {
      shown.push_back(m);
      return answer;
    });
  }
  ~Answers() { setMessagePresenter(previous); }
  Answers(const Answers&) = delete;
  Answers& operator=(const Answers&) = delete;
  std::vector<ShownMessage> shown;
  MessagePresenter previous;
};

// Runs `action` on the next popup or modal dialog as soon as one is open.
inline void whenModal(std::function<void(QWidget*)> action) {
  auto* timer = new QTimer;  // deletes itself once it has acted
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    QWidget* modal = QApplication::activePopupWidget();
    if (modal == nullptr) modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    timer->stop();
    timer->deleteLater();
    action(modal);
  });
  timer->start(20);
}

}  // namespace mirolvanta::guitest
