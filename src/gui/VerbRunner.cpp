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

void VerbRunner::enqueue(VerbRequest request) {
  m_queue.push_back(std::move(request));
  if (!m_running) QTimer::singleShot(0, this, &VerbRunner::runQueue);
}

void VerbRunner::enqueueText(const QString& verbText) {
  if (std::optional<VerbRequest> request = verbRequestOf(verbText)) enqueue(std::move(*request));
}

void VerbRunner::runQueue() {
  // A job's progress window runs a nested event loop: a request arriving meanwhile
  // only joins the queue, and this loop takes it next.
  if (m_running) return;
  m_running = true;
  while (!m_queue.empty()) {
    const VerbRequest request = std::move(m_queue.front());
    m_queue.pop_front();
    run(request);
  }
  m_running = false;
  if (whenIdle) whenIdle();
}

void VerbRunner::run(const VerbRequest& request) {
  switch (request.verb) {
    case Verb::Lock: m_window.runOnPaths(cmd::kLock, request.paths, true); return;
    case Verb::Unlock: m_window.runOnPaths(cmd::kUnlock, request.paths, true); return;
    case Verb::Shred: m_window.runOnPaths(cmd::kShred, request.paths, true); return;
    case Verb::Open: open(request.paths); return;
  }
}

void VerbRunner::open(const QStringList& paths) {
  m_window.browser()->navigate(paths.front());
  m_window.restore();
  QStringList locked;
  for (const QString& path : paths)
    if (haslockedsuffix(path.toStdString()) && QFileInfo(path).isFile()) locked << path;
  if (locked.isEmpty()) return;
  const QString question = locked.size() == 1
                               ? tr("Unlock \"%1\"?").arg(QFileInfo(locked.front()).fileName())
                               : tr("Unlock these %1 locked items?").arg(locked.size());
  if (askYesNo(&m_window, QStringLiteral("Mirolvanta"), question)) m_window.runOnPaths(cmd::kUnlock, locked);
}

}  // namespace mirolvanta::gui
