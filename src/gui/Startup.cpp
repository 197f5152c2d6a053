/*
 * Start-up helpers: a centred window rectangle of at most 900 by 600, the choice between a hidden
 * tray start and a shown window with the shared start path, and a TZ value set only when TZ is
 * unset.
 */
#include "gui/Startup.h"

#include <algorithm>
#include <cstdlib>

#include "gui/InstanceChannel.h"
#include "gui/MainWindow.h"

namespace mirolvanta::gui {

QRect initialGeometry(const QRect& screen) {
  const int width = std::min(900, screen.width());
  const int height = std::min(600, screen.height());
  // A 1920 x 1080 screen at (0, 0) gives 900 x 600 at (510, 240).
  return QRect(screen.x() + screen.width() / 2 - width / 2, screen.y() + screen.height() / 2 - height / 2, width,
               height);
}

void showAtStart(MainWindow& window, const QString& commandLine, InstanceChannel& channel) {
  if (commandLine == QLatin1String("/m")) {
    window.setStartPath(nullptr);
    window.hide();
    return;
  }
  window.setStartPath(&channel.sharedText());
  window.show();
  window.raise();
  window.activateWindow();
}

void useLocalTimeZoneFile() {
  if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
}

}  // namespace mirolvanta::gui
