/*
 * Turns a verify job's verdicts into a headline and a detail text. Each item that isIntact does
 * not accept adds one line with its path relative to the shown folder and its detail. The headline
 * is chosen in order: cancelled, nothing found, all intact, otherwise a count per verdict. The
 * counts follow kCounted's order and always include the intact count.
 */
#include "gui/VerificationSummary.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <array>

namespace mirolvanta::gui {
namespace {

// Translates under the same context as the QT_TRANSLATE_NOOP marks in kCounted, so the marked
// texts are found in the catalogue.
constexpr const char* kContext = "VerificationSummary";
QString said(const char* text) { return QCoreApplication::translate(kContext, text); }

// How the headline counts the items of each verdict, in the order it lists them.
constexpr std::array<std::pair<Verdict, const char*>, 6> kCounted = {{
    {Verdict::Intact, QT_TRANSLATE_NOOP("VerificationSummary", "%1 intact")},
    {Verdict::IntactOldPassword, QT_TRANSLATE_NOOP("VerificationSummary", "%1 intact under an earlier password")},
    {Verdict::Damaged, QT_TRANSLATE_NOOP("VerificationSummary", "%1 damaged")},
    {Verdict::OtherPassword, QT_TRANSLATE_NOOP("VerificationSummary", "%1 locked with another password")},
    {Verdict::NotLocked, QT_TRANSLATE_NOOP("VerificationSummary", "%1 not locked")},
    {Verdict::Unchecked, QT_TRANSLATE_NOOP("VerificationSummary", "%1 could not be checked")},
}};

// "3 intact, 1 damaged": every verdict met, intact always.
QString counts(const std::vector<ItemVerdict>& verdicts) {
  QStringList parts;
  for (const auto& [verdict, words] : kCounted) {
    const auto count = std::count_if(verdicts.begin(), verdicts.end(),
                                     [verdict](const ItemVerdict& item) { return item.verdict == verdict; });
    // Three Intact and one Damaged give "3 intact, 1 damaged"; two NotLocked alone give "0 intact,
    // 2 not locked".
    if (count > 0 || verdict == Verdict::Intact) parts << said(words).arg(QLocale().toString(count));
  }
  return parts.join(", ");
}

QString lockedItems(std::size_t n) {
  // One item has its own text, so a language can word the singular apart from the plural.
  return n == 1 ? QCoreApplication::translate("VerificationSummary", "1 locked item")
                : QCoreApplication::translate("VerificationSummary", "%1 locked items")
                      .arg(QLocale().toString(static_cast<qulonglong>(n)));
}

}  // namespace

VerificationSummary summarizeVerification(const std::vector<ItemVerdict>& verdicts, bool cancelled, const QDir& shown) {
  VerificationSummary summary;
  QStringList lines;
  for (const ItemVerdict& item : verdicts) {
    // Any non-intact item makes allIntact false; with no such item it stays true, even for an
    // empty list.
    if (isIntact(item.verdict)) continue;
    summary.allIntact = false;
    lines << QCoreApplication::translate("VerificationSummary", "%1: %2")
                 .arg(shown.relativeFilePath(QString::fromStdString(item.path.string())),
                      QString::fromStdString(item.detail));
  }
  summary.details = lines.join('\n');
  // Counts every item the job reported, the not locked and unchecked ones included.
  const QString checked = lockedItems(verdicts.size());
  // Cancelled comes first, so a run cancelled before any item reports "Cancelled after 0 locked
  // items: 0 intact." rather than the nothing-found text.
  if (cancelled)
    summary.text =
        QCoreApplication::translate("VerificationSummary", "Cancelled after %1: %2.").arg(checked, counts(verdicts));
  else if (verdicts.empty())
    summary.text = QCoreApplication::translate("VerificationSummary", "No locked file or container was found.");
  else if (summary.allIntact)
    summary.text = QCoreApplication::translate("VerificationSummary", "%1 checked: all intact.").arg(checked);
  else
    summary.text = QCoreApplication::translate("VerificationSummary", "%1 checked: %2.").arg(checked, counts(verdicts));
  return summary;
}

}  // namespace mirolvanta::gui
