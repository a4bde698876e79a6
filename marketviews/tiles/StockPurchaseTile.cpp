/*
 * Shows new share subscriptions in a table of six columns, fetched anew each time the tile's bar
 * is shown. Answers are posted through m_gui and rebuild all rows, after which the columns are
 * sized again. Widths follow fixed proportions while every column fits its content, and otherwise
 * grow from what the content needs. The service is attached in the constructor but the table is
 * made in DoConstruct, so updates, resizes and hover events check that it exists.
 */
#include "marketviews/tiles/StockPurchaseTile.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QResizeEvent>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "marketviews/chartside/Legend.h"

namespace {

constexpr int kPurchaseColumns = 6;
constexpr int kPurchaseRowHeight = 22;
const char kHoverColour[] = "#141617";
const char kPlainColour[] = "#000000";

// Six significant digits hide the noise of widening a float: 9.27f shows as 9.27, without the
// stray digits further on. Trailing zeros are dropped.
QString Number(float value) { return QString::number(static_cast<double>(value), 'g', 6); }

// "2017-03-21" shows "03-21"; any other length shows nothing.
QString SubscriptionDay(const std::wstring& publishTime) {
  const QString text = QString::fromStdWString(publishTime);
  return text.size() == 10 ? text.mid(5, 5) : QString();
}

}  // namespace

CStockPurchaseWidget::CStockPurchaseWidget(QWidget* parent, const stock::StatisticsServices& services)
    : QWidget(parent), m_services(services), m_gui(this) {
  m_subject = m_services.purchase();
  // Updates may arrive before DoConstruct has run; UpdatePurchaseTable ignores those.
  if (m_subject) m_subject->Attach(this);
}

CStockPurchaseWidget::~CStockPurchaseWidget() {
  if (IStockPurchase* subject = Subject()) subject->Detach(this);
}

// Gives the attached subject only while the services still hand out the same one, and null
// otherwise, so callers never follow an outdated pointer.
IStockPurchase* CStockPurchaseWidget::Subject() const {
  if (!m_subject) return nullptr;
  return m_services.purchase() == m_subject ? m_subject : nullptr;
}

// Fetches only once the table exists, since an answer before that would be dropped.
void CStockPurchaseWidget::OnBarShow(bool shown) {
  if (!shown || !IsConstructed()) return;
  if (IStockPurchase* subject = Subject()) subject->FetchPurchaseInfo();
  ResizeColumns(size());
}

void CStockPurchaseWidget::DoConstruct() {
  setObjectName("CStockPurchaseWidget_thisWidget");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* inner = new QVBoxLayout;
  inner->setSpacing(0);
  inner->setContentsMargins(0, 0, 0, 0);
  outer->addLayout(inner);

  m_table = new QTableWidget(this);
  m_table->setObjectName("StockPurchaseWidget_table");
  m_table->setColumnCount(kPurchaseColumns);
  m_table->setHorizontalHeaderLabels({QString::fromUtf8("名称"), QString::fromUtf8("申购日"),
                                      QString::fromUtf8("申购代码"), QString::fromUtf8("发行价"),
                                      QString::fromUtf8("发行量(万股)"), QString::fromUtf8("限额(万股)")});
  m_table->verticalHeader()->setVisible(false);
  // Rows are 22 pixels whatever the font would ask for.
  m_table->verticalHeader()->setMinimumSectionSize(kPurchaseRowHeight);
  QHeaderView* header = m_table->horizontalHeader();
  header->setFixedHeight(kPurchaseRowHeight);
  // The user cannot drag the columns; their widths come from ResizeColumns alone.
  header->setSectionResizeMode(QHeaderView::Fixed);
  header->setHighlightSections(false);
  header->setAcceptDrops(false);
  m_table->verticalHeader()->setAcceptDrops(false);
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->setSelectionMode(QAbstractItemView::SingleSelection);
  // Without tracking, cellEntered would come only while a mouse button is held, and the hover
  // colour would not follow the pointer.
  m_table->setMouseTracking(true);
  m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_table->setItemDelegate(new NoFocusDelegate(m_table));
  connect(m_table, &QTableWidget::cellEntered, this, &CStockPurchaseWidget::cellEnter);
  inner->addWidget(m_table);
  // The room a view has depends on its scroll bars: the columns follow it.
  m_table->viewport()->installEventFilter(this);
}

// Acts on the viewport's resize but passes on the tile's own size, from which the proportions are
// taken; the viewport's width is read later, when spare room is shared out.
bool CStockPurchaseWidget::eventFilter(QObject* watched, QEvent* event) {
  if (m_table && watched == m_table->viewport() && event->type() == QEvent::Resize) ResizeColumns(size());
  return QWidget::eventFilter(watched, event);
}

