/*
 * Holds a queue of requests, each marked with whether an unlock must ask first. Adding one
 * schedules runQueue from the event loop unless a run is under way. runQueue takes requests one at
 * a time and hands each verb to the main window, then calls whenIdle. Open navigates the window to
 * the first path and offers to unlock the locked files among the paths.
 */
#include "gui/VerbRunner.h"

#include <QFileInfo>
#include <QTimer>

#include "fileops/FileNames.h"
#include "gui/CommandIds.h"
#include "gui/FolderBrowser.h"
#include "gui/MainWindow.h"
#include "gui/MessageBoxes.h"

namespace mirolvanta::gui {

VerbRunner::VerbRunner(MainWindow& window, QObject* parent) : QObject(parent), m_window(window) {}

void VerbRunner::enqueue(VerbRequest request) { add({std::move(request), false}); }

void VerbRunner::enqueueText(const QString& verbText) {
  // Texts that verbRequestOf refuses are dropped without a word; the ones it accepts are marked to
  // ask before an unlock.
  if (std::optional<VerbRequest> request = verbRequestOf(verbText)) add({std::move(*request), true});
}

void VerbRunner::add(Pending pending) {
  m_queue.push_back(std::move(pending));
  if (!m_running) QTimer::singleShot(0, this, &VerbRunner::runQueue);
}

void VerbRunner::runQueue() {
  // A job's progress window runs a nested event loop: a request arriving meanwhile
  // only joins the queue, and this loop takes it next.
  if (m_running) return;
  m_running = true;
  while (!m_queue.empty()) {
    // Taken out of the queue before it runs, because a nested event loop inside run can add to the
    // queue.
    const Pending pending = std::move(m_queue.front());
    m_queue.pop_front();
    run(pending);
  }
  m_running = false;
  if (whenIdle) whenIdle();
}

void VerbRunner::run(const Pending& pending) {
  const VerbRequest& request = pending.request;
  switch (request.verb) {
    case Verb::Lock: m_window.runOnPaths(cmd::kLock, request.paths, true); return;
    case Verb::Unlock:
      // Only handed-over unlocks ask; unlocks from this start's own command line run at once.
      if (pending.askBeforeUnlock) unlockIfAgreed(request.paths);
      else m_window.runOnPaths(cmd::kUnlock, request.paths, true);
      return;
    case Verb::Shred: m_window.runOnPaths(cmd::kShred, request.paths, true); return;
    case Verb::Open: open(request.paths); return;
  }
}

void VerbRunner::open(const QStringList& paths) {
  // Both sources of requests give at least one path: the parser makes Verbs only with paths, and
  // verbRequestOf refuses an empty list.
  m_window.browser()->navigate(paths.front());
  m_window.restore();
  QStringList locked;
  for (const QString& path : paths)
    if (haslockedsuffix(path.toStdString()) && QFileInfo(path).isFile()) locked << path;
  if (!locked.isEmpty()) unlockIfAgreed(locked);
}

void VerbRunner::unlockIfAgreed(const QStringList& items) {
  const QString question = items.size() == 1 ? tr("Unlock \"%1\"?").arg(QFileInfo(items.front()).fileName())
                                             : tr("Unlock these %1 locked items?").arg(items.size());
  if (askYesNo(m_window.isVisible() ? &m_window : nullptr, QStringLiteral("Mirolvanta"), question))
    m_window.runOnPaths(cmd::kUnlock, items, m_window.isHidden());
}

}  // namespace mirolvanta::gui
