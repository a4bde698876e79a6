/*
 * Lists the news of the current stock, newest page first and older pages appended below. The list
 * itself observes both the current stock and the news service: a new symbol clears it and asks for
 * a first page, and each answer is posted through m_gui, filtered by KindOf and added to
 * m_entries. Reused item widgets are then filled from those entries. Reaching the bottom asks for
 * the next page, with the last entry's operation_time as the cursor, while m_inFlight and a guard
 * timer hold back further requests. A double click hands the article to the services.
 */
#include "marketviews/tiles/StockNewsTab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "base/TimeScale.h"
#include "widgets/framework/FennimorUtil.h"
#include "widgets/framework/ChinaTime.h"

namespace {

// The kind of an entry by its type and column: 1 flash, 2 depth, 3 internal
// reference; 0 for entries the tab does not show.
int KindOf(const StockNewsEntry& e) {
  if (e.type == -1) return 1;
  // Type 2 covers two kinds and the column tells them apart: -1 is depth, any other column an
  // internal reference.
  if (e.type == 2) return e.column_id == -1 ? 2 : 3;
  if (e.type == 3) return 3;
  return 0;
}

// Gives null for a kind without an icon, which SetIcon takes as a sign to change nothing.
const char* IconOf(int kind) {
  switch (kind) {
    case 1: return ":/optional/Resources/optional/news/news-flash.png";
    case 2: return ":/optional/Resources/optional/news/depth.png";
    case 3: return ":/optional/Resources/optional/news/internal.png";
    default: return nullptr;
  }
}

}  // namespace

// ---- one entry ----

CStockNewsItem::CStockNewsItem(const stock::InfoServices& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* bottom = new QWidget(this);
  bottom->setObjectName("StockNewsItem_BottomWidget");
  layout->addWidget(bottom);
  auto* bottomLayout = new QVBoxLayout(bottom);
  bottomLayout->setContentsMargins(0, 0, 0, 0);
  bottomLayout->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 3, 0, 0);
  row->setSpacing(0);
  m_dateLabel = new QLabel(bottom);
  m_dateLabel->setObjectName("CStockNewsItem_LabelDate");
  m_dateLabel->setFixedWidth(80);
  m_iconLabel = new QLabel(bottom);
  m_iconLabel->setStyleSheet("QLabel{background-color:transparent;}");
  // Takes no room in the row until SetIcon has a picture for it.
  m_iconLabel->hide();
  row->addWidget(m_dateLabel);
  row->addWidget(m_iconLabel);
  row->addStretch(1);
  bottomLayout->addLayout(row);
  m_contentLabel = new QLabel(bottom);
  m_contentLabel->setObjectName("CStockNewsItem_LabelContent");
  m_contentLabel->setWordWrap(true);
  // The escaped text is markup even where it holds no tag.
  m_contentLabel->setTextFormat(Qt::RichText);
  bottomLayout->addWidget(m_contentLabel);
  auto* line = new QLabel(bottom);
  line->setObjectName("CStockNewsItem_line");
  line->setFixedHeight(1);
  bottomLayout->addWidget(line);
}

void CStockNewsItem::SetTime(unsigned long long ctime) {
  // The raw time is kept beside the label's text, because the label shows only the day while
  // opening the article needs the minutes too.
  m_ctime = ctime;
  const QString date = FennimorUtil::ChinaTime(static_cast<std::int64_t>(ctime)).toString("yyyy.MM.dd");
  m_dateText = date.toStdWString();
  m_dateLabel->setText(date);
}

void CStockNewsItem::SetIcon(int kind) {
  const char* icon = IconOf(kind);
  if (!icon) return;
  m_iconKind = kind;
  m_iconLabel->setPixmap(QPixmap(icon));
  m_iconLabel->show();
}

QString CStockNewsItem::ContentMarkup(const std::wstring& text) {
  return FennimorUtil::TranslationContent(QString::fromStdWString(text));
}

void CStockNewsItem::SetText(const std::wstring& text) {
  // The plain text is kept here; the label gets the markup made from it.
  m_text = text;
  m_contentLabel->setText(ContentMarkup(text));
}

void CStockNewsItem::mouseDoubleClickEvent(QMouseEvent* event) {
  m_services.openArticle(QString::fromStdWString(m_showUrl),
                         FennimorUtil::ChinaTime(static_cast<std::int64_t>(m_ctime)).toString("yyyy-MM-dd  hh:mm"),
                         this);
  event->accept();
}

