#include "shell/TelegraphWidget.h"

#include <climits>

#include <QHBoxLayout>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "base/Dispatcher.h"
#include "base/ProgramLog.h"
#include "messages/CollectionMessages.h"
#include "qtservices/GuiThread.h"
#include "shell/PageSupport.h"
#include "shell/TelegraphWidgetDay.h"
#include "widgets/controls/RefreshLable.h"

namespace {
// The row widgets a page keeps: about a dozen screens' worth.  Past it a
// row far from the view gives its widget to a row coming into it: a re-fill
// costs a fraction of a new widget, which must be styled part by part.
constexpr int kKeptRows = 120;
}  // namespace

CTelegraphWidget::CTelegraphWidget(const shell::Services& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  setObjectName("TelegraphWidget");
  setAutoFillBackground(true);
  RegisterPluginManager();
}

CTelegraphWidget::~CTelegraphWidget() {
  UnregisterPluginManager();
  if (m_subscribed) {
    if (ITelegraphPublisher* publisher = m_services.flashes()) publisher->Unsubscribe(this);
  }
  base::DispatcherInstance().Unregister(CollectionStatusUpdateMsg::kType, this);
}

void CTelegraphWidget::InitializePlugin() {
  ScopeTimer timer(L"快讯页面构造时长");
  InitializeUI();
  if (ITelegraphPublisher* publisher = m_services.flashes()) {
    m_subscribed = true;
    publisher->Subscribe(this);
  }
  base::DispatcherInstance().Register<CollectionStatusUpdateMsg>(
      [this](CollectionStatusUpdateMsg* message) { OnCollectionStatusUpdate(message); }, this);
}

void CTelegraphWidget::InitializeUI() {
  m_pageLayout = new QHBoxLayout(this);
  m_pageLayout->setContentsMargins(0, 0, 0, 0);
  m_pageLayout->setSpacing(0);
  m_frame = new QWidget(this);
  m_content = new QWidget(m_frame);
  m_dayLayout = new QVBoxLayout;
  m_dayLayout->setContentsMargins(0, 0, 0, 10);
  m_dayLayout->setSpacing(0);
  m_scrollArea = new QScrollArea(m_frame);
  connect(m_scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, &CTelegraphWidget::LoadMore);
  connect(m_scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    // Only a scroll gives rows back: a row a caller just asked for stays
    // its flash's until the page moves.
    ReleaseFarRows(MadeRowCount() - kKeptRows);
    MakeRowsNearView();
  });
  m_scrollArea->setObjectName("ScrollArea");
  m_content->setObjectName("WidgetFrameBorder");
  m_scrollArea->setWidgetResizable(true);
  QVBoxLayout* contentLayout = new QVBoxLayout(m_content);
  // A day that grows lengthens the page as its layout runs.  Otherwise the
  // page waits for the scroll area's own turn, and the layout in between
  // squeezes the days together: rows then found in the view (a screen of
  // older flashes just taken in at the end) were made for nothing.
  contentLayout->setSizeConstraint(QLayout::SetMinimumSize);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  contentLayout->setSpacing(0);
  contentLayout->addLayout(m_dayLayout);
  contentLayout->addStretch(1);
  m_scrollArea->setWidget(m_content);
  m_content->installEventFilter(this);
  m_scrollArea->viewport()->installEventFilter(this);
  m_scrollArea->verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
  m_scrollArea->horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
  QVBoxLayout* frameLayout = new QVBoxLayout;
  frameLayout->setContentsMargins(0, 0, 0, 0);
  frameLayout->setSpacing(0);
  m_header = new CTelegraphSeparateItem(this, 1);
  frameLayout->addWidget(m_header);
  frameLayout->addWidget(m_scrollArea);
  m_frame->setLayout(frameLayout);
  m_pageLayout->addWidget(m_frame);
  m_refresh = new RefreshLable(this);
  m_refresh->setObjectName("m_refreshlabel");
  m_refresh->setFixedSize(28, 28);
  m_refresh->SetGifPath(":/telegraph/Resources/telegraph/frush.gif");
  m_refresh->move(width() - 28, 2);
  m_refresh->raise();
  connect(m_refresh, &RefreshLable::RefreshClick, this, &CTelegraphWidget::RefreshSlots);
  m_refresh->Start();
}

