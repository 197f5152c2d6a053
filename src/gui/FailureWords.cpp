/*
 * Turns a Failure into the text shown to the user. standardWords maps each kind to its English
 * standard phrase, marked with QT_TRANSLATE_NOOP so the phrase enters the "FailureWords"
 * translation catalogue while still being returned untranslated here. failureReason translates a
 * message only when it equals what describeFailure gives for its kind. A message the core composed
 * with details passes through word for word, since the catalogue holds no entry for it.
 */
#include "gui/FailureWords.h"

#include <QCoreApplication>
#include <string>

namespace mirolvanta::gui {
namespace {

// The standard words of each kind, as the core says them (platform/Failure.cpp), for the
// catalogue.
const char* standardWords(FailureKind kind) {
  // Every listed kind returns from its own case. A kind value not listed falls through to the
  // nullptr after the switch.
  switch (kind) {
    // The macro only marks the phrase for the catalogue under the context "FailureWords". The
    // actual lookup happens in failureReason with that same context.
    case FailureKind::WrongPassword: return QT_TRANSLATE_NOOP("FailureWords", "wrong password");
    case FailureKind::DamagedLockedFile: return QT_TRANSLATE_NOOP("FailureWords", "damaged locked file");
    case FailureKind::DamagedContainer: return QT_TRANSLATE_NOOP("FailureWords", "damaged folder container");
    case FailureKind::NameExists: return QT_TRANSLATE_NOOP("FailureWords", "the name already exists");
    case FailureKind::NotFound: return QT_TRANSLATE_NOOP("FailureWords", "no such file or folder");
    case FailureKind::NotRegularFile: return QT_TRANSLATE_NOOP("FailureWords", "not a regular file or folder");
    case FailureKind::SpecialFileInFolder:
      return QT_TRANSLATE_NOOP("FailureWords", "the folder holds a link or special file, so it was not packed");
    case FailureKind::SubfolderRemains:
      return QT_TRANSLATE_NOOP("FailureWords", "a subfolder is still present, so the folder was not packed");
    case FailureKind::TemporaryFileInUse:
      return QT_TRANSLATE_NOOP("FailureWords", "another running operation is writing in this folder");
    case FailureKind::FileTooLarge:
      return QT_TRANSLATE_NOOP("FailureWords", "a file of 4 GiB or more cannot go into a folder container");
    case FailureKind::UnsupportedName: return QT_TRANSLATE_NOOP("FailureWords", "the name is not valid UTF-8");
    case FailureKind::NameTooLong:
      return QT_TRANSLATE_NOOP("FailureWords", "the name is longer than the file system allows");
    case FailureKind::FolderTooDeep:
      return QT_TRANSLATE_NOOP("FailureWords",
                               "the folder tree is too deep to unpack here: its paths would be too long");
    case FailureKind::RootPath: return QT_TRANSLATE_NOOP("FailureWords", "a file-system root cannot be locked");
    case FailureKind::PermissionDenied: return QT_TRANSLATE_NOOP("FailureWords", "permission denied");
    case FailureKind::DiskFull: return QT_TRANSLATE_NOOP("FailureWords", "no space left on the disk");
    case FailureKind::IoError: return QT_TRANSLATE_NOOP("FailureWords", "input/output error");
    case FailureKind::Cancelled: return QT_TRANSLATE_NOOP("FailureWords", "cancelled");
    case FailureKind::WipeFailed:
      return QT_TRANSLATE_NOOP("FailureWords", "could not be overwritten, so nothing was deleted");
    case FailureKind::OutOfMemory: return QT_TRANSLATE_NOOP("FailureWords", "out of memory");
    case FailureKind::FileSystemError: return QT_TRANSLATE_NOOP("FailureWords", "file-system error");
    case FailureKind::SystemError: return QT_TRANSLATE_NOOP("FailureWords", "system error");
    case FailureKind::InvalidArgument: return QT_TRANSLATE_NOOP("FailureWords", "invalid argument");
    case FailureKind::PasswordMissing: return QT_TRANSLATE_NOOP("FailureWords", "no password was given");
    case FailureKind::SourceMissing: return QT_TRANSLATE_NOOP("FailureWords", "no file to read was named");
    case FailureKind::DestinationMissing: return QT_TRANSLATE_NOOP("FailureWords", "no file to write was named");
    case FailureKind::NotLockedFile: return QT_TRANSLATE_NOOP("FailureWords", "not a locked file");
    case FailureKind::InputChanged:
      return QT_TRANSLATE_NOOP("FailureWords", "changed while it was being worked on; both kept");
    case FailureKind::OtherNames:
      return QT_TRANSLATE_NOOP("FailureWords", "has another name: its content would stay readable there");
    case FailureKind::InUse: return QT_TRANSLATE_NOOP("FailureWords", "in use by another run");
    case FailureKind::LockedWithoutSuffix:
      return QT_TRANSLATE_NOOP("FailureWords",
                               "not unlocked: the name does not end in .mirolvanta; rename it to unlock it");
    case FailureKind::ReadBackMismatch:
      return QT_TRANSLATE_NOOP("FailureWords", "the new copy did not read back correctly; the original is kept");
  }
  // failureReason treats nullptr as having no standard words and shows the message itself.
  return nullptr;
}

}  // namespace

QString failureReason(const Failure& failure) {
  // Both tests are needed. A kind without words cannot be translated. A message that differs from
  // describeFailure(kind), for instance one that also names a file, would lose its details if it
  // were replaced by the bare phrase.
  const char* words = standardWords(failure.kind);
  if (words != nullptr && failure.message == describeFailure(failure.kind))
    return QCoreApplication::translate("FailureWords", words);
  // The core's message is read as UTF-8.
  return QString::fromStdString(failure.message);
}

}  // namespace mirolvanta::gui
