/*
 * Shows timed flashes in a scrolling list, with a date strip where the day changes and a bar that
 * leads back to the top when new ones arrive. The tile subscribes to the publisher, copies each
 * update and posts it to the list. The list holds the data as rows in its column, and the delegate
 * makes and fills widgets from them, so lasting changes belong in the row, not the widget. Each
 * change runs in the same order: rows, date strips, placing, then the bar. Scrolling near the end
 * asks for earlier flashes, one request at a time.
 */
#include "marketviews/tiles/PanoramaTelegraph.h"

#include <algorithm>

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QTextOption>
#include <QtMath>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "base/TimeScale.h"
#include "newscenter/TelegraphPublisher.h"
#include "qtservices/Utils.h"
#include "widgets/controls/LabelLink.h"
#include "widgets/controls/NearViewRows.h"
#include "widgets/controls/RowEstimate.h"
#include "widgets/controls/RichTextLabel.h"
#include "widgets/framework/ChinaTime.h"
#include "widgets/framework/FennimorUtil.h"
#include "widgets/framework/ResizableFramelessWidget.h"

namespace {

// Also the scroll distance from the top within which the reader counts as being at the top: the
// bar is not shown there.
constexpr int kBarHeight = 25;
constexpr int kBarMs = 5000;

// Sets a property the style sheet's rules are keyed on.  Restyling is the
// dear part of filling a row (rows are re-filled as the list scrolls): only
// on a change, and not before the widget's first polish, which reads it.
void SetStyleProperty(QWidget* w, const char* name, const char* value) {
  if (w->property(name).toString() == QLatin1String(value)) return;
  w->setProperty(name, value);
  if (!w->testAttribute(Qt::WA_WState_Polished)) return;
  // Qt does not match style sheet rules again when a property changes, so the style has to be
  // taken off and put back.
  w->style()->unpolish(w);
  w->style()->polish(w);
}

}  // namespace

// ---- one flash ----

