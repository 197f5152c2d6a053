#pragma once
// A failure's reason in the user's language. The core words every failure in English;
// where a reason is its kind's standard words, the window says them through the
// catalogue. A reason the core composed with details (names, counts, what was being done)
// is shown as it is.

#include <QString>

#include "platform/Failure.h"

namespace mirolvanta::gui {

[[nodiscard]] QString failureReason(const Failure& failure);

}  // namespace mirolvanta::gui
