/*
 * Shows the announcements of the current stock as a scrolling list, two to a row or one where
 * titles would get too little room. The tab observes the current stock and posts its code to the
 * list, which fills from a per-stock cache or asks the service for a first page. Answers are
 * posted through m_gui, checked against the code on show and merged into m_shown, from which the
 * rows are filled. Scrolling asks for newer or older pages, while m_inFlight and a guard timer
 * hold back overlapping requests. A double click opens the detail window on the same entries.
 */
#include "marketviews/tiles/StockAnnouncementTab.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

#include "base/TimeScale.h"
#include "common/TimeUtils.h"
#include "marketviews/tiles/StockAnnouncementDetail.h"
#include "widgets/framework/FennimorUtil.h"
#include "widgets/framework/ChinaTime.h"

// ---- one row: two announcements, or one where two leave too little room ----

CStockAnnouncementItem::CStockAnnouncementItem(QWidget* parent) : QWidget(parent) {
  setObjectName("CStockAnnouncementItem_thisWidget");
  setFixedHeight(30);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(MakeHalf(m_left, "StockAnnouncementItem_leftWidget"));
  m_split = new QLabel(this);
  m_split->setObjectName("StockAnnouncementItem_SplitLine");
  m_split->setFixedWidth(2);
  row->addWidget(m_split);
  row->addWidget(MakeHalf(m_right, "StockAnnouncementItem_rightWidget"));
}

void CStockAnnouncementItem::SetSingle(bool single) {
  // RefreshItems calls this for every row on every pass, so an unchanged mode costs no new
  // eliding.
  if (m_single == single) return;
  m_single = single;
  m_split->setVisible(!single);
  m_right.widget->setVisible(!single);
  Reelide();
}

// Works out the title's width for a layout the row need not be in, so the list can ask before it
// switches. With a row 402 pixels wide, two up, each half has (402 - 2) / 2 = 200 pixels, the 2
// being the split line; margins, spacing and the date's width come off that.
int CStockAnnouncementItem::TitleRoom(int rowWidth, bool single) const {
  const QLayout* layout = m_left.widget->layout();
  const QMargins margins = layout->contentsMargins();
  const int half = single ? rowWidth : (rowWidth - 2) / 2;
  // A style may report a layout spacing of -1, which must not add to the room.
  return half - margins.left() - margins.right() - std::max(0, layout->spacing()) - kDateWidth;
}

// Builds one half and fills the pointers in the given Half. Both halves must exist before
// SetSingle, a resize or a title setter runs, since those use the pointers unchecked.
QWidget* CStockAnnouncementItem::MakeHalf(Half& half, const char* name) {
  half.widget = new QWidget(this);
  half.widget->setObjectName(name);
  auto* layout = new QHBoxLayout(half.widget);
  half.title = new QLabel(half.widget);
  half.title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // The label takes the room beside the date, whatever its elided text
  // measured before, and re-elides whenever that room changes.
  half.title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // The label's resize events come to this row's eventFilter, which cuts the title again.
  half.title->installEventFilter(this);
  half.date = new QLabel(half.widget);
  half.date->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  half.date->setFixedWidth(kDateWidth);
  layout->addWidget(half.title);
  layout->addWidget(half.date);
  return half.widget;
}

// Keeps the whole title in the half and shows a cut copy, so a later, wider pass can bring back
// words that a narrow one dropped. The title passed in may be half.titleText itself, as in
// Reelide; assigning a string to itself leaves it as it is.
void CStockAnnouncementItem::SetTitle(Half& half, const std::wstring& title, int width) {
  half.titleText = title;
  const QString whole = QString::fromStdWString(title);
  // Reelide may come to a negative width when a half is narrower than the date, hence the floor of
  // 0.
  FennimorUtil::SetPlainText(half.title, fontMetrics().elidedText(whole, Qt::ElideRight, std::max(0, width)));
  // Elided titles of one stock often read alike: the whole one on hover.
  const QString tip = FennimorUtil::PlainToolTip(whole);
  // Resizing runs through here often with the same title; the comparison spares a tool tip change
  // event each time.
  if (half.title->toolTip() != tip) half.title->setToolTip(tip);
}

void CStockAnnouncementItem::SetLeftTitle(const std::wstring& title) { SetTitle(m_left, title, m_left.title->width()); }
void CStockAnnouncementItem::SetRightTitle(const std::wstring& title) {
  SetTitle(m_right, title, m_right.title->width());
}

