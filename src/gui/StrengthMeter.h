#pragma once
// The password-strength bar: 154 x 18, the left W x score / 12 columns from the filled
// picture, the rest from the empty one. Follows a password field as it is typed in.
// The level is also given in words ("weak", "medium", "strong", the bar's own three
// parts): in a label beside the bar and as the bar's accessible description, so that it
// never rests on colour alone.

#include <QWidget>

class QLabel;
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
  // The level in words, translated; empty while the field is empty.
  [[nodiscard]] QString levelText() const;
  // A row of this bar and, beside it, the label with the level in words; for a form.
  [[nodiscard]] QWidget* withLevelText();
  [[nodiscard]] QLabel* levelLabel() const { return m_levelLabel; }

 signals:
  void levelChanged(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int m_score = 0;
  QLabel* m_levelLabel = nullptr;
  QPixmap m_empty;
  QPixmap m_filled;
};

}  // namespace mirolvanta::gui
