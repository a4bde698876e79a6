/*
 * Lets the user move and stretch a shape over a fitted picture and cuts the pixels under it. The
 * widgets are nested: the panel's label holds the background, which holds the shape. Mouse events
 * change the shape's geometry, the background's event filter sends its inner rectangle on, and the
 * panel copies that part of m_canvas. Background and canvas have the label's size and origin, so
 * the rectangle passes through without conversion. The shape first exists when FitPicture has run
 * for a decoded picture.
 */
#include "account/CropShapes.h"

#include <cstdlib>

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

#include "qtservices/ImageUtils.h"
#include "widgets/controls/SendPromptMessage.h"

namespace {
const QColor kOutline(54, 158, 254, 120);
}

// ---- CCutShape ----

CCutShape::CCutShape(QWidget* parent, int kind) : QWidget(parent), m_kind(kind) {
  setMinimumSize(100, 100);
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  // Tracking delivers moves without a pressed button, which choose the cursor and the edges. The
  // label covers the shape, so it needs tracking as well.
  setMouseTracking(true);
  setGeometry(0, 0, 150, 150);
  m_inner = new QLabel;
  m_inner->setMouseTracking(true);
  QGridLayout* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_inner);
}

// A frame at (0, 0) of 150 by 150 with the border of 2 gives (2, 2) and 146 by 146.
QRect CCutShape::InnerRect() const {
  const QRect frame = frameGeometry();
  return QRect(frame.x() + m_border, frame.y() + m_border, frame.width() - 2 * m_border,
               frame.height() - 2 * m_border);
}

void CCutShape::mousePressEvent(QMouseEvent* event) {
  // The press point is in the shape's own coordinates. Any button records it, but only the left
  // one starts a drag.
  m_press = event->pos();
  m_pressed = event->button() == Qt::LeftButton;
}

void CCutShape::mouseReleaseEvent(QMouseEvent*) { m_pressed = false; }

void CCutShape::resizeEvent(QResizeEvent* event) {
  // The overlay was drawn for the old size and must be built anew; a mere move keeps using it.
  m_repaint = true;
  update();
  QWidget::resizeEvent(event);
}

// Applies the movement since m_press to the edges that the last hover marked, and keeps the shape
// square. A corner takes the larger of the two movements for both axes; a side shares its change
// between the two edges across from it. It only computes, so the caller can still refuse the
// result.
QRect CCutShape::ComputeResize(const QRect& geometry, const QPoint& mouse, bool& stop) {
  QRect g = geometry;
  const int dx = mouse.x() - m_press.x();
  const int dy = mouse.y() - m_press.y();
  stop = false;
  const bool horizontal = m_left || m_right;
  const bool vertical = m_top || m_bottom;
  if (horizontal && vertical) {
    // With the top left corner dragged by (-6, -4), s is 6 and both edges move by -6, so width and
    // height each grow by 6.
    const int s = std::max(std::abs(dx), std::abs(dy));
    const int sx = dx > 0 ? s : -s;
    const int sy = dy > 0 ? s : -s;
    // The sign tells the diagonal: positive when both axes move the same way, as at top left and
    // bottom right, negative for the other two corners. A drag against the corner's diagonal
    // changes nothing.
    const long long product = static_cast<long long>(dx) * dy;
    if (m_left && m_top && product > 0) {
      g.setLeft(g.left() + sx);
      g.setTop(g.top() + sy);
    } else if (m_right && m_top && product < 0) {
      g.setRight(g.right() + sx);
      g.setTop(g.top() + sy);
    } else if (m_right && m_bottom) {
      if (product > 0) {
        g.setRight(g.right() + sx);
        g.setBottom(g.bottom() + sy);
      } else if (dx == 0 && dy != 0) {
        stop = true;
      }
    } else if (m_left && m_bottom && product < 0) {
      g.setLeft(g.left() + sx);
      g.setBottom(g.bottom() + sy);
    }
  } else if (horizontal) {
    const int oldWidth = g.width();
    if (m_left) g.setLeft(g.left() + dx);
    if (m_right) g.setRight(g.right() + dx);
    const int dw = g.width() - oldWidth;
    // The right edge dragged by 5 gives dw 5 and h 2: the top goes up by 2 and the bottom down by
    // 3, so the height also grows by 5. Using dw - h for the second edge keeps odd changes exact.
    const int h = static_cast<int>(dw / 2.0);
    g.setTop(g.top() - h);
    g.setBottom(g.bottom() + dw - h);
  } else if (vertical) {
    const int oldHeight = g.height();
    if (m_bottom) g.setBottom(g.bottom() + dy);
    if (m_top) g.setTop(g.top() + dy);
    const int dh = g.height() - oldHeight;
    const int h = static_cast<int>(dh / 2.0);
    g.setLeft(g.left() - h);
    g.setRight(g.right() + dh - h);
  } else {
    stop = true;
  }
  return g;
}

