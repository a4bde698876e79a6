/*
 * Shows events as a scrollable column of rows, each with a time, a dot on a time line and a text,
 * or a notice when there are none. Events come in two ways, by periodic update and by a fetch for
 * a picked day; both are copied, posted to the GUI thread and meet in Apply, which drops those for
 * a day that is not picked. Rows are pooled and refilled. Hovering a row sends its full time out
 * through the list and the tab, and leaving the tab sends an empty string.
 */
#include "marketviews/tiles/StockUnusualEventTab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariant>

// ---- one event ----

CStockUnusualEventDetailItem::CStockUnusualEventDetailItem(QWidget* parent) : QWidget(parent) {
  setFixedHeight(40);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* inner = new QWidget(this);
  inner->setObjectName("StockUnusualEventDetailItem_Widget");
  layout->addWidget(inner);
  auto* innerLayout = new QHBoxLayout(inner);
  innerLayout->setContentsMargins(0, 0, 0, 0);
  innerLayout->setSpacing(0);
  m_timeLabel = new QLabel(inner);
  m_timeLabel->setObjectName("CStockUnusualEventDetailItem_TimeLabel");
  m_timeLabel->setAlignment(Qt::AlignCenter);
  m_timeLabel->setFixedWidth(50);
  m_contentLabel = new QLabel(inner);
  m_contentLabel->setObjectName("CStockUnusualEventDetailItem_ContentLabel");
  // The server's texts, never read as markup.
  m_timeLabel->setTextFormat(Qt::PlainText);
  m_contentLabel->setTextFormat(Qt::PlainText);
  m_contentLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Room for the time line and its dot at x = 53.
  m_contentLabel->setContentsMargins(12, 0, 0, 0);
  innerLayout->addWidget(m_timeLabel, 0);
  innerLayout->addWidget(m_contentLabel, 0);
  innerLayout->addStretch(1);
  SetStatus("normal");
}

// Qt does not re-evaluate style rules when a dynamic property changes. Setting the widget's own
// sheet again restyles it and its children; without that the labels would keep their old look.
void CStockUnusualEventDetailItem::SetStatus(const char* status) {
  m_timeLabel->setProperty("status", QString(status));
  m_contentLabel->setProperty("status", QString(status));
  setStyleSheet(styleSheet());
}

// Keeps the whole string for the hover signal and shows hours and minutes. A 19 character time
// such as "YYYY-MM-DD 09:31:07" gives "09:31" from position 11; any other length leaves the label
// blank.
void CStockUnusualEventDetailItem::SetTime(const std::wstring& time) {
  m_time = QString::fromStdWString(time);
  m_timeLabel->setText(m_time.size() == 19 ? m_time.mid(11, 5) : QString());
}

void CStockUnusualEventDetailItem::SetContent(const std::wstring& text) {
  m_contentLabel->setText(QString::fromStdWString(text));
}

void CStockUnusualEventDetailItem::enterEvent(QEvent* event) {
  emit EnterEventDetail(m_time);
  // The dot is painted by hand, not by the style sheet, so it needs this flag and update() besides
  // the status.
  m_hovered = true;
  SetStatus("highlight");
  update();
  QWidget::enterEvent(event);
}

void CStockUnusualEventDetailItem::leaveEvent(QEvent* event) {
  m_hovered = false;
  SetStatus("normal");
  update();
  QWidget::leaveEvent(event);
}

void CStockUnusualEventDetailItem::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QColor("#23272d"));
  // Drawn over the full height, so that with no spacing between rows the pieces join into one
  // line.
  painter.drawLine(QPointF(53, 0), QPointF(53, height()));
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(m_hovered ? "#ffcc33" : "#23272d"));
  painter.drawEllipse(QPointF(53, 20), 3.5, 3.5);
}

// ---- the list ----

CStockUnusualEventDetailList::CStockUnusualEventDetailList(const stock::InfoServices& services, QWidget* parent)
    : QWidget(parent), m_services(services), m_gui(this) {
  setObjectName("CStockUnusualEventDetailList_thisWidget");
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setObjectName("StockUnusualEventDetailList_scrollArea");
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_itemsWidget = new QWidget(this);
  m_itemsWidget->setObjectName("StockUnusualEventDetailList_listWidget");
  m_itemsLayout = new QVBoxLayout(m_itemsWidget);
  m_itemsLayout->setSpacing(0);
  m_itemsLayout->setContentsMargins(0, 0, 0, 0);
  // Keeps the rows at the top and stays the last layout entry: ItemCount subtracts it, and new
  // rows go in ahead of it.
  m_itemsLayout->addStretch(1);
  scroll->setWidget(m_itemsWidget);
  auto* notice = new QLabel(QString::fromUtf8("暂无信息"), this);
  notice->setObjectName("CStockUnusualEventDetailList_NoticeLabel");
  notice->setAlignment(Qt::AlignCenter);
  m_stack = new QStackedLayout(this);
  m_stack->setContentsMargins(0, 0, 0, 0);
  m_stack->setSpacing(0);
  // Page 0 is the list and page 1 the notice; the methods below switch by these numbers.
  m_stack->addWidget(scroll);
  m_stack->addWidget(notice);
  m_stack->setCurrentIndex(1);

  m_subject = m_services.unusualEvents();
  if (m_subject) {
    m_subject->Attach(this);
    m_subject->SetKey(this, 0);
  }
}

