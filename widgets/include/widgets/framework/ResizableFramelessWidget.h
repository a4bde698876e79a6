#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>

#include "widgets/Export.h"

// A frameless top-level window that moves when dragged inside and resizes at
// a 7 px border (corners reach twice the border along each edge).  Child
// widgets can hand it their mouse events with SetEventFilterToTopParent.
class FENNIMOR_EXPORT ResizableFramelessWidget : public QWidget {
  Q_OBJECT

 public:
  // The parent is not used: the widget is always a window of its own.
  explicit ResizableFramelessWidget(QWidget* parent = nullptr);
  ~ResizableFramelessWidget() override;

  FENNIMOR_NO_EXPORT void SetMovable(bool movable);
  FENNIMOR_NO_EXPORT void SetResizable(bool resizable);
  // Negative widths are ignored.
  FENNIMOR_NO_EXPORT void SetResizableBorderWidth(int width);
  static void SetEventFilterToTopParent(QWidget* widget);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum Direction { kTop = 1, kBottom = 2, kLeft = 4, kRight = 8 };
  FENNIMOR_NO_EXPORT int VerifyDirection(QMouseEvent* event);
  FENNIMOR_NO_EXPORT void SetCursorStyle(int direction);

  static const int VALUE_RESIZABLE_BORDER_WIDTH_DEFAULT = 7;

  int m_nBorderWidth = VALUE_RESIZABLE_BORDER_WIDTH_DEFAULT;
  bool m_bResizable = true;
  bool m_bMovable = true;
  bool m_bMoving = false;
  bool m_bResizing = false;
  int m_nDirection = 0;
  QPoint m_lastMousePos;
  QRect m_unusedRect;
  int m_nPressTime = 0;
  int m_nMoveTime = 0;
  int m_nReleaseTime = 0;
};
