#pragma once
// Asks for the password before any window opens: the set-up wizard first when no
// password exists (ending the program when it was left without setting one), then the
// prompt until the password checks or the user cancels.

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/SecureBuffer.h"

namespace mirolvanta::gui {

struct GateDialogs {
  std::function<void()> runSetup;
  // Shows a prompt with the message line; the typed password, or nothing on Cancel.
  std::function<std::optional<platform::SecretString>(const QString& message)> prompt;
  // Settings that exist but cannot be read: tells the user and asks whether to run the
  // set-up again (the damaged file is kept). False: the program ends. Empty: ends.
  std::function<bool(const QString& settingsFile)> damagedSettings;
};

// The real wizard and prompt.
[[nodiscard]] GateDialogs realGateDialogs();

// The verified password, or nothing when the user cancelled the set-up or the prompt;
// the caller opens the session with it (app/Session.h).
[[nodiscard]] std::optional<platform::SecretString> runPasswordGate(const GateDialogs& dialogs);

}  // namespace mirolvanta::gui