// ---- the list ----

CStockNewsList::CStockNewsList(const stock::InfoServices& services, QWidget* parent)
    : QWidget(parent), m_services(services), m_gui(this) {
  setObjectName("CStockNewsList_thisWidget");
  m_scrollArea = new QScrollArea(this);
  m_scrollArea->setFrameShape(QFrame::NoFrame);
  m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scrollArea->setContextMenuPolicy(Qt::NoContextMenu);
  m_scrollBar = m_scrollArea->verticalScrollBar();
  m_scrollBar->setContextMenuPolicy(Qt::NoContextMenu);
  m_scrollArea->setWidgetResizable(true);
  connect(m_scrollBar, &QScrollBar::valueChanged, this, &CStockNewsList::OnScrollBarValueChanged);
  m_listWidget = new QWidget(m_scrollArea);
  m_listWidget->setObjectName("StockNewsList_ListWidget");
  m_listLayout = new QVBoxLayout(m_listWidget);
  m_listLayout->setContentsMargins(10, 10, 10, 10);
  m_listLayout->setSpacing(0);
  // The stretch stays last and keeps a few items at the top; ItemCount leaves it out.
  m_listLayout->addStretch(1);
  m_scrollArea->setWidget(m_listWidget);

  m_notice = new QLabel(QString::fromUtf8("暂无资讯"), this);
  m_notice->setObjectName("CStockNewsList_NoticeLabel");
  m_notice->setAlignment(Qt::AlignCenter);
  m_stack = new QStackedLayout(this);
  m_stack->setContentsMargins(0, 0, 0, 0);
  m_stack->setSpacing(0);
  m_stack->addWidget(m_scrollArea);
  m_stack->addWidget(m_notice);
  // The notice, page 1, shows until a page brings at least one entry of a kind the tab shows.
  m_stack->setCurrentIndex(1);

  m_current = m_services.currentStock();
  // Both subjects are attached after the widgets are built, since their updates lead to the stack
  // and the items.
  if (m_current) m_current->Attach(this);
  m_news = m_services.stockNews();
  if (m_news) m_news->Attach(this);
}

// Each subject is detached only if the services still hand out the very same one; otherwise the
// stored pointer is not followed.
CStockNewsList::~CStockNewsList() {
  if (m_news && m_services.stockNews() == m_news) m_news->Detach(this);
  if (m_current && m_services.currentStock() == m_current) m_current->Detach(this);
}

void CStockNewsList::OnUpdate(const CurrentStockItem& item) {
  if (item.symbol.empty()) return;
  const std::wstring symbol = item.symbol;
  lumisk::PostToGui(m_gui, [this, symbol] { SetSymbol(symbol); });
}

// An empty answer posts nothing but still frees paging. The copy goes into the posted call because
// the reference may not last that long.
void CStockNewsList::OnUpdate(const StockNewsInfo& info) {
  if (!info.list.empty()) {
    StockNewsInfo copy = info;
    lumisk::PostToGui(m_gui, [this, copy] { ApplyStockNews(copy); });
  }
  m_inFlight = false;
}

void CStockNewsList::ResetList() {
  m_inFlight = false;
  // A guard left from the last stock would otherwise clear m_inFlight while the first page of the
  // new one is on its way. An id of -1 means no guard is running.
  if (m_timerId != -1) killTimer(m_timerId);
  m_timerId = -1;
  m_type = -1;
  m_key.clear();
  m_entries.clear();
  m_askedLastTime = 0;
}

// Refresh type 1 goes on from a cursor, type 0 starts afresh. The cursor of a continued request is
// remembered so that ApplyStockNews can tell when paging has stopped moving.
void CStockNewsList::Request(unsigned long long lastTime, int refreshType) {
  if (refreshType == 1) m_askedLastTime = lastTime;
  if (IStockNews* news = m_services.stockNews()) news->RequestStockNewsList(m_type, m_key, lastTime, refreshType, kPage);
}

void CStockNewsList::SetSymbol(const std::wstring& symbol) {
  ResetList();
  m_stack->setCurrentIndex(1);
  // A symbol with "bk" anywhere in it, in lower case, is asked for as type 2, any other as type 1.
  m_type = symbol.find(L"bk") != std::wstring::npos ? 2 : 1;
  // The key must be in place before the request, as answers are matched against it.
  m_key = symbol;
  m_inFlight = true;
  Request(0, 0);
}

