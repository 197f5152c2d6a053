// A password's life in the window program: a change takes effect at once and offers to
// re-key; items locked with another password are asked for after an unlock; a password
// that cannot be saved is said; the reset says what it cannot do.

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeView>
#include <QtTest>

#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "credentials/Credentials.h"
#include "compat/LockedFileCodec.h"
#include "fileops/FileOperations.h"
#include "gui/CommandIds.h"
#include "gui/FolderBrowser.h"
#include "gui/MainWindow.h"
#include "gui/MessageBoxes.h"
#include "gui/PasswordChangeDialogs.h"
#include "gui/PasswordDialogs.h"
#include "gui/PasswordGate.h"
#include "platform/FaultInjection.h"
#include "settings/ConfigStore.h"

using namespace mirolvanta;
using namespace mirolvanta::gui;
namespace fs = std::filesystem;

namespace {

const std::string kNew = "N3w-Pass!word";

using mirolvanta::guitest::Answers;
using mirolvanta::guitest::whenModal;

void lockWith(const fs::path& file, const std::string& password) {
  OperationContext context;
  QVERIFY(lockpath(file, password, context));
}

}  // namespace

class PasswordChangeTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    m_home = std::make_unique<test::ScopedConfigHome>();
    m_dir = std::make_unique<test::TempDir>();
    guitest::signIn("pw");
    m_window = guitest::shownMainWindow();
  }
  void cleanup() {
    m_window.reset();
    m_dir.reset();
    m_home.reset();
  }

  // After Change Password every command of the running window uses the new password,
  // and the files of the previous one are moved to it in the folders the user picks.
  void changeTakesEffectAtOnceAndOffersToRekey() {
    const fs::path work = m_dir->path() / "work";
    fs::create_directories(work);
    test::writeText(work / "before.txt", "locked before the change");
    lockWith(work / "before.txt", "pw");
    test::writeText(work / "after.txt", "locked after the change");
    QStringList offered;
    m_window->offerRekey = [&]() -> std::optional<QStringList> {
      offered << "asked";
      return QStringList{QString::fromStdString(work.string())};
    };
    whenModal([](QWidget* modal) {
      auto* dialog = qobject_cast<ChangePasswordDialog*>(modal);
      QVERIFY(dialog != nullptr);
      dialog->password->setText(QString::fromStdString(kNew));
      dialog->confirmation->setText(QString::fromStdString(kNew));
      dialog->accept();
    });
    Answers ok(true);
    m_window->onCommand(cmd::kChangePassword);
    QCOMPARE(offered, QStringList{"asked"});
    QCOMPARE(m_window->commandPassword(), kNew);
    QCOMPARE(std::string(app::session().password()), kNew);
    QCOMPARE(app::session().previousPasswords().size(), std::size_t{1});
    QVERIFY(checkpassword(kNew));
    QCOMPARE(checkLockedFile(work / "before.txt.mirolvanta", kNew), PasswordVerdict::Opens);
    QCOMPARE(ok.shown.size(), std::size_t{1});
    QCOMPARE(ok.shown[0].text, QString("1 file moved to your new password."));

    // A file locked in the same window after the change opens with the new password only.
    open(work);
    const int row = static_cast<int>(browser()->rowNames().indexOf("after.txt"));
    QVERIFY(row >= 0);
    select(row);
    m_window->action(cmd::kLock)->trigger();
    QTRY_VERIFY(fs::exists(work / "after.txt.mirolvanta"));
    QCOMPARE(checkLockedFile(work / "after.txt.mirolvanta", "pw"), PasswordVerdict::WrongPassword);
    OperationContext context;
    QVERIFY(unlockpath(work / "after.txt.mirolvanta", kNew, context));
    QCOMPARE(test::readText(work / "after.txt"), std::string("locked after the change"));
  }

  // Re-key is at hand in the Tools menu at any time: it asks for the previous password and
  // the folders, moves what that password locked, and refuses the current password.
  void rekeyFromTheToolsMenu() {
    const fs::path work = m_dir->path() / "work";
    fs::create_directories(work);
    test::writeText(work / "old.txt", "locked with an old password");
    lockWith(work / "old.txt", "old password");
    std::string given = "pw";
    m_window->askRekey = [&]() -> std::optional<MainWindow::RekeyRequest> {
      return MainWindow::RekeyRequest{platform::SecretString(given),
                                      QStringList{QString::fromStdString(work.string())}};
    };
    {
      Answers ok(true);
      m_window->onCommand(cmd::kRekey);
      QCOMPARE(ok.shown.size(), std::size_t{1});
      QCOMPARE(ok.shown[0].kind, MessageKind::Error);
      QCOMPARE(checkLockedFile(work / "old.txt.mirolvanta", "old password"), PasswordVerdict::Opens);
    }
    given = "old password";
    Answers ok(true);
    m_window->onCommand(cmd::kRekey);
    QCOMPARE(checkLockedFile(work / "old.txt.mirolvanta", "pw"), PasswordVerdict::Opens);
    QCOMPARE(ok.shown.size(), std::size_t{1});
    QCOMPARE(ok.shown[0].text, QString("1 file moved to your new password."));
    QVERIFY(m_window->action(cmd::kRekey) != nullptr);
  }

  // A locked file whose name lacks the suffix (a file manager knows it by its content) is
  // never reported unlocked: it stays locked, and the message says why.
  void aRenamedLockedFileIsNotReportedUnlocked() {
    const fs::path work = m_dir->path() / "work";
    fs::create_directories(work);
    test::writeText(work / "r.txt", "kept locked");
    lockWith(work / "r.txt", "pw");
    fs::rename(work / "r.txt.mirolvanta", work / "renamed");
    Answers ok(true);
    m_window->runOnPaths(cmd::kUnlock, {QString::fromStdString((work / "renamed").string())});
    QCOMPARE(ok.shown.size(), std::size_t{1});
    QCOMPARE(ok.shown[0].kind, MessageKind::Error);
    QVERIFY2(ok.shown[0].details.endsWith(
                 "renamed: not unlocked: the name does not end in .mirolvanta; rename it to unlock it"),
             qPrintable(ok.shown[0].details));
    QCOMPARE(checkLockedFile(work / "renamed", "pw"), PasswordVerdict::Opens);
  }

  // After an unlock, the items locked with a different password are asked for once, and
  // open with it, moved to the current password first or not.
  void itemsOfAnotherPasswordAreAskedForAfterAnUnlock_data() {
    QTest::addColumn<bool>("relock");
    QTest::newRow("re-locked with the current password first") << true;
    QTest::newRow("unlocked with the other password") << false;
  }
  void itemsOfAnotherPasswordAreAskedForAfterAnUnlock() {
    QFETCH(bool, relock);
    const fs::path work = m_dir->path() / "work";
    fs::create_directories(work / "F");
    test::writeText(work / "a.txt", "current");
    test::writeText(work / "F" / "b.txt", "old, in a folder");
    test::writeText(work / "c.txt", "old");
    lockWith(work / "a.txt", "pw");
    lockWith(work / "F", "old password");
    lockWith(work / "c.txt", "old password");
    std::vector<int> counts;
    bool refusedAWrongOne = false;
    m_window->askOtherPassword =
        [&](int count,
            const std::function<bool(std::string_view)>& opensAny) -> std::optional<MainWindow::OtherPassword> {
      counts.push_back(count);
      refusedAWrongOne = !opensAny("not it") && opensAny("old password");
      return MainWindow::OtherPassword{"old password", relock};
    };
    open(work);
    QTRY_COMPARE(browser()->rowNames().size(), 3);
    select(0, 1, 2);
    Answers ok(true);
    m_window->action(cmd::kUnlock)->trigger();
    QTRY_VERIFY(fs::exists(work / "c.txt"));
    QCOMPARE(counts, std::vector<int>{2});
    QVERIFY(refusedAWrongOne);
    QVERIFY(ok.shown.empty());  // nothing failed in the end
    QCOMPARE(test::readText(work / "a.txt"), std::string("current"));
    QCOMPARE(test::readText(work / "F" / "b.txt"), std::string("old, in a folder"));
    QCOMPARE(test::readText(work / "c.txt"), std::string("old"));
  }

  // The dialog itself: a password that opens nothing is said so and asked again.
  void otherPasswordDialogAsksAgainAfterAWrongPassword() {
    OtherPasswordDialog dialog(3);
    dialog.opensAny = [](std::string_view password) { return password == "right"; };
    dialog.show();
    QVERIFY(dialog.relockBox->isChecked());
    dialog.field->setText("wrong");
    QTest::mouseClick(dialog.unlockButton, Qt::LeftButton);
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.messageLine->isVisible());
    QVERIFY(dialog.field->text().isEmpty());
    dialog.field->setText("right");
    QTest::mouseClick(dialog.unlockButton, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(std::string(dialog.takePassword().view()), std::string("right"));
  }

  void rekeyOfferStartsWithTheHomeFolder() {
    RekeyOfferDialog dialog;
    QCOMPARE(dialog.folders(), QStringList{QDir::homePath()});
    dialog.chooseFolder = [](QWidget*) { return QString("/srv/photos"); };
    QTest::mouseClick(dialog.addButton, Qt::LeftButton);
    dialog.folderList->setCurrentRow(0);
    QTest::mouseClick(dialog.removeButton, Qt::LeftButton);
    QCOMPARE(dialog.folders(), QStringList{"/srv/photos"});
  }

  // A password that could not be written is said, the dialog stays, nothing changes.
  void aPasswordThatCannotBeSavedIsSaid() {
    const std::string before = test::readText(m_home->configFile());
    ChangePasswordDialog dialog;
    dialog.show();
    dialog.password->setText(QString::fromStdString(kNew));
    dialog.confirmation->setText(QString::fromStdString(kNew));
    Answers ok(true);
    {
      platform::faults::ScopedPlan full({.writeBudget = 0});
      dialog.accept();
    }
    QVERIFY(dialog.result() != QDialog::Accepted);
    QCOMPARE(ok.shown.size(), std::size_t{1});
    QCOMPARE(ok.shown[0].kind, MessageKind::Error);
    QVERIFY(ok.shown[0].details.contains("cannot write"));
    QVERIFY(checkpassword("pw"));
    QCOMPARE(test::readText(m_home->configFile()), before);
    QCOMPARE(std::string(app::session().password()), std::string("pw"));  // the session keeps its own
    QVERIFY(app::session().previousPasswords().empty());
  }

  void resetSaysWhatItCannotDo() {
    ForgotPasswordWizard wizard;
    const auto notices = wizard.findChildren<QLabel*>("forgottenNotice");
    QCOMPARE(notices.size(), 2);  // before the reset, and after it
    for (QLabel* notice : notices) QCOMPARE(notice->text(), forgottenPasswordNotice());
  }

 private:
  FolderBrowser* browser() { return m_window->browser(); }
  void open(const fs::path& folder) {
    browser()->navigate(QString::fromStdString(folder.string()) + "/");
    QTRY_COMPARE(browser()->currentFolder(), QString::fromStdString(folder.string()));
    QTRY_VERIFY(!browser()->rowNames().isEmpty());
  }
  template <typename... Rows>
  void select(Rows... rows) {
    QAbstractItemView* view = browser()->detailsView();
    view->selectionModel()->clearSelection();
    for (const int row : {rows...}) {
      const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
      view->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
  }

  std::unique_ptr<test::ScopedConfigHome> m_home;
  std::unique_ptr<test::TempDir> m_dir;
  std::unique_ptr<MainWindow> m_window;
};

QTEST_MAIN(PasswordChangeTest)
#include "PasswordChangeTest.moc"
