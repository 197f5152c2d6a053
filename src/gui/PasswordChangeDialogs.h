#pragma once
// The dialogs of a password's life beyond the system's own: asking for the password
// that items of an unlock were locked with, and offering to re-key the files locked
// with the previous password right after a change.

#include <QDialog>
#include <QStringList>
#include <functional>
#include <string>
#include <string_view>

#include "platform/SecureBuffer.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace mirolvanta::gui {

// After an unlock: "N items were locked with a different password", a field for that
// password, and "Re-lock with my current password" (on by default). A password that
// opens none of the items is said so and asked again; Skip leaves them locked.
class OtherPasswordDialog : public QDialog {
  Q_OBJECT
 public:
  OtherPasswordDialog(int itemCount, QWidget* parent = nullptr);

  // Whether a typed password opens any of the items; set by the caller.
  std::function<bool(std::string_view password)> opensAny;

  // Valid after Unlock was accepted; the caller takes the password.
  [[nodiscard]] platform::SecretString takePassword();
  [[nodiscard]] bool relock() const;

  QLabel* messageLine = nullptr;
  QLineEdit* field = nullptr;
  QCheckBox* relockBox = nullptr;
  QPushButton* unlockButton = nullptr;
  QPushButton* skipButton = nullptr;

 public slots:
  void accept() override;

 private:
  platform::SecretString m_password;
};

// Right after a password change: re-key the files locked with the previous password, in
// the folders the user picks (the home folder to begin with), or not now.
class RekeyOfferDialog : public QDialog {
  Q_OBJECT
 public:
  // Right after a password change the previous password is known; from the Tools menu
  // (`askPrevious`) the dialog asks for it too.
  explicit RekeyOfferDialog(QWidget* parent = nullptr, bool askPrevious = false);
  [[nodiscard]] QStringList folders() const;
  // Valid after Re-key was accepted with askPrevious; the caller takes the password.
  [[nodiscard]] platform::SecretString takePrevious();
  // Asks for a folder to add; tests replace it.
  std::function<QString(QWidget* parent)> chooseFolder;

  QLineEdit* previousField = nullptr;  // with askPrevious only
  QListWidget* folderList = nullptr;
  QPushButton* addButton = nullptr;
  QPushButton* removeButton = nullptr;
  QPushButton* rekeyButton = nullptr;

 public slots:
  void accept() override;

 private:
  void updateRekeyButton();
  platform::SecretString m_previous;
};

// Added to the system's texts of the forgot-password wizard: what a reset cannot do.
[[nodiscard]] QString forgottenPasswordNotice();

}  // namespace mirolvanta::gui
