/*
 * Builds the page that lists the big events of the day picked in the date strip. A pick goes to
 * OnDatePicked, which asks the timeline publisher; the answer reaches OnReply, which drops it if
 * the day has changed since and otherwise refills the list. The current day is one file-wide date
 * that the row badges read whenever they paint, so the rows on show must belong to that day. The
 * strip and the list exist only after InitializePlugin.
 */
#include "news/timeaxis/TimeAxisWidget.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>

#include "news/timeaxis/DateTimeWidget.h"
#include "qtservices/GuiThread.h"
#include "widgets/framework/FennimorUtil.h"

namespace {
QDate g_currentDate;
}  // namespace

DateIcon::DateIcon() = default;

void DateIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(QColor(255, 255, 255));
  QFont font(QString::fromUtf8("微软雅黑"));
  font.setPixelSize(14);
  font.setBold(true);
  painter.setFont(font);
  const QString text = CTodayBigEventListWidget::CurrentDate().toString(QString::fromUtf8("MM月dd日"));
  const QFontMetrics metrics(font);
  const int textWidth = metrics.horizontalAdvance(text);
  // Text that fits is centred, so 60 pixels of text in an 80 pixel badge start at x = 10; wider
  // text starts at the left edge.
  const int x = textWidth < width() ? (width() - textWidth) / 2 : 0;
  const int y = metrics.height() < height() ? height() / 2 + 4 : 0;
  painter.drawPixmap(rect(), QPixmap(":/timeaxis/Resources/timeaxis/bigevent_normal.png"));
  painter.drawText(x, y, text);
}

BigEventWidgetItem::BigEventWidgetItem(const QString& text, QWidget* parent) : QWidget(parent) {
  setMinimumHeight(67);
  setObjectName("BigEventWidgetItem");
  // Without this attribute a plain QWidget subclass does not draw the background a style sheet
  // gives it.
  setAttribute(Qt::WA_StyledBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  m_badge = new DateIcon;
  m_badge->setObjectName("BigEventIcon");
  m_badge->setFixedWidth(80);
  row->addWidget(m_badge, 0);
  m_content = new QLabel(this);
  m_content->setObjectName("BigEventContent");
  m_content->setWordWrap(true);
  m_content->setContentsMargins(0, 5, 0, 5);
  row->addWidget(m_content, 0);
  m_content->setText(QString("<p style='line-height:23px'>%1</p>").arg(FennimorUtil::TranslationContent(text)));
}

// Qt does not re-evaluate style sheet property selectors when a dynamic property changes, so both
// widgets are unpolished and polished again. The property has to be set before that, or the old
// look would be applied once more.
void BigEventWidgetItem::SetHover(bool hover) {
  m_content->setProperty("m_Hover", hover);
  setProperty("m_Hover", hover);
  setStyleSheet(styleSheet());
  m_content->style()->unpolish(m_content);
  m_content->style()->polish(m_content);
  style()->unpolish(this);
  style()->polish(this);
}

void BigEventWidgetItem::enterEvent(QEvent* event) {
  SetHover(true);
  QWidget::enterEvent(event);
}

void BigEventWidgetItem::leaveEvent(QEvent* event) {
  SetHover(false);
  QWidget::leaveEvent(event);
}

CTodayBigEventListWidget::CTodayBigEventListWidget(QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* area = new QScrollArea(this);
  area->setFrameShape(QFrame::NoFrame);
  area->setObjectName("eventListArea");
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  area->verticalScrollBar()->setContextMenuPolicy(Qt::NoContextMenu);
  area->setWidgetResizable(true);
  auto* inner = new QWidget;
  inner->setAutoFillBackground(true);
  inner->setObjectName("eventListWidget");
  m_events = new QVBoxLayout(inner);
  m_events->setContentsMargins(6, 4, 7, 5);
  m_events->setSpacing(9);
  // This stretch stays the last item and keeps the rows at the top; the index arithmetic in the
  // methods below depends on it.
  m_events->addStretch(1);
  area->setWidget(inner);
  outer->addWidget(area, 1);
}

void CTodayBigEventListWidget::SetCurrentDate(const QDate& date) { g_currentDate = date; }
QDate CTodayBigEventListWidget::CurrentDate() { return g_currentDate; }

int CTodayBigEventListWidget::RowCount() const { return m_events->count() - 1; }

QWidget* CTodayBigEventListWidget::Row(int index) const {
  QLayoutItem* item = m_events->itemAt(index);
  return item ? item->widget() : nullptr;
}

void CTodayBigEventListWidget::AddEventItem(const QString& text) {
  // With three rows the layout counts 4 items, so the new row goes in at index 3 and the stretch
  // moves to 4.
  m_events->insertWidget(m_events->count() - 1, new BigEventWidgetItem(text, nullptr));
}

void CTodayBigEventListWidget::ClearEventItems() {
  while (m_events->count() > 1) {
    // takeAt hands over the layout item, which is deleted here, but the item does not own its
    // widget. close() takes the widget off the screen at once, and deleteLater frees it from the
    // event loop.
    QLayoutItem* item = m_events->takeAt(0);
    if (QWidget* widget = item->widget()) {
      widget->close();
      widget->deleteLater();
    }
    delete item;
  }
}

// The tip sits in the layout like a row, so RowCount() is 1 for a day without events.
void CTodayBigEventListWidget::ShowNoEventTip() {
  auto* tip = new QLabel(QString::fromUtf8("没有消息"));
  tip->setObjectName("nullTip");
  tip->setAlignment(Qt::AlignCenter);
  tip->setFixedHeight(67);
  m_events->insertWidget(m_events->count() - 1, tip);
}

CTimeAxisWidget::CTimeAxisWidget(const shell::Services& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  setObjectName("TimeAxisWidget");
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(20, 22, 23));
  setPalette(palette);
  RegisterPluginManager();
}

