// The password dialogs and the start-up gate, driven as a user would, offscreen.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "TestSupport.h"
#include "credentials/Credentials.h"
#include "credentials/PasswordRules.h"
#include "gui/MessageBoxes.h"
#include "gui/PasswordDialogs.h"
#include "gui/PasswordGate.h"
#include "gui/StrengthMeter.h"
#include "settings/ConfigStore.h"

using namespace mirolvanta;
using namespace mirolvanta::gui;

namespace {

// Records the message boxes that would have been shown.
struct Messages {
  // Installs a presenter that records each message and answers true, so no box is shown. The
  // presenter it replaces is kept so it can be put back.
  Messages() {
    previous = setMessagePresenter([this](QWidget*, const ShownMessage& m) {
      shown.push_back(m);
      return true;
    });
  }
  // Puts the replaced presenter back. Each test creates Messages as a local, so scope end restores
  // the previous presenter before the next test.
  ~Messages() { setMessagePresenter(previous); }
  // Joins caption and text as "caption: text", the form the tests compare against, e.g.
  // "Mirolvanta: Answer can't be empty.".
  QStringList texts() const {
    QStringList out;
    for (const auto& m : shown) out << m.caption + ": " + m.text;
    return out;
  }
  std::vector<ShownMessage> shown;
  // The presenter that was in place before this recorder; the destructor reinstalls it.
  MessagePresenter previous;
};

// Types like a user; characters outside ASCII go as text key events (keyClicks takes
// only ASCII).
void type(QLineEdit* edit, const QString& text) {
  // Clears first, so each call replaces the field's content instead of appending. The tests rely
  // on this when they retype an answer or a confirmation.
  edit->clear();
  for (const QChar ch : text) {
    // A code point below 128 goes through keyClick as a Latin-1 char. Anything else, such as the ö
    // in "Köln", is sent as a key event that carries the character as its text.
    if (ch.unicode() < 128) QTest::keyClick(edit, ch.toLatin1());
    else QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
  }
}

}  // namespace

class PasswordDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  // Each test gets a fresh config home, so a password or answers stored by one test cannot leak
  // into the next; cleanup drops it.
  void init() { m_home = std::make_unique<test::ScopedConfigHome>(); }
  void cleanup() { m_home.reset(); }

  // Walks the set-up wizard a page at a time. The questions page refuses empty answers and a
  // question chosen twice, then stores answers and questions. The password page refuses an empty
  // or different confirmation before it stores the password.
  void setupWizardChecksEachPageInOrder() {
    Messages messages;
    SetupWizard wizard;
    wizard.show();
    QCOMPARE(wizard.windowTitle(), QString("Password Setup"));
    wizard.next();
    QCOMPARE(wizard.currentPage(), wizard.questionsPage);
    auto* page = wizard.questionsPage;
    const auto sorted = sortedChallengeQuestions();
    // Each of the three lists holds 21 entries and starts on a different question, the i-th of the
    // sorted list, so the defaults never repeat a question.
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(page->lists[i]->count(), 21);
      QCOMPARE(page->lists[i]->currentData().toString().toStdString(), sorted[static_cast<std::size_t>(i)]);
    }

    wizard.next();  // every answer empty
    QCOMPARE(wizard.currentPage(), page);
    QCOMPARE(messages.texts().last(), QString("Mirolvanta: Answer can't be empty."));
    // Focus is checked only when the wizard is the active window, because an offscreen run may
    // leave it inactive.
    QVERIFY(page->answers[0]->hasFocus() || !wizard.isActiveWindow());
    type(page->answers[0], "Rex");
    type(page->answers[1], "blue");
    wizard.next();
    QCOMPARE(wizard.currentPage(), page);
    QCOMPARE(messages.texts().last(), QString("Mirolvanta: Answer can't be empty."));
    // A lone blank passes the empty check, so the next refusal must come from the duplicate made
    // by copying list 0's index into list 2.
    type(page->answers[2], " ");  // blanks are an answer
    page->lists[2]->setCurrentIndex(page->lists[0]->currentIndex());
    wizard.next();
    QCOMPARE(messages.texts().last(), QString("Mirolvanta: Questions can't be same."));
    QCOMPARE(wizard.currentPage(), page);
    // A question whose stored text holds U+040E U+0407 shows an apostrophe and is
    // stored with its original characters.
    const QString standIn = QString::fromUtf8("sibling\u040E\u0407s birthday");
    // findData matches the stored text, not the shown text. That is why the item's display text
    // and the stored config value are checked separately.
    const int odd = page->lists[2]->findData(QString::fromStdString(kChallengeQuestions[4]));
    QVERIFY(odd >= 0);
    QVERIFY(page->lists[2]->itemText(odd).contains("sibling's birthday"));
    page->lists[2]->setCurrentIndex(odd);
    wizard.next();
    QCOMPARE(wizard.currentPage(), wizard.passwordPage);
    // Leaving the questions page is what stores the answers and the chosen question, so these
    // checks must come after next().
    QVERIFY(checkanswers("Rex", "blue", " "));
    QCOMPARE(GetConfigValue("question3"), std::string(kChallengeQuestions[4]));
    QVERIFY(QString::fromStdString(GetConfigValue("question3")).contains(standIn));

    auto* passwordPage = wizard.passwordPage;
    type(passwordPage->password, "Secret12");
    wizard.next();
    // The password is typed but the confirmation is still empty, and that empty field draws the
    // "No password" message.
    QCOMPARE(messages.texts().last(), QString("No password: Please enter a password."));
    type(passwordPage->confirmation, "Secret13");
    wizard.next();
    QVERIFY(messages.texts().last().startsWith("Passwords different: You entered two different passwords."));
    // A mismatch stores nothing, so no password exists yet.
    QVERIFY(!haspassword());
    type(passwordPage->confirmation, "Secret12");
    wizard.next();
    QVERIFY(checkpassword("Secret12"));
    QVERIFY(wizard.button(QWizard::FinishButton)->isVisible());
  }

  // The meter is 154 by 18 pixels and fills in proportion to the score. "Abcdef1" scores 6 and
  // fills 77 pixels, half the width. A long mixed password fills all 154.
  void strengthMeterFollowsTheField() {
    ChangePasswordDialog dialog;
    dialog.show();
    QCOMPARE(dialog.meter->size(), QSize(154, 18));
    QCOMPARE(dialog.meter->filledWidth(), 0);
    type(dialog.password, "Abcdef1");  // score 6: half
    QCOMPARE(dialog.meter->score(), 6);
    QCOMPARE(dialog.meter->filledWidth(), 77);
    type(dialog.password, "Aa1!Aa1!Aa1!Aa1!Aa1!Aa1!Aa1!Aa1!");
    QCOMPARE(dialog.meter->filledWidth(), 154);
  }

  // Making the dialog active lets hasFocus hold on the confirmation after the mismatch. accept()
  // keeps the dialog open until both fields agree, then stores the password.
  void changePasswordFocusesTheConfirmationWhenTheyDiffer() {
    Messages messages;
    QVERIFY(EnsureConfigFile());
    ChangePasswordDialog dialog;
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    type(dialog.password, "one");
    type(dialog.confirmation, "two");
    dialog.accept();
    QVERIFY(messages.texts().last().startsWith("Passwords different:"));
    QVERIFY(dialog.confirmation->hasFocus());
    QVERIFY(dialog.isVisible());
    type(dialog.confirmation, "one");
    dialog.accept();
    QVERIFY(!dialog.isVisible());
    QVERIFY(checkpassword("one"));
  }

  // While no password is stored, both OK and the forgot link run set-up and the prompt stays open.
  // Once a password exists, an empty OK draws a message, the link runs the forgot flow instead,
  // and the right password accepts.
  void promptRunsTheWizardWhileNoPasswordExists() {
    Messages messages;
    QVERIFY(EnsureConfigFile());
    PasswordPrompt prompt(kFirstPromptMessage);
    int setups = 0, forgots = 0;
    prompt.runSetup = [&](QWidget*) { ++setups; };
    prompt.runForgot = [&](QWidget*) { ++forgots; };
    prompt.show();
    QCOMPARE(prompt.messageLine->text(), kFirstPromptMessage);
    QCOMPARE(prompt.field->echoMode(), QLineEdit::Password);
    QTest::mouseClick(prompt.findChild<QPushButton*>("okButton"), Qt::LeftButton);
    QCOMPARE(setups, 1);
    QVERIFY(prompt.isVisible());
    emit prompt.forgotLink->linkActivated("forgot");
    QCOMPARE(setups, 2);

    // Storing a password mid-test changes what the same buttons do, without rebuilding the prompt.
    QVERIFY(setpassword("pw"));
    QTest::mouseClick(prompt.findChild<QPushButton*>("okButton"), Qt::LeftButton);
    QCOMPARE(messages.texts().last(), QString("No password: Please enter a password."));
    emit prompt.forgotLink->linkActivated("forgot");
    QCOMPARE(forgots, 1);
    type(prompt.field, "pw");
    QTest::mouseClick(prompt.findChild<QPushButton*>("okButton"), Qt::LeftButton);
    QCOMPARE(prompt.result(), int(QDialog::Accepted));
    QCOMPARE(prompt.password(), std::string("pw"));
  }

  // Answers are compared case by case. "rex" against the stored "Rex" fails the whole page, while
  // "Köln" typed through key events matches.
  void forgotWizardNeedsEveryAnswer() {
    Messages messages;
    QVERIFY(EnsureConfigFile());
    QVERIFY(setanswers("Rex", "blue", "Köln"));
    // Overwrites the stored first question, so the page can be seen to show the stored text.
    QVERIFY(SetConfigValue("question1", "Q one"));
    QVERIFY(setpassword("old"));
    ForgotPasswordWizard wizard;
    wizard.show();
    QCOMPARE(wizard.windowTitle(), QString("Forgot Password"));
    QCOMPARE(wizard.answersPage->questions[0]->text(), QString("Q one"));
    type(wizard.answersPage->answers[0], "rex");
    type(wizard.answersPage->answers[1], "blue");
    type(wizard.answersPage->answers[2], "Köln");
    wizard.next();
    QCOMPARE(messages.texts().last(), QString("Mirolvanta: Wrong answers."));
    QCOMPARE(wizard.currentPage(), wizard.answersPage);
    type(wizard.answersPage->answers[0], "Rex");
    wizard.next();
    QCOMPARE(wizard.currentPage(), wizard.passwordPage);
    type(wizard.passwordPage->password, "new1");
    type(wizard.passwordPage->confirmation, "new1");
    wizard.next();
    QVERIFY(checkpassword("new1"));
    // The new password is stored: the last page offers Back and Finish, no Cancel.
    QVERIFY(wizard.button(QWizard::FinishButton)->isVisible());
    QVERIFY(wizard.button(QWizard::BackButton)->isVisible());
    QVERIFY(!wizard.button(QWizard::CancelButton)->isVisible());
  }

  // Cancel is offered on the first page and is gone once the password has been stored on the last
  // page.
  void setupWizardLastPageOffersNoCancel() {
    SetupWizard wizard;
    wizard.show();
    QVERIFY(wizard.button(QWizard::CancelButton)->isVisible());
    wizard.next();
    for (int i = 0; i < 3; ++i) type(wizard.questionsPage->answers[i], "a" + QString::number(i));
    wizard.next();
    type(wizard.passwordPage->password, "Secret12");
    type(wizard.passwordPage->confirmation, "Secret12");
    wizard.next();
    QVERIFY(wizard.button(QWizard::FinishButton)->isVisible());
    QVERIFY(wizard.button(QWizard::BackButton)->isVisible());
    QVERIFY(!wizard.button(QWizard::CancelButton)->isVisible());
  }

  // Cancelling the set-up at first start ends the program: there is no password to ask for.
  void cancelledSetupEndsTheGateWithoutAPrompt() {
    // runSetup cancels the wizard, so no password gets stored; the gate must then return empty
    // without calling prompt even once.
    int prompts = 0;
    GateDialogs dialogs;
    dialogs.runSetup = [] {
      SetupWizard wizard;
      wizard.show();
      wizard.next();  // to the questions, then Cancel
      QTest::mouseClick(wizard.button(QWizard::CancelButton), Qt::LeftButton);
      QCOMPARE(wizard.result(), int(QDialog::Rejected));
    };
    dialogs.prompt = [&](const QString&) -> std::optional<std::string> {
      ++prompts;
      return "anything";
    };
    QCOMPARE(runPasswordGate(dialogs), std::optional<std::string>());
    QCOMPARE(prompts, 0);
    QVERIFY(!haspassword());
  }

  // Settings that cannot be read stop the gate until the user chooses a new set-up;
  // the damaged file is kept beside the new one.
  void damagedSettingsAreNeverTakenForNoPassword() {
    // The file is cut off in mid-attribute so it cannot be parsed. The gate must not read this as
    // "no password" and run set-up on its own.
    const std::filesystem::path file = m_home->configFile();
    std::filesystem::create_directories(file.parent_path());
    test::writeText(file, "<root Ver=\"1.0\"><passwordhash val=\"cut");
    int setups = 0;
    int prompts = 0;
    bool chooseSetUp = false;
    GateDialogs dialogs;
    QStringList shownFiles;
    dialogs.damagedSettings = [&](const QString& shown) {
      shownFiles << shown;
      return chooseSetUp;
    };
    dialogs.runSetup = [&] {
      ++setups;
      QVERIFY(setpassword("new"));
    };
    dialogs.prompt = [&](const QString&) -> std::optional<std::string> {
      ++prompts;
      return "new";
    };
    // First round: damagedSettings returns false, so the gate returns empty and neither set-up nor
    // prompt runs.
    QCOMPARE(runPasswordGate(dialogs), std::optional<std::string>());
    QCOMPARE(setups + prompts, 0);
    chooseSetUp = true;
    // Second round: choosing set-up runs runSetup, which stores "new", and the prompt's "new" then
    // checks.
    QCOMPARE(runPasswordGate(dialogs), std::optional<std::string>("new"));
    QCOMPARE(setups, 1);
    // The damaged-settings question was asked in both rounds with the config file's path. The
    // unreadable text was kept under the same name plus ".damaged".
    QCOMPARE(shownFiles, QStringList(2, QString::fromStdString(file.string())));
    QCOMPARE(test::readText(file.string() + ".damaged"), std::string("<root Ver=\"1.0\"><passwordhash val=\"cut"));
  }

  // Nothing is stored, so the gate runs set-up first and then prompts until a password checks. The
  // first prompt gets the first message, and each of the three wrong answers brings a retry
  // message, four prompts in all.
  void gateAsksUntilThePasswordChecksOrTheUserCancels() {
    int setups = 0;
    QStringList messagesShown;
    std::vector<std::optional<std::string>> answers = {"wrong", "wrong", "wrong", "right"};
    GateDialogs dialogs;
    dialogs.runSetup = [&] {
      ++setups;
      QVERIFY(setpassword("right"));
    };
    dialogs.prompt = [&](const QString& message) -> std::optional<std::string> {
      messagesShown << message;
      // Each prompt takes the next scripted answer from the front. A nullopt makes the gate return
      // empty.
      auto answer = answers.front();
      answers.erase(answers.begin());
      return answer;
    };
    QCOMPARE(runPasswordGate(dialogs), std::optional<std::string>("right"));
    QCOMPARE(setups, 1);
    QCOMPARE(messagesShown,
             (QStringList{kFirstPromptMessage, kRetryPromptMessage, kRetryPromptMessage, kRetryPromptMessage}));

    // "right" is still stored from the first run, so this run goes straight to the prompt, whose
    // nullopt ends the gate.
    answers = {std::nullopt};
    QCOMPARE(runPasswordGate(dialogs), std::optional<std::string>());
    QCOMPARE(setups, 1);  // a stored password skips the wizard
  }

 private:
  std::unique_ptr<test::ScopedConfigHome> m_home;
};

QTEST_MAIN(PasswordDialogsTest)
#include "PasswordDialogsTest.moc"
