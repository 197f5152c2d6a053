#include "gui/InstanceChannel.h"

#include <algorithm>

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/HandOverMessage.h"
#include "platform/UniqueFd.h"

namespace mirolvanta::gui {
namespace {

constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 5000;

}  // namespace

QString commandLineOf(const QStringList& arguments) {
  return arguments.mid(1).join(' ').left(InstanceChannel::kMaxCommandLine);
}

QString InstanceChannel::defaultSocketPath() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)).filePath("mirolvanta-instance");
}

InstanceChannel::InstanceChannel(QString socketPath, QObject* parent)
    : QObject(parent), m_socketPath(std::move(socketPath)) {
  m_server.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&m_server, &QLocalServer::newConnection, this, &InstanceChannel::accept);
}

InstanceChannel::~InstanceChannel() { m_server.close(); }

std::optional<bool> InstanceChannel::sendTo(const std::vector<std::uint8_t>& message) {
  QLocalSocket socket;
  socket.connectToServer(m_socketPath);
  if (!socket.waitForConnected(kConnectMs)) return std::nullopt;
  socket.write(reinterpret_cast<const char*>(message.data()), static_cast<qint64>(message.size()));
  socket.waitForBytesWritten(kAnswerMs);
  // The running instance answers once it has read the message: it is complete there
  // before this process goes. A refusal closes the connection without an answer.
  while (socket.bytesAvailable() == 0)
    if (!socket.waitForReadyRead(kAnswerMs)) return false;
  return true;
}

InstanceChannel::Role InstanceChannel::takeOver() {
  QLocalServer::removeServer(m_socketPath);  // nobody answered: a crashed instance's socket
  return m_server.listen(m_socketPath) ? Role::First : Role::Alone;
}

namespace {
// Two first starts at the same moment must not both take the socket over.
platform::UniqueFd lockStarts(const QString& socketPath) {
  platform::UniqueFd lock(::open((socketPath + ".lock").toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock) ::flock(lock.get(), LOCK_EX);
  return lock;
}
}  // namespace

InstanceChannel::Role InstanceChannel::claim(const QString& commandLine) {
  const platform::UniqueFd lock = lockStarts(m_socketPath);
  if (sendTo(handover::encode(commandLine.left(kMaxCommandLine).toStdU16String()))) return Role::Second;
  return takeOver();
}

InstanceChannel::Role InstanceChannel::claimForVerbs(const QString& verbText) {
  const platform::UniqueFd lock = lockStarts(m_socketPath);
  const std::vector<std::uint8_t> message = handover::encodeVerbs(verbText.toStdU16String());
  if (message.empty()) return Role::Refused;  // too many items for one message
  if (const std::optional<bool> answered = sendTo(message)) return *answered ? Role::Second : Role::Refused;
  return takeOver();
}

void InstanceChannel::accept() {
  while (QLocalSocket* socket = m_server.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      const QByteArray buffered =
          socket->peek(std::min(socket->bytesAvailable(), static_cast<qint64>(handover::kMaxVerbMessageBytes)));
      const handover::Decoded message = handover::decode(
          {reinterpret_cast<const std::uint8_t*>(buffered.constData()), static_cast<std::size_t>(buffered.size())});
      if (message.status == handover::Decoded::Status::NeedMore) return;
      if (message.status == handover::Decoded::Status::Foreign) {
        socket->abort();  // not ours: nothing of it is kept
        return;
      }
      socket->read(static_cast<qint64>(message.consumed));
      if (message.command == handover::kVerbCommand) {
        // Answered at once: the commands run behind modal dialogs, long after the
        // sender has gone; they start from the event loop, not from inside this read.
        socket->write("\1", 1);
        socket->flush();
        socket->disconnectFromServer();
        QMetaObject::invokeMethod(
            this, [this, text = QString::fromStdU16String(message.text)] { emit verbsReceived(text); },
            Qt::QueuedConnection);
        return;
      }
      m_sharedText = QString::fromStdU16String(message.text);
      emit handOverReceived();
      socket->write("\1", 1);
      socket->flush();
      socket->disconnectFromServer();
    });
  }
}

}  // namespace mirolvanta::gui
