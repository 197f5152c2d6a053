#include "gui/InstanceChannel.h"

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

bool InstanceChannel::sendTo(const QString& commandLine) {
  QLocalSocket socket;
  socket.connectToServer(m_socketPath);
  if (!socket.waitForConnected(kConnectMs)) return false;
  const std::vector<std::uint8_t> message = handover::encode(commandLine.left(kMaxCommandLine).toStdU16String());
  socket.write(reinterpret_cast<const char*>(message.data()), static_cast<qint64>(message.size()));
  socket.waitForBytesWritten(kAnswerMs);
  // The running instance answers once it has read the string: it is complete there
  // before this process goes.
  socket.waitForReadyRead(kAnswerMs);
  return true;
}

InstanceChannel::Role InstanceChannel::claim(const QString& commandLine) {
  // Two first starts at the same moment must not both take the socket over.
  platform::UniqueFd lock(::open((m_socketPath + ".lock").toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (lock) ::flock(lock.get(), LOCK_EX);
  if (sendTo(commandLine)) return Role::Second;
  QLocalServer::removeServer(m_socketPath);  // nobody answered: a crashed instance's socket
  return m_server.listen(m_socketPath) ? Role::First : Role::Alone;
}

void InstanceChannel::accept() {
  while (QLocalSocket* socket = m_server.nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      const QByteArray buffered = socket->peek(static_cast<qint64>(handover::kMaxMessageBytes));
      const handover::Decoded message = handover::decode(
          {reinterpret_cast<const std::uint8_t*>(buffered.constData()), static_cast<std::size_t>(buffered.size())});
      if (message.status == handover::Decoded::Status::NeedMore) return;
      if (message.status == handover::Decoded::Status::Foreign) {
        socket->abort();  // not ours: nothing of it is kept
        return;
      }
      socket->read(static_cast<qint64>(message.consumed));
      m_sharedText = QString::fromStdU16String(message.text);
      emit handOverReceived();
      socket->write("\1", 1);
      socket->flush();
      socket->disconnectFromServer();
    });
  }
}

}  // namespace mirolvanta::gui
