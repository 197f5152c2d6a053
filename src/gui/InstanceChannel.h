#pragma once
// One instance serves the user. The first start listens on a per-user local socket in
// the runtime folder (platform/RuntimeFolder.h: private to the user, and the socket
// itself user-only); a later start connects, sends the hand-over command 32809 with its
// command line, waits for the answer and exits. A socket left by a crashed instance
// (nobody answers) is removed and taken over. Without a private runtime folder there is
// no socket: every start runs alone.
//
// Both ends talk only to a process of the same user: a connection from or to anyone
// else is closed at once, and a socket another user listens on is never taken over.
//
// The message is described in platform/HandOverMessage.h.
//
// sharedText() is the one string the instances share: the first instance's own command
// line, replaced by every hand-over, also while no window exists yet.

#include <QLocalServer>
#include <QLocalSocket>
#include <QObject>
#include <QString>
#include <cstdint>
#include <vector>

#include "gui/PendingHandOvers.h"
#include "platform/HandOverMessage.h"

namespace mirolvanta::gui {

class InstanceChannel : public QObject {
  Q_OBJECT
 public:
  static constexpr int kMaxCommandLine = static_cast<int>(handover::kMaxUnits);

  enum class Role { First, Second, Alone, Refused };

  explicit InstanceChannel(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
  ~InstanceChannel() override;

  // Hands `commandLine` (cut to 511 characters) to a running instance (Second), or
  // becomes the instance that receives hand-overs (First). Alone when neither works.
  Role claim(const QString& commandLine);
  // The same for a hand-over of commands on items (gui/StartRequest.h's text): Second
  // only once the running instance has taken it, Refused when it would not.
  Role claimForVerbs(const QString& verbText);

  [[nodiscard]] const QString& sharedText() const { return m_sharedText; }
  void setSharedText(const QString& text) { m_sharedText = text.left(kMaxCommandLine); }

  // Empty when there is no private runtime folder.
  [[nodiscard]] static QString defaultSocketPath();

 signals:
  void handOverReceived();
  // A hand-over of commands on items; emitted after the sender has had its answer.
  void verbsReceived(const QString& verbText);

 private:
  enum class Delivery { NobodyListens, Stranger, Taken, Unanswered };
  Delivery sendTo(const std::vector<std::uint8_t>& message);
  Role takeOver();
  void accept();
  void receive(QLocalSocket& socket);
  void answer(QLocalSocket& socket);

  QString m_socketPath;
  // Before the server: the server's connections, deleted with it, still report here.
  PendingHandOvers m_pending;
  QLocalServer m_server;
  QString m_sharedText;
};

// The command line as one string: the arguments joined by blanks, cut to 511 characters.
[[nodiscard]] QString commandLineOf(const QStringList& arguments);

}  // namespace mirolvanta::gui