void CCutShape::mouseMoveEvent(QMouseEvent* event) {
  QWidget* parent = parentWidget();
  if (!parent || !parent->rect().contains(frameGeometry())) return;
  const QPoint m = event->pos();
  // Hovering marks the edges within 5 pixels; for a width of 150 that is x 0 to 4 and 145 to 149.
  // The marks stay fixed during a drag, because this branch is skipped while the left button is
  // down.
  if (!m_pressed) {
    const QRect r = rect();
    m_left = std::abs(m.x() - r.left()) < 5;
    m_right = std::abs(m.x() - r.right()) < 5;
    m_bottom = std::abs(m.y() - r.bottom()) < 5;
    m_top = std::abs(m.y() - r.top()) < 5;
    const bool horizontal = m_left || m_right;
    const bool vertical = m_top || m_bottom;
    if (horizontal && vertical) {
      setCursor((m_left && m_top) || (m_right && m_bottom) ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
    } else if (horizontal) {
      setCursor(Qt::SizeHorCursor);
    } else if (vertical) {
      setCursor(Qt::SizeVerCursor);
    } else {
      setCursor(Qt::SizeAllCursor);
      m_left = m_right = m_bottom = m_top = false;
    }
    return;
  }
  if (m_left || m_right || m_top || m_bottom) {
    bool stop = false;
    const QRect next = ComputeResize(geometry(), m, stop);
    // A result that leaves the parent or falls below the minimum of 100 is refused whole, not
    // clipped, since clipping one side would break the square.
    if (parent->rect().contains(next) && next.width() >= minimumWidth() && next.height() >= minimumHeight()) {
      setGeometry(next);
    }
    // Mouse positions are relative to the shape. A dragged left or top edge takes the origin
    // along, so its press point stays; a right or bottom edge does not, so the press point must
    // follow or the same distance would be added again at the next move.
    if (!stop) m_press = QPoint(m_right ? m.x() : m_press.x(), m_bottom ? m.y() : m_press.y());
    return;
  }
  // Away from the edges the drag moves the shape, held inside the parent: 150 wide in a parent of
  // 400, x stays between 0 and 250.
  QPoint corner = pos() + (m - m_press);
  if (corner.x() < 0) corner.setX(0);
  if (corner.x() + width() > parent->width()) corner.setX(parent->width() - width());
  if (corner.y() < 0) corner.setY(0);
  if (corner.y() + height() > parent->height()) corner.setY(parent->height() - height());
  move(corner);
}

void CCutShape::paintEvent(QPaintEvent* event) {
  // When DrawShape declines, m_repaint stays set for the next paint and the old overlay is drawn
  // stretched to the new size.
  if (m_repaint && DrawShape(event, &m_overlay)) {
    m_repaint = false;
    qDebug() << "event->type()" << event->type();
    if (!m_overlay.isNull()) {
      const int b = m_border;
      const int w = width();
      const int h = height();
      QPainter painter(&m_overlay);
      painter.setPen(QPen(kOutline, 2));
      painter.drawRect(b, b, w - 2 * b, w - 2 * b);
      QPen dashes(Qt::white);
      dashes.setDashPattern({5, 3, 5, 3});
      painter.setPen(dashes);
      // The guides divide the shape into thirds; a width of 150 puts them at 50 and 100.
      const int x3 = static_cast<int>(w / 3.0);
      const int y3 = static_cast<int>(h / 3.0);
      painter.drawLine(x3, b, x3, h - 2 * b);
      painter.drawLine(2 * x3, b, 2 * x3, h - 2 * b);
      painter.drawLine(b, y3, w - 2 * b, y3);
      painter.drawLine(b, 2 * y3, w - 2 * b, 2 * y3);
    }
  }
  if (!m_overlay.isNull()) {
    QPainter painter(this);
    painter.drawPixmap(rect(), m_overlay);
  }
}

// ---- the two shapes ----

bool CutRectangle::DrawShape(QEvent*, QPaintDevice*) { return true; }

QPainterPath CutRectangle::ShapePath() {
  QPainterPath path;
  // The width serves for both sides, which relies on resizing to keep the shape square.
  path.addRect(m_border, m_border, width() - 2 * m_border, width() - 2 * m_border);
  return path;
}

bool CCutRound::DrawShape(QEvent*, QPaintDevice* overlay) {
  // Redraws only during a drag, apart from the first time, when there is no overlay yet.
  if (!m_pressed && !m_neverDrawn) return false;
  m_neverDrawn = false;
  // The device type is checked first because the cast below is valid for a pixmap only.
  if (overlay && overlay->devType() == QInternal::Pixmap) {
    QPixmap* pixmap = static_cast<QPixmap*>(overlay);
    *pixmap = QPixmap(size());
    pixmap->fill(Qt::transparent);
    QPainter painter(pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(kOutline);
    painter.drawEllipse(m_border, m_border, width() - 2 * m_border, width() - 2 * m_border);
  }
  return true;
}

QPainterPath CCutRound::ShapePath() {
  QPainterPath path;
  path.addEllipse(m_border, m_border, width() - 2 * m_border, width() - 2 * m_border);
  return path;
}

// ---- CBackgroundWidget ----

CBackgroundWidget::CBackgroundWidget(QWidget* parent, int kind) : QWidget(parent), m_kind(kind) {
  // The widget filters itself too, to learn of its own resizes.
  installEventFilter(this);
  if (parent) setGeometry(0, 0, parent->width() - 350, parent->height() - 10);
}

void CBackgroundWidget::CreateShape() {
  // Called for each fitted picture; the first shape stays, with the place and size the user gave
  // it.
  if (m_shape) return;
  if (m_kind == 1) {
    m_shape = new CCutRound(this);
  } else {
    m_shape = new CutRectangle(this);
  }
  m_shape->installEventFilter(this);
  // A child made after its parent became visible stays hidden until it is shown.
  m_shape->show();
}

bool CBackgroundWidget::eventFilter(QObject* watched, QEvent* event) {
  // Any event of the shape sends the rectangle, not just mouse events. The filter runs before the
  // shape handles an event, so a mouse move still reports the old place; the move or resize event
  // that follows brings the new one.
  if (m_shape && watched == m_shape) emit CutRectMove(m_shape->InnerRect());
  if (watched == this && event->type() == QEvent::Resize && m_shape) {
    QRect shape = m_shape->geometry();
    // The shape keeps its size and is centred again in the resized background.
    shape.moveCenter(rect().center());
    m_shape->move(shape.topLeft());
  }
  return QWidget::eventFilter(watched, event);
}

void CBackgroundWidget::paintEvent(QPaintEvent*) {
  QPainterPath area;
  area.addRect(rect());
  // ShapePath is in the shape's coordinates and is shifted to its position here. Taking it out of
  // the area leaves the picture undimmed under the shape.
  if (m_shape) area = area.subtracted(m_shape->ShapePath().translated(m_shape->pos()));
  QPainter painter(this);
  painter.setOpacity(0.5);
  painter.fillPath(area, Qt::black);
}

// ---- CPicturePreviewPanel ----

CPicturePreviewPanel::CPicturePreviewPanel(QWidget* parent) : QWidget(parent) {
  QHBoxLayout* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_label = new QLabel;
  layout->addWidget(m_label, 1);
  m_label->setAlignment(Qt::AlignCenter);
  m_label->installEventFilter(this);
  // The background lies in the label without a layout, so the panel must resize it by hand
  // whenever the label changes.
  m_background = new CBackgroundWidget(m_label, 1);
  connect(m_background, &CBackgroundWidget::CutRectMove, this, [this](const QRect& rect) {
    // There is nothing to cut until FitPicture has made the canvas.
    if (!m_canvas.isNull()) emit CutRectMove(m_canvas.copy(rect));
  });
  m_background->show();
}

CPicturePreviewPanel::~CPicturePreviewPanel() {
  // The shape still has events while the widgets below go (hiding, focus):
  // no cut may reach this panel then.
  disconnect(m_background, nullptr, this, nullptr);
}

void CPicturePreviewPanel::SetPicture(const QString& path) {
  m_wanted = path;
  // The user's file is decoded off the GUI thread, as large as the label
  // shows it; a later choice wins over an earlier one still decoding.
  ImageUtils::ReadPictureLater(
      path, m_label->size(), this,
      [this, path](const QImage& picture) {
        if (path != m_wanted) return;
        if (picture.isNull()) {
          SendPromptMessage* prompt = new SendPromptMessage(SendFailedType, this);
          prompt->SetContext(QString::fromUtf8("图片格式错误，请重新选择"));
          prompt->show();
          emit PictureLoaded(false);
          return;
        }
        m_picture = picture;
        // Fitting comes before the resize because it creates the shape, which the background's
        // resize then centres. PictureLoaded follows when canvas and shape are ready.
        FitPicture();
        // The label may have its size already: no resize would place the shape.
        if (m_background->size() != m_label->size()) m_background->resize(m_label->size());
        emit PictureLoaded(true);
      },
      ImageUtils::PictureFrom::kKeptFile);
}

// Needs a decoded m_picture. It scales from that image and not from the last fitted one, so
// repeated resizes do not add up losses.
void CPicturePreviewPanel::FitPicture() {
  const QPixmap fitted =
      QPixmap::fromImage(m_picture).scaled(m_label->width(), m_label->height(), Qt::KeepAspectRatio);
  m_label->setPixmap(fitted);
  m_background->CreateShape();
  m_canvas = QPixmap(m_label->size());
  m_canvas.fill(Qt::white);
  QPainter painter(&m_canvas);
  // Centres the picture just as the label's alignment does, so that the cut matches what is seen.
  // A picture of 800 by 400 in a label of 400 by 400 becomes 400 by 200 and is drawn at y 100,
  // with white above and below.
  painter.drawPixmap((m_label->width() - fitted.width()) / 2, (m_label->height() - fitted.height()) / 2, fitted);
}

bool CPicturePreviewPanel::eventFilter(QObject* watched, QEvent* event) {
  // Before a picture was decoded a resize has nothing to fit.
  if (watched == m_label && event->type() == QEvent::Resize && m_background && !m_picture.isNull()) {
    FitPicture();
    m_background->resize(m_label->size());
  }
  return QWidget::eventFilter(watched, event);
}
