/*
 * Extends QHeaderView with rules for single columns: a ban on sorting, width limits, frozen
 * columns and a floating picture of the column being dragged. A press records the section and the
 * grab offset, moves place the picture, and the release hides it and clears the pressed section.
 * Resizes are clamped here: with frozen columns the clamped width goes out as CustomSectionResized
 * for the table view to apply, otherwise the header resizes the section itself.
 */
#include "widgets/table/CustomHeaderView.h"

#include <QApplication>
#include <QHoverEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include "widgets/table/CustomTableView.h"

CustomHeaderView::CustomHeaderView(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent), m_orientation(orientation) {
  SetsCustomSectionsClickable(true);
  setHighlightSections(false);
  // Connected before the table view connects its own handlers, so these run first.
  connect(this, &QHeaderView::sectionResized, this, &CustomHeaderView::SectionResizedSlots);
  connect(this, &QHeaderView::sectionHandleDoubleClicked, this, &CustomHeaderView::SectionHandleDoubleClickedSlots);
}

// The drag label is created without a parent, so no widget tree would delete it. If no press ever
// made one, the pointer is null and the delete does nothing.
CustomHeaderView::~CustomHeaderView() { delete m_dragLabel; }

void CustomHeaderView::SetsCustomSectionsClickable(bool clickable) {
  m_clickable = clickable;
  setSectionsClickable(clickable);
}

void CustomHeaderView::SetForbidSort(int column, bool forbid) {
  // A column forbidden twice is listed twice, so lifting the ban has to remove every entry.
  if (forbid)
    m_forbidden.append(column);
  else
    m_forbidden.removeAll(column);
}

QList<int> CustomHeaderView::GetForbidSortList() const { return m_forbidden; }

void CustomHeaderView::SetMinColumWidth(int column, int width) { m_minWidths.insert(column, width); }

void CustomHeaderView::SetMaxColumWidth(int column, int width) { m_maxWidths.insert(column, width); }

void CustomHeaderView::SetColumnLine(const QColor& color) {
  m_columnLine = true;
  m_columnLinePen.setColor(color);
}

void CustomHeaderView::SetFrozenColumn(int count) { m_frozenCount = count; }

void CustomHeaderView::SetCustomTableView(CustomTableViewBase* view) { m_tableView = view; }

int CustomHeaderView::PositionOf(const QPoint& point) const {
  return m_orientation == Qt::Horizontal ? point.x() : point.y();
}

void CustomHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  painter->save();
  QHeaderView::paintSection(painter, rect, logicalIndex);
  painter->restore();
  if (!m_columnLine) return;
  if (model() && logicalIndex == model()->columnCount() - 1) return;
  painter->save();
  painter->setPen(m_columnLinePen);
  painter->drawLine(rect.topRight(), rect.bottomRight());
  painter->restore();
}

bool CustomHeaderView::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Leave:
    case QEvent::HoverLeave:
      m_hoverSection = -1;
      break;
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
      m_hoverSection = logicalIndexAt(static_cast<QHoverEvent*>(event)->pos());
      break;
    default:
      break;
  }
  return QHeaderView::event(event);
}

void CustomHeaderView::mousePressEvent(QMouseEvent* event) {
  const int logical = logicalIndexAt(event->pos());
  m_pressPosition = PositionOf(event->pos());
  // A section scrolled partly out on the left has a negative position, so the offset is then taken
  // from the viewport's edge. Pressed at 20 with the section at -30, the offset is 20 and the grab
  // below starts at 0.
  m_pressOffset = m_pressPosition - std::max(0, sectionViewportPosition(logical));

  if (!m_dragLabel && sectionsMovable()) {
    // Without a parent the label is a window of its own and can float over the table; it lets
    // mouse events through to what lies beneath.
    m_dragLabel = new QLabel(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint);
    m_dragLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_dragLabel->setAttribute(Qt::WA_TranslucentBackground);
  }
  if (m_tableView && sectionsMovable() && logical >= 0) {
    const int width = m_tableView->columnWidth(logical);
    const int height = this->height() + m_tableView->viewport()->height();
    m_dragLabel->setFixedSize(width, height);
    const QPixmap grabbed = m_tableView->grab(QRect(m_pressPosition - m_pressOffset, 0, width, height));
    QPixmap image(grabbed.size());
    image.fill(QColor(0, 0, 0, 45));
    QPainter painter(&image);
    painter.setPen(QColor(Qt::red));
    painter.drawRect(0, 1, image.width() - 1, image.height() + 1);
    painter.setOpacity(0.75);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawPixmap(0, 0, grabbed);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.end();
    m_dragLabel->setPixmap(image);
  }

  // A press on a forbidden column neither sorts nor moves the indicator; any
  // press leaves the sections clickable.
  if (m_forbidden.contains(logical)) setSectionsClickable(false);
  QHeaderView::mousePressEvent(event);
  if (!sectionsClickable()) setSectionsClickable(true);
  m_pressedSection = logical;
}