void CTelegraphWidget::resizeEvent(QResizeEvent* event) {
  if (m_refresh) m_refresh->move(width() - 28, 2);
  QWidget::resizeEvent(event);
}

// ---- publisher threads ----

void CTelegraphWidget::OnStartUpdate() {
  lumisk::PostToGui(m_gui, [this] { StartRefreshAnimation(); });
}

void CTelegraphWidget::OnUpdate(int error, const void* data) {
  if (!data) return;
  lumisk::PostToGui(m_gui, [this, error] { StopRefreshLater(error); });
  const ResponseTelegraphData copy = *static_cast<const ResponseTelegraphData*>(data);
  lumisk::PostToGui(m_gui, [this, copy] { UpdateTelegraphData(copy); });
}

void CTelegraphWidget::OnUpdateCountInfo(CountInfoMap counts) {
  if (counts.empty()) return;
  lumisk::PostToGui(m_gui, [this, counts] { UpdateCountInfoInMainThread(counts); });
}

// ---- GUI thread ----

void CTelegraphWidget::StartRefreshAnimation() {
  if (!m_refresh) return;
  const QMovie::MovieState state = m_refresh->GetState();
  if (state == QMovie::NotRunning || state == QMovie::Paused) m_refresh->Start();
}

void CTelegraphWidget::StopRefreshLater(int error) {
  if (error != 0) return;
  // Out of sight the spin has nothing to show for its second.
  if (!isVisible()) {
    StopRefreshSlots();
    return;
  }
  QTimer::singleShot(1000, this, &CTelegraphWidget::StopRefreshSlots);
}

void CTelegraphWidget::StopRefreshSlots() {
  if (m_refresh) m_refresh->Stop();
}

void CTelegraphWidget::RefreshSlots() {
  StartRefreshAnimation();
  if (m_scrollArea) m_scrollArea->verticalScrollBar()->setValue(0);
  if (ITelegraphPublisher* publisher = m_services.flashes()) publisher->Refresh();
}

void CTelegraphWidget::UpdateTelegraphData(const ResponseTelegraphData& data) {
  if (!m_dayLayout) return;
  // Nothing paints between these inserts (one GUI-thread task), so updates
  // are not switched off: that would walk every widget of the page twice.
  for (const TelegraphItem& item : data.added) InsertTelegraph(item);
  for (unsigned long id : data.removed) RemoveTelegraph(static_cast<int>(id));
  for (const TelegraphItem& item : data.modified) ModifyTelegraph(item);
  MakeRowsLater();
}

int CTelegraphWidget::DayCount() const { return m_dayLayout ? m_dayLayout->count() : 0; }

TelegraphWidgetDay* CTelegraphWidget::DayAt(int index) const {
  if (!m_dayLayout) return nullptr;
  QLayoutItem* entry = m_dayLayout->itemAt(index);
  return entry ? qobject_cast<TelegraphWidgetDay*>(entry->widget()) : nullptr;
}

void CTelegraphWidget::InsertTelegraph(const TelegraphItem& item) {
  // One row per flash id: a flash that comes back with another time moves
  // to that time instead of being shown twice.
  for (int i = 0; i < DayCount(); ++i) {
    TelegraphWidgetDay* day = DayAt(i);
    const TelegraphItem* shown = day ? day->FindFlash(item.id) : nullptr;
    if (!shown) continue;
    if (telegraph::FlashTime(shown->sort_score) != telegraph::FlashTime(item.sort_score)) TakeTelegraph(item.id);
    break;
  }
  if (m_earliest > item.sort_score || m_earliest == 0) m_earliest = item.sort_score;
  const QDate d = telegraph::FlashTime(item.sort_score).date();
  int index = 0;
  for (; index < DayCount(); ++index) {
    TelegraphWidgetDay* day = DayAt(index);
    if (!day) continue;
    if (day->GetDate() < d) break;
    if (day->GetDate() == d) {
      day->AddTelegraph(item);
      return;
    }
  }
  TelegraphWidgetDay* day = new TelegraphWidgetDay(m_services, d, nullptr);
  day->SetSpareSource([this](TelegraphWidgetDay* asking) { return TakeSpareRow(asking); });
  connect(day, &TelegraphWidgetDay::MessageEmpty, this, &CTelegraphWidget::RemoveDayWidget);
  day->installEventFilter(this);
  day->AddTelegraph(item);
  m_dayLayout->insertWidget(index, day);
  // Every day's rows share the content as parent, above all days: rows
  // handed between days are not restyled, and the days take no clicks
  // meant for them.
  day->SetRowsParent(m_content);
  day->lower();
  MarkFirstGroup();
}