// Zero stands for no date and blanks the label before any conversion. RefreshItems passes it for a
// right half that holds no announcement.
void CStockAnnouncementItem::SetTime(Half& half, unsigned long long time) {
  if (time == 0) {
    half.date->clear();
    return;
  }
  half.time = time;
  half.dateText = FennimorUtil::FlashTime(time).toString("yyyy-MM-dd").toStdWString();
  half.date->setText(QString::fromStdWString(half.dateText));
}

void CStockAnnouncementItem::SetLeftTime(unsigned long long time) { SetTime(m_left, time); }
void CStockAnnouncementItem::SetRightTime(unsigned long long time) { SetTime(m_right, time); }

void CStockAnnouncementItem::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Reelide();
}

// Caps both halves at the same width, so that neither takes room from the other: a row of 402
// pixels gives each 200, and a single row gives the left one all 402. Both titles are then cut
// again from their whole text.
void CStockAnnouncementItem::Reelide() {
  const int half = m_single ? width() : (width() - 2) / 2;
  m_left.widget->setMaximumWidth(half);
  m_right.widget->setMaximumWidth(half);
  // Never wider than the label itself, which the half's margins narrow.
  SetTitle(m_left, m_left.titleText,
           std::min(std::min(half, m_left.widget->width()) - kDateWidth, m_left.title->width()));
  SetTitle(m_right, m_right.titleText,
           std::min(std::min(half, m_right.widget->width()) - kDateWidth, m_right.title->width()));
}

// Setting the text here does not start a chain of resizes: the label's Ignored policy keeps the
// length of its text out of its width. The event still goes on to the label.
bool CStockAnnouncementItem::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    // The title's room is known only once its half is laid out: a title set
    // or re-elided before then was cut to a stale width.
    if (watched == m_left.title) SetTitle(m_left, m_left.titleText, m_left.title->width());
    if (watched == m_right.title) SetTitle(m_right, m_right.titleText, m_right.title->width());
  }
  return QWidget::eventFilter(watched, event);
}

// A single row answers with the left id wherever the click falls; otherwise the position picks the
// half. An empty id, as in the right half left over by an odd count, opens nothing.
void CStockAnnouncementItem::mouseDoubleClickEvent(QMouseEvent* event) {
  const int x = event->pos().x();
  const std::wstring& id = (m_single || (x > 0 && x < (width() - 2) / 2)) ? m_left.hashId : m_right.hashId;
  if (!id.empty()) emit StockAnnouncementItemDoubleClicked(id);
  event->accept();
}

// ---- the list ----

CStockAnnouncementList::CStockAnnouncementList(const stock::InfoServices& services, QWidget* parent)
    : QWidget(parent), m_services(services), m_gui(this) {
  setObjectName("CStockAnnouncementList_thisWidget");
  m_scrollArea = new QScrollArea(this);
  m_scrollArea->setWidgetResizable(true);
  m_scrollArea->setObjectName("StockAnnouncementList_scrollArea");
  m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A bar that is always there keeps the rows' width the same however many rows there are, so the
  // choice of one or two a row does not hang on the list's length.
  m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_scrollBar = m_scrollArea->verticalScrollBar();
  connect(m_scrollBar, &QScrollBar::valueChanged, this, &CStockAnnouncementList::OnScrollBarValueChanged);
  m_itemsWidget = new QWidget(this);
  m_itemsWidget->setObjectName("StockAnnouncementList_listWidget");
  m_itemsLayout = new QVBoxLayout(m_itemsWidget);
  m_itemsLayout->setSpacing(0);
  m_itemsLayout->setContentsMargins(0, 0, 0, 0);
  // The stretch stays the last item of the layout and pushes the rows to the top. RowCount and
  // AddRow both rely on it.
  m_itemsLayout->addStretch(1);
  m_itemsWidget->installEventFilter(this);
  m_scrollArea->setWidget(m_itemsWidget);
  m_notice = new QLabel(QString::fromUtf8("暂无公告"), this);
  m_notice->setObjectName("CStockAnnouncementList_NoticeLabel");
  m_notice->setAlignment(Qt::AlignCenter);
  m_stack = new QStackedLayout(this);
  m_stack->setContentsMargins(0, 0, 0, 0);
  m_stack->setSpacing(0);
  m_stack->addWidget(m_scrollArea);
  m_stack->addWidget(m_notice);
  // Page 1 is the notice, page 0 the rows; the notice stays until ApplyAnnouncements has something
  // for the stock.
  m_stack->setCurrentIndex(1);
  ResetList();
  m_subject = m_services.announcements();
  // Attached last, when all the widgets an update leads to have been made.
  if (m_subject) m_subject->Attach(this);
}

