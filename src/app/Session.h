#pragma once
// The session's password, with one owner for the whole run of the window program. The
// password gate opens the session with the password it verified; a password change is
// made through the session, which stores the new password and keeps the one before for
// re-keying (in memory only, never written) until the session ends; ending the session
// wipes every password it holds. Everything else borrows the password for the length of
// a call or a job and keeps no copy of its own.

#include <string_view>
#include <vector>

#include "platform/Failure.h"
#include "platform/SecureBuffer.h"

namespace mirolvanta::app {

class Session {
 public:
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Opens the session with a verified password (a session open before ends first).
  void open(platform::SecretString verified);
  [[nodiscard]] bool isOpen() const { return !m_password.empty(); }
  // Borrowed: valid until the session changes its password or ends. Empty when closed.
  [[nodiscard]] std::string_view password() const { return m_password.view(); }

  // Stores `newPassword` as the password (credentials) and makes it the session's; the
  // one before joins previousPasswords(). Nothing changes when storing fails.
  [[nodiscard]] Status changePassword(platform::SecretString newPassword);
  // The passwords this session had before its changes, oldest first.
  [[nodiscard]] const std::vector<platform::SecretString>& previousPasswords() const { return m_previous; }

  // Wipes every password the session holds.
  void end();

 private:
  platform::SecretString m_password;
  std::vector<platform::SecretString> m_previous;
};

// The program's one session.
[[nodiscard]] Session& session();

}  // namespace mirolvanta::app
