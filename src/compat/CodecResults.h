#pragma once
// The numeric results of encryptfile and decryptfile. Both operations work with the
// program's one failure type inside and turn it into these numbers here, in one place,
// at the edge of the interface their callers know.

#include "platform/Failure.h"

namespace mirolvanta {

enum CodecResult : int {
  kCodecOk = 0,
  kCodecNoPassword = -1,     // password empty (or not valid UTF-8)
  kCodecNoSource = -2,       // source path empty
  kCodecNoDestination = -3,  // destination path empty
  kCodecIoError = -4,        // a file cannot be opened, read or written
  kCodecExists = -5,         // destination exists and overwrite is false
  kCodecSizeMismatch = -6,   // decryptfile: the output's length differs from plainsize
  kCodecNotLocked = -7,      // decryptfile: the source fails islockedfile
};

[[nodiscard]] CodecResult codecResult(const Status& status);

}  // namespace mirolvanta
