#pragma once
// The dialogs that set up, ask for, reset and change the password. Every check is the
// core's shared rule (credentials/PasswordRules.h); every hash goes through
// credentials/Credentials.h as soon as its page passes.

#include <QDialog>
#include <QWizard>
#include <QWizardPage>
#include <array>
#include <functional>
#include <string>
#include <utility>

#include "platform/SecureBuffer.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace mirolvanta::gui {

// The text of a field in wiped memory (the field's own copies are Qt's).
[[nodiscard]] platform::SecretString secretText(const QLineEdit* edit);

class StrengthMeter;

// Page 2 of the set-up wizard: three questions and their answers.
class QuestionsPage : public QWizardPage {
  Q_OBJECT
 public:
  explicit QuestionsPage(QWidget* parent = nullptr);
  void initializePage() override;
  bool validatePage() override;
  std::array<QComboBox*, 3> lists{};
  std::array<QLineEdit*, 3> answers{};
};

// A page with a password, its confirmation and (optionally) the strength bar.
class NewPasswordPage : public QWizardPage {
  Q_OBJECT
 public:
  NewPasswordPage(const QString& title, const QString& text, bool withMeter, QWidget* parent = nullptr);
  bool validatePage() override;
  QLineEdit* password = nullptr;
  QLineEdit* confirmation = nullptr;
  StrengthMeter* meter = nullptr;
};

class SetupWizard : public QWizard {
  Q_OBJECT
 public:
  explicit SetupWizard(QWidget* parent = nullptr);
  QuestionsPage* questionsPage = nullptr;
  NewPasswordPage* passwordPage = nullptr;
};

// Page 1 of the forgot-password wizard: the stored questions and their answers.
class ForgotAnswersPage : public QWizardPage {
  Q_OBJECT
 public:
  explicit ForgotAnswersPage(QWidget* parent = nullptr);
  void initializePage() override;
  bool validatePage() override;
  std::array<QLabel*, 3> questions{};
  std::array<QLineEdit*, 3> answers{};
};

class ForgotPasswordWizard : public QWizard {
  Q_OBJECT
 public:
  explicit ForgotPasswordWizard(QWidget* parent = nullptr);
  ForgotAnswersPage* answersPage = nullptr;
  NewPasswordPage* passwordPage = nullptr;
};

class PasswordPrompt : public QDialog {
  Q_OBJECT
 public:
  // `message` is one of the English texts below; its translation is shown.
  explicit PasswordPrompt(const QString& message, QWidget* parent = nullptr);
  [[nodiscard]] platform::SecretString password() const;

  // What Ok and the link open; tests replace them.
  std::function<void(QWidget* parent)> runSetup;
  std::function<void(QWidget* parent)> runForgot;

  QLabel* messageLine = nullptr;
  QLineEdit* field = nullptr;
  QLabel* forgotLink = nullptr;

 public slots:
  void accept() override;

 private:
  void onLink();
};

class ChangePasswordDialog : public QDialog {
  Q_OBJECT
 public:
  // On OK the new password is stored and made the session's (app/Session.h).
  explicit ChangePasswordDialog(QWidget* parent = nullptr);
  QLineEdit* password = nullptr;
  QLineEdit* confirmation = nullptr;
  StrengthMeter* meter = nullptr;

 public slots:
  void accept() override;
};

// The prompt's two messages in English; the prompt shows them in the user's language.
inline const QString kFirstPromptMessage =
    QString::fromUtf8(QT_TRANSLATE_NOOP("PasswordPrompt", "Please enter your password to continue."));
inline const QString kRetryPromptMessage = QString::fromUtf8(QT_TRANSLATE_NOOP(
    "PasswordPrompt",
    "The password you entered is incorrect. Please try again or click I Forgot My Password to reset your password."));

}  // namespace mirolvanta::gui
