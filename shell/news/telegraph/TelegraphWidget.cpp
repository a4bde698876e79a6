/*
 * Shows the flashes page: a scrolling column of flash rows under a fixed day header, with a
 * refresh label over its corner. The publisher's callbacks post their work to the GUI thread,
 * where TelegraphRows holds the flashes and their days and places the rows. Reaching the bottom by
 * scroll bar or wheel asks for earlier flashes, one request at a time under m_loading.
 * InitializePlugin must run before the page has anything to show: it builds the widgets, then
 * subscribes.
 */
#include "shell/TelegraphWidget.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "base/Dispatcher.h"
#include "messages/CollectionMessages.h"
#include "qtservices/GuiThread.h"
#include "shell/PageSupport.h"
#include "shell/TelegraphRows.h"
#include "shell/TelegraphItems.h"
#include "widgets/controls/NearViewRows.h"
#include "widgets/controls/RefreshLable.h"

CTelegraphWidget::CTelegraphWidget(const shell::Services& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  setObjectName("TelegraphWidget");
  setAutoFillBackground(true);
  RegisterPluginManager();
}

CTelegraphWidget::~CTelegraphWidget() {
  // The publisher and the dispatcher both hold this page's pointer, so both registrations end
  // before the members go.
  UnregisterPluginManager();
  if (m_subscribed) {
    if (ITelegraphPublisher* publisher = m_services.flashes()) publisher->Unsubscribe(this);
  }
  base::DispatcherInstance().Unregister(CollectionStatusUpdateMsg::kType, this);
}

void CTelegraphWidget::InitializePlugin() {
  ScopeTimer timer(L"快讯页面构造时长");
  // The widgets come before the subscription, so an update finds rows to fill and a label to stop.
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
  m_scrollArea = new QScrollArea(m_frame);
  connect(m_scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, &CTelegraphWidget::LoadMore);
  m_scrollArea->setObjectName("ScrollArea");
  m_content->setObjectName("WidgetFrameBorder");
  // The rows, the days' headers among them, are placed by hand in the
  // content, which the column sizes: a change moves only the rows below it.
  m_scrollArea->setWidget(m_content);
  // TelegraphRows takes the area's widget as its host when constructed, so setWidget has to come
  // first. The scroll area owns it as its QObject parent.
  m_rows = new TelegraphRows(m_services, m_scrollArea);
  m_column = m_rows->Column();
  connect(m_scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    m_column->Scrolled();
    ShowDayOfTheTop();
  });
  m_scrollArea->verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
  m_scrollArea->horizontalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
  QVBoxLayout* frameLayout = new QVBoxLayout;
  frameLayout->setContentsMargins(0, 0, 0, 0);
  frameLayout->setSpacing(0);
  // It sits outside the scroll area and so stays put; the 1 keeps the title and refresh labels
  // that the headers among the rows hide.
  m_header = new CTelegraphSeparateItem(this, 1);
  frameLayout->addWidget(m_header);
  frameLayout->addWidget(m_scrollArea);
  m_frame->setLayout(frameLayout);
  m_pageLayout->addWidget(m_frame);
  m_refresh = new RefreshLable(this);
  m_refresh->setObjectName("m_refreshlabel");
  m_refresh->setFixedSize(28, 28);
  m_refresh->SetGifPath(":/telegraph/Resources/telegraph/frush.gif");
  // The label is in no layout: it is placed by hand here and again on each resize, and raised so
  // that the frame doesn't cover it.
  m_refresh->move(width() - 28, 2);
  m_refresh->raise();
  connect(m_refresh, &RefreshLable::RefreshClick, this, &CTelegraphWidget::RefreshSlots);
  m_refresh->Start();
}

void CTelegraphWidget::SetIdleClockForTest(IdleSlice::Clock clock) {
  if (m_column) m_column->SetIdleClockForTest(clock);
}

void CTelegraphWidget::resizeEvent(QResizeEvent* event) {
  if (m_refresh) m_refresh->move(width() - 28, 2);
  QWidget::resizeEvent(event);
}

// ---- publisher threads ----

void CTelegraphWidget::OnStartUpdate() {
  lumisk::PostToGui(m_gui, [this] { StartRefreshAnimation(); });
}

void CTelegraphWidget::OnUpdate(int error, const ResponseTelegraphData* data) {
  if (!data) return;
  lumisk::PostToGui(m_gui, [this, error] { StopRefreshLater(error); });
  // The data is copied on the calling thread, since the task may run after the caller's pointer
  // has gone.
  lumisk::PostToGui(m_gui, [this, copy = *data] { UpdateTelegraphData(copy); });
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
  // After a failed update the label spins on until one with error 0 arrives.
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
  if (!m_rows) return;
  m_rows->Apply(data);
  // New or removed days can change the day at the top without the scroll bar's value moving.
  ShowDayOfTheTop();
}

