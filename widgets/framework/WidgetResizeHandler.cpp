/*
 * Lets frameless windows be dragged to move them and pulled by their borders to resize them. An
 * event filter finds the ResizeTarget of the watched window and passes it mouse, hover and leave
 * events. A press records the border hit and the pointer's offset; the moves that follow change
 * the window itself, or a rubber band whose geometry the window takes over on release. The targets
 * of a handler share its ResizeSettings, while the border width is shared by the whole process. A
 * separate helper forwards mouse releases from a widget to its topmost ancestor.
 */
#include "widgets/framework/WidgetResizeHandler.h"

#include <QApplication>
#include <QEvent>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QWidget>

// ---- CRubberBand -----------------------------------------------------------

CRubberBand::CRubberBand(QWidget* parent) : QRubberBand(QRubberBand::Rectangle, parent) {
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_NoSystemBackground);
}

void CRubberBand::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QPen pen(QColor(102, 102, 102), 4, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
  painter.setPen(pen);
  // The 4 pixel pen is centred on the outline, so the insets keep the stroke inside the band: at a
  // width of 100 the outline runs from 2 to 97 and the stroke from 0 to 99.
  painter.drawRect(rect().adjusted(2, 2, -3, -3));
}

// The empty bodies replace QRubberBand's own handling of these events, so none of it runs for this
// band.
void CRubberBand::resizeEvent(QResizeEvent*) {}
void CRubberBand::changeEvent(QEvent*) {}
void CRubberBand::showEvent(QShowEvent*) {}
void CRubberBand::moveEvent(QMoveEvent*) {}

// ---- WidgetResizeHandler ---------------------------------------------------

namespace {

int g_borderWidth = 5;  // one value for every handler of the process

struct EdgeHit {
  bool any = false;
  bool left = false;
  bool right = false;
  bool top = false;
  bool bottom = false;
  bool topLeft = false;
  bool bottomLeft = false;
  bool topRight = false;
  bool bottomRight = false;
};

// Both ends of each border band count.
EdgeHit HitTest(const QRect& r, const QPoint& p, int b) {
  EdgeHit hit;
  const int x = r.x(), y = r.y(), w = r.width(), h = r.height();
  // The rectangle and the point must be in the same coordinates; callers pass global ones. With x
  // 100, width 200 and b 5, the left band is 100 to 105 and the right band 295 to 300.
  hit.left = p.x() >= x && p.x() <= x + b;
  hit.right = p.x() >= x + w - b && p.x() <= x + w;
  hit.top = p.y() >= y && p.y() <= y + b;
  hit.bottom = p.y() >= y + h - b && p.y() <= y + h;
  // A corner hit also leaves its two side flags set, so code that picks one case must test the
  // corners before the sides.
  hit.topLeft = hit.top && hit.left;
  hit.bottomLeft = hit.bottom && hit.left;
  hit.topRight = hit.top && hit.right;
  hit.bottomRight = hit.bottom && hit.right;
  hit.any = hit.left || hit.right || hit.top || hit.bottom;
  return hit;
}

}  // namespace

struct WidgetResizeHandler::ResizeSettings {
  bool movable = true;
  bool resizable = true;
  bool rubberBandOnResize = false;
  bool rubberBandOnMove = false;
  bool localMoveOnly = false;
  QList<QWidget*> localWidgets;
  QHash<QWidget*, ResizeTarget*> targets;
};

struct WidgetResizeHandler::ResizeTarget {
  ResizeTarget(QWidget* w, ResizeSettings* s) : window(w), settings(s) {
    // setWindowFlags hides a visible window, so the state is read first and restored at the end.
    const bool visible = window->isVisible();
    // Mouse tracking, and WA_Hover below, report moves with no button pressed; updateCursor
    // depends on them to show the resize cursors.
    window->setMouseTracking(true);
    windowFlags = window->windowFlags() | Qt::FramelessWindowHint;
    window->setWindowFlags(windowFlags);
    window->setAttribute(Qt::WA_Hover);
    updateRubberBand();
    window->setVisible(visible);
  }

