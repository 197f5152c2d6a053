#include "gui/StrengthMeter.h"

#include <QCoreApplication>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include "credentials/PasswordRules.h"
#include "gui/Artwork.h"

namespace mirolvanta::gui {

namespace {
constexpr int kScoredCharacters = 259;
}

StrengthMeter::StrengthMeter(QWidget* parent)
    : QWidget(parent), m_empty(artwork::strengthBar(false)), m_filled(artwork::strengthBar(true)) {
  setObjectName("strengthMeter");
  setFixedSize(m_empty.deviceIndependentSize().toSize());
  setAccessibleName(tr("Password strength"));
}

QString StrengthMeter::levelText() const {
  // The words are those painted on the bar (artwork::strengthBar), in the same context.
  return m_score == 0 ? QString() : QCoreApplication::translate("StrengthMeter", strengthWord(m_score));
}

QWidget* StrengthMeter::withLevelText() {
  auto* row = new QWidget(parentWidget());
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(this);
  m_levelLabel = new QLabel(levelText(), row);
  m_levelLabel->setObjectName("strengthLevel");
  // Room for the longest word, so that the form does not move while typing.
  int widest = 0;
  for (const char* word : artwork::kStrengthWords)
    widest = std::max(
        widest, m_levelLabel->fontMetrics().horizontalAdvance(QCoreApplication::translate("StrengthMeter", word)));
  m_levelLabel->setMinimumWidth(widest);
  layout->addWidget(m_levelLabel);
  layout->addStretch();
  connect(this, &StrengthMeter::levelChanged, m_levelLabel, &QLabel::setText);
  return row;
}

void StrengthMeter::follow(QLineEdit* field) {
  connect(field, &QLineEdit::textChanged, this,
          [this](const QString& text) { setScore(strengthscore(text.left(kScoredCharacters).toStdString())); });
}

void StrengthMeter::setScore(int score) {
  const QString before = levelText();
  m_score = std::clamp(score, 0, 12);
  update();
  const QString now = levelText();
  setAccessibleDescription(now);
  if (now != before) emit levelChanged(now);
}

void StrengthMeter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int x = filledWidth();
  // The pictures have `ratio` pixels per logical pixel (high-resolution screens); the
  // parts taken from them are counted in their own pixels.
  const qreal ratio = m_empty.devicePixelRatio();
  const auto part = [ratio](qreal left, qreal w, qreal h) { return QRectF(left * ratio, 0, w * ratio, h * ratio); };
  p.drawPixmap(QRectF(x, 0, width() - x, height()), m_empty, part(x, width() - x, height()));
  p.drawPixmap(QRectF(0, 0, x, height()), m_filled, part(0, x, height()));
}

}  // namespace mirolvanta::gui
