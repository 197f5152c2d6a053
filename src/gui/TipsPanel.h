#pragma once
// The "Did You Know?" panel under the folder tree, and the link labels it shares with
// the feedback link: link colour, bold, underlined, the hand cursor; Tab reaches them and
// Space or Enter follows them.

#include <QLabel>
#include <QWidget>

namespace mirolvanta::gui {

class LinkLabel : public QLabel {
  Q_OBJECT
 public:
  LinkLabel(const QString& text, QWidget* parent = nullptr);
 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

class TipsPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 254;
  explicit TipsPanel(QWidget* parent = nullptr);
  LinkLabel* closeLink = nullptr;
  LinkLabel* videoLink = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap m_background;
};

}  // namespace mirolvanta::gui
