/*
 * Lets a frameless top-level window be moved by its inside and resized by its border. Moves
 * without a drag store the direction under the pointer and set the cursor; a left press then
 * starts a move or a resize, further moves apply it, and the release ends it. Child widgets can
 * pass their mouse events in through an event filter, so each handler remembers the last timestamp
 * it handled and skips an event that arrives twice.
 */
#include "widgets/framework/ResizableFramelessWidget.h"

#include <QEvent>
#include <QMouseEvent>

// The parent argument is ignored: the window is always created without one.
ResizableFramelessWidget::ResizableFramelessWidget(QWidget*) : QWidget(nullptr) {
  // Without tracking, moves arrive only while a button is held, and the cursor could not change on
  // hover.
  setMouseTracking(true);
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
}

ResizableFramelessWidget::~ResizableFramelessWidget() = default;

void ResizableFramelessWidget::SetMovable(bool movable) { m_bMovable = movable; }

void ResizableFramelessWidget::SetResizable(bool resizable) { m_bResizable = resizable; }

void ResizableFramelessWidget::SetResizableBorderWidth(int width) {
  if (width >= 0) m_nBorderWidth = width;
}

// Needs a widget that already sits in its final parent chain, since the topmost parent is looked
// up once, here. That parent's own eventFilter receives the events.
void ResizableFramelessWidget::SetEventFilterToTopParent(QWidget* widget) {
  if (!widget || !widget->parentWidget()) return;
  QWidget* top = widget->parentWidget();
  while (top->parentWidget()) top = top->parentWidget();
  widget->setMouseTracking(true);
  widget->installEventFilter(top);
}

bool ResizableFramelessWidget::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: mousePressEvent(static_cast<QMouseEvent*>(event)); break;
    case QEvent::MouseButtonRelease: mouseReleaseEvent(static_cast<QMouseEvent*>(event)); break;
    case QEvent::MouseMove: mouseMoveEvent(static_cast<QMouseEvent*>(event)); break;
    default: break;
  }
  // The base result lets the event go on to the child, which still handles its own clicks.
  return QWidget::eventFilter(watched, event);
}

// Returns the edge flags under the pointer, 0 for the inside. An edge counts within the border
// width b, but a corner reaches 2 * b along the edge, which makes it easier to hit. With b = 5, a
// pointer 3 below the top and 8 from the left gives kTop and kLeft; at 12 from the left it gives
// kTop alone.
int ResizableFramelessWidget::VerifyDirection(QMouseEvent* event) {
  const int b = m_nBorderWidth;
  const QPoint p = event->globalPos();
  const QPoint origin = mapToGlobal(QPoint(0, 0));
  const int left = p.x() - origin.x();
  const int right = origin.x() + width() - p.x();
  const int top = p.y() - origin.y();
  const int bottom = origin.y() + height() - p.y();
  int direction = 0;
  if (top < b) {
    direction |= kTop;
    if (left < 2 * b) {
      direction |= kLeft;
    } else if (right < 2 * b) {
      direction |= kRight;
    }
  } else if (bottom < b) {
    direction |= kBottom;
    if (left < 2 * b) {
      direction |= kLeft;
    } else if (right < 2 * b) {
      direction |= kRight;
    }
  }
  if (left < b) {
    direction |= kLeft;
    if (top < 2 * b) {
      direction |= kTop;
    } else if (bottom < 2 * b) {
      direction |= kBottom;
    }
  } else if (right < b) {
    direction |= kRight;
    if (top < 2 * b) {
      direction |= kTop;
    } else if (bottom < 2 * b) {
      direction |= kBottom;
    }
  }
  return direction;
}

void ResizableFramelessWidget::SetCursorStyle(int direction) {
  switch (direction) {
    case kTop:
    case kBottom: setCursor(Qt::SizeVerCursor); break;
    case kLeft:
    case kRight: setCursor(Qt::SizeHorCursor); break;
    case kTop | kLeft:
    case kBottom | kRight: setCursor(Qt::SizeFDiagCursor); break;
    case kBottom | kLeft:
    case kTop | kRight: setCursor(Qt::SizeBDiagCursor); break;
    default: setCursor(Qt::ArrowCursor); break;
  }
}

