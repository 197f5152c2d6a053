#pragma once
// The small dialog a batch job runs behind: the status line, a progress bar 0..100, a
// line with the bytes done, the rate and the time left, and Cancel. It shows the job's
// first state as soon as it opens, then copies the job's status text and progress five
// times a second: the bar goes by bytes once the job has counted them (a tree or one
// large file moves it as it goes; before that it creeps one point per tick); it ends
// once the job's worker has finished. Cancel and the title
// bar's close both stop the job: the items in hand are abandoned, so the dialog ends
// within a tick or two. The dialog never touches the worker's data beyond those
// thread-safe reads, and the worker never touches the dialog.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

#include "fileops/ProgressRate.h"

namespace mirolvanta {
class JobRunner;
}

namespace mirolvanta::gui {

class ProgressDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kTickMs = 200;

  ProgressDialog(JobRunner& job, QWidget* parent = nullptr);

  QLabel* statusLine = nullptr;
  QProgressBar* bar = nullptr;
  QLabel* rateLine = nullptr;  // "42% of 286 MiB, 85.2 MiB/s, about 2 s left"
  QPushButton* cancelButton = nullptr;

  void cancel();
  void tick();
  // Copies the job's status line and progress into the dialog.
  void showState();
  [[nodiscard]] const JobRunner& job() const { return m_job; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  [[nodiscard]] QString rateText();

  JobRunner& m_job;
  QTimer* m_timer;
  ProgressRate m_rate;
  bool m_started = false;
};

}  // namespace mirolvanta::gui