void CTelegraphWidget::MarkFirstGroup() {
  if (TelegraphWidgetDay* first = DayAt(0)) first->SetFirst(true);
  if (TelegraphWidgetDay* second = DayAt(1)) second->SetFirst(false);
}

void CTelegraphWidget::RemoveTelegraph(int id) {
  WriteProgramLogNoMask(L"移除电报条目ID：%d", id);
  TakeTelegraph(id);
}

bool CTelegraphWidget::TakeTelegraph(int id) {
  TelegraphWidgetDay* holder = nullptr;
  int index = 0;
  for (; index < DayCount(); ++index) {
    TelegraphWidgetDay* day = DayAt(index);
    if (day && day->RemoveTelegraph(id)) {
      holder = day;
      break;
    }
  }
  if (!holder) return false;
  const int at = m_dayLayout->indexOf(holder);
  if (at < 0) {
    // The group went with its last flash: when it was the last group, the
    // earliest flash is now the last flash of the group before it.
    if (index == DayCount()) ResetEarliestSortScore();
  } else if (holder->IsLastRemoved() && at == DayCount() - 1) {
    m_earliest = holder->GetEarliestTime();
  }
  return true;
}

void CTelegraphWidget::ResetEarliestSortScore() {
  if (DayCount() == 0) {
    m_earliest = 0;
    return;
  }
  TelegraphWidgetDay* last = DayAt(DayCount() - 1);
  m_earliest = last ? last->GetEarliestTime() : 0;
}

void CTelegraphWidget::ModifyTelegraph(const TelegraphItem& item) {
  WriteProgramLogNoMask(L"修改电报条目ID：%d", item.id);
  for (int i = 0; i < DayCount(); ++i) {
    TelegraphWidgetDay* day = DayAt(i);
    if (day && day->ModifyTelegraph(item)) return;
  }
}

void CTelegraphWidget::UpdateCountInfoInMainThread(const CountInfoMap& counts) {
  for (const auto& entry : counts) {
    for (int i = 0; i < DayCount(); ++i) {
      TelegraphWidgetDay* day = DayAt(i);
      if (day && day->UpdateCountInfo(entry.first, entry.second)) break;
    }
  }
}

void CTelegraphWidget::OnCollectionStatusUpdate(CollectionStatusUpdateMsg* message) {
  for (int i = 0; i < DayCount(); ++i) {
    TelegraphWidgetDay* day = DayAt(i);
    if (day && day->UpdateCollectionStatus(message)) return;
  }
}

void CTelegraphWidget::RemoveDayWidget() {
  TelegraphWidgetDay* day = qobject_cast<TelegraphWidgetDay*>(sender());
  if (!day || !m_dayLayout) return;
  const int at = m_dayLayout->indexOf(day);
  if (at >= 0) delete m_dayLayout->takeAt(at);
  // Its widgets wait for the next rows made, as a removed flash's do: gone
  // with the day, the rows made next would be made and styled anew.
  while (CTelegraphWidgetItem* widget = day->TakeSpare()) m_spareRows.push_back(widget);
  day->close();
  day->deleteLater();
  if (at == 0) MarkFirstGroup();
}

// ---- earlier flashes ----

void CTelegraphWidget::LoadMore(int value) {
  QScrollBar* bar = m_scrollArea ? m_scrollArea->verticalScrollBar() : nullptr;
  if (!bar || !bar->isVisible() || value < bar->maximum() - 5 || m_loading) return;
  RequestEarlier();
}

