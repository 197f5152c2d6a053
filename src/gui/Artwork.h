#pragma once
// The program's pictures, drawn in code: padlocks, the shredder, the strength bars, the
// banner and the panel backgrounds. Nothing depends on an icon theme being installed.

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace mirolvanta::gui::artwork {

inline const QColor kLinkColor(190, 32, 46);

// The three parts of the strength bar, painted on it and said beside it (translated in
// the context "StrengthMeter").
inline constexpr const char* kStrengthWords[3] = {QT_TRANSLATE_NOOP("StrengthMeter", "weak"),
                                                  QT_TRANSLATE_NOOP("StrengthMeter", "medium"),
                                                  QT_TRANSLATE_NOOP("StrengthMeter", "strong")};

enum class Glyph { Lock, Unlock, Shred, Folder, File };

// `size` is in logical pixels; `scale` is the screen's device pixel ratio, so that the
// picture is drawn for the pixels it will cover and is never blown up.
[[nodiscard]] QPixmap glyph(Glyph which, int size, qreal scale = 1.0);
// The glyph drawn at every size a toolbar, menu or tray asks for at scale 1, 1.5 and 2.
[[nodiscard]] QIcon glyphIcon(Glyph which);
[[nodiscard]] QIcon appIcon();
// 154 x 18: the empty bar (grey, with weak / medium / strong) and the full one (red to
// yellow to green, same labels).
// Drawn for the highest device pixel ratio of the screens when `scale` is 0.
[[nodiscard]] QPixmap strengthBar(bool filled, QSize size = QSize(154, 18), qreal scale = 0);
// Drawn for the highest device pixel ratio of the screens when `scale` is 0.
[[nodiscard]] QPixmap banner(QSize size = QSize(160, 38), qreal scale = 0);
[[nodiscard]] QPixmap tipsBackground(QSize size = QSize(300, 250));
// One-pixel-wide strips stretched behind bars: rebar bands and status bar (1 x 21),
// toolbar band (1 x 43).
[[nodiscard]] QPixmap strip(int height);

}  // namespace mirolvanta::gui::artwork
