#include "gui/PasswordGate.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include "credentials/Credentials.h"
#include "gui/PasswordDialogs.h"
#include "settings/ConfigStore.h"

namespace mirolvanta::gui {
GateDialogs realGateDialogs() {
  GateDialogs dialogs;
  dialogs.runSetup = [] { SetupWizard().exec(); };
  dialogs.damagedSettings = [](const QString& settingsFile) {
    QMessageBox box(QMessageBox::Warning, QCoreApplication::translate("PasswordGate", "Mirolvanta"),
                    QCoreApplication::translate(
                        "PasswordGate",
                        "The settings file %1 cannot be read, so your password cannot be checked.\n\n"
                        "Restore the file from a backup and start Mirolvanta again, or run the set-up again now: "
                        "the damaged file is kept beside it.")
                        .arg(settingsFile));
    QPushButton* setup =
        box.addButton(QCoreApplication::translate("PasswordGate", "Run the Set-Up Again"), QMessageBox::AcceptRole);
    box.addButton(QCoreApplication::translate("PasswordGate", "Quit"), QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == setup;
  };
  dialogs.prompt = [](const QString& message) -> std::optional<platform::SecretString> {
    PasswordPrompt prompt(message);
    if (prompt.exec() != QDialog::Accepted) return std::nullopt;
    return prompt.password();
  };
  return dialogs;
}

std::optional<platform::SecretString> runPasswordGate(const GateDialogs& dialogs) {
  // Settings that cannot be read never pass for "no password set up": the user decides.
  if (!CheckConfigReadable()) {
    const QString file = QString::fromStdString(ConfigFilePath(kConfigFileName).string());
    if (!dialogs.damagedSettings || !dialogs.damagedSettings(file) || !SetAsideDamagedConfig()) return std::nullopt;
  }
  // A settings file that cannot be made is said by the set-up wizard, which saves there.
  (void)EnsureConfigFile();
  if (!haspassword()) {
    dialogs.runSetup();
    // A set-up left before its password page leaves no password to ask for: the
    // program ends instead of prompting for one that does not exist.
    if (!haspassword()) return std::nullopt;
  }
  QString message = kFirstPromptMessage;
  for (;;) {
    auto password = dialogs.prompt(message);
    if (!password) return std::nullopt;
    if (checkpassword(*password)) return password;
    message = kRetryPromptMessage;
  }
}

}  // namespace mirolvanta::gui
