/*
 * Paints the program's pictures with QPainter into pixmaps: padlock, shredder, folder and file
 * glyphs, the strength bar, the banner and two gradient backgrounds. Each drawer works in
 * fractions of a logical size s, so one drawing serves every size. The pixmap's device pixel ratio
 * gives it size x scale real pixels while painting stays in logical units. glyph picks the drawer,
 * glyphIcon gathers ten pixel sizes into one QIcon, and strengthBar and banner first turn a scale
 * of 0 into the screens' ratio.
 */
#include "gui/Artwork.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <algorithm>

namespace mirolvanta::gui::artwork {
namespace {

// Shared by the padlock body and the banner's text.
const QColor kBody(36, 86, 150);
const QColor kShackle(120, 130, 145);

// Logical width x height, with scale x as many pixels each way.
QPixmap transparent(int width, int height, qreal scale = 1.0) {
  // Example: 16 x 16 at scale 1.5 gives 24 x 24 pixels with ratio 1.5, so a painter on it still
  // sees 16 x 16. A new QPixmap's content is undefined, hence the transparent fill.
  QPixmap pixmap(qRound(width * scale), qRound(height * scale));
  pixmap.setDevicePixelRatio(scale);
  pixmap.fill(Qt::transparent);
  return pixmap;
}

// `scale`, or the highest device pixel ratio of the screens when it is 0.
qreal screenScale(qreal scale) {
  if (scale > 0) return scale;
  // Without an application object there are no screens to ask, so 1.0 is used.
  return qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
}

// The sizes in pixels a glyph icon carries: 16 to 32 logical pixels at scale 1, 1.5 and 2.
constexpr int kIconSizes[] = {16, 22, 24, 32, 36, 44, 48, 64, 96, 128};

void drawPadlock(QPainter& p, int size, bool open) {
  const qreal s = size;
  QPen shackle(kShackle, s * 0.11, Qt::SolidLine, Qt::RoundCap);
  p.setPen(shackle);
  p.setBrush(Qt::NoBrush);
  // The open shackle's box sits higher (0.02 instead of 0.10), which lifts the bow out of the
  // body.
  const QRectF arc(s * 0.27, s * (open ? 0.02 : 0.10), s * 0.46, s * 0.50);
  if (open) {
    QPainterPath path;
    path.moveTo(s * 0.27, s * 0.27);
    // Qt measures angles counterclockwise, so starting at 180 and sweeping -180 runs clockwise
    // over the top of the ellipse, from its left side to its right: the bow.
    path.arcTo(arc, 180, -180);
    // The open shackle's right leg stops at 0.20, well above the body's top edge at 0.42, so it
    // stands free.
    path.lineTo(s * 0.73, s * 0.20);
    // The open shackle is shifted right by 0.16 of the size, then shifted back so that the body
    // below is drawn centred.
    p.translate(s * 0.16, 0);
    p.drawPath(path);
    p.translate(-s * 0.16, 0);
  } else {
    QPainterPath path;
    // The closed shackle's legs reach 0.46, below the body's top edge at 0.42, so the body covers
    // their ends.
    path.moveTo(s * 0.27, s * 0.46);
    path.lineTo(s * 0.27, s * 0.35);
    path.arcTo(arc, 180, -180);
    path.lineTo(s * 0.73, s * 0.46);
    p.drawPath(path);
  }
  // A vertical gradient from the body's top edge to the bottom: lighter above, plain body colour
  // below.
  QLinearGradient body(0, s * 0.42, 0, s);
  body.setColorAt(0, kBody.lighter(135));
  body.setColorAt(1, kBody);
  p.setPen(QPen(kBody.darker(140), s * 0.03));
  p.setBrush(body);
  p.drawRoundedRect(QRectF(s * 0.14, s * 0.42, s * 0.72, s * 0.52), s * 0.08, s * 0.08);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(245, 245, 250));
  // Keyhole: a round hole with a narrow slot under it, both in near-white.
  p.drawEllipse(QPointF(s * 0.5, s * 0.62), s * 0.07, s * 0.07);
  p.drawRect(QRectF(s * 0.475, s * 0.64, s * 0.05, s * 0.17));
}

void drawShredder(QPainter& p, int size) {
  const qreal s = size;
  p.setPen(QPen(QColor(90, 90, 90), s * 0.03));
  p.setBrush(QColor(250, 250, 250));
  p.drawRect(QRectF(s * 0.25, s * 0.04, s * 0.50, s * 0.34));  // the sheet going in
  QLinearGradient body(0, s * 0.36, 0, s * 0.62);
  body.setColorAt(0, QColor(150, 40, 50));
  body.setColorAt(1, QColor(100, 20, 30));
  p.setBrush(body);
  p.drawRoundedRect(QRectF(s * 0.08, s * 0.36, s * 0.84, s * 0.26), s * 0.05, s * 0.05);
  p.setPen(QPen(QColor(120, 120, 120), s * 0.05));
  // Five strips start at x = 0.24, 0.37, 0.50, 0.63 and 0.76. Even i leans 0.03 to the left at the
  // bottom and odd i leans to the right.
  for (int i = 0; i < 5; ++i) {  // the strips coming out
    const qreal x = s * (0.24 + 0.13 * i);
    p.drawLine(QPointF(x, s * 0.64), QPointF(x + s * 0.03 * ((i % 2) ? 1 : -1), s * 0.96));
  }
}

void drawBarLabels(QPainter& p, QSize size, const QColor& color) {
  // Each word gets a third of the width. For the default 154 that is 51, so a word must fit in 49
  // pixels.
  const int third = size.width() / 3;
  QStringList words;
  for (const char* word : kStrengthWords) words << QCoreApplication::translate("StrengthMeter", word);
  // A longer word of another language gets a smaller font, never a cut one.
  QFont font = p.font();
  font.setBold(true);
  // Tries pixel sizes from height - 7 (11 for an 18-high bar, never under 8) down to 6. If none
  // lets all three words fit, the last size set, 6, stays.
  for (int pixels = qMax(8, size.height() - 7); pixels >= 6; --pixels) {
    font.setPixelSize(pixels);
    const QFontMetrics metrics(font);
    if (std::all_of(words.begin(), words.end(),
                    [&](const QString& word) { return metrics.horizontalAdvance(word) <= third - 2; }))
      break;
  }
  p.setFont(font);
  p.setPen(color);
  // words has exactly three entries, one per item of kStrengthWords.
  for (int i = 0; i < 3; ++i) p.drawText(QRect(i * third, 0, third, size.height()), Qt::AlignCenter, words[i]);
  p.setPen(QColor(255, 255, 255, 160));
  // Translucent white dividers at the two third-boundaries, kept 2 pixels clear of the top and
  // bottom borders.
  for (int i = 1; i < 3; ++i) p.drawLine(i * third, 2, i * third, size.height() - 3);
}

// A closed outline through points given in fractions of the size.
QPainterPath outline(std::initializer_list<QPointF> points, qreal size) {
  QPainterPath path;
  bool first = true;
  for (const QPointF& point : points) {
    // Points are fractions, so multiplying by size turns them into logical coordinates.
    if (first) path.moveTo(point * size);
    else path.lineTo(point * size);
    first = false;
  }
  // Joins the last point back to the first, so callers need not repeat the start point.
  path.closeSubpath();
  return path;
}

void drawFolder(QPainter& p, int size) {
  p.setPen(QPen(QColor(176, 132, 30), size * 0.05));
  p.setBrush(QColor(240, 196, 80));
  // The step from 0.22 to 0.32 between x 0.40 and 0.48 forms the folder's tab.
  p.drawPath(outline({{0.06, 0.22}, {0.40, 0.22}, {0.48, 0.32}, {0.94, 0.32}, {0.94, 0.84}, {0.06, 0.84}}, size));
}

void drawFile(QPainter& p, int size) {
  const qreal s = size;
  p.setPen(QPen(QColor(120, 120, 130), s * 0.05));
  p.setBrush(QColor(252, 252, 252));
  p.drawPath(outline({{0.20, 0.06}, {0.62, 0.06}, {0.82, 0.26}, {0.82, 0.94}, {0.20, 0.94}}, s));
  // These two lines, with the cut corner of the outline, draw the folded-down corner of the page.
  p.drawLine(QPointF(s * 0.62, s * 0.06), QPointF(s * 0.62, s * 0.26));
  p.drawLine(QPointF(s * 0.62, s * 0.26), QPointF(s * 0.82, s * 0.26));
}

}  // namespace

