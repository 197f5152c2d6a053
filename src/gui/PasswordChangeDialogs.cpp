/*
 * Dialogs for passwords other than the current one. OtherPasswordDialog asks for the password some
 * items were locked with and whether to re-lock them; its accept() refuses an empty password or
 * one that opensAny rejects, and only after acceptance does takePassword hold the typed secret.
 * RekeyOfferDialog collects folders to search and, when built with askPrevious, the previous
 * password; its Re-key button is enabled only while those inputs are filled in. takePrevious and
 * folders() are read after it is accepted. forgottenPasswordNotice supplies a fixed notice about
 * files locked with a forgotten password.
 */
#include "gui/PasswordChangeDialogs.h"
#include "gui/PasswordDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>
#include <utility>

#include "gui/Accessibility.h"
#include "platform/SecureBuffer.h"

namespace mirolvanta::gui {
namespace {

// Word wrap lets long sentences break across lines instead of widening the dialog.
QLabel* wrappedLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  return label;
}

}  // namespace

OtherPasswordDialog::OtherPasswordDialog(int itemCount, QWidget* parent) : QDialog(parent) {
  setObjectName("otherPasswordDialog");
  setWindowTitle(tr("Locked with a Different Password"));
  auto* layout = new QVBoxLayout(this);
  // One item gets singular wording; other counts are formatted for the user's locale, so 1500 may
  // read as 1,500 in an English locale.
  const QString howMany =
      itemCount == 1
          ? tr("1 item could not be unlocked with your current password:")
          : tr("%1 items could not be unlocked with your current password:").arg(QLocale().toString(itemCount));
  layout->addWidget(wrappedLabel(
      howMany + ' ' + tr("they were locked with a different password. Enter that password to unlock them."), this));
  field = new QLineEdit(this);
  field->setObjectName("otherPassword");
  field->setEchoMode(QLineEdit::Password);
  describe(field, tr("Password the items were locked with"), howMany);
  layout->addWidget(field);
  messageLine = wrappedLabel(QString(), this);
  messageLine->setObjectName("messageLine");
  // Stays hidden until accept() refuses a password.
  messageLine->hide();
  layout->addWidget(messageLine);
  relockBox = new QCheckBox(tr("Re-lock with my current password"), this);
  relockBox->setObjectName("relockBox");
  // Checked by default; relock() reads its state after the dialog closes.
  relockBox->setChecked(true);
  relockBox->setToolTip(
      tr("The items are moved to your current password before they are unlocked, "
         "so that whatever stays locked opens with it."));
  relockBox->setAccessibleDescription(relockBox->toolTip());
  layout->addWidget(relockBox);
  auto* buttons = new QDialogButtonBox(this);
  unlockButton = buttons->addButton(tr("Unlock"), QDialogButtonBox::AcceptRole);
  unlockButton->setObjectName("unlockButton");
  unlockButton->setDefault(true);
  skipButton = buttons->addButton(tr("Skip"), QDialogButtonBox::RejectRole);
  skipButton->setObjectName("skipButton");
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &OtherPasswordDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &OtherPasswordDialog::reject);
  setMinimumWidth(440);
}

void OtherPasswordDialog::accept() {
  // The typed text is read into a SecretString and cleared from the field straight away, on both
  // the refused and the accepted path.
  platform::SecretString password = secretText(field);
  field->clear();
  // An empty password is refused outright; otherwise opensAny, when set, must report that it opens
  // at least one item, and without it any non-empty password passes. Returning here keeps the
  // dialog open for another try.
  if (password.empty() || (opensAny && !opensAny(password))) {
    messageLine->setText(tr("That password opens none of these items. Try again, or click Skip to leave them locked."));
    messageLine->show();
    adjustSize();  // room for the new line, so that no text above it is cut
    field->setFocus();
    return;
  }
  m_password = std::move(password);
  QDialog::accept();
}

// Moves the stored secret out to the caller; meant to be called once, after the dialog was
// accepted.
platform::SecretString OtherPasswordDialog::takePassword() { return std::move(m_password); }

bool OtherPasswordDialog::relock() const { return relockBox->isChecked(); }

