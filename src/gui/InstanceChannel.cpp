#include "gui/InstanceChannel.h"

#include <QLocalSocket>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include "gui/StartRequest.h"
#include "platform/HandOverMessage.h"
#include "platform/RuntimeFolder.h"
#include "platform/UniqueFd.h"

namespace mirolvanta::gui {
namespace {

constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 5000;

// The process at the other end runs as this process's effective user.
bool peerIsThisUser(const QLocalSocket& socket) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
         peer.uid == ::geteuid();
}

// Two first starts at the same moment must not both take the socket over.
platform::UniqueFd lockStarts(const QString& socketPath) {
  platform::UniqueFd lock(
      ::open((socketPath + ".lock").toLocal8Bit().constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (lock) ::flock(lock.get(), LOCK_EX);
  return lock;
}

}  // namespace

QString commandLineOf(const QStringList& arguments) {
  return arguments.mid(1).join(' ').left(InstanceChannel::kMaxCommandLine);
}

QString InstanceChannel::defaultSocketPath() {
  const std::optional<std::filesystem::path> folder = platform::defaultRuntimeFolder();
  return folder ? QString::fromStdString((*folder / "mirolvanta-instance").string()) : QString();
}

InstanceChannel::InstanceChannel(QString socketPath, QObject* parent)
    : QObject(parent), m_socketPath(std::move(socketPath)) {
  m_server.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&m_server, &QLocalServer::newConnection, this, &InstanceChannel::accept);
}

InstanceChannel::~InstanceChannel() { m_server.close(); }

InstanceChannel::Delivery InstanceChannel::sendTo(const std::vector<std::uint8_t>& message) {
  QLocalSocket socket;
  socket.connectToServer(m_socketPath);
  if (!socket.waitForConnected(kConnectMs)) return Delivery::NobodyListens;
  if (!peerIsThisUser(socket)) {
    socket.abort();  // not a word to anyone else
    return Delivery::Stranger;
  }
  socket.write(reinterpret_cast<const char*>(message.data()), static_cast<qint64>(message.size()));
  socket.waitForBytesWritten(kAnswerMs);
  // The running instance answers once it has read the message: it is complete there
  // before this process goes. A refusal closes the connection without an answer.
  while (socket.bytesAvailable() == 0)
    if (!socket.waitForReadyRead(kAnswerMs)) return Delivery::Unanswered;
  return Delivery::Taken;
}

InstanceChannel::Role InstanceChannel::takeOver() {
  QLocalServer::removeServer(m_socketPath);  // nobody answered: a crashed instance's socket
  return m_server.listen(m_socketPath) ? Role::First : Role::Alone;
}

InstanceChannel::Role InstanceChannel::claim(const QString& commandLine) {
  if (m_socketPath.isEmpty()) return Role::Alone;
  const platform::UniqueFd lock = lockStarts(m_socketPath);
  switch (sendTo(handover::encode(commandLine.left(kMaxCommandLine).toStdU16String()))) {
    case Delivery::NobodyListens: return takeOver();
    case Delivery::Stranger: return Role::Alone;
    default: return Role::Second;
  }
}

InstanceChannel::Role InstanceChannel::claimForVerbs(const QString& verbText) {
  if (m_socketPath.isEmpty()) return Role::Alone;
  const platform::UniqueFd lock = lockStarts(m_socketPath);
  const std::vector<std::uint8_t> message = handover::encodeVerbs(verbText.toStdU16String());
  if (message.empty()) return Role::Refused;  // too many items for one message
  switch (sendTo(message)) {
    case Delivery::NobodyListens: return takeOver();
    case Delivery::Stranger: return Role::Alone;
    case Delivery::Taken: return Role::Second;
    case Delivery::Unanswered: return Role::Refused;
  }
  return Role::Refused;
}

void InstanceChannel::accept() {
  while (QLocalSocket* socket = m_server.nextPendingConnection()) {
    if (!peerIsThisUser(*socket)) {
      drop(*socket);
      continue;
    }
    m_pending.add(*socket);
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
      m_pending.forget(*socket);
      socket->deleteLater();
    });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { receive(*socket); });
  }
}

void InstanceChannel::receive(QLocalSocket& socket) {
  const QByteArray* received = m_pending.receive(socket);
  if (received == nullptr) return;  // dropped to keep within the budget, or done
  const handover::Decoded message = handover::decode(
      {reinterpret_cast<const std::uint8_t*>(received->constData()), static_cast<std::size_t>(received->size())});
  if (message.status == handover::Decoded::Status::NeedMore) return;
  m_pending.forget(socket);
  if (message.status == handover::Decoded::Status::Foreign) {
    drop(socket);  // not ours: nothing of it is kept
    return;
  }
  const QString text = QString::fromStdU16String(message.text);
  if (message.command == handover::kVerbCommand) {
    // A request that names no items the right way is refused: closed unanswered.
    if (!verbRequestOf(text)) {
      drop(socket);
      return;
    }
    // Answered at once: the commands run behind modal dialogs, long after the
    // sender has gone; they start from the event loop, not from inside this read.
    answer(socket);
    QMetaObject::invokeMethod(
        this, [this, text] { emit verbsReceived(text); }, Qt::QueuedConnection);
    return;
  }
  m_sharedText = text;
  emit handOverReceived();
  answer(socket);
}

void InstanceChannel::answer(QLocalSocket& socket) {
  socket.write("\1", 1);
  socket.flush();
  socket.disconnectFromServer();
}

}  // namespace mirolvanta::gui
