#include "gui/Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

namespace mirolvanta::gui {

QStringList translationFolders() {
  const QDir program(QCoreApplication::applicationDirPath());
  return {QDir::cleanPath(program.filePath("../translations")),
          QDir::cleanPath(program.filePath("../share/mirolvanta/translations")),
          QStringLiteral(MIROLVANTA_TRANSLATION_DIR)};
}

namespace {

// A translator owned by the application, kept only when its catalogue loads.
bool install(const QLocale& locale, const QString& name, const QStringList& folders) {
  for (const QString& folder : folders) {
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(locale, name, QStringLiteral("_"), folder)) {
      translator->setParent(QCoreApplication::instance());
      QCoreApplication::installTranslator(translator.release());
      return true;
    }
  }
  return false;
}

}  // namespace

bool installTranslations(const QLocale& locale) {
  // Qt's own first: a later translator is asked first, so ours wins where both know a text.
  (void)install(locale, QStringLiteral("qtbase"), {QLibraryInfo::path(QLibraryInfo::TranslationsPath)});
  return install(locale, QStringLiteral("mirolvanta"), translationFolders());
}

}  // namespace mirolvanta::gui
