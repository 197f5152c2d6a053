#include "gui/InstanceChannel.h"

#include <QDataStream>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtEndian>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/UniqueFd.h"

namespace mirolvanta::gui {
namespace {

constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 5000;
constexpr qsizetype kHeaderBytes = 8;

QByteArray encode(const QString& text) {
  QByteArray message(kHeaderBytes, '\0');
  qToLittleEndian<quint32>(InstanceChannel::kHandOverCommand, message.data());
  qToLittleEndian<quint32>(static_cast<quint32>(text.size()), message.data() + 4);
  for (const QChar ch : text) {
    char unit[2];
    qToLittleEndian<quint16>(ch.unicode(), unit);
    message.append(unit, 2);
  }
  return message;
}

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
  socket.write(encode(commandLine.left(kMaxCommandLine)));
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
      const QByteArray buffered = socket->peek(kHeaderBytes + 2 * kMaxCommandLine);
      if (buffered.size() < kHeaderBytes) return;
      const auto command = qFromLittleEndian<quint32>(buffered.constData());
      const auto units = qFromLittleEndian<quint32>(buffered.constData() + 4);
      if (command != kHandOverCommand || units > static_cast<quint32>(kMaxCommandLine)) {
        socket->abort();  // not ours: nothing of it is kept
        return;
      }
      if (buffered.size() < kHeaderBytes + 2 * static_cast<qsizetype>(units)) return;
      QString text;
      for (quint32 i = 0; i < units; ++i)
        text.append(QChar(qFromLittleEndian<quint16>(buffered.constData() + kHeaderBytes + 2 * i)));
      socket->read(kHeaderBytes + 2 * static_cast<qsizetype>(units));
      m_sharedText = text;
      emit handOverReceived();
      socket->write("\1", 1);
      socket->flush();
      socket->disconnectFromServer();
    });
  }
}

}  // namespace mirolvanta::gui