CStockAnnouncementList::~CStockAnnouncementList() {
  // The stored pointer is only compared, not followed, until the services confirm that they still
  // hand out the same subject.
  if (m_subject && m_services.announcements() == m_subject) m_subject->Detach(this);
}

// Forgets the stock on show but not m_cache, so coming back to a stock can show its list at once.
void CStockAnnouncementList::ResetList() {
  m_code.clear();
  m_shown.clear();
  m_inFlight = false;
  m_headRefresh = false;
}

void CStockAnnouncementList::StartGuard() {
  // A lost answer blocks paging for one guard period at most.
  m_timerId = startTimer(static_cast<int>(base::ScaledMs(kGuardMs).count()), Qt::CoarseTimer);
}

// Moves the list to another stock. An empty code only hides the detail window and leaves the rows
// as they are. A cached stock is shown without a request; newer entries then come by scrolling to
// the top or turning the wheel up.
void CStockAnnouncementList::SetSymbol(const std::wstring& code) {
  if (m_detail) m_detail->hide();
  if (code.empty()) return;
  ResetList();
  m_stack->setCurrentIndex(1);
  // Must be set before ApplyAnnouncements, which drops any record whose stock differs from m_code.
  m_code = code;
  std::list<StockAnnouncementEntry> cached;
  if (FindCachedAnnouncements(code, cached)) {
    ApplyAnnouncements(StockAnnouncement{code, cached});
    return;
  }
  // Set ahead of the request, so that an answer arriving within the call is not followed by a flag
  // that blocks paging.
  m_inFlight = true;
  StartGuard();
  if (IStockAnnouncement* subject = m_services.announcements()) subject->RequestStockAnnouncementList(code, 0, kPage);
}

// An empty answer changes nothing on show but still frees paging. The record is copied into the
// posted call, as the reference may not outlive this one.
void CStockAnnouncementList::OnUpdate(const StockAnnouncement& record) {
  if (!record.list.empty()) {
    StockAnnouncement copy = record;
    lumisk::PostToGui(m_gui, [this, copy] { ApplyAnnouncements(copy); });
  }
  m_inFlight = false;
}

void CStockAnnouncementList::ApplyAnnouncements(const StockAnnouncement& record) {
  // An answer can arrive after the user has moved on to another stock; it is dropped here.
  if (record.stock != m_code) return;
  m_stack->setCurrentIndex(0);
  if (record.list.empty()) return;
  const auto sameId = [](const std::wstring& id) {
    return [id](const StockAnnouncementEntry& e) { return e.hashid == id; };
  };
  if (m_shown.empty()) {
    m_shown = record.list;
  } else if (m_headRefresh) {
    // The page is read down to the entry now on top, and what stands before it is new. With C, B,
    // A shown and a page of E, D, C, B, the entries E and D go in front.
    const std::wstring key = m_shown.front().hashid;
    auto at = std::find_if(record.list.begin(), record.list.end(), sameId(key));
    // The page starts with the entry already on top, so there is nothing to add.
    if (at == record.list.begin()) {
      m_headRefresh = false;
      return;
    }
    m_shown.insert(m_shown.begin(), record.list.begin(), at);
    m_headRefresh = false;
  } else {
    // Older entries are joined after the last one shown. With C, B, A shown, a page of B, A, Z
    // adds only Z, and a page without A is appended whole. Such an overlap can arise because the
    // offset asked for is a count of entries, which shifts when new ones appear above.
    const std::wstring key = m_shown.back().hashid;
    auto at = std::find_if(record.list.begin(), record.list.end(), sameId(key));
    if (at == record.list.end()) {
      m_shown.insert(m_shown.end(), record.list.begin(), record.list.end());
    } else {
      if (std::next(at) == record.list.end()) return;
      m_shown.insert(m_shown.end(), std::next(at), record.list.end());
    }
  }
  CacheAnnouncements(m_code, m_shown);
  // A hidden list only collects its entries; showEvent fills the rows later.
  if (isVisible()) RefreshItems();
}

