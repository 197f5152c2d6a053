#include "app/Session.h"

#include "credentials/Credentials.h"

namespace mirolvanta::app {

void Session::open(platform::SecretString verified) {
  end();
  m_password = std::move(verified);
  // Held for the whole session: kept out of swap where the limit allows.
  m_password.lockInMemory();
}

Status Session::changePassword(platform::SecretString newPassword) {
  if (Status stored = setpassword(newPassword); !stored) return stored;
  if (!m_password.empty()) m_previous.push_back(std::move(m_password));
  m_password = std::move(newPassword);
  m_password.lockInMemory();
  return {};
}

void Session::end() {
  m_password = platform::SecretString();
  m_previous.clear();  // each one wipes itself as it goes
}

Session& session() {
  static Session theSession;
  return theSession;
}

}  // namespace mirolvanta::app