void CStockPurchaseWidget::ResizeColumns(const QSize& size) {
  if (!m_table) return;
  // The factors add up to 9; what the division leaves over stays unused.
  static const double kFactors[kPurchaseColumns] = {1.8, 1.2, 1.5, 1, 2, 1.5};
  // A tile 455 pixels wide gives a ninth of 50, so the columns get 90, 60, 75, 50, 100 and 75, and
  // 5 pixels stay unused.
  const int w = size.width() / 9;
  int shares[kPurchaseColumns];
  int needs[kPurchaseColumns];
  int needed = 0;
  bool shortOfRoom = false;
  for (int c = 0; c < kPurchaseColumns; ++c) {
    shares[c] = static_cast<int>(w * kFactors[c]);
    needs[c] = ColumnNeed(c);
    needed += needs[c];
    // One column that is too narrow is enough to turn the whole table to the second way of sizing.
    shortOfRoom = shortOfRoom || needs[c] > shares[c];
  }
  if (!shortOfRoom) {
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int c = 0; c < kPurchaseColumns; ++c) m_table->setColumnWidth(c, shares[c]);
    return;
  }
  // A ninth too narrow for its values (a tile in a third of the default
  // window): every column takes what its header and values need, the room
  // the view has left is shared in the same proportions, and what is still
  // wider than the view scrolls.
  m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Zero when the needs alone exceed the view; every column then gets just its need and the table
  // scrolls.
  const int spare = std::max(0, m_table->viewport()->width() - needed);
  int given = 0;
  for (int c = 0; c < kPurchaseColumns; ++c) {
    // The last column takes what rounding down left over, so the shares add up exactly. A spare of
    // 100 is split into 20, 13, 16, 11 and 22, and the last gets 18.
    const int share = c == kPurchaseColumns - 1 ? spare - given : static_cast<int>(spare * kFactors[c] / 9);
    given += share;
    m_table->setColumnWidth(c, needs[c] + share);
  }
}

// The header's label and the longest value of the column whole, with the
// margins the style keeps around a cell's text and the grid line.
int CStockPurchaseWidget::ColumnNeed(int column) const {
  QHeaderView* header = m_table->horizontalHeader();
  int need = header->sectionSizeHint(column);
  const QFontMetrics metrics(m_table->font());
  // The focus margin and one more pixel on both sides of the text, plus one for the grid: a margin
  // of 2 makes 2 * (2 + 1) + 1 = 7.
  const int margins = 2 * (m_table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_table) + 1) +
                      (m_table->showGrid() ? 1 : 0);
  for (int row = 0; row < m_table->rowCount(); ++row) {
    if (const QTableWidgetItem* cell = m_table->item(row, column))
      need = std::max(need, metrics.horizontalAdvance(cell->text()) + margins);
  }
  return need;
}

void CStockPurchaseWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (IsConstructed()) ResizeColumns(event->size());
}

void CStockPurchaseWidget::OnUpdate(const StockPurchaseItems& items) {
  // An empty answer leaves the rows already shown in place.
  if (items.empty()) return;
  StockPurchaseItems copy = items;
  lumisk::PostToGui(m_gui, [this, copy] { UpdatePurchaseTable(copy); });
}

void CStockPurchaseWidget::UpdatePurchaseTable(const StockPurchaseItems& items) {
  if (!IsConstructed() || !m_table) return;
  m_table->setRowCount(static_cast<int>(items.size()));
  // The cells are replaced below and the new ones carry no hover colour, so no row counts as
  // hovered; an old index might also lie past the new end.
  m_hoverRow = -1;
  for (int row = 0; row < static_cast<int>(items.size()); ++row) {
    const StockPurchaseItem& item = items[static_cast<std::size_t>(row)];
    const QString cells[kPurchaseColumns] = {QString::fromStdWString(item.name), SubscriptionDay(item.publishTime),
                                     QString::fromStdWString(item.buyCode), Number(item.publishPrice),
                                     Number(item.publishNum), Number(item.buyLimit)};
    for (int c = 0; c < kPurchaseColumns; ++c) {
      auto* cell = new QTableWidgetItem(cells[c]);
      cell->setTextAlignment(Qt::AlignCenter);
      // The table takes ownership of the cell and deletes the one it replaces.
      m_table->setItem(row, c, cell);
    }
    m_table->setRowHeight(row, kPurchaseRowHeight);
  }
  // Comes after the rows are filled, because the needs are measured on the new values.
  ResizeColumns(size());
}

void CStockPurchaseWidget::PaintRow(int row, const char* colour) {
  for (int c = 0; c < kPurchaseColumns; ++c) {
    // A position without an item is skipped.
    if (QTableWidgetItem* cell = m_table->item(row, c)) cell->setBackground(QColor(colour));
  }
}

// Moves the hover colour with the pointer: going from row 2 to row 3 paints 3, then sets 2 back to
// plain.
void CStockPurchaseWidget::cellEnter(int row, int) {
  if (!IsConstructed() || !m_table) return;
  // The current row has its selection to mark it and gets no hover colour. The row hovered before
  // is set back to plain, also when it is this very row, just selected.
  if (row == m_table->currentRow()) {
    if (m_hoverRow != -1) PaintRow(m_hoverRow, kPlainColour);
    return;
  }
  PaintRow(row, kHoverColour);
  // The signal comes for each cell, so moving along one row arrives here again with the same row;
  // resetting it would wipe the colour just painted.
  if (m_hoverRow != -1 && m_hoverRow != row) PaintRow(m_hoverRow, kPlainColour);
  m_hoverRow = row;
}