// A stock already cached is updated in its place, so eviction goes by the order in which stocks
// were first stored, not by last use. A full cache drops kEvicted stocks from the front before the
// new one is added at the back.
void CStockAnnouncementList::CacheAnnouncements(const std::wstring& code,
                                                const std::list<StockAnnouncementEntry>& list) {
  for (auto& entry : m_cache) {
    if (entry.first == code) {
      entry.second = list;
      return;
    }
  }
  if (static_cast<int>(m_cache.size()) >= kCacheSize) {
    for (int i = 0; i < kEvicted && !m_cache.empty(); ++i) m_cache.pop_front();
  }
  m_cache.emplace_back(code, list);
}

// Copies the cached list out; on a miss the caller's list is left untouched.
bool CStockAnnouncementList::FindCachedAnnouncements(const std::wstring& code,
                                                     std::list<StockAnnouncementEntry>& list) const {
  if (code.empty()) return false;
  for (const auto& entry : m_cache) {
    if (entry.first == code) {
      list = entry.second;
      return true;
    }
  }
  return false;
}

// The trailing stretch is not a row: four layout items mean three rows.
int CStockAnnouncementList::RowCount() const { return m_itemsLayout->count() - 1; }

CStockAnnouncementItem* CStockAnnouncementList::RowAt(int index) const {
  if (index < 0 || index >= RowCount()) return nullptr;
  // The cast holds because AddRow alone puts widgets into this layout, and the range check above
  // keeps the stretch out.
  return static_cast<CStockAnnouncementItem*>(m_itemsLayout->itemAt(index)->widget());
}

bool CStockAnnouncementList::NoticeShown() const { return m_stack->currentIndex() == 1; }

void CStockAnnouncementList::AddRow() {
  auto* row = new CStockAnnouncementItem(m_itemsWidget);
  // Inserting at 0 keeps the stretch last. That older rows move down does not matter, since
  // RefreshItems refills them all from the top.
  m_itemsLayout->insertWidget(0, row);
  connect(row, &CStockAnnouncementItem::StockAnnouncementItemDoubleClicked, this,
          &CStockAnnouncementList::OnStockAnnouncementItemDoubleClicked);
}

bool CStockAnnouncementList::SingleAt(int rowWidth) {
  // The margins are read from a real row, so one is made even while the list is empty.
  if (RowCount() == 0) AddRow();
  const CStockAnnouncementItem* row = RowAt(0);
  // Titles of one stock often start alike: a half keeps room for enough of
  // its own words to tell it from the next, else one announcement a row.
  const int room = kTitleChars * row->fontMetrics().horizontalAdvance(QChar(0x56FD));
  // Asks about two a row whatever the rows show now; the answer depends on width and font alone
  // and cannot flip back once the layout has switched.
  return row->TitleRoom(rowWidth, false) < room;
}

// Fills the rows from m_shown, reusing those already made: missing ones are added, surplus ones
// hidden and kept for a longer list.
void CStockAnnouncementList::RefreshItems() {
  const int n = static_cast<int>(m_shown.size());
  m_single = SingleAt(m_itemsWidget->width());
  // Five announcements take five single rows, or 5 / 2 + 5 % 2 = 3 rows of two with the last right
  // half empty.
  const int rows = m_single ? n : n / 2 + n % 2;
  while (RowCount() < rows) AddRow();
  for (int i = rows; i < RowCount(); ++i) RowAt(i)->hide();
  auto it = m_shown.begin();
  for (int k = 0; k < rows; ++k) {
    CStockAnnouncementItem* row = RowAt(k);
    // The mode comes before the titles, so they are cut for the widths of the new layout.
    row->SetSingle(m_single);
    row->show();
    row->SetLeftHashId(it->hashid);
    row->SetLeftTitle(it->title);
    row->SetLeftUrl(it->url);
    row->SetLeftTime(it->publish_time);
    ++it;
    if (!m_single && it != m_shown.end()) {
      row->SetRightHashId(it->hashid);
      row->SetRightTitle(it->title);
      row->SetRightUrl(it->url);
      row->SetRightTime(it->publish_time);
      ++it;
    } else {
      // A reused row may still hold another announcement on its right; without clearing, a double
      // click there would open it.
      row->SetRightHashId(std::wstring());
      row->SetRightTitle(std::wstring());
      row->SetRightUrl(std::wstring());
      row->SetRightTime(0);
    }
  }
}

// Asks for the newest page at offset 0, or for the page after those shown: with 40 entries on show
// the offset is 40. An answer does not say which was asked, so m_headRefresh remembers it for
// ApplyAnnouncements.
void CStockAnnouncementList::Ask(bool head) {
  m_inFlight = true;
  m_headRefresh = head;
  StartGuard();
  if (IStockAnnouncement* subject = m_services.announcements())
    subject->RequestStockAnnouncementList(m_code, head ? 0 : static_cast<int>(m_shown.size()), kPage);
}