  ~ResizeTarget() {
    delete rubberBand;
    if (!window) return;  // the window is being destroyed
    const bool visible = window->isVisible();
    window->setMouseTracking(false);
    window->setAttribute(Qt::WA_Hover, false);
    window->setVisible(visible);
  }

  // Runs at construction and after either rubber band switch changes, so that the band exists
  // while at least one of them is on. Because one switch is enough, code that draws with the band
  // checks the switch for its own action as well as the pointer.
  void updateRubberBand() {
    const bool wanted = settings->rubberBandOnMove || settings->rubberBandOnResize;
    if (wanted && !rubberBand) {
      rubberBand = new CRubberBand;
    } else if (!wanted && rubberBand) {
      delete rubberBand;
      rubberBand = nullptr;
    }
  }

  void handle(QEvent* event) {
    switch (event->type()) {
      case QEvent::MouseButtonPress: press(static_cast<QMouseEvent*>(event)); break;
      case QEvent::MouseButtonRelease: release(static_cast<QMouseEvent*>(event)); break;
      case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (buttonHeld) {
          // A drag that began on a border resizes; with resizing off, the same drag moves the
          // window instead.
          if (settings->resizable && pressHit.any) {
            resizeTo(mouse->globalPos());
          } else if (settings->movable) {
            moveTo(mouse->globalPos());
          }
        } else if (settings->resizable) {
          updateCursor(mouse->globalPos());
        }
        break;
      }
      case QEvent::Leave:
        if (!buttonHeld) window->unsetCursor();
        break;
      case QEvent::HoverMove:
        if (!buttonHeld && settings->resizable) {
          // Hover positions are relative to the window, but HitTest compares against the frame in
          // global coordinates.
          updateCursor(window->mapToGlobal(static_cast<QHoverEvent*>(event)->pos()));
        }
        break;
      default: break;
    }
  }

  void press(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    buttonHeld = true;
    const QRect frame = window->frameGeometry();
    // The hit is kept until release, so a drag goes on pulling the same edge even after the
    // pointer has left the border band.
    pressHit = HitTest(frame, event->globalPos(), g_borderWidth);
    // Keeps the grabbed point under the pointer. A press at (130, 90) on a window at (100, 80)
    // gives (30, 10), and moveTo with the pointer at (200, 150) then places the window at (170,
    // 140).
    dragOffset = event->globalPos() - frame.topLeft();
    if (rubberBand && ((pressHit.any && settings->rubberBandOnResize) || (!pressHit.any && settings->rubberBandOnMove))) {
      // resizeTo starts from the band's geometry when a band is used, so the band must match the
      // window before the first move.
      rubberBand->setGeometry(frame);
    }
    if (settings->localMoveOnly) {
      bool onLocal = false;
      for (QWidget* local : settings->localWidgets) {
        if (QRect(local->mapToGlobal(QPoint(0, 0)), local->size()).contains(event->globalPos())) {
          onLocal = true;
          break;
        }
      }
      // In local mode a press away from the listed widgets starts no drag, but one on a border
      // still does. Clearing buttonHeld makes later moves count as plain hovering.
      if (!onLocal && !pressHit.any) buttonHeld = false;
    }
  }

  void release(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    buttonHeld = false;
    pressHit = EdgeHit();
    // The band becomes visible on the first drag step, so a click without movement leaves the
    // window's geometry alone.
    if (rubberBand && rubberBand->isVisible()) {
      rubberBand->hide();
      window->setGeometry(rubberBand->geometry());
    }
  }

  void updateCursor(const QPoint& globalPos) {
    if (window->isFullScreen() || window->isMaximized()) {
      // A maximised or full-screen window offers no resize cursor, and one set before the change
      // of state is taken back.
      if (cursorChanged) {
        window->unsetCursor();
        cursorChanged = false;
      }
      return;
    }
    hoverHit = HitTest(window->frameGeometry(), globalPos, g_borderWidth);
    Qt::CursorShape shape = Qt::ArrowCursor;
    if (hoverHit.topLeft || hoverHit.bottomRight) {
      shape = Qt::SizeFDiagCursor;
    } else if (hoverHit.topRight || hoverHit.bottomLeft) {
      shape = Qt::SizeBDiagCursor;
    } else if (hoverHit.left || hoverHit.right) {
      shape = Qt::SizeHorCursor;
    } else if (hoverHit.top || hoverHit.bottom) {
      shape = Qt::SizeVerCursor;
    } else {
      if (cursorChanged) window->unsetCursor();
      cursorChanged = false;
      return;
    }
    window->setCursor(shape);
    cursorChanged = true;
  }

  void moveTo(const QPoint& globalPos) {
    const QPoint target = globalPos - dragOffset;
    if (settings->rubberBandOnMove && rubberBand) {
      if (rubberBand->isHidden()) rubberBand->show();
      rubberBand->move(target);
    } else {
      window->move(target);
    }
  }

  void resizeTo(const QPoint& p) {
    const bool band = settings->rubberBandOnResize && rubberBand;
    // Each step starts from the current geometry, not from the one at the press. The edges that
    // are not being pulled keep their values, which holds the opposite side in place.
    const QRect start = band ? rubberBand->frameGeometry() : window->frameGeometry();
    int left = start.left(), top = start.top(), right = start.right(), bottom = start.bottom();
    const int minWidth = window->minimumWidth(), minHeight = window->minimumHeight();
    if (pressHit.topLeft) {
      left = p.x();
      top = p.y();
    } else if (pressHit.bottomLeft) {
      left = p.x();
      bottom = p.y();
    } else if (pressHit.topRight) {
      right = p.x();
      top = p.y();
    } else if (pressHit.bottomRight) {
      right = p.x();
      bottom = p.y();
    } else if (pressHit.left) {
      left = p.x();
      if (right - left > window->maximumWidth()) return;
    } else if (pressHit.right) {
      right = p.x();
    } else if (pressHit.top) {
      top = p.y();
    } else if (pressHit.bottom) {
      bottom = p.y();
    }
    QRect rect(QPoint(left, top), QPoint(right, bottom));
    // The rectangle is invalid once the pulled edge has crossed the opposite one: with right at
    // 399 and left pulled to 410 the width is -10. Such a step is ignored.
    if (!rect.isValid()) return;
    // Too narrow a result puts the pulled edge back where this step began, rather than at the
    // minimum. With edges at 100 and 299, a minimum of 150 and the right edge pulled to 200, the
    // width would be 101, so right returns to 299. An unchanged left edge tells that the right one
    // was pulled.
    if (rect.width() < minWidth) {
      if (left == start.left()) {
        rect.setRight(start.right());
      } else {
        rect.setLeft(start.left());
      }
    }
    if (rect.height() < minHeight) {
      if (top == start.top()) {
        rect.setBottom(start.bottom());
      } else {
        rect.setTop(start.top());
      }
    }
    if (band) {
      if (rubberBand->isHidden()) rubberBand->show();
      rubberBand->setGeometry(rect);
    } else {
      window->move(rect.topLeft());
      window->resize(rect.size());
    }
  }

  bool buttonHeld = false;
  bool cursorChanged = false;
  Qt::WindowFlags windowFlags;
  QPoint dragOffset;
  QWidget* window;
  CRubberBand* rubberBand = nullptr;
  EdgeHit pressHit;
  EdgeHit hoverHit;
  ResizeSettings* settings;
};