QPixmap glyph(Glyph which, int size, qreal scale) {
  QPixmap pixmap = transparent(size, size, scale);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  switch (which) {
    case Glyph::Shred: drawShredder(p, size); break;
    case Glyph::Folder: drawFolder(p, size); break;
    case Glyph::File: drawFile(p, size); break;
    // Lock and Unlock both land here; only Unlock draws the shackle open.
    default: drawPadlock(p, size, which == Glyph::Unlock); break;
  }
  return pixmap;
}

QIcon glyphIcon(Glyph which) {
  QIcon icon;
  // Each size is drawn at scale 1, so its pixel size equals the number in kIconSizes. QIcon then
  // picks among them by the pixel size asked for.
  for (const int size : kIconSizes) icon.addPixmap(glyph(which, size));
  return icon;
}

QIcon appIcon() { return glyphIcon(Glyph::Lock); }

QPixmap strengthBar(bool filled, QSize size, qreal scale) {
  // The scale is resolved before the pixmap is made, so the pixmap holds size x ratio pixels.
  QPixmap pixmap = transparent(size.width(), size.height(), screenScale(scale));
  QPainter p(&pixmap);
  if (filled) {
    QLinearGradient gradient(0, 0, size.width(), 0);
    gradient.setColorAt(0.0, QColor(200, 30, 30));
    gradient.setColorAt(0.5, QColor(235, 200, 30));
    gradient.setColorAt(1.0, QColor(40, 170, 60));
    // A horizontal gradient, so the colour runs red to green from left to right across the three
    // words.
    p.fillRect(QRect(QPoint(0, 0), size), gradient);
  } else {
    p.fillRect(QRect(QPoint(0, 0), size), QColor(205, 205, 205));
  }
  p.setPen(QColor(150, 150, 150));
  // Shrunk by one pixel on the right and bottom so that the one-pixel outline stays inside the
  // pixmap.
  p.drawRect(QRect(QPoint(0, 0), size).adjusted(0, 0, -1, -1));
  drawBarLabels(p, size, filled ? QColor(255, 255, 255) : QColor(110, 110, 110));
  return pixmap;
}

