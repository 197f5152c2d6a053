#pragma once
// Placing and showing the main window at start.

#include <QRect>
#include <QSize>
#include <QString>

namespace mirolvanta::gui {

class MainWindow;
class InstanceChannel;

// min(900, screen width) x min(600, screen height), centred on the screen.
[[nodiscard]] QRect initialGeometry(const QRect& screen);

// "/m" (exactly) starts hidden in the tray with no start path; anything else, the empty
// line included, shows the window and makes the shared command line its start path.
void showAtStart(MainWindow& window, const QString& commandLine, InstanceChannel& channel);

}  // namespace mirolvanta::gui
