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

// Names the local time zone file in TZ when TZ is not set. Without it the C library
// looks at /etc/localtime again on every local-time conversion, and sorting a list of
// 20,000 files by date (each comparison converts two times) takes seconds instead of
// a fraction of one. Call before any thread starts.
void useLocalTimeZoneFile();

}  // namespace mirolvanta::gui
