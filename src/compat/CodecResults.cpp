/*
 * Turns a Status into a codec result: success gives kCodecOk, six failure kinds each get their own
 * code, and every other kind falls to kCodecIoError.
 */
#include "compat/CodecResults.h"

namespace mirolvanta {

CodecResult codecResult(const Status& status) {
  if (status.ok()) return kCodecOk;
  switch (status.failure().kind) {
    case FailureKind::PasswordMissing: return kCodecNoPassword;
    case FailureKind::SourceMissing: return kCodecNoSource;
    case FailureKind::DestinationMissing: return kCodecNoDestination;
    case FailureKind::NameExists: return kCodecExists;
    case FailureKind::DamagedLockedFile: return kCodecSizeMismatch;
    case FailureKind::NotLockedFile: return kCodecNotLocked;
    default: return kCodecIoError;  // every failure to open, read or write a file
  }
}

}  // namespace mirolvanta