WidgetResizeHandler::WidgetResizeHandler(QObject* parent) : QObject(parent), m_pSettings(new ResizeSettings) {}

WidgetResizeHandler::~WidgetResizeHandler() {
  // The handler owns the targets but not their windows; deleting a target turns mouse tracking and
  // hover off on its window.
  for (ResizeTarget* target : qAsConst(m_pSettings->targets)) delete target;
  delete m_pSettings;
}

void WidgetResizeHandler::activateOn(QWidget* window) {
  // Activating a window twice must have no effect, since a second insert would replace the first
  // target in the hash and leak it.
  if (!window || m_pSettings->targets.contains(window)) return;
  m_pSettings->targets.insert(window, new ResizeTarget(window, m_pSettings));
  window->installEventFilter(this);
  // A window may go before its handler: forget it without touching it.
  connect(window, &QObject::destroyed, this, [this, window] {
    if (ResizeTarget* target = m_pSettings->targets.take(window)) {
      // destroyed is emitted from the QObject destructor, when the QWidget part is already gone.
      // The null pointer makes the target's destructor skip its window calls.
      target->window = nullptr;
      delete target;
    }
  });
}

void WidgetResizeHandler::removeFrom(QWidget* window) {
  // take() yields null for a window that was not activated, a null pointer included, so the return
  // below comes before the window is used.
  ResizeTarget* target = m_pSettings->targets.take(window);
  if (!target) return;
  window->removeEventFilter(this);
  disconnect(window, &QObject::destroyed, this, nullptr);
  delete target;
}

