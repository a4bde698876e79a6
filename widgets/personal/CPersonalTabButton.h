#pragma once

#include <QWidget>

class QLabel;

// A tab of the personal centre: a text over a short bar, yellow while
// selected; a selected tab ignores clicks.
class CPersonalTabButton : public QWidget {
  Q_OBJECT

 public:
  CPersonalTabButton();
  ~CPersonalTabButton() override;

  void SetText(const QString& text);
  void SetSelected(bool selected);

 signals:
  void Click(bool value = false);
  void MouseCross(bool value);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QLabel* m_text = nullptr;
  QWidget* m_bar = nullptr;
  bool m_clickable = true;
};
