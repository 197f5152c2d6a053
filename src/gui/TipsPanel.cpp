#include "gui/TipsPanel.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "gui/Artwork.h"

namespace mirolvanta::gui {

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  QFont bold = font();
  bold.setBold(true);
  bold.setUnderline(true);
  setFont(bold);
  // A style sheet, not the palette: menu bars and tool bars restyle their children.
  setStyleSheet(QString("color: %1; background: transparent;").arg(artwork::kLinkColor.name()));
  setCursor(Qt::PointingHandCursor);
  setAlignment(Qt::AlignCenter);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
  QLabel::mouseReleaseEvent(event);
}

TipsPanel::TipsPanel(QWidget* parent) : QWidget(parent), m_background(artwork::tipsBackground()) {
  setObjectName("tipsPanel");
  setFixedHeight(kHeight);
  auto* layout = new QVBoxLayout(this);
  auto* heading = new QLabel("Did You Know?", this);
  heading->setObjectName("tipsHeading");
  QFont big = heading->font();
  big.setPointSize(12);
  heading->setFont(big);
  QPalette colours = heading->palette();
  colours.setColor(QPalette::WindowText, artwork::kLinkColor);
  heading->setPalette(colours);
  layout->addWidget(heading);
  for (const char* tip :
       {"Mirolvanta not only encrypts your files, it also compresses them so you save space.",
        "You can install Mirolvanta vaults on any USB flash drive and safely move files to and from your work, school "
        "or home computer, even if Mirolvanta is not installed on the other computers.",
        "Files can be permanently shredded with Mirolvanta. Unlike the Windows Recycle Bin, your files can never be "
        "recovered."}) {
    auto* label = new QLabel(QString("\u2022 ") + tip, this);
    label->setWordWrap(true);
    layout->addWidget(label);
  }
  layout->addStretch();
  auto* links = new QHBoxLayout;
  closeLink = new LinkLabel("Close", this);
  closeLink->setObjectName("tipsClose");
  videoLink = new LinkLabel("Video Tutorials", this);
  videoLink->setObjectName("tipsVideo");
  links->addWidget(closeLink);
  links->addStretch();
  links->addWidget(videoLink);
  layout->addLayout(links);
}

void TipsPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0, m_background);
  // Wider than the picture: its last column stretched over the rest.
  if (width() > m_background.width())
    p.drawPixmap(QRect(m_background.width(), 0, width() - m_background.width(), m_background.height()), m_background,
                 QRect(m_background.width() - 1, 0, 1, m_background.height()));
  if (height() > m_background.height())
    p.fillRect(QRect(0, m_background.height(), width(), height() - m_background.height()),
               m_background.toImage().pixelColor(0, m_background.height() - 1));
}

}  // namespace mirolvanta::gui
