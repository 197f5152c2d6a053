#include "gui/StrengthMeter.h"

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
  setFixedSize(m_empty.size());
}

void StrengthMeter::follow(QLineEdit* field) {
  connect(field, &QLineEdit::textChanged, this, [this](const QString& text) {
    setScore(strengthscore(text.left(kScoredCharacters).toStdString()));
  });
}

void StrengthMeter::setScore(int score) {
  m_score = std::clamp(score, 0, 12);
  update();
}

void StrengthMeter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int x = filledWidth();
  p.drawPixmap(QRect(x, 0, width() - x, height()), m_empty, QRect(x, 0, width() - x, height()));
  p.drawPixmap(QRect(0, 0, x, height()), m_filled, QRect(0, 0, x, height()));
}

}  // namespace mirolvanta::gui
