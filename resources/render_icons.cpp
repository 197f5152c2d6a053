// Writes the PNG icons of the program and of its locked files, drawn by the program's
// own artwork code, into the folder given: <size>x<size>/{apps,mimetypes}/NAME.png.
// Run at build time with QT_QPA_PLATFORM=offscreen.

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <cstdio>

#include "gui/Artwork.h"

using mirolvanta::gui::artwork::Glyph;
using mirolvanta::gui::artwork::glyph;

namespace {

// A page with the padlock on its lower part.
QPixmap lockedFile(int size) {
  QPixmap pixmap = glyph(Glyph::File, size);
  QPainter painter(&pixmap);
  const int lock = size * 5 / 8;
  painter.drawPixmap(size - lock - size / 16, size - lock, glyph(Glyph::Lock, lock));
  return pixmap;
}

bool save(const QPixmap& pixmap, const QString& folder, const QString& name) {
  return QDir().mkpath(folder) && pixmap.save(folder + "/" + name, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fputs("usage: mirolvanta_icons OUTPUT-FOLDER\n", stderr);
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString folder = out + QString("/%1x%1/").arg(size);
    if (!save(glyph(Glyph::Lock, size), folder + "apps", "mirolvanta.png") ||
        !save(lockedFile(size), folder + "mimetypes", "application-x-mirolvanta.png")) {
      std::fprintf(stderr, "mirolvanta_icons: cannot write into %s\n", argv[1]);
      return 1;
    }
  }
  return 0;
}