int CTelegraphWidget::DayCount() const { return m_rows ? m_rows->DayCount() : 0; }

const TelegraphWidgetDay* CTelegraphWidget::DayAt(int index) const { return m_rows ? m_rows->DayAt(index) : nullptr; }

void CTelegraphWidget::UpdateCountInfoInMainThread(const CountInfoMap& counts) {
  if (m_rows) m_rows->SetCounts(counts);
}

void CTelegraphWidget::OnCollectionStatusUpdate(CollectionStatusUpdateMsg* message) {
  if (message && m_rows) m_rows->SetCollected(message->GetArticleId(), message->GetStatus());
}

// ---- earlier flashes ----

void CTelegraphWidget::LoadMore(int value) {
  QScrollBar* bar = m_scrollArea ? m_scrollArea->verticalScrollBar() : nullptr;
  // Within 5 of the end counts as the bottom: with a maximum of 1200, 1195 loads and 1194 does
  // not. A page too short for a bar is left to wheelEvent.
  if (!bar || !bar->isVisible() || value < bar->maximum() - 5 || m_loading) return;
  RequestEarlier();
}

void CTelegraphWidget::wheelEvent(QWheelEvent* event) {
  QScrollBar* bar = m_scrollArea ? m_scrollArea->verticalScrollBar() : nullptr;
  // The delta is in eighths of a degree and a usual notch is 15 degrees: -120 gives -15, then -1,
  // while -60 gives -7, then 0.
  const int steps = (event->angleDelta().y() / 8) / 15;
  if (bar && !m_loading && ((steps == -1 && !bar->isVisible()) || bar->value() == bar->maximum())) {
    RequestEarlier();
  }
  QWidget::wheelEvent(event);
}

// Both callers have found the scroll bar first, so InitializeUI has run and m_rows needs no test
// here.
void CTelegraphWidget::RequestEarlier() {
  ITelegraphPublisher* publisher = m_services.flashes();
  if (!publisher) return;
  // Set only once a publisher is known, as nothing but the reply clears it.
  m_loading = true;
  // With nothing shown the request asks for the newest page (0).
  const uint64_t lastTime = m_rows->EarliestSortScore();
  auto append = lumisk::OnGui(this, [this](int error, const std::list<TelegraphItem>& items) {
    AppendEarlierTelegraph(error, items);
  });
  publisher->RequestEarlierTelegraph(lastTime, [append](int error, std::list<TelegraphItem>* items) {
    // A null list becomes an empty one, so the reply still reaches AppendEarlierTelegraph and
    // frees m_loading.
    std::list<TelegraphItem> copy;
    if (items) copy = *items;
    append(error, copy);
  });
}

void CTelegraphWidget::AppendEarlierTelegraph(int, const std::list<TelegraphItem>& items) {
  if (m_rows) m_rows->AppendEarlier(items);
  // Cleared after the rows are in, whatever the error, so a scroll bar change while they are
  // placed starts no second request.
  m_loading = false;
}

void CTelegraphWidget::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The rows around the view again, and those made ahead while idle.
  if (m_column) m_column->Scrolled();
}

// Out of sight the page keeps only the rows of the screens around its view,
// as when it first showed; those made while idle come back after it shows.
void CTelegraphWidget::hideEvent(QHideEvent* event) {
  if (m_column) m_column->KeepOnlyNearView();
  QWidget::hideEvent(event);
}

// ---- fixed header ----

// The fixed header shows the day of the last header scrolled past the top
// of the page, or the newest day at the top; set once, as a new text lays
// the header out again.
void CTelegraphWidget::ShowDayOfTheTop() {
  if (!m_header || !m_column || DayCount() == 0) return;
  const int value = m_scrollArea->verticalScrollBar()->value();
  // Where the content's top lies in the page.
  const int offset = m_scrollArea->viewport()->mapTo(this, QPoint(0, 0)).y() - value;
  // With the viewport 30 px down the page and a value of 200, offset is -170: a day counts once
  // its first row's top is at 170 or less, a header's height above the viewport's top.
  const int above = m_rows->DaysAbove(-offset);
  QDate shown = above > 0 ? DayAt(above - 1)->date : QDate();
  // Near the top no day may count yet: at value 0 the same viewport gives -30. Up to 3 the newest
  // day is taken; beyond that an invalid date leaves the header as it was.
  if (value <= 3 && above <= 1) shown = DayAt(0)->date;
  if (shown.isValid() && shown != m_header->GetDate()) m_header->SetDate(shown);
}

void CTelegraphWidget::paintEvent(QPaintEvent* event) {
  // Catches moves of the rows that come without a scroll. The header is set only when its date
  // differs, so painting doesn't keep causing new paints.
  ShowDayOfTheTop();
  QWidget::paintEvent(event);
}