void CStockNewsList::ApplyStockNews(const StockNewsInfo& info) {
  // Drops an answer for a stock that is no longer the one on show.
  if (info.unique_key != m_key) return;
  std::list<StockNewsEntry> shown;
  for (const StockNewsEntry& e : info.list)
    if (KindOf(e) != 0) shown.push_back(e);
  if (shown.empty()) {
    // Nothing to show on this page: go on to the next one at once, unless its
    // cursor would not move (the chain would never end).
    const unsigned long long next = info.list.empty() ? 0 : info.list.back().operation_time;
    // Say 500 was asked and a page with nothing to show ends at 450: the next request asks from
    // 450. If that answer also ends at 450, the chain stops here.
    if (next == 0 || next == m_askedLastTime) return;
    m_inFlight = true;
    Request(next, 1);
    return;
  }
  m_stack->setCurrentIndex(0);
  // Moves the list nodes over without copying the entries, which leaves the local list empty.
  m_entries.splice(m_entries.end(), shown);
  // While hidden, the entries only gather; showEvent fills the items.
  if (isVisible()) RefreshItems();
}

int CStockNewsList::ItemCount() const { return m_listLayout->count() - 1; }

CStockNewsItem* CStockNewsList::ItemAt(int index) const {
  if (index < 0 || index >= ItemCount()) return nullptr;
  // RefreshItems inserts nothing but CStockNewsItem widgets, and the range check keeps out the
  // stretch, so the cast holds.
  return static_cast<CStockNewsItem*>(m_listLayout->itemAt(index)->widget());
}

bool CStockNewsList::NoticeShown() const { return m_stack->currentIndex() == 1; }

// Refills every item from the top of m_entries, so it does not matter that new widgets are
// inserted at the front. Widgets beyond the number of entries are hidden and kept for later.
void CStockNewsList::RefreshItems() {
  const int n = static_cast<int>(m_entries.size());
  while (ItemCount() < n) m_listLayout->insertWidget(0, new CStockNewsItem(m_services, m_listWidget));
  for (int i = n; i < ItemCount(); ++i) ItemAt(i)->hide();
  int k = 0;
  for (const StockNewsEntry& e : m_entries) {
    CStockNewsItem* item = ItemAt(k++);
    const int kind = KindOf(e);
    item->SetTime(e.ctime);
    item->SetUrl(e.showurl);
    item->SetIcon(kind);
    // Flash news shows its brief, the other kinds their title.
    item->SetText(kind == 1 ? e.brief : e.title);
    item->show();
  }
}

// Marks a request as under way and restarts the guard, so only one timer runs and its period
// counts from the latest request. If no answer comes, the guard frees paging again.
void CStockNewsList::AskNextPage() {
  m_inFlight = true;
  if (m_timerId != -1) killTimer(m_timerId);
  m_timerId = startTimer(static_cast<int>(base::ScaledMs(kGuardMs).count()));
  // The last entry's time is the cursor; an empty list has none to go on from.
  if (!m_entries.empty()) Request(m_entries.back().operation_time, 1);
}

void CStockNewsList::OnScrollBarValueChanged(int value) {
  // Two pixels of slack: with a maximum of 400, any value from 398 counts as the bottom.
  if (value + 2 >= m_scrollBar->maximum() && !m_inFlight) AskNextPage();
}

void CStockNewsList::timerEvent(QTimerEvent* event) {
  // Timers other than the guard belong to the base class.
  if (event->timerId() != m_timerId) return QWidget::timerEvent(event);
  killTimer(m_timerId);
  m_timerId = -1;
  m_inFlight = false;
}

void CStockNewsList::wheelEvent(QWheelEvent* event) {
  // While the notice is up there is no last entry to page on from.
  if (NoticeShown()) return;
  // Also reaches a list too short to scroll, where the bar reports no change.
  if (event->angleDelta().y() < 0 && !m_inFlight) AskNextPage();
  QWidget::wheelEvent(event);
}

void CStockNewsList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_notice->setGeometry(0, 0, width(), height());
}

void CStockNewsList::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  RefreshItems();
}

// ---- the tab ----

CStockNewsWidget::CStockNewsWidget(QWidget* parent, const stock::InfoServices& services) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The list follows the current stock by itself, so the tab only has to hold it and give it its
  // size.
  m_list = new CStockNewsList(services, this);
  layout->addWidget(m_list);
}

void CStockNewsWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_list->setGeometry(0, 0, width(), height());
}