void WidgetResizeHandler::setWidgetMovable(bool movable) { m_pSettings->movable = movable; }
void WidgetResizeHandler::setWidgetResizable(bool resizable) { m_pSettings->resizable = resizable; }

void WidgetResizeHandler::useRubberBandOnMove(bool use) {
  m_pSettings->rubberBandOnMove = use;
  for (ResizeTarget* target : qAsConst(m_pSettings->targets)) target->updateRubberBand();
}
bool WidgetResizeHandler::isUsingRubberBandOnMove() { return m_pSettings->rubberBandOnMove; }

void WidgetResizeHandler::useRubberBandOnResize(bool use) {
  m_pSettings->rubberBandOnResize = use;
  for (ResizeTarget* target : qAsConst(m_pSettings->targets)) target->updateRubberBand();
}

void WidgetResizeHandler::setBorderWidth(int width) {
  // A negative width is ignored and the old one stays. A new width applies from the next hit test
  // on, in all handlers.
  if (width >= 0) g_borderWidth = width;
}
int WidgetResizeHandler::borderWidth() { return g_borderWidth; }

void WidgetResizeHandler::useLocalMoveabled(bool use) { m_pSettings->localMoveOnly = use; }
void WidgetResizeHandler::addLocalWidget(QWidget* widget) { m_pSettings->localWidgets.append(widget); }

Qt::CursorShape WidgetResizeHandler::CursorShape(QWidget* window) {
  if (!window || !m_pSettings->targets.contains(window)) return Qt::ArrowCursor;
  return window->cursor().shape();
}

bool WidgetResizeHandler::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Leave:
    case QEvent::HoverMove: {
      // The cast pointer serves as a lookup key and is not dereferenced here; an object without a
      // target yields null.
      ResizeTarget* target = m_pSettings->targets.value(static_cast<QWidget*>(watched));
      if (target) target->handle(event);
      break;
    }
    default: break;
  }
  // Returning false lets the window handle the event as well.
  return false;
}

// ---- ReleaseEventHelper ----------------------------------------------------

ReleaseEventHelper* ReleaseEventHelper::s_instance = new ReleaseEventHelper;

ReleaseEventHelper::ReleaseEventHelper() = default;
ReleaseEventHelper::~ReleaseEventHelper() = default;

void ReleaseEventHelper::activateOn(QWidget* widget) {
  if (widget) widget->installEventFilter(s_instance);
}

// Sends the same release event to the topmost ancestor, so that a filter there learns of a release
// that went to a child. The top object has no parent, so the event is not forwarded again even if
// this helper watches that object too. The watched widget still gets the event itself.
bool ReleaseEventHelper::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && watched->parent()) {
    QObject* top = watched->parent();
    while (top->parent()) top = top->parent();
    QApplication::sendEvent(top, event);
  }
  return false;
}
