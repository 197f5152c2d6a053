#pragma once
// What a screen reader says for a control: its name (what it is) and its description
// (what it does or holds). Both are given already translated.

#include <QString>
#include <QWidget>

namespace mirolvanta::gui {

inline void describe(QWidget* control, const QString& name, const QString& description) {
  control->setAccessibleName(name);
  control->setAccessibleDescription(description);
}

}  // namespace mirolvanta::gui
