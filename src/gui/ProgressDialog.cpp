/*
 * Shows a modal progress window over a JobRunner and drives it. The job starts on the first show,
 * and a timer firing every kTickMs refreshes the status line, bar and rate line, then calls
 * advanceProgress. Cancel, Escape and the title bar's close all go to cancel, which only asks the
 * job to stop; a later tick that finds the stop requested and the worker finished waits for it and
 * closes the dialog.
 */
#include "gui/ProgressDialog.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "fileops/JobRunner.h"
#include "gui/Accessibility.h"

namespace mirolvanta::gui {

ProgressDialog::ProgressDialog(JobRunner& job, QWidget* parent)
    : QDialog(parent), m_job(job), m_timer(new QTimer(this)) {
  setObjectName("progressDialog");
  setWindowTitle(tr("Mirolvanta"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  statusLine = new QLabel(this);
  statusLine->setObjectName("statusLine");
  statusLine->setAlignment(Qt::AlignCenter);
  statusLine->setMinimumWidth(300);
  bar = new QProgressBar(this);
  bar->setObjectName("progressBar");
  bar->setRange(0, 100);
  bar->setValue(0);
  bar->setTextVisible(false);
  describe(bar, tr("Progress"), tr("How much of the work is done"));
  rateLine = new QLabel(this);
  rateLine->setObjectName("rateLine");
  rateLine->setAlignment(Qt::AlignCenter);
  cancelButton = new QPushButton(tr("Cancel"), this);
  cancelButton->setObjectName("cancelButton");
  cancelButton->setAccessibleDescription(tr("Stops the work; items not yet done stay as they are"));
  layout->addWidget(statusLine);
  layout->addWidget(bar);
  layout->addWidget(rateLine);
  layout->addWidget(cancelButton, 0, Qt::AlignCenter);
  connect(cancelButton, &QPushButton::clicked, this, &ProgressDialog::cancel);
  m_timer->setInterval(kTickMs);
  connect(m_timer, &QTimer::timeout, this, &ProgressDialog::tick);
}

// The m_started guard keeps a second show from starting the job again; showState right after Start
// fills the lines at once instead of after the first tick.
void ProgressDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (m_started) return;
  m_started = true;
  m_timer->start();
  m_job.Start(0);
  showState();
}

// The dialog ends only here, after wait returns, with result 1, which is QDialog::Accepted even
// after a cancel.
void ProgressDialog::tick() {
  if (m_job.stopRequested() && m_job.threadState() == JobRunner::kFinished) {
    m_timer->stop();
    m_job.wait();
    done(1);
    return;
  }
  showState();
  m_job.advanceProgress();
}

void ProgressDialog::showState() {
  // Returning early keeps cancel's "Stopping..." text from being overwritten.
  if (m_job.stopRequested()) return;  // the line says it is stopping
  std::string status = m_job.statusText();
  // Before the first item is done the line counts none processed, so it is never blank.
  // Its words are the core's own status line, which stays as it is in every language.
  if (status.empty()) status = "Total files: " + std::to_string(m_job.totalItems()) + "; Processed files: 0";
  statusLine->setText(QString::fromStdString(status));
  const std::uint64_t total = m_job.bytesTotal();
  // With no byte total known the bar cycles on progress() modulo 100; otherwise it is the share of
  // bytes, so 250 of 1000 gives 25.
  bar->setValue(total == 0 ? m_job.progress() % 100 : static_cast<int>(m_job.bytesDone() * 100 / total));
  rateLine->setText(rateText());
}

namespace {

// 59 gives "59 s", 125 gives "2 min 05 s", and 3725 gives "1 h 02 min", leaving out the seconds.
QString timeText(std::chrono::seconds time) {
  const long long s = time.count();
  if (s < 60) return ProgressDialog::tr("%1 s").arg(s);
  if (s < 3600) return ProgressDialog::tr("%1 min %2 s").arg(s / 60).arg(s % 60, 2, 10, QChar('0'));
  return ProgressDialog::tr("%1 h %2 min").arg(s / 3600).arg(s / 60 % 60, 2, 10, QChar('0'));
}

}  // namespace

QString ProgressDialog::rateText() {
  const std::uint64_t done = m_job.bytesDone(), total = m_job.bytesTotal();
  // While the total is zero no rate sample is taken, so the rate starts from the first counted
  // sample.
  if (total == 0) return tr("Counting...");
  m_rate.sample(done);
  QString text = tr("%1% of %2").arg(done * 100 / total).arg(QString::fromStdString(byteAmount(total)));
  if (const double perSecond = m_rate.bytesPerSecond(); perSecond > 0)
    text += tr(", %1/s").arg(QString::fromStdString(byteAmount(static_cast<std::uint64_t>(perSecond))));
  if (const auto left = m_rate.timeLeft(done, total)) text += tr(", about %1 left").arg(timeText(*left));
  return text;
}

void ProgressDialog::cancel() {
  // The status text changes only while the worker is still running; the stop is requested in
  // either case.
  if (m_job.threadState() != JobRunner::kFinished) statusLine->setText(tr("Stopping..."));
  m_job.requestStop();
  cancelButton->setEnabled(false);  // the items in hand are abandoned; a tick ends the dialog
}

void ProgressDialog::reject() { cancel(); }  // Escape behaves as Cancel

void ProgressDialog::closeEvent(QCloseEvent* event) {
  // The title bar's close is Cancel; the dialog itself ends when the worker has.
  event->ignore();
  cancel();
}

}  // namespace mirolvanta::gui
