#include "gui/PendingHandOvers.h"

#include <algorithm>
#include <malloc.h>

#include "platform/HandOverMessage.h"

namespace mirolvanta::gui {
namespace {

constexpr qsizetype kMaxMessage = static_cast<qsizetype>(handover::kMaxVerbMessageBytes);
// What the socket itself may buffer between two reads: the message collects in the
// entry, whose size is counted.
constexpr qint64 kSocketReadBuffer = 64 * 1024;

// Grows by doubling up to one whole message, never past it, so that what is counted
// (the capacity) stays close to what arrived.
void makeRoom(QByteArray& received, qsizetype more) {
  const qsizetype needed = received.size() + more;
  if (needed <= received.capacity()) return;
  received.reserve(std::min(std::max(needed, 2 * received.capacity()), kMaxMessage));
}

}  // namespace

void drop(QLocalSocket& socket) {
  socket.abort();
  socket.deleteLater();
}

void PendingHandOvers::add(QLocalSocket& socket) {
  socket.setReadBufferSize(kSocketReadBuffer);
  // Freed heap in the middle of the arena stays with the process unless given back.
  QObject::connect(&socket, &QObject::destroyed, [] { ::malloc_trim(0); });
  m_entries.push_back({&socket, {}});
}

const QByteArray* PendingHandOvers::receive(QLocalSocket& socket) {
  const auto entry = find(socket);
  if (entry == m_entries.end()) return nullptr;
  const qsizetype room = kMaxMessage - entry->received.size();
  const qsizetype more = std::min(static_cast<qsizetype>(socket.bytesAvailable()), room);
  makeRoom(entry->received, more);
  entry->received.append(socket.read(more));
  dropOldestBeyondBudget();
  const auto kept = find(socket);
  return kept == m_entries.end() ? nullptr : &kept->received;
}

void PendingHandOvers::forget(const QLocalSocket& socket) {
  if (const auto entry = find(socket); entry != m_entries.end()) m_entries.erase(entry);
}

qsizetype PendingHandOvers::heldBytes() const {
  qsizetype held = 0;
  for (const Entry& entry : m_entries) held += entry.received.capacity();
  return held;
}

std::list<PendingHandOvers::Entry>::iterator PendingHandOvers::find(const QLocalSocket& socket) {
  return std::find_if(m_entries.begin(), m_entries.end(),
                      [&socket](const Entry& entry) { return entry.socket.data() == &socket; });
}

void PendingHandOvers::dropOldestBeyondBudget() {
  while (heldBytes() > kBudgetBytes) {
    // Out of the list first: dropping emits the socket's signals, which may look here.
    const QPointer<QLocalSocket> oldest = m_entries.front().socket;
    m_entries.pop_front();
    if (oldest) drop(*oldest);
  }
}

}  // namespace mirolvanta::gui
