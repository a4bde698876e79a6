/*
 * Draws a ring of slices with a text in its centre, optional labels in the corners and, below it,
 * two bars split into inflow and outflow. The setters store values under a key and then refresh
 * the geometry: UpdateLayout fixes the ring, label and bar rectangles, and UpdatePath turns them
 * into slice paths and bar positions, so a layout change has to come first. paintEvent draws what
 * those two prepared. The slice angles depend on m_total, a running sum that SetPieItem maintains.
 */
#include "marketviews/chartside/PieChart.h"

#include <QPainter>
#include <QResizeEvent>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

#include "marketviews/Format.h"

namespace {
const QColor kPieGrey(143, 162, 173);
}  // namespace

PieChart::PieChart(QWidget* parent) : QWidget(parent), m_centreText(QString::fromUtf8("今日")) {
  setWindowTitle("Pie");
  setMinimumSize(m_minDiameter + 2 * m_labelWidth + 2 * m_hMargin, m_minDiameter + 2 * m_vMargin);
}

PieChart::~PieChart() = default;

// Amounts are shown in units of ten thousand with two decimals: 125000 becomes 12.50万.
QString PieChart::SliceText(double value) {
  return QString::number(stock::Round(value / 10000, 2), 'f', 2) + QString::fromUtf8("万");
}

QString PieChart::Percent(double part, double sum) {
  // A sum near zero cannot be divided by and reads 0.00%; otherwise 30 of 120 gives 25.00%.
  if (std::fabs(sum) <= 1e-6) return "0.00%";
  return QString::number(stock::Round(part / sum * 100, 2), 'f', 2) + "%";
}

// Returns true when the key already existed and false when a slice was added. An update keeps the
// old colour if the new one is invalid, and the old caption if the new one is empty.
bool PieChart::SetPieItem(const QString& key, double value, const QColor& colour, const QString& caption) {
  // A slice is its absolute amount on both paths: a negative value would
  // otherwise make the total and the ring's angles disagree.
  value = std::fabs(value);
  auto it = std::find_if(m_slices.begin(), m_slices.end(), [&](const PieItem& item) { return item.key == key; });
  const bool found = it != m_slices.end();
  if (found) {
    // The old amount leaves the total before the new one enters: with a total of 100, changing 30
    // to 50 gives 120. The paths are rebuilt for all slices, since each angle is a share of that
    // total.
    m_total -= it->value;
    it->value = value;
    m_total += value;
    if (colour.isValid()) it->colour = colour;
    if (!caption.isEmpty()) it->caption = caption;
    UpdatePath();
  } else {
    PieItem item;
    item.value = value;
    item.colour = colour;
    item.caption = caption;
    item.key = key;
    m_slices.push_back(item);
    m_total += value;
    // UpdateLayout acts on a count of four, so it is the fourth slice that gets the ring and
    // labels placed.
    UpdateLayout(size());
    UpdatePath();
  }
  update();
  return found;
}

void PieChart::SetBarItem(const QString& key, double inflow, const QColor& inflowColour, double outflow,
                          const QColor& outflowColour, const QString& caption) {
  auto it = std::find_if(m_bars.begin(), m_bars.end(), [&](const BarItem& item) { return item.key == key; });
  if (it != m_bars.end()) {
    it->inflow = inflow;
    it->inflowColour = inflowColour;
    it->outflow = outflow;
    it->outflowColour = outflowColour;
    it->caption = caption;
    // The sum is kept with the bar because DrawBars divides both parts by it for the percentages
    // and the widths.
    it->sum = inflow + outflow;
  } else {
    BarItem bar;
    bar.inflow = inflow;
    bar.inflowColour = inflowColour;
    bar.outflow = outflow;
    bar.outflowColour = outflowColour;
    bar.sum = inflow + outflow;
    bar.caption = caption;
    bar.key = key;
    m_bars.push_back(bar);
    // A further bar takes height away from the ring, so the rectangles are worked out again; new
    // values for a known key leave them as they are.
    UpdateLayout(size());
  }
  UpdatePath();
  const int bars = static_cast<int>(m_bars.size());
  // Spacing counts the gaps between bars, so two bars add one m_barSpacing and three add two.
  setMinimumSize(344, m_minDiameter + 2 * m_vMargin + m_barReserve + m_pieBarGap + (bars - 1) * m_barSpacing);
}