CTimeAxisWidget::~CTimeAxisWidget() {
  UnregisterPluginManager();
}

void CTimeAxisWidget::InitializePlugin() {
  // m_strip doubles as the mark that the page is built, so a second call changes nothing.
  if (m_strip) return;
  ScopeTimer timer(L"时间轴页面构造时长");
  auto* layout = new QVBoxLayout;
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->setContentsMargins(0, 0, 0, 0);
  m_events = new CTodayBigEventListWidget(this);
  m_strip = new CDateTimeWidget(m_services, this);
  m_events->setMinimumHeight(85);
  connect(m_strip, &CDateTimeWidget::ClickedDate, this, [this](QDate date) { OnDatePicked(date); });
  splitter->addWidget(m_strip);
  splitter->addWidget(m_events);
  splitter->setCollapsible(0, false);
  splitter->setCollapsible(1, false);
  layout->addWidget(splitter);
  setLayout(layout);
}

void CTimeAxisWidget::OnPageShow(bool shown) {
  if (!shown || !m_strip) return;
  // This may pick today and so run OnDatePicked straight away, which clears m_emptyReply; the
  // check below then does not ask a second time.
  m_strip->RefreshOnShow();
  // A day whose last answer was empty (a failure, perhaps) is asked again.
  if (m_emptyReply && CTodayBigEventListWidget::CurrentDate().isValid()) {
    OnDatePicked(CTodayBigEventListWidget::CurrentDate());
  }
}

void CTimeAxisWidget::OnDatePicked(const QDate& date) {
  if (date == CTodayBigEventListWidget::CurrentDate() && !m_emptyReply) return;
  m_emptyReply = false;
  const std::wstring day = date.toString("yyyyMMdd").toStdWString();
  auto reply = lumisk::OnGui(this, [this, date](const std::list<TimelineEventItem>& events) { OnReply(date, events); });
  m_services.timeline()->RequestEventList(day.c_str(), [reply](std::list<TimelineEventItem>* events) {
    // A null list becomes an empty copy, so it is shown as a day without events and can be asked
    // for again.
    std::list<TimelineEventItem> copy;
    if (events) copy = *events;
    reply(copy);
  });
  CTodayBigEventListWidget::SetCurrentDate(date);
}

void CTimeAxisWidget::OnReply(const QDate& date, const std::list<TimelineEventItem>& events) {
  // The badges show the current day: a late answer for a day picked before is not shown under them.
  if (date != CTodayBigEventListWidget::CurrentDate()) return;
  // Only an answer for the current day gets here: after picking the 4th and then the 5th, a late
  // reply for the 4th changes neither this flag nor the rows.
  m_emptyReply = events.empty();
  UpdateEventList(events);
}

void CTimeAxisWidget::UpdateEventList(std::list<TimelineEventItem> events) {
  if (!m_events) return;
  m_events->ClearEventItems();
  if (events.empty()) {
    m_events->ShowNoEventTip();
    return;
  }
  for (const TimelineEventItem& event : events) m_events->AddEventItem(QString::fromStdWString(event.content));
}

// The dark background comes from the auto-fill with the palette's Window colour, which Qt paints
// before this handler runs.
void CTimeAxisWidget::paintEvent(QPaintEvent*) {}