QPixmap banner(QSize size, qreal scale) {
  scale = screenScale(scale);
  QPixmap pixmap = transparent(size.width(), size.height(), scale);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // A 30-pixel lock, centred vertically (top at 4 for a height of 38), drawn at the banner's own
  // scale so its pixels match.
  p.drawPixmap(4, (size.height() - 30) / 2, glyph(Glyph::Lock, 30, scale));
  QFont font = p.font();
  font.setPixelSize(19);
  font.setBold(true);
  p.setFont(font);
  p.setPen(kBody);
  // The text starts at x 38, which leaves 4 pixels after the lock's right edge at 34.
  p.drawText(QRect(38, 0, size.width() - 38, size.height()), Qt::AlignVCenter | Qt::AlignLeft, "Mirolvanta");
  return pixmap;
}

QPixmap tipsBackground(QSize size) {
  // These backgrounds are made at ratio 1 and painted edge to edge, so no transparent fill is
  // needed.
  QPixmap pixmap(size);
  QPainter p(&pixmap);
  QLinearGradient gradient(0, 0, 0, size.height());
  gradient.setColorAt(0, QColor(252, 250, 246));
  gradient.setColorAt(1, QColor(236, 230, 222));
  p.fillRect(pixmap.rect(), gradient);
  p.setPen(QColor(215, 205, 195));
  p.drawLine(0, 0, size.width(), 0);
  return pixmap;
}

// A single pixel wide, so stretching it sideways repeats the same vertical gradient.
QPixmap strip(int height) {
  QPixmap pixmap(1, height);
  QPainter p(&pixmap);
  QLinearGradient gradient(0, 0, 0, height);
  gradient.setColorAt(0, QColor(246, 246, 246));
  gradient.setColorAt(1, QColor(222, 222, 226));
  p.fillRect(pixmap.rect(), gradient);
  return pixmap;
}

}  // namespace mirolvanta::gui::artwork
