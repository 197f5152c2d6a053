/*
 * Builds the set-up wizard, the forgot-password wizard, the password prompt and the
 * change-password dialog from a few shared helpers for wrapped labels, length-capped fields and
 * buddy labels. Each page or dialog copies its fields into wiped SecretStrings with secretText,
 * runs a credential check through passes, which shows the check's message and focuses the field it
 * names, and only after that writes through stored, which reports a failed settings write and
 * keeps the page or dialog open. The set-up wizard runs welcome, questions, password and a closing
 * page; the forgot wizard runs answers, new password and a closing page. The prompt checks only
 * that a password exists and that the field is not empty, running the set-up when none exists.
 */
#include "gui/PasswordDialogs.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/Session.h"
#include "credentials/Credentials.h"
#include "credentials/PasswordRules.h"
#include "gui/Accessibility.h"
#include "gui/Artwork.h"
#include "gui/MessageBoxes.h"
#include "gui/PasswordChangeDialogs.h"
#include "gui/StrengthMeter.h"
#include "platform/SecureBuffer.h"
#include "settings/ConfigStore.h"

namespace mirolvanta::gui {
namespace {

QString setupTitle() { return SetupWizard::tr("Password Setup"); }
constexpr int kFieldLength = 1023;  // characters a password or answer field takes

// Word wrap lets long translated sentences fit the page width instead of widening the window.
QLabel* wrapped(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  return label;
}

// A label that names `field`: Alt with its marked letter moves there, and screen
// readers announce it with the field.
QLabel* buddyLabel(const QString& text, QWidget* field) {
  // The label takes the field's parent, so the field must already have one; every caller here
  // makes its fields with the page or dialog as parent.
  auto* label = new QLabel(text, field->parentWidget());
  label->setBuddy(field);
  return label;
}

// Every field is capped at kFieldLength characters, and the object name set here is the one the
// pages give each field, such as answer1 or password.
QLineEdit* makeField(const QString& name, bool masked, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setMaxLength(kFieldLength);
  if (masked) edit->setEchoMode(QLineEdit::Password);
  return edit;
}

}  // namespace

// The SecretString is built before the wipe, so the returned copy survives while the QByteArray's
// bytes are overwritten in place.
platform::SecretString secretText(const QLineEdit* edit) {
  // Qt's own copies of the text are out of reach; ours is wiped, and so is the UTF-8
  // buffer it is made from.
  QByteArray utf8 = edit->text().toUtf8();
  platform::SecretString text(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
  platform::secureWipe(utf8.data(), static_cast<std::size_t>(utf8.size()));
  return text;
}

namespace {

// Shows the message of a failed check and focuses its field; true when it passed.
bool passes(const CredentialCheck& check, QWidget* parent, const std::function<QLineEdit*(CredentialField)>& fieldOf) {
  // A passed check shows nothing and leaves the focus where it is.
  if (check.ok()) return true;
  showInformation(parent, captionOf(check.message), textOf(check.message));
  // fieldOf may answer nullptr for a field it does not map; then the message is shown but no field
  // takes the focus.
  if (QLineEdit* target = fieldOf(check.focus)) target->setFocus();
  return false;
}

// A settings file that could not be written is said at once: nothing may look saved,
// and the page or dialog stays open.
bool stored(const Status& write, QWidget* parent) {
  // The failure's own message is passed as the error's detail text, under a translated caption and
  // summary.
  if (write) return true;
  showError(parent, QObject::tr("Not Saved"), QObject::tr("Your settings could not be saved, so nothing was changed."),
            QString::fromStdString(write.failure().message));
  return false;
}

// An empty heading leaves out the bold line; otherwise the heading is 1.3 times the label's point
// size, so 9 pt becomes 11.7 pt. The stretch keeps the texts at the top of the page.
QWizardPage* textPage(const QString& title, const QString& heading, const QString& text) {
  auto* page = new QWizardPage;
  page->setTitle(title);
  auto* layout = new QVBoxLayout(page);
  if (!heading.isEmpty()) {
    auto* head = wrapped(heading, page);
    QFont font = head->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    head->setFont(font);
    layout->addWidget(head);
  }
  layout->addWidget(wrapped(text, page));
  layout->addStretch();
  return page;
}

void styleWizard(QWizard& wizard, const QString& title) {
  wizard.setWindowTitle(title);
  wizard.setWindowIcon(artwork::appIcon());
  wizard.setWizardStyle(QWizard::ClassicStyle);
  wizard.setOption(QWizard::NoBackButtonOnStartPage, true);
  // On the last page the password is already stored: only Back and Finish are offered.
  wizard.setOption(QWizard::NoCancelButtonOnLastPage, true);
  wizard.setMinimumSize(560, 400);
}

}  // namespace

// All three combo boxes list every question in sorted order, each item showing questionAsShown's
// text and carrying the stored text as its data. Question i takes grid rows 2i and 2i+1, so the
// third question sits on rows 4 and 5.
QuestionsPage::QuestionsPage(QWidget* parent) : QWizardPage(parent) {
  setTitle(setupTitle());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(wrapped(tr("For maximum security and privacy, you must select and answer three challenge "
                               "questions below. "),
                            this));
  layout->addWidget(wrapped(tr("If you forget your password, you will be prompted to answer these questions so that "
                               "your password can be reset. This is the only method for resetting your password, so "
                               "be sure to remember your answers!"),
                            this));
  auto* grid = new QGridLayout;
  const auto sorted = sortedChallengeQuestions();
  for (int i = 0; i < 3; ++i) {
    lists[i] = new QComboBox(this);
    lists[i]->setObjectName(QString("question%1").arg(i + 1));
    for (const auto& question : sorted)
      lists[i]->addItem(QString::fromStdString(questionAsShown(question)), QString::fromStdString(question));
    answers[i] = makeField(QString("answer%1").arg(i + 1), false, this);
    grid->addWidget(buddyLabel(tr("Question %1:").arg(i + 1), lists[i]), i * 2, 0);
    grid->addWidget(lists[i], i * 2, 1);
    grid->addWidget(buddyLabel(tr("Answer %1").arg(i + 1), answers[i]), i * 2 + 1, 0);
    grid->addWidget(answers[i], i * 2 + 1, 1);
    describe(lists[i], tr("Question %1").arg(i + 1), tr("A question you will be asked if you forget your password"));
    describe(answers[i], tr("Answer %1").arg(i + 1), tr("Your answer to question %1").arg(i + 1));
  }
  layout->addLayout(grid);
  layout->addStretch();
}

// Runs each time the page is shown, so it reflects the stored settings at that moment.
void QuestionsPage::initializePage() {
  const auto sorted = sortedChallengeQuestions();
  for (int i = 0; i < 3; ++i) {
    const QString stored = QString::fromStdString(GetConfigValue(kQuestionKeys[i]));
    // The match is by item data, the stored text, not by what is shown.
    const int found = stored.isEmpty() ? -1 : lists[i]->findData(stored);
    // An empty or unknown stored question falls back to index i, so the three boxes start on the
    // first, second and third sorted questions.
    lists[i]->setCurrentIndex(found >= 0 ? found : i);
  }
}

bool QuestionsPage::validatePage() {
  std::array<std::string, 3> chosen;
  SecretAnswers typed;
  for (int i = 0; i < 3; ++i) {
    chosen[i] = lists[i]->currentData().toString().toStdString();  // the stored text
    typed[i] = secretText(answers[i]);
  }
  // viewsOf gives views into typed, which stays alive until the end of this method. The mapping
  // sends Answer1 to Answer3 to their fields; any other field gets nullptr, so no focus moves.
  const bool ok = passes(checkQuestionPage(chosen, viewsOf(typed)), this, [this](CredentialField f) -> QLineEdit* {
    switch (f) {
      case CredentialField::Answer1: return answers[0];
      case CredentialField::Answer2: return answers[1];
      case CredentialField::Answer3: return answers[2];
      default: return nullptr;
    }
  });
  // The && short-circuit stores nothing when the check fails; a failed write returns false, so the
  // wizard stays on this page.
  return ok && stored(setRecovery(chosen, viewsOf(typed)), this);
}

// Used with a strength meter by the set-up wizard and without one by the forgot wizard; without it
// meter stays nullptr.
NewPasswordPage::NewPasswordPage(const QString& title, const QString& text, bool withMeter, QWidget* parent)
    : QWizardPage(parent) {
  setTitle(title);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(wrapped(text, this));
  auto* form = new QFormLayout;
  password = makeField("password", true, this);
  confirmation = makeField("confirmation", true, this);
  form->addRow(tr("Password:"), password);
  form->addRow(tr("Confirm Password:"), confirmation);
  describe(password, tr("Password"), tr("The new password"));
  describe(confirmation, tr("Confirm Password"), tr("The new password again, to make sure it was typed as meant"));
  if (withMeter) {
    meter = new StrengthMeter(this);
    meter->follow(password);
    form->addRow(tr("Password strength:"), meter->withLevelText());
  }
  layout->addLayout(form);
  layout->addStretch();
}

bool NewPasswordPage::validatePage() {
  const platform::SecretString typed = secretText(password);
  const platform::SecretString again = secretText(confirmation);
  // The set-up and reset pages focus the password field whatever the complaint.
  const bool ok = passes(checkNewPassword(typed, again), this, [this](CredentialField) { return password; });
  // setpassword runs only after the check passes; a failed write keeps the wizard from moving on
  // to the closing page.
  return ok && stored(setpassword(typed), this);
}

SetupWizard::SetupWizard(QWidget* parent) : QWizard(parent) {
  setObjectName("setupWizard");
  (void)stored(EnsureConfigFile(), this);  // said now; each page that saves says it again
  styleWizard(*this, setupTitle());
  // The pages are added in the order shown: welcome, questions, password, then the closing page.
  addPage(textPage(setupTitle(), tr("Welcome to the Mirolvanta Setup Wizard"),
                   tr("This one-time setup requires that you configure your password and security questions before "
                      "you can begin using Mirolvanta.")));
  questionsPage = new QuestionsPage(this);
  addPage(questionsPage);
  passwordPage = new NewPasswordPage(setupTitle(),
                                     tr("Enter a password below. You will need to enter this password to lock, unlock "
                                        "or shred files using Mirolvanta."),
                                     true, this);
  addPage(passwordPage);
  // The empty heading leaves this page with only its text; styleWizard hides Cancel here because
  // it is the last page.
  addPage(textPage(setupTitle(), "",
                   tr("Congratulations!\n\nAfter you click Finish you will be able to begin using Mirolvanta.")));
}

ForgotAnswersPage::ForgotAnswersPage(QWidget* parent) : QWizardPage(parent) {
  setTitle(tr("Forgot Password"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(wrapped(tr("To reset your password, you must enter the correct answer to all 3 challenge "
                               "questions you created when first installing Mirolvanta."),
                            this));
  auto* notice = wrapped(forgottenPasswordNotice(), this);
  notice->setObjectName("forgottenNotice");
  layout->addWidget(notice);
  auto* grid = new QGridLayout;
  for (int i = 0; i < 3; ++i) {
    // The question labels start empty; initializePage fills them from the stored settings.
    questions[i] = wrapped(QString(), this);
    questions[i]->setObjectName(QString("storedQuestion%1").arg(i + 1));
    answers[i] = makeField(QString("answer%1").arg(i + 1), false, this);
    // The question's text spans both grid columns, above its label and answer field.
    grid->addWidget(questions[i], i * 2, 0, 1, 2);
    grid->addWidget(buddyLabel(tr("Answer %1").arg(i + 1), answers[i]), i * 2 + 1, 0);
    grid->addWidget(answers[i], i * 2 + 1, 1);
    describe(answers[i], tr("Answer %1").arg(i + 1), tr("Your answer to the question above"));
  }
  layout->addLayout(grid);
  layout->addStretch();
}

// Reads the stored questions each time the page is shown and shows them through questionAsShown,
// the same display form the set-up's combo boxes use.
void ForgotAnswersPage::initializePage() {
  for (int i = 0; i < 3; ++i)
    questions[i]->setText(QString::fromStdString(questionAsShown(GetConfigValue(kQuestionKeys[i]))));
}

bool ForgotAnswersPage::validatePage() {
  SecretAnswers typed;
  for (int i = 0; i < 3; ++i) typed[i] = secretText(answers[i]);
  // All three answers are checked in one call, so the message cannot say which one was wrong.
  const bool right = checkanswers(typed[0], typed[1], typed[2]);
  if (!right) {
    showInformation(this, captionOf(CredentialMessage::WrongAnswers), textOf(CredentialMessage::WrongAnswers));
    // The focus goes to the first answer whichever one failed; returning false keeps the wizard on
    // this page.
    answers[0]->setFocus();
  }
  return right;
}

ForgotPasswordWizard::ForgotPasswordWizard(QWidget* parent) : QWizard(parent) {
  setObjectName("forgotWizard");
  styleWizard(*this, tr("Forgot Password"));
  answersPage = new ForgotAnswersPage(this);
  addPage(answersPage);
  // An empty title and no strength meter: this page shows only its text and the two fields.
  passwordPage = new NewPasswordPage(QString(), tr("Correct answers! Enter a new password below."), false, this);
  addPage(passwordPage);
  QWizardPage* done = textPage(QString(), "", tr("Congratulations You have successfully created a new password."));
  auto* notice = wrapped(forgottenPasswordNotice(), done);
  notice->setObjectName("forgottenNotice");
  // The notice is added after textPage's stretch, so it sits at the bottom of the closing page,
  // below the congratulations text.
  done->layout()->addWidget(notice);
  addPage(done);
}

PasswordPrompt::PasswordPrompt(const QString& message, QWidget* parent) : QDialog(parent) {
  setObjectName("passwordPrompt");
  setWindowTitle(tr("Enter password"));
  setWindowIcon(artwork::appIcon());
  auto* layout = new QVBoxLayout(this);
  // The message is translated at run time in the PasswordPrompt context, where kFirstPromptMessage
  // and kRetryPromptMessage are marked; text with no translation is shown as given.
  messageLine = wrapped(QCoreApplication::translate("PasswordPrompt", message.toUtf8().constData()), this);
  messageLine->setObjectName("messageLine");
  layout->addWidget(messageLine);
  field = makeField("password", true, this);
  // The field's accessible description is the message as shown, so a screen reader reads the retry
  // text after a wrong password.
  describe(field, tr("Password"), messageLine->text());
  layout->addWidget(field);
  const QString forgot = tr("I forgot my password.");
  // The translated text is HTML-escaped so that characters such as & or < stay text inside the
  // link markup; onLink does not look at the href.
  forgotLink = new QLabel(QString("<a href=\"forgot\">%1</a>").arg(forgot.toHtmlEscaped()), this);
  forgotLink->setObjectName("forgotLink");
  // Reached with Tab and followed with Enter, not only with the mouse.
  forgotLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  describe(forgotLink, forgot, tr("Resets your password after you answer your challenge questions"));
  layout->addWidget(forgotLink);
  auto* buttons = new QDialogButtonBox(this);
  // The roles make these buttons emit the box's accepted and rejected signals connected below.
  buttons->addButton(tr("Ok"), QDialogButtonBox::AcceptRole)->setObjectName("okButton");
  buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole)->setObjectName("cancelButton");
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &PasswordPrompt::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &PasswordPrompt::reject);
  connect(forgotLink, &QLabel::linkActivated, this, &PasswordPrompt::onLink);
  // The defaults run each wizard modally over the prompt; the prompt stays open behind it.
  runSetup = [](QWidget* owner) { SetupWizard(owner).exec(); };
  runForgot = [](QWidget* owner) { ForgotPasswordWizard(owner).exec(); };
  setMinimumWidth(420);
}

// Each call makes a new wiped copy of the field's text.
platform::SecretString PasswordPrompt::password() const { return secretText(field); }

// The order matters: with no password stored, even a typed one cannot be checked, so the set-up
// runs first. Whether the password is right is not checked here; the caller compares it after the
// dialog is accepted.
void PasswordPrompt::accept() {
  if (!haspassword()) {
    runSetup(this);  // nothing to check against yet: set it up, and stay open
    return;
  }
  if (field->text().isEmpty()) {
    showInformation(this, captionOf(CredentialMessage::NoPassword), textOf(CredentialMessage::NoPassword));
    field->setFocus();
    return;
  }
  QDialog::accept();
}

// With no password stored there is nothing to reset, so the link opens the set-up wizard instead.
void PasswordPrompt::onLink() {
  if (!haspassword()) runSetup(this);
  else runForgot(this);
}

ChangePasswordDialog::ChangePasswordDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("changePasswordDialog");
  setWindowTitle(tr("Change Password"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(wrapped(tr("Enter and confirm your new password below, then click OK."), this));
  auto* form = new QFormLayout;
  password = makeField("password", true, this);
  confirmation = makeField("confirmation", true, this);
  meter = new StrengthMeter(this);
  meter->follow(password);
  form->addRow(tr("New Password:"), password);
  form->addRow(tr("Confirm Password:"), confirmation);
  form->addRow(tr("Password strength:"), meter->withLevelText());
  describe(password, tr("New Password"), tr("The password every later command will use"));
  describe(confirmation, tr("Confirm Password"), tr("The new password again, to make sure it was typed as meant"));
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(tr("OK"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &ChangePasswordDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &ChangePasswordDialog::reject);
  setMinimumWidth(420);
}

// typed is not const because it is moved into the session once the checks pass.
void ChangePasswordDialog::accept() {
  platform::SecretString typed = secretText(password);
  const platform::SecretString again = secretText(confirmation);
  // Passing CredentialField::Confirmation to checkNewPassword lets a complaint name the
  // confirmation, which then takes the focus; any other field named focuses the new password.
  const bool ok =
      passes(checkNewPassword(typed, again, CredentialField::Confirmation), this,
             [this](CredentialField f) { return f == CredentialField::Confirmation ? confirmation : password; });
  // The dialog closes only when the check passes and the session reports the change stored; a
  // failed write is shown and the dialog stays open.
  if (ok && stored(app::session().changePassword(std::move(typed)), this)) QDialog::accept();
}

}  // namespace mirolvanta::gui