void CTelegraphWidget::wheelEvent(QWheelEvent* event) {
  QScrollBar* bar = m_scrollArea ? m_scrollArea->verticalScrollBar() : nullptr;
  const int steps = (event->angleDelta().y() / 8) / 15;
  if (bar && !m_loading && ((steps == -1 && !bar->isVisible()) || bar->value() == bar->maximum())) {
    RequestEarlier();
  }
  QWidget::wheelEvent(event);
}

void CTelegraphWidget::RequestEarlier() {
  ITelegraphPublisher* publisher = m_services.flashes();
  if (!publisher) return;
  m_loading = true;
  // With nothing shown the request asks for the newest page (0), not for
  // flashes older than the end of time.
  const uint64_t lastTime = DayCount() == 0 ? 0 : m_earliest;
  auto append = lumisk::OnGui(this, [this](int error, const std::list<TelegraphItem>& items) {
    AppendEarlierTelegraph(error, items);
  });
  publisher->RequestEarlierTelegraph(lastTime, [append](int error, std::list<TelegraphItem>* items) {
    std::list<TelegraphItem> copy;
    if (items) copy = *items;
    append(error, copy);
  });
}

void CTelegraphWidget::AppendEarlierTelegraph(int, const std::list<TelegraphItem>& items) {
  for (const TelegraphItem& item : items) InsertTelegraph(item);
  m_loading = false;
  MakeRowsLater();
}

// ---- rows near the view ----

bool CTelegraphWidget::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::Resize || type == QEvent::Show || (type == QEvent::Move && watched != m_content)) {
    MakeRowsLater();
  }
  return QWidget::eventFilter(watched, event);
}

void CTelegraphWidget::MakeRowsLater() {
  if (m_makePosted) return;
  m_makePosted = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        m_makePosted = false;
        MakeRowsNearView();
      },
      Qt::QueuedConnection);
}

// Makes the rows of `area` (the content widget's coordinates), at most
// `limit` when it is not negative; returns how many it made.
int CTelegraphWidget::MakeRowsIn(const QRect& area, int limit) {
  const QScopedValueRollback<bool> making(m_makingNearView, true);
  int made = 0;
  for (int i = 0; i < DayCount() && made != limit; ++i) {
    TelegraphWidgetDay* day = DayAt(i);
    if (!day || !day->isVisible()) continue;  // not placed yet
    const QRect geometry = day->geometry();
    if (geometry.top() > area.bottom()) break;
    if (geometry.intersects(area)) {
      made += day->MakeRowsIn(area.translated(-geometry.topLeft()), limit < 0 ? -1 : limit - made);
    }
  }
  return made;
}

int CTelegraphWidget::MadeRowCount() const {
  int made = 0;
  for (int i = 0; i < DayCount(); ++i) {
    if (TelegraphWidgetDay* day = DayAt(i)) made += day->MadeRowCount();
  }
  return made;
}

CTelegraphWidgetItem* CTelegraphWidget::TakeSpareRow(TelegraphWidgetDay* asking) {
  while (!m_spareRows.empty()) {
    CTelegraphWidgetItem* widget = m_spareRows.back();
    m_spareRows.pop_back();
    if (widget) return widget;
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < DayCount(); ++i) {
      TelegraphWidgetDay* day = DayAt(i);
      if (!day || (day == asking && pass == 0)) continue;  // the asking day has looked at its own
      if (CTelegraphWidgetItem* widget = day->TakeSpare()) return widget;
    }
    // Only rows made for the view take a far row's widget: one a caller
    // just asked for stays its flash's meanwhile.
    if (pass == 0 && (!m_makingNearView || MadeRowCount() < kKeptRows || ReleaseFarRows(1) == 0)) break;
  }
  return nullptr;
}

// Rows more than two screens above the view or three below it give their
// widgets back, at most `limit` of them; returns how many did.
int CTelegraphWidget::ReleaseFarRows(int limit) {
  if (!m_scrollArea) return 0;
  const int height = m_scrollArea->viewport()->height();
  return ReleaseRowsOutside(QRect(0, -m_content->y() - 2 * height, m_content->width(), 5 * height), limit);
}

