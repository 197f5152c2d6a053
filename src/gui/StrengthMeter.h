#pragma once
// The password-strength bar: 154 x 18, the left W x score / 12 columns from the filled
// picture, the rest from the empty one. Follows a password field as it is typed in.

#include <QWidget>

class QLineEdit;

namespace mirolvanta::gui {

class StrengthMeter : public QWidget {
  Q_OBJECT
 public:
  explicit StrengthMeter(QWidget* parent = nullptr);

  // Scores the field's text (its first 259 characters) whenever it changes.
  void follow(QLineEdit* field);
  void setScore(int score);
  [[nodiscard]] int score() const { return m_score; }
  // Width of the filled part for the current size and score.
  [[nodiscard]] int filledWidth() const { return width() * m_score / 12; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int m_score = 0;
  QPixmap m_empty;
  QPixmap m_filled;
};

}  // namespace mirolvanta::gui
