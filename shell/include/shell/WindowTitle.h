#pragma once

#include <QToolButton>
#include <QWidget>

#include "shell/Export.h"

// A picture button of the title bar: light grey while pressed or hovered,
// then the skin's picture on top.
class CTitleButton : public QToolButton {
  Q_OBJECT

 public:
  explicit CTitleButton(QWidget* parent = nullptr);
  bool IsHovered() const { return m_hovered; }
  bool IsPressed() const { return m_pressed; }

 protected:
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool m_hovered = false;
  bool m_pressed = false;
};

// The main window's 38-pixel title bar: logo link, word mark and the mini
// window, minimise, maximise/restore and close buttons.  It only reports
// the user's wishes through its signals.
class CWindowTitle : public QWidget {
  Q_OBJECT

 public:
  explicit CWindowTitle(QWidget* parent = nullptr);
  CTitleButton* MaximizeButton() const { return m_maximize; }

 signals:
  void ShowMinimize();
  void ShowMaximize(bool max);
  void CloseWindow();
  void StartTelegraph();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private slots:
  void ShowMaximizeSlot();

 private:
  CTitleButton* m_maximize = nullptr;
};
