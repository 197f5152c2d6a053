/*
 * LinkLabel is a label that acts as a button: it emits clicked on a left release inside it or on
 * Space or Enter. TipsPanel builds, top to bottom, a coloured heading, three translated tips as
 * bulleted, wrapping labels, a stretch, and a row with the Close and Video Tutorials links. The
 * panel only exposes the two links; whoever owns it connects their clicked signals. Painting lays
 * the background picture at the top left and extends its edges over any room the picture does not
 * cover.
 */
#include "gui/TipsPanel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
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
  setStyleSheet(QString("QLabel { color: %1; background: transparent; border: 1px solid transparent; } "
                        "QLabel:focus { border: 1px dotted %1; }")
                    .arg(artwork::kLinkColor.name()));
  setCursor(Qt::PointingHandCursor);
  setAlignment(Qt::AlignCenter);
  // Reached with Tab and followed with Space or Enter, as a button is.
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(text);
}

// The activation keys are consumed here; every other key goes on to QLabel.
void LinkLabel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    emit clicked();
    return;
  }
  QLabel::keyPressEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  // A press that is dragged off the label and released outside emits nothing; the base handler
  // runs in both cases.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
  QLabel::mouseReleaseEvent(event);
}

TipsPanel::TipsPanel(QWidget* parent) : QWidget(parent), m_background(artwork::tipsBackground()) {
  setObjectName("tipsPanel");
  setFixedHeight(kHeight);
  auto* layout = new QVBoxLayout(this);
  auto* heading = new QLabel(tr("Did You Know?"), this);
  heading->setObjectName("tipsHeading");
  QFont big = heading->font();
  big.setPointSize(12);
  heading->setFont(big);
  // The heading takes its colour from the palette, unlike the links, which need the style sheet.
  QPalette colours = heading->palette();
  colours.setColor(QPalette::WindowText, artwork::kLinkColor);
  heading->setPalette(colours);
  layout->addWidget(heading);
  // QT_TR_NOOP only marks the texts for the catalogue; tr(tip) translates them when each label is
  // made.
  for (const char* tip :
       {QT_TR_NOOP("Mirolvanta not only encrypts your files, it also compresses them so you save space."),
        QT_TR_NOOP("You can install Mirolvanta vaults on any USB flash drive and safely move files to and from your "
                   "work, school or home computer, even if Mirolvanta is not installed on the other computers."),
        // Linux desktops have a Trash, from which deleted files can be restored.
        QT_TR_NOOP("Files can be permanently shredded with Mirolvanta. Unlike files moved to the Trash, shredded "
                   "files can never be recovered.")}) {
    auto* label = new QLabel(QString("\u2022 ") + tr(tip), this);
    label->setWordWrap(true);
    layout->addWidget(label);
  }
  layout->addStretch();
  // Added after the stretch, so the links stay at the bottom of the fixed-height panel.
  auto* links = new QHBoxLayout;
  closeLink = new LinkLabel(tr("Close"), this);
  closeLink->setObjectName("tipsClose");
  closeLink->setAccessibleDescription(tr("Hides the tips panel"));
  videoLink = new LinkLabel(tr("Video Tutorials"), this);
  videoLink->setObjectName("tipsVideo");
  videoLink->setAccessibleDescription(tr("Opens the video tutorials in the web browser"));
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
  // Below the picture, the rest is filled with the colour of its bottom-left pixel.
  if (height() > m_background.height())
    p.fillRect(QRect(0, m_background.height(), width(), height() - m_background.height()),
               m_background.toImage().pixelColor(0, m_background.height() - 1));
}

}  // namespace mirolvanta::gui
