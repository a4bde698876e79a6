#include "widgets/table/CustomTableDelegate.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QTableView>
#include <QTimer>

#include "base/TimeScale.h"
#include "widgets/table/CustomTableModel.h"

namespace {
const QColor kFlashColor(21, 182, 244, 38);
constexpr int kFlashMs = 1000;
}  // namespace

CustmoTableDelegate::CustmoTableDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

CustmoTableDelegate::~CustmoTableDelegate() = default;

void CustmoTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  auto* model = qobject_cast<CustomTableModel*>(const_cast<QAbstractItemModel*>(index.model()));
  if (model && model->GetItmeChangeColor(index.row(), index.column()) != 0) {
    const QPersistentModelIndex cell(index);
    if (!m_pendingFlash.contains(cell)) {
      m_pendingFlash.insert(cell);
      QPointer<const CustmoTableDelegate> self(this);
      // Bound to the model: a model gone before the second passes hears nothing.
      QTimer::singleShot(base::ScaledMs(kFlashMs), model, [self, model, cell] {
        if (self) self->m_pendingFlash.remove(cell);
        if (cell.isValid()) model->UpdateDateChange(cell);
      });
    }
    painter->fillRect(option.rect, kFlashColor);
  }

  QStyleOptionViewItem copy(option);
  copy.state &= ~QStyle::State_HasFocus;
  // Only a selected cell draws its text in HighlightedText; changing the
  // palette of every other cell would copy it for nothing.
  if (copy.state & QStyle::State_Selected)
    copy.palette.setColor(QPalette::HighlightedText, index.data(Qt::ForegroundRole).value<QColor>());
  QStyledItemDelegate::paint(painter, copy, index);
}

QSize CustmoTableDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  QStyleOptionViewItem copy(option);
  initStyleOption(&copy, index);
  if (copy.text.isEmpty()) return size;
  // The style rounds the text's width to the nearest pixel but elides a text
  // a fraction of a pixel wider than its room: the hint holds the whole width.
  const QStyle* style = copy.widget ? copy.widget->style() : QApplication::style();
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, copy.widget) + 1;
  const int text = static_cast<int>(std::ceil(QFontMetricsF(copy.font).horizontalAdvance(copy.text)));
  size.setWidth(std::max(size.width(), text + 2 * margin));
  return size;
}

CustomLineDelegate::CustomLineDelegate(QTableView* view, QObject* parent) : CustmoTableDelegate(parent) {
  if (view) {
    const int hint = view->style()->styleHint(QStyle::SH_Table_GridLineColor, nullptr, view);
    m_gridPen = QPen(QColor(static_cast<QRgb>(hint)), 0, view->gridStyle());
  }
}

void CustomLineDelegate::SetColumnGrid(int column) { m_gridColumn = column; }

void CustomLineDelegate::SetGridColor(const QColor& color) {
  m_gridColor = color;
  m_gridPen.setColor(color);
}

void CustomLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  CustmoTableDelegate::paint(painter, option, index);
  const QPen old = painter->pen();
  painter->setPen(m_gridPen);
  if (m_gridColumn != -1 && index.column() == m_gridColumn)
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
  painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
  painter->setPen(old);
}
