#pragma once
// Runs the commands on items that come from the command line or from a hand-over
// (gui/StartRequest.h) through the main window, one request after another: a request
// that arrives while a job runs waits for it to end. The window is not shown for
// Lock, Unlock and Shred; Open shows it at the first item.
//
// An unlock handed over by another start asks first: the running instance already holds
// the password, and no other program of the user's may use it unseen.

#include <QObject>
#include <deque>
#include <functional>

#include "gui/StartRequest.h"

namespace mirolvanta::gui {

class MainWindow;

class VerbRunner : public QObject {
  Q_OBJECT
 public:
  explicit VerbRunner(MainWindow& window, QObject* parent = nullptr);

  // Queues the request; it starts from the event loop.
  void enqueue(VerbRequest request);
  // Takes a hand-over's text; a text that names no request is dropped. An unlock asks
  // the user before it runs.
  void enqueueText(const QString& verbText);
  [[nodiscard]] bool busy() const { return m_running || !m_queue.empty(); }

  // Called each time the queue has run empty.
  std::function<void()> whenIdle;

 private:
  struct Pending {
    VerbRequest request;
    bool askBeforeUnlock = false;
  };
  void add(Pending pending);
  void runQueue();
  void run(const Pending& pending);
  // Open: the window at the first item, then the question whether to unlock the locked ones.
  void open(const QStringList& paths);
  // Asks whether to unlock these items, then does; nothing on No.
  void unlockIfAgreed(const QStringList& items);

  MainWindow& m_window;
  std::deque<Pending> m_queue;
  bool m_running = false;
};

}  // namespace mirolvanta::gui
