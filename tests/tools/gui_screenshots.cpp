// Shows every window and dialog of the program in turn and saves a PNG of each, for
// people to look at: gui_screenshots OUTPUT_FOLDER. Run it under an X server with a
// window manager (tools/screenshots.sh does), with a throw-away XDG_CONFIG_HOME.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QRandomGenerator>
#include <QTreeView>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>

#include "credentials/Credentials.h"
#include "app/Session.h"
#include "gui/CommandIds.h"
#include "gui/InstanceChannel.h"
#include "fileops/FileOperations.h"
#include "fileops/JobRunner.h"
#include "gui/FolderBrowser.h"
#include "gui/MainWindow.h"
#include "gui/ProgressDialog.h"
#include "gui/MessageBoxes.h"
#include "gui/PasswordGate.h"
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "gui/PasswordChangeDialogs.h"
#include "gui/PasswordDialogs.h"
#include "gui/Startup.h"
#include "gui/Translations.h"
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
  installTranslations();  // the pictures in the language of LANG, as the program shows it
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
    RekeyOfferDialog rekey(&window, true);
    rekey.show();
    rekey.previousField->setText("an older password");
    shoot(rekey, "11b-rekey-locked-files");
  }
  {
    // Browsing a prepared folder: plain files, a locked file and a folder container.
    const QString work = QDir(g_folder).filePath("example-folder");
    QDir(work).removeRecursively();
    QDir().mkpath(work + "/Photos");
    for (const char* name : {"report.pdf", "notes.txt", "budget.xlsx", "Photos/holiday.jpg"}) {
      QFile file(work + "/" + name);
      file.open(QIODevice::WriteOnly);
      file.write(QByteArray(4096 + 1000 * static_cast<int>(qstrlen(name)), 'x'));
    }
    OperationContext context;
    (void)lockpath((work + "/budget.xlsx").toStdString(), "Secret42", context);
    (void)lockpath((work + "/Photos").toStdString(), "Secret42", context);
    window.browser()->navigate(work + "/notes.txt");
    settle(1200);
    shoot(window, "13-browsing-a-folder");

    // The file list's context menu on a row.
    QMenu menu;
    for (const char* text : {"Lock", "Unlock", "Shred", "Verify", "Change Password"})
      menu.addAction(MainWindow::tr(text));
    menu.addSeparator();
    menu.addAction(MainWindow::tr("Open"));
    const QRect row = window.browser()->detailsView()->visualRect(window.browser()->detailsView()->currentIndex());
    menu.popup(window.browser()->detailsView()->viewport()->mapToGlobal(row.center()));
    shootScreen("14-context-menu");
    menu.close();

    const QString lockedText =
        QCoreApplication::translate("FolderBrowser", "This file is locked. Click Unlock to open the file.");
    auto locked = makeMessageBox(&window, {"Mirolvanta", lockedText, MessageKind::Information});
    locked->show();
    shoot(*locked, "15-locked-file-message");
    locked->close();

    // The progress dialog while a large file is locked.
    QFile big(work + "/video.mp4");
    big.open(QIODevice::WriteOnly);
    QByteArray chunk(1 << 20, '\0');
    for (int i = 0; i < 160; ++i) {  // random bytes: slow to compress, so the dialog stays up
      QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
      big.write(chunk);
    }
    big.close();
    // Worked from the last path to the first: notes.txt is done first, then the video.
    LockJob job("Secret42", {(work + "/video.mp4").toStdString(), (work + "/notes.txt").toStdString()});
    ProgressDialog progress(job, &window);
    progress.show();
    settle(700);  // the picture is taken while the video is locked (shooting waits some more)
    shootScreen("16-progress-dialog");
    progress.cancel();
    job.wait();
    progress.close();

    // The messages of the commands, from the real window: each is shown, pictured and
    // answered (questions No, so nothing is shredded or locked by them).
    app::session().open("Secret42");
    QStringList names{"17-shred-question", "18-large-lock-question", "19-failed-items", "20-cancel-summary",
                      "25-verify-summary"};
    setMessagePresenter([&names](QWidget* parent, const ShownMessage& message) {
      auto box = makeMessageBox(parent, message);
      box->show();
      shoot(*box, names.isEmpty() ? QString("extra-message") : names.takeFirst());
      box->close();
      return message.kind != MessageKind::Question;
    });
    const auto selectNames = [&window](const QStringList& wanted) {
      QTreeView* list = window.browser()->detailsView();
      list->selectionModel()->clearSelection();
      for (int r = 0; r < list->model()->rowCount(list->rootIndex()); ++r) {
        const QModelIndex index = list->model()->index(r, 0, list->rootIndex());
        if (wanted.contains(index.data().toString()))
          list->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
      }
    };
    window.browser()->refresh();
    settle(1200);
    selectNames({"notes.txt", "report.pdf", "video.mp4", "Photos.dir.mirolvanta"});
    window.onCommand(cmd::kShred);

    QDir().mkpath(work + "/Letters");
    for (int i = 0; i < 150; ++i) {
      QFile letter(work + QString("/Letters/letter%1.txt").arg(i));
      letter.open(QIODevice::WriteOnly);
      letter.write("Dear reader");
    }
    window.browser()->refresh();
    settle(1200);
    selectNames({"Letters"});
    window.onCommand(cmd::kLock);

    // An unlock where two files were locked under another password.
    (void)lockpath((work + "/report.pdf").toStdString(), "an older password", context);
    (void)lockpath((work + "/notes.txt").toStdString(), "an older password", context);
    window.browser()->refresh();
    settle(1200);
    selectNames({"report.pdf.mirolvanta", "notes.txt.mirolvanta", "budget.xlsx.mirolvanta"});
    // Asked for the other password, the user skips: the items are reported as failed.
    window.askOtherPassword = [](int, const auto&) { return std::optional<MainWindow::OtherPassword>(); };
    window.onCommand(cmd::kUnlock);

    // Cancel while a large file is being locked.
    QFile image(work + "/backup.img");
    image.open(QIODevice::WriteOnly);
    for (int i = 0; i < 256; ++i) {
      QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
      image.write(chunk);
    }
    image.close();
    window.browser()->refresh();
    settle(1200);
    selectNames({"backup.img"});
    QTimer::singleShot(500, [] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<ProgressDialog*>(top); dialog != nullptr && dialog->isVisible())
          dialog->cancel();
    });
    window.onCommand(cmd::kLock);

    // Verify on an intact container, a file under the older password and a damaged file.
    QFile archive(work + "/archive.zip");
    archive.open(QIODevice::WriteOnly);
    archive.write(chunk.left(200000));
    archive.close();
    (void)lockpath((work + "/archive.zip").toStdString(), "Secret42", context);
    QFile damaged(work + "/archive.zip.mirolvanta");
    damaged.setPermissions(damaged.permissions() | QFileDevice::WriteOwner);
    damaged.open(QIODevice::ReadWrite);
    damaged.seek(100000);
    damaged.write("x");
    damaged.close();
    window.browser()->refresh();
    settle(1200);
    selectNames({"report.pdf.mirolvanta", "archive.zip.mirolvanta", "Photos.dir.mirolvanta"});
    window.onCommand(cmd::kVerify);
    setMessagePresenter({});
  }
  {
    OtherPasswordDialog other(3, &window);
    other.show();
    other.field->setText("old one");
    shoot(other, "21-other-password");
    other.opensAny = [](std::string_view) { return false; };
    other.accept();  // as when Unlock is clicked with a password that opens nothing
    shoot(other, "22-other-password-wrong");
  }
  {
    RekeyOfferDialog offer(&window);
    offer.folderList->addItem(QDir(g_folder).filePath("example-folder"));
    offer.show();
    shoot(offer, "23-rekey-offer");
  }
  {
    ForgotPasswordWizard forgot(&window);
    forgot.show();
    shoot(forgot, "24-forgot-password-notice");
  }
  {
    auto about = makeMessageBox(&window, {MainWindow::tr("About Mirolvanta"), MainWindow::tr("Mirolvanta version 3.1"),
                                          MessageKind::Information});
    about->show();
    shoot(*about, "12-about");
  }
  return 0;
}
