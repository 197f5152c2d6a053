#pragma once
// What the window says after Verify: one headline that counts the verdicts, and one line
// per item that is not intact, with its reason.

#include <QDir>
#include <QString>
#include <vector>

#include "fileops/Verdicts.h"

namespace mirolvanta::gui {

struct VerificationSummary {
  QString text;     // "5 locked items checked: 3 intact, 2 damaged."
  QString details;  // "Photos.dir.mirolvanta: entry beach.jpg.mirolvanta: ...", one a line
  bool allIntact = true;
};

// From the verdicts of a verify job that has ended (`cancelled` when Cancel stopped it);
// paths are shown relative to `shown`, the folder on screen.
[[nodiscard]] VerificationSummary summarizeVerification(const std::vector<ItemVerdict>& verdicts, bool cancelled,
                                                        const QDir& shown);

}  // namespace mirolvanta::gui