void ResizableFramelessWidget::mousePressEvent(QMouseEvent* event) {
  const int stamp = int(event->timestamp());
  // The same press can come through the filter and again from the child passing it up. A stamp of
  // 0 is never taken for a repeat.
  if (m_nPressTime != 0 && stamp == m_nPressTime) {
    event->ignore();
    return;
  }
  m_nPressTime = stamp;
  if (!m_bMoving && !m_bResizing && event->button() == Qt::LeftButton) {
    const QPoint p = event->globalPos();
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    m_lastMousePos = p;
    const int b = m_nBorderWidth;
    // Matches VerifyDirection: inside holds exactly where no edge is closer than b. The direction
    // itself is not computed here but is the one stored by the last hover move or release.
    const bool inside = p.y() - origin.y() >= b && p.x() - origin.x() >= b && origin.x() + width() - p.x() >= b &&
                        origin.y() + height() - p.y() >= b;
    if (inside) {
      m_bMoving = m_bMovable;
    } else {
      m_bResizing = m_bResizable;
    }
  }
  event->ignore();
}

void ResizableFramelessWidget::mouseMoveEvent(QMouseEvent* event) {
  const int stamp = int(event->timestamp());
  if (m_nMoveTime != 0 && stamp == m_nMoveTime) {
    event->ignore();
    return;
  }
  m_nMoveTime = stamp;
  const QPoint p = event->globalPos();
  if (m_bMoving) {
    move(pos() + (p - m_lastMousePos));
    m_lastMousePos = p;
  } else if (m_bResizing) {
    const int dx = p.x() - m_lastMousePos.x();
    const int dy = p.y() - m_lastMousePos.y();
    QRect g = geometry();
    bool changed = false;
    if (m_nDirection & kLeft) {
      // Dragging the left edge right by dx narrows the window, so the minimum applies there and
      // the maximum to the other way. At width 310 with a minimum of 300, dx = 20 would leave 290
      // and is refused whole, not clamped.
      if ((dx > 5 && g.width() - dx >= minimumWidth()) || (dx < -5 && g.width() - dx <= maximumWidth())) {
        g.setLeft(g.left() + dx);
        changed = true;
      }
    } else if (m_nDirection & kRight) {
      if ((dx > 5 && g.width() + dx <= maximumWidth()) || (dx < -5 && g.width() + dx >= minimumWidth())) {
        g.setRight(g.right() + dx);
        changed = true;
      }
    }
    if (m_nDirection & kTop) {
      if ((dy > 5 && g.height() - dy >= minimumHeight()) || (dy < -5 && g.height() - dy <= maximumHeight())) {
        g.setTop(g.top() + dy);
        changed = true;
      }
    } else if (m_nDirection & kBottom) {
      if ((dy > 5 && g.height() + dy <= maximumHeight()) || (dy < -5 && g.height() + dy >= minimumHeight())) {
        g.setBottom(g.bottom() + dy);
        changed = true;
      }
    }
    if (changed) {
      setGeometry(g);
      // Until a step is applied the reference point stays, so small moves add up: two of 3 pixels
      // count as 6 and pass the threshold of 5.
      m_lastMousePos = p;
    }
  } else {
    m_nDirection = VerifyDirection(event);
    SetCursorStyle(m_nDirection);
  }
  event->ignore();
}

void ResizableFramelessWidget::mouseReleaseEvent(QMouseEvent* event) {
  const int stamp = int(event->timestamp());
  if (m_nReleaseTime != 0 && stamp == m_nReleaseTime) {
    event->ignore();
    return;
  }
  m_nReleaseTime = stamp;
  if (event->button() == Qt::LeftButton) {
    m_bMoving = false;
    m_bResizing = false;
    // The border may have moved away from the pointer during the drag, so direction and cursor are
    // worked out afresh.
    m_nDirection = VerifyDirection(event);
    SetCursorStyle(m_nDirection);
  }
  event->ignore();
}