RekeyOfferDialog::RekeyOfferDialog(QWidget* parent, bool askPrevious) : QDialog(parent) {
  setObjectName("rekeyOfferDialog");
  setWindowTitle(tr("Re-key Locked Files"));
  auto* layout = new QVBoxLayout(this);
  // With askPrevious the dialog also asks for the previous password, and Re-key then needs it
  // typed; without it only folders are asked for.
  if (askPrevious) {
    layout->addWidget(wrappedLabel(tr("Files you locked with a previous password open only with it. Type that "
                                      "password, and Mirolvanta moves the files to your current password (the "
                                      "previous one is never stored)."),
                                   this));
    previousField = new QLineEdit(this);
    previousField->setObjectName("previousPassword");
    previousField->setEchoMode(QLineEdit::Password);
    describe(previousField, tr("Previous password"), tr("The password the files were locked with"));
    layout->addWidget(previousField);
    layout->addWidget(wrappedLabel(tr("Folders to search:"), this));
  } else {
    layout->addWidget(wrappedLabel(
        tr("Files you locked with your previous password still open only with it. Mirolvanta can move them to "
           "your new password now, while it still knows the previous one (it is never stored). "
           "Folders to search:"),
        this));
  }
  folderList = new QListWidget(this);
  folderList->setObjectName("folderList");
  describe(folderList, tr("Folders to search"),
           tr("Files locked with your previous password are looked for in these folders and their subfolders"));
  // The home folder is listed from the start, so Re-key is usable as soon as the dialog opens
  // unless a previous password is also asked for.
  folderList->addItem(QDir::homePath());
  layout->addWidget(folderList);
  auto* row = new QHBoxLayout;
  addButton = new QPushButton(tr("Add Folder..."), this);
  addButton->setObjectName("addButton");
  removeButton = new QPushButton(tr("Remove"), this);
  removeButton->setObjectName("removeButton");
  addButton->setAccessibleDescription(tr("Adds a folder to search"));
  removeButton->setAccessibleDescription(tr("Removes the selected folder from the list"));
  row->addWidget(addButton);
  row->addWidget(removeButton);
  row->addStretch();
  layout->addLayout(row);
  auto* buttons = new QDialogButtonBox(this);
  rekeyButton = buttons->addButton(tr("Re-key"), QDialogButtonBox::AcceptRole);
  rekeyButton->setObjectName("rekeyButton");
  rekeyButton->setDefault(true);
  buttons->addButton(tr("Not Now"), QDialogButtonBox::RejectRole)->setObjectName("notNowButton");
  layout->addWidget(buttons);
  // A replaceable member; the default opens the folder picker, which returns an empty string on
  // Cancel.
  chooseFolder = [](QWidget* owner) { return QFileDialog::getExistingDirectory(owner, tr("Folder to Search")); };
  connect(addButton, &QPushButton::clicked, this, [this] {
    const QString folder = chooseFolder(this);
    // A cancelled pick and a folder whose text exactly matches a listed one are both ignored, so
    // the list never holds the same folder twice.
    if (!folder.isEmpty() && folderList->findItems(folder, Qt::MatchExactly).isEmpty()) folderList->addItem(folder);
    updateRekeyButton();
  });
  connect(removeButton, &QPushButton::clicked, this, [this] {
    // takeItem hands the row's item over; it goes when this scope ends.
    std::unique_ptr<QListWidgetItem> removed(folderList->takeItem(folderList->currentRow()));
    // Removing the last folder disables Re-key until another is added.
    updateRekeyButton();
  });
  // The field exists only with askPrevious; each edit re-checks whether Re-key may be enabled.
  if (previousField != nullptr) connect(previousField, &QLineEdit::textChanged, this, [this] { updateRekeyButton(); });
  connect(buttons, &QDialogButtonBox::accepted, this, &RekeyOfferDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &RekeyOfferDialog::reject);
  // Sets the starting state: enabled with the home folder alone, or disabled while the
  // previous-password field is still empty.
  updateRekeyButton();
  setMinimumWidth(480);
}

void RekeyOfferDialog::updateRekeyButton() {
  // For example, one folder and an empty previous-password field leave Re-key disabled, and any
  // typed character then enables it.
  rekeyButton->setEnabled(folderList->count() > 0 && (previousField == nullptr || !previousField->text().isEmpty()));
}

void RekeyOfferDialog::accept() {
  if (previousField != nullptr) {
    // Clearing the field fires textChanged, which disables Re-key again; an empty password returns
    // without closing the dialog.
    m_previous = secretText(previousField);
    previousField->clear();
    if (m_previous.empty()) return;
  }
  QDialog::accept();
}

platform::SecretString RekeyOfferDialog::takePrevious() { return std::move(m_previous); }

// Folder texts in list order, starting with the home folder unless it was removed.
QStringList RekeyOfferDialog::folders() const {
  QStringList out;
  for (int i = 0; i < folderList->count(); ++i) out << folderList->item(i)->text();
  return out;
}

QString forgottenPasswordNotice() {
  return QObject::tr(
      "Files you locked with the forgotten password open only with it: a reset cannot change them. "
      "If you ever remember it, Unlock will ask for it, and they can be moved to your new password.");
}

}  // namespace mirolvanta::gui
