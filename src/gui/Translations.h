#pragma once
// The window program in the desktop's language: our catalogue (mirolvanta_<lang>.qm)
// and Qt's own (qtbase_<lang>.qm, for the standard buttons and dialogs), chosen from the
// user's languages in order (LANGUAGE, then LC_ALL / LC_MESSAGES / LANG). English needs
// no catalogue: the texts in the code are the English ones.

#include <QLocale>
#include <QStringList>

namespace mirolvanta::gui {

// Where our catalogues are looked for, first found wins: beside the program's folder
// (build/translations in the build tree), the share folder relative to the program
// (an installed or copied tree), then the folder the package installs them to.
[[nodiscard]] QStringList translationFolders();

// Installs the catalogues for `locale` into the running application (they live as long
// as it does). Returns whether our own catalogue was found; without it the texts stay
// English. Call once, after the QApplication is made and before any window.
bool installTranslations(const QLocale& locale = QLocale::system());

}  // namespace mirolvanta::gui
