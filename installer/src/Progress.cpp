/*
 * Draws two animated indicators whose shown value trails the value last set. In both, a timer tick
 * moves m_shown through Step and asks for a repaint, and the paint handler reads only the state
 * the tick left. The line variant also turns the shown value into a place on a fixed curve.
 */
#include "Progress.h"

#include <QPainter>
#include <QPen>
#include <QTimer>

namespace installer {

namespace {

constexpr int kStepMs = 25;
constexpr int kCurveHeight = 222;

struct Point {
  int x;
  int y;
};
// CurvePoint takes the first entry to the right of x, so x must keep rising from entry to entry.
constexpr Point kCurve[] = {{0, 218}, {92, 156}, {186, 145}, {330, 100}, {438, 100}, {542, 74}, {640, 18}};

// One step of the shown value towards the target; a lower target at once.
int Step(int shown, int target) {
  // Going up, a gap above 2 closes by 2 and a smaller one by 1, so the target is never overshot:
  // from 0 to 5 the values are 2, 4, 5.
  if (shown > target) return target;
  if (shown < target) return shown + (target - shown > 2 ? 2 : 1);
  return shown;
}

}  // namespace

// Scales the percentage to the 640 wide curve and interpolates between the neighbouring entries.
// For 50, x is 320, between 186 and 330, and y is 145 - 45 * 134 / 144 = 103.1, cut to 103.
QPoint CurvePoint(int value) {
  const int x = value * 640 / 100;
  for (size_t k = 1; k < sizeof(kCurve) / sizeof(kCurve[0]); ++k) {
    if (static_cast<float>(kCurve[k].x) > static_cast<float>(x)) {
      const Point& a = kCurve[k - 1];
      const Point& b = kCurve[k];
      const float y = static_cast<float>(a.y) + static_cast<float>(x - a.x) / static_cast<float>(b.x - a.x) *
                                                    static_cast<float>(b.y - a.y);
      return QPoint(x, static_cast<int>(y));
    }
  }
  return QPoint(x, 0);
}

CircularProgress::CircularProgress(QWidget* parent) : QLabel(parent) {
  QTimer* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, &CircularProgress::onTimer);
  timer->start(kStepMs);
  setAlignment(Qt::AlignCenter);
  setText(QStringLiteral("0%"));
}

void CircularProgress::onTimer() {
  m_shown = Step(m_shown, m_target);
  m_angle += 6;
  setText(QString::number(m_shown) + QLatin1Char('%'));
  update();
}

void CircularProgress::paintEvent(QPaintEvent* event) {
  {
    // The inner block ends this painter before QLabel paints its text, since a widget takes only
    // one active painter at a time.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(Qt::lightGray), 3));
    // Qt counts arc angles in sixteenths of a degree. At 6 degrees a tick the arc of 120 degrees
    // goes round once in 60 ticks.
    painter.drawArc(rect().adjusted(2, 2, -2, -2), m_angle * 16, 120 * 16);
  }
  QLabel::paintEvent(event);
}

LineProgress::LineProgress(QWidget* parent)
    : QWidget(parent), m_picture(QStringLiteral(":/res/Resources/install/progress.png")) {
  QTimer* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, &LineProgress::onTimer);
  timer->start(kStepMs);
}

void LineProgress::onTimer() {
  m_shown = Step(m_shown, m_target);
  update();
}

void LineProgress::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPoint point = CurvePoint(m_shown);

  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(QBrush(m_picture.copy(0, 0, point.x() + 1, kCurveHeight)));
  QRect uncovered = rect();
  // The right edge is inclusive, so for a widget starting at 0 the area is x + 1 wide, the same as
  // the copied strip, and the brush does not repeat sideways.
  uncovered.setRight(point.x());
  painter.drawRect(uncovered);
  painter.restore();

  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(234, 46, 17));
  painter.drawEllipse(QPointF(point), 8, 8);
  painter.restore();

  painter.save();
  QFont font = painter.font();
  font.setPixelSize(48);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(rect().adjusted(10, 0, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                   QStringLiteral("%1%").arg(m_shown));
  painter.restore();
  painter.end();
  QWidget::paintEvent(event);
}

}  // namespace installer
