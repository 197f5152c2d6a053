#pragma once
// The program's pictures, drawn in code: padlocks, the shredder, the strength bars, the
// banner and the panel backgrounds. Nothing depends on an icon theme being installed.

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace mirolvanta::gui::artwork {

inline const QColor kLinkColor(190, 32, 46);

enum class Glyph { Lock, Unlock, Shred, Folder, File };

[[nodiscard]] QPixmap glyph(Glyph which, int size);
[[nodiscard]] QIcon appIcon();
// 154 x 18: the empty bar (grey, with weak / medium / strong) and the full one (red to
// yellow to green, same labels).
[[nodiscard]] QPixmap strengthBar(bool filled, QSize size = QSize(154, 18));
[[nodiscard]] QPixmap banner(QSize size = QSize(160, 38));
[[nodiscard]] QPixmap tipsBackground(QSize size = QSize(300, 250));
// One-pixel-wide strips stretched behind bars: rebar bands and status bar (1 x 21),
// toolbar band (1 x 43).
[[nodiscard]] QPixmap strip(int height);

}  // namespace mirolvanta::gui::artwork
