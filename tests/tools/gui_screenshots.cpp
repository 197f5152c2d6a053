// Shows every window and dialog of the program in turn and saves a PNG of each, for
// people to look at: gui_screenshots OUTPUT_FOLDER. Run it under an X server with a
// window manager (tools/screenshots.sh does), with a throw-away XDG_CONFIG_HOME.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>

#include "credentials/Credentials.h"
#include "gui/CommandIds.h"
#include "gui/InstanceChannel.h"
#include "gui/MainWindow.h"
#include "gui/MessageBoxes.h"
#include "gui/PasswordDialogs.h"
#include "gui/Startup.h"
#include "settings/ConfigStore.h"

using namespace mirolvanta;
using namespace mirolvanta::gui;

namespace {

QString g_folder;

void settle(int ms = 400) {
  QTimer timer;
  timer.setSingleShot(true);
  QEventLoop loop;
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  timer.start(ms);
  loop.exec();
}

// The window with its decorations, as the screen shows it.
void shoot(QWidget& widget, const QString& name) {
  widget.raise();
  widget.activateWindow();
  settle();
  QRect area = widget.frameGeometry().adjusted(-2, -2, 2, 2);
  QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
  shot.save(QDir(g_folder).filePath(name + ".png"));
}

void shootScreen(const QString& name) {
  settle();
  QGuiApplication::primaryScreen()->grabWindow(0).save(QDir(g_folder).filePath(name + ".png"));
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  g_folder = argc > 1 ? argv[1] : ".";
  QDir().mkpath(g_folder);

  {
    SetupWizard wizard;
    wizard.show();
    shoot(wizard, "01-setup-welcome");
    wizard.next();
    wizard.questionsPage->answers[0]->setText("Rex");
    wizard.questionsPage->answers[1]->setText("blue");
    wizard.questionsPage->answers[2]->setText("Springfield");
    shoot(wizard, "02-setup-questions");
    wizard.next();
    wizard.passwordPage->password->setText("Secret42");
    wizard.passwordPage->confirmation->setText("Secret42");
    shoot(wizard, "03-setup-password");
    wizard.next();
    shoot(wizard, "04-setup-finished");
  }
  {
    PasswordPrompt first(kFirstPromptMessage);
    first.show();
    shoot(first, "05-prompt");
    PasswordPrompt again(kRetryPromptMessage);
    again.show();
    shoot(again, "06-prompt-incorrect");
  }
  {
    ForgotPasswordWizard forgot;
    forgot.show();
    shoot(forgot, "07-forgot-password");
  }
  InstanceChannel channel(QDir(g_folder).filePath("screenshot-socket"));
  MainWindow window(QSystemTrayIcon::isSystemTrayAvailable());
  window.setGeometry(initialGeometry(QGuiApplication::primaryScreen()->geometry()));
  showAtStart(window, "", channel);
  shoot(window, "08-main-window");
  window.onCommand(cmd::kTipsPanel);
  shoot(window, "09-main-window-without-tips");
  window.onCommand(cmd::kTipsPanel);
  shootScreen("10-desktop-with-tray");
  {
    ChangePasswordDialog change(&window);
    change.show();
    change.password->setText("Abcdef1");
    shoot(change, "11-change-password");
  }
  {
    auto about = makeMessageBox(&window, {"About Mirolvanta", "Mirolvanta version 3.1", MessageKind::Information});
    about->show();
    shoot(*about, "12-about");
  }
  return 0;
}
