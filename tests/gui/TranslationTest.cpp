// The windows in German, with German chosen by the environment alone (the test is run
// once with LANG=de_DE.UTF-8 and once with LANGUAGE=de:fr before a French LANG): the
// program's catalogue and Qt's own are found and used, and the German catalogue
// translates every text of the source catalogue. Offscreen.

#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QWizardPage>
#include <QXmlStreamReader>
#include <QtTest>

#include "AllWindows.h"
#include "TestSupport.h"
#include "gui/FailureWords.h"
#include "gui/StrengthMeter.h"
#include "gui/Translations.h"

using namespace mirolvanta::gui;

namespace {

struct Message {
  QString context, source, translation, type;
};

// The messages of a Qt Linguist catalogue.
QList<Message> readCatalogue(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QXmlStreamReader xml(&file);
  QList<Message> messages;
  QString context;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == u"name") context = xml.readElementText();
    else if (xml.name() == u"message") messages << Message{context, {}, {}, {}};
    else if (xml.name() == u"source" && !messages.isEmpty()) messages.last().source = xml.readElementText();
    else if (xml.name() == u"translation" && !messages.isEmpty()) {
      messages.last().type = xml.attributes().value("type").toString();
      messages.last().translation = xml.readElementText();
    }
  }
  return xml.hasError() ? QList<Message>{} : messages;
}

// The %1, %2 ... a text takes, in order.
QStringList placeholders(const QString& text) {
  QStringList found;
  for (const auto& match : QRegularExpression("%\\d").globalMatch(text)) found << match.captured();
  found.sort();
  return found;
}

// Every text `window` shows or gives a screen reader.
QStringList textsOf(QWidget* window) {
  QStringList texts{window->windowTitle()};
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    texts << widget->accessibleName() << widget->accessibleDescription() << widget->toolTip();
    if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
    if (auto* page = qobject_cast<QWizardPage*>(widget)) texts << page->title();
  }
  for (QAction* action : window->findChildren<QAction*>()) texts << action->text() << action->statusTip();
  texts.removeAll(QString());
  return texts;
}

// A pattern matching the English text of a message, whatever its arguments.
QRegularExpression patternOf(const QString& source) {
  QString pattern = QRegularExpression::escape(source);
  pattern.replace(QRegularExpression("\\\\%\\d"), ".+");  // an escaped %1, %2 ...
  return QRegularExpression("^" + pattern + "$");
}

// Whether a text marks a key letter (a "&" before a letter, not "&&").
bool marksKey(const QString& text) { return QRegularExpression("&(?!&)\\w").match(text).hasMatch(); }

}  // namespace

class TranslationTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    const QStringList languages = QLocale::system().uiLanguages();
    QVERIFY2(languages.value(0).startsWith("de"), qPrintable(languages.join(' ')));
    QVERIFY2(installTranslations(), qPrintable("not found in: " + translationFolders().join(", ")));
  }
  void init() { m_home = std::make_unique<mirolvanta::test::ScopedConfigHome>(); }
  void cleanup() { m_home.reset(); }

  void windowsSpeakGerman() {
    MainWindow window(false);
    QCOMPARE(window.menuBar()->actions().first()->text(), QString("&Datei"));
    ChangePasswordDialog dialog;
    QCOMPARE(dialog.windowTitle(), QString("Passwort ändern"));
    QCOMPARE(dialog.meter->accessibleName(), QString("Passwortstärke"));
    dialog.meter->setScore(12);
    QCOMPARE(dialog.meter->levelLabel()->text(), QString("stark"));
    PasswordPrompt prompt(kFirstPromptMessage);
    QCOMPARE(prompt.messageLine->text(), QString("Bitte geben Sie Ihr Passwort ein, um fortzufahren."));
    // A failure's standard words in German; words the core composed with details as they are.
    QCOMPARE(failureReason(mirolvanta::Failure::of(mirolvanta::FailureKind::WrongPassword)),
             QString("falsches Passwort"));
    mirolvanta::Failure composed = mirolvanta::Failure::of(mirolvanta::FailureKind::NameExists);
    composed.message = "n.txt already exists";
    QCOMPARE(failureReason(composed), QString("n.txt already exists"));
  }

  // No window shows an English text the catalogue translates: each text is looked up in
  // the context it was extracted from.
  void noWindowKeepsATranslatedEnglishText_data() { mirolvanta::guitest::addWindowRows(); }

  void noWindowKeepsATranslatedEnglishText() {
    QFETCH(int, index);
    QList<QRegularExpression> english;
    for (const Message& m : readCatalogue(MIROLVANTA_GERMAN_CATALOGUE))
      if (m.translation != m.source && m.source.size() > 3) english << patternOf(m.source);
    QVERIFY(!english.isEmpty());
    const auto window = mirolvanta::guitest::allWindows()[static_cast<std::size_t>(index)].make();
    QStringList left;
    for (const QString& text : textsOf(window.get()))
      for (const QRegularExpression& pattern : english)
        if (pattern.match(text).hasMatch()) left << text;
    QVERIFY2(left.isEmpty(), qPrintable("English left: " + left.join(" | ")));
  }

  // Qt's own catalogue, when the system has it, names the standard buttons.
  void standardButtonsSpeakGerman() {
    const QString qtCatalogue = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_de.qm";
    if (!QFile::exists(qtCatalogue)) QSKIP("Qt's German catalogue is not installed");
    ChangePasswordDialog dialog;
    const auto* buttons = dialog.findChild<QDialogButtonBox*>();
    QVERIFY(buttons != nullptr);
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text().remove('&'), QString("Abbrechen"));
  }

  void germanCatalogueIsComplete() {
    const QList<Message> messages = readCatalogue(MIROLVANTA_GERMAN_CATALOGUE);
    QVERIFY2(messages.size() > 100, qPrintable(QString("%1 messages read").arg(messages.size())));
    QStringList faults;
    for (const Message& m : messages) {
      const QString where = m.context + " \"" + m.source + "\": ";
      if (!m.type.isEmpty() || m.translation.isEmpty()) faults << where + "not translated (" + m.type + ")";
      else if (placeholders(m.source) != placeholders(m.translation)) faults << where + "placeholders differ";
      else if (marksKey(m.source) != marksKey(m.translation)) faults << where + "key letter differs";
      else if (m.source.contains('\t') != m.translation.contains('\t')) faults << where + "shortcut column differs";
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
  }

 private:
  std::unique_ptr<mirolvanta::test::ScopedConfigHome> m_home;
};

QTEST_MAIN(TranslationTest)
#include "TranslationTest.moc"