// `keep` in the content's coordinates.
int CTelegraphWidget::ReleaseRowsOutside(const QRect& keep, int limit) {
  if (limit <= 0) return 0;
  int released = 0;
  for (int i = 0; i < DayCount() && released < limit; ++i) {
    TelegraphWidgetDay* day = DayAt(i);
    if (day) released += day->ReleaseRowsOutside(keep.translated(-day->pos()), limit - released);
  }
  return released;
}

void CTelegraphWidget::MakeRowsNearView() {
  if (!m_scrollArea || !m_dayLayout) return;
  const int height = m_scrollArea->viewport()->height();
  MakeRowsIn(QRect(0, -m_content->y(), m_content->width(), height), -1);
  if (!m_aheadTimer) {
    m_aheadTimer = new QTimer(this);
    m_aheadTimer->setSingleShot(true);
    m_aheadTimer->setInterval(0);
    connect(m_aheadTimer, &QTimer::timeout, this, &CTelegraphWidget::MakeRowsAhead);
  }
  m_aheadTimer->start(0);
}

// A row costs up to a millisecond or two to make: rows are made a few
// milliseconds' worth per turn of the event loop.  First a screen below the
// view (where scrolling goes) and one above, then, while the page has fewer
// rows than it keeps, screens further out: a scroll then re-fills widgets
// made while idle instead of making new ones in its frame.  A slice that
// ran out (its rows dearer than it, or the thread pre-empted) leaves the
// rest to the next turn; only finding nothing left to make ends the work.
void CTelegraphWidget::MakeRowsAhead() {
  constexpr qint64 kSliceNs = 2'000'000;
  const int top = -m_content->y();
  const int height = m_scrollArea->viewport()->height();
  const int width = m_content->width();
  // The viewport's resize posts a pass again.
  if (height <= 0) return;
  IdleSlice slice(kSliceNs, m_rowCostNs, m_idleClock);
  // Counted once: rows made here add to it (no far row gives its widget
  // while idle).
  const int already = MadeRowCount();
  for (int k = 1; !slice.Spent(); ++k) {
    const QRect below(0, top + k * height, width, height), above(0, top - k * height, width, height);
    if (below.top() >= m_content->height() && above.bottom() < 0) break;
    for (const QRect& area : {below, above}) {
      while ((k == 1 || already + slice.Made() < kKeptRows) && slice.TryStartStep()) {
        if (slice.Step([&] { return MakeRowsIn(area, 1); }) == 0) break;
      }
    }
    if (already + slice.Made() >= kKeptRows) break;
  }
  m_rowCostNs = slice.StepNs();
  if (slice.Spent()) m_aheadTimer->start(0);
}

// Out of sight the page keeps only the rows of the screens around its view,
// as when it first showed; those made while idle come back after it shows.
void CTelegraphWidget::hideEvent(QHideEvent* event) {
  if (m_scrollArea && m_dayLayout) {
    const int height = m_scrollArea->viewport()->height();
    ReleaseRowsOutside(QRect(0, -m_content->y() - height, m_content->width(), 3 * height), INT_MAX);
    for (int i = 0; i < DayCount(); ++i) {
      if (TelegraphWidgetDay* day = DayAt(i)) day->DropSpares();
    }
    for (auto& widget : m_spareRows) delete widget.data();
    m_spareRows.clear();
  }
  QWidget::hideEvent(event);
}

// ---- fixed header ----

void CTelegraphWidget::paintEvent(QPaintEvent* event) {
  if (m_header && m_dayLayout) {
    // The fixed header shows the day of the last header scrolled past the
    // top, or the newest day at the top; set once, as a new text lays the
    // header out again.
    const int pageY = mapToGlobal(QPoint(0, 0)).y();
    QDate shown;
    for (int i = 0; i < DayCount(); ++i) {
      TelegraphWidgetDay* day = DayAt(i);
      if (!day) continue;
      CTelegraphSeparateItem* header = day->GetSeparateItem();
      if (header->mapToGlobal(QPoint(0, 0)).y() - pageY <= 0) shown = day->GetDate();
      if (i == 0) {
        day->SetHeaderVisible(false);
        if (m_scrollArea->verticalScrollBar()->value() <= 3) shown = day->GetDate();
      }
    }
    if (shown.isValid() && shown != m_header->GetDate()) m_header->SetDate(shown);
  }
  QWidget::paintEvent(event);
}