// The text's room: 6 px in from each side, 5 px from top and bottom.
CPanoramaTelegraphItem::CPanoramaTelegraphItem(const stock::InfoServices& services, QWidget* parent)
    : FlashRow(parent, Insets{6, 6, 5, 5, 5}), m_services(services) {
  DateLabel()->setObjectName("PanoramaTelegraphItem_DateLabel");
  DateLabel()->setAlignment(Qt::AlignVCenter);
  DateLabel()->setContentsMargins(6, 0, 0, 0);
  DateLabel()->setFixedHeight(20);
  Background()->setObjectName("PanoramaTelegraphItem_Background");
  TimeLabel()->setObjectName("PanoramaTelegraphItem_TimeLabel");
  ContentLabel()->setObjectName("PanoramaTelegraphItem_ContLabel");
  ContentLabel()->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// Only stores the flag. SetTime and SetContent read it when they are called, so it has to be set
// before them.
void CPanoramaTelegraphItem::SetHighlight(bool highlight) { m_highlight = highlight; }

void CPanoramaTelegraphItem::SetTime(uint64_t score) {
  m_time = score;
  const QDateTime time = FennimorUtil::FlashTime(score);
  TimeLabel()->setText(QString("<p style='line-height:18px'>%1</p>").arg(time.toString("hh:mm")));
  const QDate date = time.date();
  DateLabel()->setText(date.toString(QString::fromUtf8("yyyy年MM月dd日 ")) + utils::GetDayOfWeek(date));
  SetStyleProperty(TimeLabel(), "timeStatus", m_highlight ? "highlight" : "normal");
}

QString CPanoramaTelegraphItem::EscapeContent(const QString& text) { return FennimorUtil::TranslationContent(text); }

// The ten non-breaking spaces indent the first line to leave room for the time; plain spaces would
// collapse in rich text. Estimate measures with the same ten and the same line height of 18, so a
// change here has to be made there too.
void CPanoramaTelegraphItem::SetContent(const QString& text) {
  ContentLabel()->setText(
      QString("<p style='line-height:18px'>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;%1</p>")
          .arg(EscapeContent(text)));
  SetStyleProperty(ContentLabel(), "contentStatus", m_highlight ? "highlight" : "normal");
}

void CPanoramaTelegraphItem::SetDateVisible(bool visible) {
  // Asks isHidden because isVisible is also false while a parent is hidden, which would misjudge a
  // label in a row not yet on screen.
  if (visible == !DateLabel()->isHidden()) return;
  DateLabel()->setVisible(visible);
  // A hidden row is placed when it is shown.
  if (isVisible()) Arrange();
}

void CPanoramaTelegraphItem::mouseDoubleClickEvent(QMouseEvent* event) {
  m_services.openArticle(QString::fromStdWString(m_showUrl),
                         FennimorUtil::FlashTime(m_time).toString("yyyy-MM-dd  hh:mm"), this);
  event->accept();
}

// A hover changes the text's colour only: the row keeps the tile's type, so
// the text's indent still leaves the time its room.
void CPanoramaTelegraphItem::enterEvent(QEvent* event) {
  ContentLabel()->setStyleSheet("QLabel{background-color:transparent;color:#ff9a00;font:bold;}");
  QWidget::enterEvent(event);
}

void CPanoramaTelegraphItem::leaveEvent(QEvent* event) {
  // The label's own style sheet now outranks the tile's, so the resting colour has to be written
  // out to match the row's status. The sheet is not cleared, which is how giveBack later
  // recognises a row the mouse went over.
  if (ContentLabel()->property("contentStatus").toString() == "highlight")
    ContentLabel()->setStyleSheet("QLabel{background-color:transparent;color:#ff0000;font:bold;}");
  else
    ContentLabel()->setStyleSheet("QLabel{background-color:transparent;color:#ffcc33;font:bold;}");
  QWidget::leaveEvent(event);
}

// ---- the list ----

CPanoramaTelegraphList::CPanoramaTelegraphList(const stock::InfoServices& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  auto* layout = new QHBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  m_scrollArea = new QScrollArea(this);
  m_scrollArea->setObjectName("PanoramaTelegraphList_ScrollArea");
  m_scrollArea->setFrameShape(QFrame::NoFrame);
  m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scrollArea->setContextMenuPolicy(Qt::NoContextMenu);
  m_scrollBar = m_scrollArea->verticalScrollBar();
  m_scrollBar->setContextMenuPolicy(Qt::NoContextMenu);
  layout->addWidget(m_scrollArea);

  m_itemsWidget = new QWidget(m_scrollArea);
  m_itemsWidget->setObjectName("PanoramaTelegraphList_ListItemsWidget");
  m_scrollArea->setWidget(m_itemsWidget);

  m_column = std::make_unique<FlashColumn<Row>>(m_scrollArea, Delegate());
  // The list's background fills the view under a short list.
  m_column->View()->SetFillsView(true);

  // Stays out of the layout so that it can lie over the flashes; resizeEvent gives it its place
  // along the top.
  m_backWidget = new QWidget(this);
  m_backWidget->setObjectName("PanoramaTelegraphList_BackWidget");
  m_backWidget->setAutoFillBackground(true);
  // Half transparent over the flashes (a child has no window opacity): its
  // colour only, so the bar's own text is drawn whole.
  QColor barColour("#ab0212");
  barColour.setAlphaF(0.5);
  QPalette palette = m_backWidget->palette();
  palette.setColor(QPalette::Window, barColour);
  m_backWidget->setPalette(palette);
  m_backWidget->hide();
  auto* barLayout = new QHBoxLayout(m_backWidget);
  barLayout->setContentsMargins(0, 0, 0, 0);
  barLayout->setSpacing(0);
  auto* left = new LabelLink(QString::fromUtf8("更新一条电报"), m_backWidget);
  left->setObjectName("PanoramaTelegraphList_backLeft");
  left->setMargin(5);
  left->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  auto* right = new LabelLink(QString::fromUtf8("回到顶部↑"), m_backWidget);
  right->setObjectName("PanoramaTelegraphList_backRight");
  right->setMargin(5);
  right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  barLayout->addWidget(left);
  barLayout->addWidget(right);
  connect(left, &LabelLink::ClickLabel, this, &CPanoramaTelegraphList::BackToListTopSlots);
  connect(right, &LabelLink::ClickLabel, this, &CPanoramaTelegraphList::BackToListTopSlots);

  m_barTimer = new QTimer(this);
  m_barTimer->setInterval(static_cast<int>(base::ScaledMs(kBarMs).count()));
  connect(m_barTimer, &QTimer::timeout, this, &CPanoramaTelegraphList::OnTimerOut);
  connect(m_scrollBar, &QScrollBar::valueChanged, this, &CPanoramaTelegraphList::OnScrollBarValueChanged);
}

CPanoramaTelegraphList::~CPanoramaTelegraphList() = default;

NearViewRows::Delegate CPanoramaTelegraphList::Delegate() {
  NearViewRows::Delegate rows;
  rows.create = [this](QWidget* parent) { return MakeItem(parent); };
  // This and the estimate read the row through m_column, which is assigned only after the column
  // has been built with this delegate. Neither may therefore be called during that construction.
  rows.fill = [this](int index, QWidget* item) { FillItem(index, static_cast<CPanoramaTelegraphItem*>(item)); };
  rows.estimate = [this](int index, int width) { return Estimate((*m_column)[index], width); };
  // A row the mouse went over carries its hover colours in a style sheet of
  // its own: let go, a spare looks like a new row.
  rows.giveBack = [](QWidget* widget) {
    return static_cast<CPanoramaTelegraphItem*>(widget)->ContentLabel()->styleSheet().isEmpty();
  };
  return rows;
}

int CPanoramaTelegraphList::ItemCount() const { return m_column->Count(); }

// Null for an index outside the list.
CPanoramaTelegraphItem* CPanoramaTelegraphList::MadeItemAt(int index) const {
  if (index < 0 || index >= ItemCount()) return nullptr;
  return static_cast<CPanoramaTelegraphItem*>(m_column->View()->WidgetAt(index));
}

CPanoramaTelegraphItem* CPanoramaTelegraphList::MakeItem(QWidget* parent) {
  return new CPanoramaTelegraphItem(m_services, parent);
}

void CPanoramaTelegraphList::FillItem(int index, CPanoramaTelegraphItem* item) const {
  const Row& row = (*m_column)[index];
  // The time and the text have separate flags. Both start alike in InsertRow, but a later
  // modification changes only the text's, so the time keeps the colour it came with.
  item->SetHighlight(row.timeHighlight);
  item->SetTime(ShownScore(row.place, row.seconds));
  // The flag first: the content's status reads it.
  item->SetHighlight(row.highlight);
  item->SetContent(row.content);
  item->SetTelegraphId(row.id);
  item->SetShowUrl(row.showUrl);
  item->SetDateVisible(row.showDate);
}

// A height for a row without a widget: the text's wrapped lines at the
// list's width, and the day strip.  The one-line height and the text's font
// are taken once from a real row, so estimates match the fonts at hand; the
// lines are never more than the row will have.
int CPanoramaTelegraphList::Estimate(const Row& row, int width) {
  constexpr int kTextInset = 12;  // the text's left and right margins
  constexpr int kLineHeight = 18;
  constexpr int kDateHeight = 20;
  // Calibrated once, on the first call, and shared by all lists. That call builds a real widget,
  // so it has to happen on the GUI thread. The empty services do no harm, since this item is never
  // clicked.
  static RowEstimate estimate = [] {
    CPanoramaTelegraphItem item(stock::InfoServices{}, nullptr);
    item.SetTime(0);
    item.SetContent(QStringLiteral("0"));
    item.SetDateVisible(false);
    RowEstimate one;
    one.Calibrate(&item, item.ContentLabel(), QString(10, QChar(0x00a0)), kLineHeight, kTextInset);
    return one;
  }();
  // The extra 20 equals the fixed height of the date label in a real row.
  return estimate.Height(row.content, width) + (row.showDate ? kDateHeight : 0);
}

// Additions come first, then modifications, then removals, so a flash named in more than one part
// ends up changed or gone. Ids that are not in the column are skipped.
void CPanoramaTelegraphList::ApplyTelegraphData(const ResponseTelegraphData& data) {
  // The first added flash stands for the newest of the batch. Only a score above all earlier ones
  // raises the flag, so a batch of older flashes does not bring up the bar.
  if (!data.added.empty() && data.added.front().sort_score > m_newestScore) {
    m_newFlash = true;
    m_newestScore = data.added.front().sort_score;
  }
  for (const TelegraphItem& item : data.added) InsertRow(item);
  for (const TelegraphItem& item : data.modified) {
    const int index = m_column->Find(item.id);
    if (index < 0) continue;
    // It keeps its place (and its day's strip), whatever its time now.
    Row& row = (*m_column)[index];
    row.seconds = static_cast<uint32_t>(item.sort_score);
    row.highlight = item.recommend;
    row.content = QString::fromStdWString(item.content);
    row.showUrl = item.showurl;
    m_column->Update(index);
  }
  for (unsigned long id : data.removed) {
    const int index = m_column->Find(static_cast<int>(id));
    if (index >= 0) m_column->Take(index);
  }
  // Needed after removals as well: when the first row of a day goes, the next row of that day has
  // to take over its strip.
  RefreshDateLabels();
  m_column->Place();
  ShowBackToTopBar();
  m_firstUpdate = false;
}

// The place is worked out from the score once, here, and later modifications leave it alone; it
// decides the row's day. If Put calls back with a row, that row is taken out of the column.
void CPanoramaTelegraphList::InsertRow(const TelegraphItem& item) {
  Row fresh;
  fresh.id = item.id;
  fresh.place = FlashPlace::Of(item.sort_score);
  fresh.seconds = static_cast<uint32_t>(item.sort_score);
  fresh.content = QString::fromStdWString(item.content);
  fresh.showUrl = item.showurl;
  fresh.highlight = fresh.timeHighlight = item.recommend;
  m_column->Put(std::move(fresh), [this](int row) { m_column->Take(row); });
}

// Only rows whose strip comes or goes are touched.
void CPanoramaTelegraphList::RefreshDateLabels() {
  FlashColumn<Row>& rows = *m_column;
  QDate previous;
  for (int i = 0, n = rows.Count(); i < n; ++i) {
    Row& row = rows[i];
    const bool showDate = i == 0 || row.place.date != previous;
    // Has to be set before the continue below, or the next row would be compared with the wrong
    // day. Rows of the 5th, 5th and 4th carry strips at 0 and 2.
    previous = row.place.date;
    if (showDate == row.showDate) continue;
    row.showDate = showDate;
    rows.Update(i);
  }
}

void CPanoramaTelegraphList::ShowBackToTopBar() {
  // The first fill never shows the bar, and neither does a reader who is at the top already. In
  // those cases the flag is dropped, so a later batch without news cannot bring up the bar for an
  // old flash.
  if (!m_firstUpdate && m_newFlash && m_scrollBar->value() > kBarHeight) {
    m_backWidget->raise();
    m_backWidget->show();
    // Starting a running timer begins its interval again, so the bar stays up for the full time
    // after the latest flash.
    m_barTimer->start();
  } else {
    m_newFlash = false;
  }
}

void CPanoramaTelegraphList::HideBar() {
  m_newFlash = false;
  m_backWidget->hide();
}

void CPanoramaTelegraphList::OnScrollBarValueChanged(int value) {
  // Decided on the range the reader saw, before rows made now correct it.
  const bool nearEnd = m_scrollBar->maximum() - value < 5;
  m_column->View()->Scrolled();
  if (nearEnd && !m_earlierInFlight) {
    if (ITelegraphPublisher* publisher = m_services.flashes()) {
      // Set before the request, because further scroll steps near the end come in while the answer
      // is still on its way. OnEarlierTelegraph clears it.
      m_earlierInFlight = true;
      const uint64_t last = m_column->EarliestScore();
      lumisk::GuiGuard guard(this);
      publisher->RequestEarlierTelegraph(last, [this, guard](int error, std::list<TelegraphItem>* items) {
        std::list<TelegraphItem> copy;
        // The pointer may be null, and the posted work runs after this callback has returned, so
        // the work gets its own copy; null becomes an empty list.
        if (items) copy = *items;
        lumisk::PostToGui(guard, [this, error, copy] { OnEarlierTelegraph(error, copy); });
      });
    }
  }
  if (value <= m_scrollBar->minimum() + kBarHeight) HideBar();
}

void CPanoramaTelegraphList::OnEarlierTelegraph(int error, const std::list<TelegraphItem>& items) {
  (void)error;
  // Cleared before the check for an empty answer, so after a failure or an empty result the next
  // scroll to the end can ask again.
  m_earlierInFlight = false;
  if (items.empty()) return;
  for (const TelegraphItem& item : items) InsertRow(item);
  RefreshDateLabels();
  m_column->Place();
  ShowBackToTopBar();
}

void CPanoramaTelegraphList::BackToListTopSlots() {
  m_scrollBar->setValue(m_scrollBar->minimum());
  // Called outright, because the scroll bar sends no signal when its value was already at the
  // minimum.
  HideBar();
}

void CPanoramaTelegraphList::OnTimerOut() {
  // The timer repeats by default; stopping it here makes each start count for one hiding only.
  m_barTimer->stop();
  HideBar();
}

void CPanoramaTelegraphList::wheelEvent(QWheelEvent* event) {
  const int value = m_scrollBar->value();
  // At either end the wheel no longer changes the scroll bar's value, so no signal comes. Calling
  // the slot directly lets a reader at the bottom ask for earlier flashes again, and hides the bar
  // near the top.
  if ((event->angleDelta().y() < 0 && value == m_scrollBar->maximum()) || value <= m_scrollBar->minimum() + kBarHeight)
    OnScrollBarValueChanged(value);
  event->accept();
}

void CPanoramaTelegraphList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_backWidget->setGeometry(0, 0, width(), kBarHeight);
}