void CustomHeaderView::mouseMoveEvent(QMouseEvent* event) {
  // This is -1 where there is no section, and the frozen test below turns that away too, even with
  // a count of 0.
  const int logical = logicalIndexAt(event->pos());
  if (m_pressedSection != -1 && sectionsMovable()) {
    // Nothing may be dragged onto or across the frozen columns.
    if (logical < m_frozenCount) return;
    const int distance = std::abs(PositionOf(event->pos()) - m_pressPosition);
    // A split cursor means an edge is being resized, not a section dragged.
    if (distance >= QApplication::startDragDistance() && m_dragLabel && cursor().shape() != Qt::SplitHCursor) {
      QPoint global = mapToGlobal(QPoint(event->pos().x() - m_pressOffset, 0));
      if (m_tableView) {
        const QWidget* port = m_tableView->viewport();
        // The furthest left edge at which the label still ends inside the viewport: 380 from its
        // left for a viewport 500 wide and a label of 120.
        const int limit = m_tableView->mapToGlobal(QPoint(port->x() + port->width() - m_dragLabel->width(), 0)).x();
        global.setX(std::min(global.x(), limit));
      }
      m_dragLabel->move(global);
      m_dragLabel->show();
    }
  }
  QHeaderView::mouseMoveEvent(event);
}

void CustomHeaderView::mouseReleaseEvent(QMouseEvent* event) {
  if (m_dragLabel) m_dragLabel->hide();
  const int logical = logicalIndexAt(event->pos());
  // The base class changes the sort on release, so the ban is applied again here, for the section
  // now under the pointer.
  if (m_forbidden.contains(logical)) setSectionsClickable(false);
  QHeaderView::mouseReleaseEvent(event);
  if (!sectionsClickable()) setSectionsClickable(true);
  m_pressedSection = -1;
}

void CustomHeaderView::mouseDoubleClickEvent(QMouseEvent* event) { QHeaderView::mouseDoubleClickEvent(event); }

// A resize made in this slot raises sectionResized again, and the nested call ends because the
// width is then at its limit. With a minimum of 80 and a drag to 50, a table without frozen
// columns is resized to 80 here, while one with them only reports 80.
void CustomHeaderView::SectionResizedSlots(int logicalIndex, int oldSize, int newSize) {
  // The header-wide limits are set to the values of the column being resized.
  if (m_minWidths.contains(logicalIndex)) {
    const int minimum = m_minWidths.value(logicalIndex);
    setMinimumSectionSize(minimum);
    if (newSize < minimum) {
      newSize = minimum;
      if (m_frozenCount <= 0) resizeSection(logicalIndex, minimum);
    }
  } else {
    setMinimumSectionSize(-1);
  }
  if (m_maxWidths.contains(logicalIndex)) {
    const int maximum = m_maxWidths.value(logicalIndex);
    setMaximumSectionSize(maximum);
    if (newSize > maximum) {
      newSize = maximum;
      if (m_frozenCount <= 0) resizeSection(logicalIndex, maximum);
    }
  } else {
    setMaximumSectionSize(-1);
  }
  if (m_frozenCount > 0) emit CustomSectionResized(logicalIndex, oldSize, newSize);
}

void CustomHeaderView::SectionHandleDoubleClickedSlots(int cloumn) {
  // Runs before the table view's own handler fits the column to its contents, so that fit already
  // respects the column's minimum.
  setMinimumSectionSize(m_minWidths.value(cloumn, -1));
}