// Covers a list too short to scroll as well, whose bar never changes its value: up asks for newer
// entries, down for older ones.
void CStockAnnouncementList::wheelEvent(QWheelEvent* event) {
  const int dy = event->angleDelta().y();
  if (dy > 0 && !m_inFlight) Ask(true);
  else if (dy < 0 && !m_inFlight) Ask(false);
  QWidget::wheelEvent(event);
}

void CStockAnnouncementList::OnScrollBarValueChanged(int value) {
  // Two pixels of slack at each end: with a maximum of 300, values up to 2 ask for the newest page
  // and values from 298 for the next. Where both hold, the newest page wins.
  if (value <= 2 && !m_inFlight) Ask(true);
  else if (value + 2 >= m_scrollBar->maximum() && !m_inFlight) Ask(false);
}

// Qt timers repeat, so each is killed at its first shot. Only the latest guard clears the flag;
// one left from an earlier request must not cut short the wait for a newer one.
void CStockAnnouncementList::timerEvent(QTimerEvent* event) {
  killTimer(event->timerId());
  if (event->timerId() == m_timerId) m_inFlight = false;
}

bool CStockAnnouncementList::eventFilter(QObject* watched, QEvent* event) {
  // The rows' width is the items widget's: a change across the threshold
  // lays the announcements out again, one or two a row.
  if (watched == m_itemsWidget && event->type() == QEvent::Resize && isVisible() && !m_shown.empty() &&
      SingleAt(m_itemsWidget->width()) != m_single)
    RefreshItems();
  return QWidget::eventFilter(watched, event);
}

void CStockAnnouncementList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_notice->setGeometry(0, 0, width(), height());
}

// Catches up with what was merged while the list was hidden.
void CStockAnnouncementList::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  RefreshItems();
}

// Opens the detail window on the clicked entry. The window is made at the first double click, has
// no parent widget and is kept for later ones; SetSymbol hides it when the stock changes.
void CStockAnnouncementList::OnStockAnnouncementItemDoubleClicked(std::wstring hashId) {
  if (!m_detail) {
    m_detail.reset(new CStockAnnouncementDetailWidget(nullptr, m_services));
    m_detail->SetTitle(QString::fromUtf8("个股公告"));
  }
  m_detail->resize(500, 575);
  if (m_detail->isMinimized()) m_detail->showNormal();
  common::SetWindowTop(m_detail.get());
  // No screen may lie under the list's centre, for instance when it is partly dragged off; the
  // primary screen then stands in.
  QScreen* screen = QGuiApplication::screenAt(mapToGlobal(rect().center()));
  if (!screen) screen = QGuiApplication::primaryScreen();
  // Relies on the resize above. On a 1920 by 1080 screen at the origin the centres are (959, 539)
  // and (249, 287), which puts the corner at (710, 252).
  if (screen) m_detail->move(screen->geometry().center() - m_detail->rect().center());
  m_detail->show();
  m_detail->activateWindow();
  m_detail->ShowAnnouncements(m_code, hashId, m_shown);
}

// ---- the tab ----

CStockAnnouncementWidget::CStockAnnouncementWidget(QWidget* parent, const stock::InfoServices& services)
    : QWidget(parent), m_services(services), m_gui(this) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* inner = new QVBoxLayout;
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(0);
  // The list must exist before the tab attaches below, because an update of the current stock is
  // passed on to it.
  m_list = new CStockAnnouncementList(m_services, this);
  m_list->setObjectName("StockAnnouncementWidget_list");
  inner->addWidget(m_list);
  outer->addLayout(inner);
  m_current = m_services.currentStock();
  if (m_current) m_current->Attach(this);
}

CStockAnnouncementWidget::~CStockAnnouncementWidget() {
  if (m_current && m_services.currentStock() == m_current) m_current->Detach(this);
}

void CStockAnnouncementWidget::OnUpdate(const CurrentStockItem& item) {
  // With no stock selected, the last one stays on show.
  if (item.symbol.empty()) return;
  const std::wstring code = item.symbol;
  lumisk::PostToGui(m_gui, [this, code] { m_list->SetSymbol(code); });
}

void CStockAnnouncementWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_list->setGeometry(0, 0, width(), height());
}