// ---- the tile ----

CPanoramaTelegraphWidget::CPanoramaTelegraphWidget(QWidget* parent, const stock::InfoServices& services)
    : QWidget(parent), m_services(services), m_gui(this) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* inner = new QVBoxLayout;
  inner->setSpacing(0);
  inner->setContentsMargins(0, 0, 0, 0);
  m_list = new CPanoramaTelegraphList(m_services, this);
  inner->addWidget(m_list);
  outer->addLayout(inner);
  setAttribute(Qt::WA_TranslucentBackground);
  m_publisher = m_services.flashes();
  // Comes after the list has been made, since updates are handed to it without a check.
  if (m_publisher) m_publisher->Subscribe(this);
}

CPanoramaTelegraphWidget::~CPanoramaTelegraphWidget() {
  // After the service's teardown the factory gives null: nothing to leave.
  if (m_publisher && m_services.flashes() == m_publisher) m_publisher->Unsubscribe(this);
}

void CPanoramaTelegraphWidget::OnUpdate(int error, const ResponseTelegraphData* data) {
  (void)error;
  if (!data) return;
  // The data belongs to the publisher, so the posted work carries a copy.
  lumisk::PostToGui(m_gui, [this, copy = *data] { UpdateTLGData(copy); });
}

void CPanoramaTelegraphWidget::UpdateTLGData(const ResponseTelegraphData& data) {
  // An update without content stops here, so it does not use up the list's first update, which is
  // the one that never shows the bar.
  if (data.added.empty() && data.modified.empty() && data.removed.empty()) return;
  m_list->ApplyTelegraphData(data);
}

void CPanoramaTelegraphWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_list->setGeometry(0, 0, width(), height());
}
