#pragma once
// The hand-over connections whose message has not all arrived yet, oldest first, with
// the bytes each has sent so far. Together they hold at most kBudgetBytes: past it the
// oldest connection is dropped first, so that many connections that each send most of
// a message and then wait cannot grow the running instance without bound. What a
// dropped or finished connection held goes back to the system.

#include <QByteArray>
#include <QLocalSocket>
#include <QPointer>
#include <list>

namespace mirolvanta::gui {

class PendingHandOvers {
 public:
  static constexpr qsizetype kBudgetBytes = qsizetype{4} << 20;

  void add(QLocalSocket& socket);
  // Takes what `socket` has sent since, then drops the oldest connections until the
  // rest fits the budget. Everything received from `socket` so far; nullptr when it
  // was dropped itself (or is not pending).
  const QByteArray* receive(QLocalSocket& socket);
  // Its message is complete, refused or given up: the connection is no longer pending.
  void forget(const QLocalSocket& socket);

 private:
  struct Entry {
    QPointer<QLocalSocket> socket;
    QByteArray received;
  };
  std::list<Entry>::iterator find(const QLocalSocket& socket);
  // What the received bytes take, as allocated.
  [[nodiscard]] qsizetype heldBytes() const;
  void dropOldestBeyondBudget();

  std::list<Entry> m_entries;
};

// Closes the connection without an answer and lets the socket go.
void drop(QLocalSocket& socket);

}  // namespace mirolvanta::gui