CStockUnusualEventDetailList::~CStockUnusualEventDetailList() {
  // Detaches only while the services still hand out the same subject; a replaced pointer is
  // compared but not followed.
  if (m_subject && m_services.unusualEvents() == m_subject) m_subject->Detach(this);
}

int CStockUnusualEventDetailList::Today() const { return m_services.today(); }

// Picks the day to show; 0 is ignored. The notice stays up until an answer with events arrives.
// Today becomes the key for the periodic updates, while for another day the key is removed and the
// fetch fills the list.
void CStockUnusualEventDetailList::SetDate(int date) {
  if (date == 0) return;
  m_stack->setCurrentIndex(1);
  m_date = date;
  IStockUnusualEvent* subject = m_services.unusualEvents();
  if (!subject) return;
  if (date == Today())
    subject->SetKey(this, static_cast<unsigned long>(date));
  else
    subject->RemoveKey(this);
  // The callback touches no member itself: it hands the guard on to PostToGui, and the date
  // travels with the events so that Apply can refuse them if another day was picked meanwhile.
  lumisk::GuiGuard guard(this);
  subject->FetchUnusualEvent(static_cast<unsigned long>(date), [this, guard, date](const StockUnusualEventItems& events) {
    if (events.empty()) return;
    StockUnusualEventItems copy = events;
    lumisk::PostToGui(guard, [this, date, copy] { Apply(date, copy); });
  });
}

void CStockUnusualEventDetailList::OnUpdate(const StockUnusualEventItems& events) {
  StockUnusualEventItems copy = events;
  // The periodic updates are today's; the day is looked up on the GUI thread.
  lumisk::PostToGui(m_gui, [this, copy] { Apply(Today(), copy); });
}

// A picked day of 0 stands for today, so periodic updates show before any SetDate; once another
// day is picked they no longer match.
void CStockUnusualEventDetailList::Apply(int date, const StockUnusualEventItems& events) {
  const int picked = m_date == 0 ? Today() : m_date;
  if (date != picked) return;
  if (events.empty()) {
    m_stack->setCurrentIndex(1);
    return;
  }
  FillEvents(events);
}

int CStockUnusualEventDetailList::ItemCount() const { return m_itemsLayout->count() - 1; }

// The cast holds because FillEvents puts nothing but detail items ahead of the stretch, and the
// range check keeps the stretch, which has no widget, out of reach.
CStockUnusualEventDetailItem* CStockUnusualEventDetailList::ItemAt(int index) const {
  if (index < 0 || index >= ItemCount()) return nullptr;
  return static_cast<CStockUnusualEventDetailItem*>(m_itemsLayout->itemAt(index)->widget());
}

bool CStockUnusualEventDetailList::NoticeShown() const { return m_stack->currentIndex() == 1; }

// Rows are added when too few but not removed: with 5 rows and 3 events all five are hidden, then
// rows 0 to 2 are filled and shown, and 3 and 4 stay hidden.
void CStockUnusualEventDetailList::FillEvents(const StockUnusualEventItems& events) {
  m_stack->setCurrentIndex(0);
  for (int i = 0; i < ItemCount(); ++i) ItemAt(i)->hide();
  const int n = static_cast<int>(events.size());
  while (ItemCount() < n) {
    auto* item = new CStockUnusualEventDetailItem(m_itemsWidget);
    // The position does not matter for the order, since texts are set by index afterwards; the
    // front keeps the stretch last.
    m_itemsLayout->insertWidget(0, item);
    connect(item, &CStockUnusualEventDetailItem::EnterEventDetail, this,
            &CStockUnusualEventDetailList::EnterEventDetail);
  }
  int k = 0;
  for (const StockUnusualEventItem& e : events) {
    CStockUnusualEventDetailItem* item = ItemAt(k++);
    item->SetTime(e.time);
    item->SetContent(e.content);
    item->show();
  }
}

void CStockUnusualEventDetailList::showEvent(QShowEvent* event) {
  // Ties the updates to the list being visible; hideEvent pauses them.
  if (IStockUnusualEvent* subject = m_services.unusualEvents()) subject->Resume(this, true);
  QWidget::showEvent(event);
}

void CStockUnusualEventDetailList::hideEvent(QHideEvent* event) {
  if (IStockUnusualEvent* subject = m_services.unusualEvents()) subject->Pause(this);
  QWidget::hideEvent(event);
}

// ---- the tab ----

CStockUnusualEventDetailWidget::CStockUnusualEventDetailWidget(QWidget* parent, const stock::InfoServices& services)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_list = new CStockUnusualEventDetailList(services, this);
  layout->addWidget(m_list);
  connect(m_list, &CStockUnusualEventDetailList::EnterEventDetail, this,
          &CStockUnusualEventDetailWidget::EnterEventDetail);
}

void CStockUnusualEventDetailWidget::SetDate(int date) { m_list->SetDate(date); }

void CStockUnusualEventDetailWidget::leaveEvent(QEvent* event) {
  // A row sends nothing when the mouse leaves it, so the empty time that ends a hover comes from
  // here.
  emit EnterEventDetail(QString());
  QWidget::leaveEvent(event);
}

void CStockUnusualEventDetailWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_list->setGeometry(0, 0, width(), height());
}