void PieChart::UpdateLayout(const QSize& size) {
  // The label code below indexes slices 0 to 3 directly. With any other count the previous
  // rectangles stay in force.
  if (m_slices.size() != 4) return;
  const int bars = static_cast<int>(m_bars.size());
  int availW = size.width();
  if (m_showLabels) availW -= 2 * m_labelWidth;
  int availH = size.height();
  if (bars > 0) {
    availH = size.height() - bars * m_barHeight - m_barReserve - m_pieBarGap - (bars - 1) * m_barSpacing -
             2 * m_barPadding;
  }
  // The ring fits the smaller free dimension but never drops below m_minDiameter. With 200 by 160
  // free and a margin of 10 the diameter is 140, unless the minimum is larger.
  const int diameter = std::max(std::min(availW, availH) - 2 * m_hMargin, m_minDiameter);
  int x = m_hMargin, y = m_vMargin;
  if (m_showLabels) {
    x = width() / 2 - diameter / 2;
    y = (availH - diameter) / 2;
    // Slices 1 and 2 are labelled on the left, top and bottom, and slices 0 and 3 on the right.
    // The bottom pair hangs from availH rather than the widget height, which keeps it above the
    // bars.
    m_slices[1].labelRect = QRect(m_hMargin, m_vMargin, m_labelWidth, m_labelHeight);
    m_slices[0].labelRect = QRect(size.width() - m_labelWidth - 20, m_vMargin, m_labelWidth, m_labelHeight);
    m_slices[3].labelRect =
        QRect(size.width() - m_labelWidth - 20, availH - m_vMargin - 30, m_labelWidth, m_labelHeight);
    m_slices[2].labelRect = QRect(m_hMargin, availH - m_vMargin - 30, m_labelWidth, m_labelHeight);
    m_slices[0].alignRight = false;
    m_slices[3].alignRight = false;
  }
  m_pieRect = QRect(x, y, diameter, diameter);
  // The space above the ring is repeated below it, hence 2 * y, before the bars begin.
  m_barArea = QRect(20, diameter + 2 * y + m_pieBarGap, width() - 50, size.height() - availH);
}

// Needs m_pieRect and m_barArea from UpdateLayout. Paths are rebuilt from scratch, so calling this
// again does no harm.
void PieChart::UpdatePath() {
  QPainterPath hole;
  hole.addEllipse(QRectF(m_pieRect.adjusted(m_ringWidth, m_ringWidth, -m_ringWidth, -m_ringWidth)));
  const bool cut = m_ringWidth > 0 && m_ringWidth <= m_pieRect.width() / 2;
  int angle = m_startAngle;
  bool full = false;
  for (PieItem& item : m_slices) {
    item.path = QPainterPath();
    if (full) continue;
    // A slice that equals the total becomes a closed ring and the slices after it stay empty. When
    // all values are zero the first slice also goes this way, so the division by m_total is not
    // reached.
    if (item.value != m_total) {
      // Angles are counted in sixteenths of a degree, while arcTo takes degrees. A value of 25 in
      // a total of 100 gives a span of 1440, drawn as 90 degrees less half of m_sliceGap.
      const int span = static_cast<int>(16 * item.value / m_total * 360);
      const QPointF centre = QRectF(m_pieRect).center();
      item.path.moveTo(centre);
      item.path.arcTo(QRectF(m_pieRect), angle / 16 + m_sliceGap / 2, span / 16 - m_sliceGap / 2);
      item.path.closeSubpath();
      if (cut) item.path = item.path.subtracted(hole);
      angle += span;
    } else {
      QPainterPath ring;
      ring.addEllipse(QRectF(m_pieRect).center(), m_pieRect.width() / 2.0, m_pieRect.height() / 2.0);
      item.path = ring.subtracted(hole);
      full = true;
    }
  }
  int offset = m_barPadding;
  for (BarItem& bar : m_bars) {
    bar.rect = m_barArea;
    bar.rect.setTop(m_barArea.top() + offset);
    bar.rect.setHeight(m_barHeight);
    offset += m_barHeight + m_barSpacing;
  }
}

void PieChart::resizeEvent(QResizeEvent* event) {
  UpdateLayout(event->size());
  UpdatePath();
  QWidget::resizeEvent(event);
}

void PieChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOption option;
  option.initFrom(this);
  // A QWidget subclass with its own paintEvent has to draw this primitive itself for a style sheet
  // background to appear.
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
  painter.setRenderHint(QPainter::Antialiasing);
  QFont font = painter.font();
  font.setPixelSize(12);
  painter.setFont(font);
  const QPen initialPen = painter.pen();

  bool outlined = false;
  for (const PieItem& item : m_slices) {
    // With nothing to share out, a single grey outline replaces the slices; the flag stops it
    // being drawn once per slice. The labels still follow.
    if (std::fabs(m_total) < 1e-6) {
      if (!outlined) {
        painter.setPen(kPieGrey);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(m_pieRect);
        outlined = true;
      }
    } else {
      painter.setBrush(QBrush(item.colour));
      painter.setPen(QPen(m_borderColour, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
      painter.drawPath(item.path);
    }
    if (!m_showLabels) continue;
    painter.save();
    const QString text = SliceText(item.value);
    const QFontMetrics metrics(painter.font());
    if (item.alignRight) {
      // Shifts the label so that its wider line ends at the right edge: with a label width of 80
      // and a text of 50 the shift is 20, and the 10 pixels kept for the marker bring the text end
      // to 80. The restore below undoes it for the next slice.
      painter.translate(m_labelWidth - std::max(metrics.horizontalAdvance(text), metrics.horizontalAdvance(item.caption)) - 10, 0);
    }
    QRect upper = item.labelRect;
    upper.setBottom(item.labelRect.center().y());
    QRect lower = item.labelRect;
    lower.setTop(item.labelRect.center().y());
    painter.fillRect(QRect(upper.left(), upper.center().y() - m_markerSize / 2, m_markerSize, m_markerSize),
                     item.colour);
    painter.setPen(item.colour);
    painter.drawText(upper.adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    painter.setPen(kPieGrey);
    painter.drawText(lower.adjusted(10, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, item.caption);
    painter.restore();
  }

  // Repeats the condition at the top of DrawBars, because the centre text turns grey when bars are
  // shown.
  const bool barsDrawn = m_bars.size() == 2;
  DrawBars(painter);
  painter.setFont(font);
  painter.setPen(barsDrawn || std::fabs(m_total) < 1e-6 ? QPen(kPieGrey) : initialPen);
  painter.drawText(m_pieRect, Qt::AlignCenter, m_centreText);
}

void PieChart::DrawBars(QPainter& painter) {
  // The layout of one text row above the first bar and one below the last is made for exactly two
  // bars.
  if (m_bars.size() != 2) return;
  const int w = m_barArea.width() - 40;
  const QSize box(w / 2, 20);
  painter.setPen(kPieGrey);
  painter.setBrush(Qt::NoBrush);
  const QString inflowText = QString::fromUtf8("主力流入");
  const QString outflowText = QString::fromUtf8("主力流出");

  // Writes one bar's shares: inflow from the left edge, outflow mirrored from the right, with the
  // percentages towards the middle.
  auto row = [&](const BarItem& bar, int top) {
    const QRect left(QPoint(m_barArea.left() + 35, top), box);
    painter.setPen(kPieGrey);
    painter.drawText(left, Qt::AlignLeft | Qt::AlignVCenter, inflowText);
    painter.setPen(bar.inflowColour);
    painter.drawText(left.translated(50, 0), Qt::AlignLeft | Qt::AlignVCenter, Percent(bar.inflow, bar.sum));
    const QRect right(QPoint(m_barArea.left() + w / 2 + 35, top), box);
    painter.setPen(bar.outflowColour);
    painter.drawText(right, Qt::AlignRight | Qt::AlignVCenter, Percent(bar.outflow, bar.sum));
    painter.setPen(kPieGrey);
    painter.drawText(right.translated(-50, 0), Qt::AlignRight | Qt::AlignVCenter, outflowText);
  };
  row(m_bars.front(), m_barArea.top());

  for (const BarItem& bar : m_bars) {
    const QRect caption(bar.rect.left(), bar.rect.top(), 30, bar.rect.height());
    painter.setPen(kPieGrey);
    painter.drawText(caption, Qt::AlignRight | Qt::AlignVCenter, bar.caption);
    const int start = caption.right() + 5;
    // Without a sum there are no shares to draw, so the bar is an empty frame of full width.
    if (std::fabs(bar.sum) <= 1e-6) {
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(QRect(start, bar.rect.top(), w, bar.rect.height()));
      continue;
    }
    // For an inflow of 50 in a sum of 200 and w = 300 this part is 75 pixels wide.
    const QRect in(start, bar.rect.top(), static_cast<int>(bar.inflow / bar.sum * w), bar.rect.height());
    painter.fillRect(in, bar.inflowColour);
    // QRect::right() is the last column inside the rectangle, so the outflow part starts on it and
    // no gap shows between the two.
    const QRect out(in.right(), bar.rect.top(), static_cast<int>(bar.outflow / bar.sum * w), bar.rect.height());
    painter.fillRect(out, bar.outflowColour);
  }

  row(m_bars.back(), m_bars.back().rect.bottom());
}
