#include "marketviews/tiles/PanoramaTelegraph.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "base/TimeScale.h"
#include "newscenter/TelegraphPublisher.h"
#include "qtservices/Utils.h"
#include "widgets/controls/LabelLink.h"
#include "widgets/framework/FennimorUtil.h"
#include "widgets/framework/ResizableFramelessWidget.h"

namespace {

constexpr int kBarHeight = 25;
constexpr int kBarMs = 5000;

// The style sheet's rules keyed on a changed property take effect.
void Repolish(QWidget* w) {
  w->style()->unpolish(w);
  w->style()->polish(w);
}

// Showing a row in a visible list lays out the whole list at once; a batch
// of rows is laid out once at its end instead.
class LayoutBatch {
 public:
  explicit LayoutBatch(QLayout* layout) : layout_(layout) { layout_->setEnabled(false); }
  ~LayoutBatch() {
    layout_->setEnabled(true);
    layout_->invalidate();
  }
  LayoutBatch(const LayoutBatch&) = delete;
  LayoutBatch& operator=(const LayoutBatch&) = delete;

 private:
  QLayout* layout_;
};

QDateTime FlashTime(uint64_t score) { return stock::ChinaDateTime(score & 0xffffffffull); }

}  // namespace

// ---- one flash ----

CPanoramaTelegraphItem::CPanoramaTelegraphItem(const stock::InfoServices& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setAlignment(Qt::AlignTop);

  m_dateLabel = new QLabel(this);
  m_dateLabel->setObjectName("PanoramaTelegraphItem_DateLabel");
  m_dateLabel->setAlignment(Qt::AlignVCenter);
  m_dateLabel->setContentsMargins(6, 0, 0, 0);
  m_dateLabel->setFixedHeight(20);
  layout->addWidget(m_dateLabel);

  m_background = new QWidget(this);
  m_background->setObjectName("PanoramaTelegraphItem_Background");
  auto* backLayout = new QVBoxLayout(m_background);
  backLayout->setContentsMargins(0, 0, 0, 0);
  backLayout->setSpacing(0);
  auto* inner = new QWidget(m_background);
  inner->setAttribute(Qt::WA_TranslucentBackground);
  backLayout->addWidget(inner);
  m_innerLayout = new QVBoxLayout(inner);
  m_innerLayout->setSpacing(0);
  m_innerLayout->setContentsMargins(6, 5, 6, 5);
  auto* stackHost = new QWidget(inner);
  auto* stack = new QStackedLayout(stackHost);
  stack->setStackingMode(QStackedLayout::StackAll);
  m_innerLayout->addWidget(stackHost);
  layout->addWidget(m_background);

  m_timeLabel = new QLabel(stackHost);
  m_timeLabel->setObjectName("PanoramaTelegraphItem_TimeLabel");
  m_timeLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_contentLabel = new QLabel(stackHost);
  m_contentLabel->setObjectName("PanoramaTelegraphItem_ContLabel");
  m_contentLabel->setWordWrap(true);
  m_contentLabel->setTextFormat(Qt::RichText);
  m_contentLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  stack->addWidget(m_timeLabel);
  stack->addWidget(m_contentLabel);
  // The content lies over the time, which shows through the room its first
  // line leaves.

  for (QWidget* w : {static_cast<QWidget*>(m_dateLabel), static_cast<QWidget*>(m_timeLabel),
                     static_cast<QWidget*>(m_contentLabel), inner, stackHost})
    ResizableFramelessWidget::SetEventFilterToTopParent(w);
}

void CPanoramaTelegraphItem::SetHighlight(bool highlight) { m_highlight = highlight; }

void CPanoramaTelegraphItem::SetTime(uint64_t score) {
  m_time = score;
  const QDateTime time = FlashTime(score);
  m_timeLabel->setText(QString("<p style='line-height:18px'>%1</p>").arg(time.toString("hh:mm")));
  m_date = time.date();
  m_dateLabel->setText(m_date.toString(QString::fromUtf8("yyyy年MM月dd日 ")) + utils::GetDayOfWeek(m_date));
  m_timeLabel->setProperty("timeStatus", m_highlight ? "highlight" : "normal");
  Repolish(m_timeLabel);
}

QString CPanoramaTelegraphItem::EscapeContent(const QString& text) { return FennimorUtil::TranslationContent(text); }

void CPanoramaTelegraphItem::SetContent(const QString& text) {
  m_contentLabel->setText(
      QString("<p style='line-height:18px'>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;%1</p>")
          .arg(EscapeContent(text)));
  m_contentLabel->setProperty("contentStatus", m_highlight ? "highlight" : "normal");
  Repolish(m_contentLabel);
}

void CPanoramaTelegraphItem::SetDateVisible(bool visible) {
  m_dateLabel->setVisible(visible);
  m_innerLayout->setContentsMargins(6, 5, 6, 5);
}

void CPanoramaTelegraphItem::mouseDoubleClickEvent(QMouseEvent* event) {
  m_services.openArticle(QString::fromStdWString(m_showUrl), FlashTime(m_time).toString("yyyy-MM-dd  hh:mm"), this);
  event->accept();
}

void CPanoramaTelegraphItem::enterEvent(QEvent* event) {
  m_contentLabel->setStyleSheet("QLabel{background-color:transparent;font-size:12px; color: #ff9a00;font:bold;}");
  QWidget::enterEvent(event);
}

void CPanoramaTelegraphItem::leaveEvent(QEvent* event) {
  if (m_contentLabel->property("contentStatus").toString() == "highlight")
    m_contentLabel->setStyleSheet("QLabel{background-color:transparent;font-size:12px; color: #ff0000;font:bold;}");
  else
    m_contentLabel->setStyleSheet("QLabel{background-color:transparent;font-size:12px; color: #ffcc33;font:bold;}");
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
  m_scrollArea->setWidgetResizable(true);
  layout->addWidget(m_scrollArea);

  m_itemsWidget = new QWidget(m_scrollArea);
  m_itemsWidget->setObjectName("PanoramaTelegraphList_ListItemsWidget");
  m_itemsLayout = new QVBoxLayout(m_itemsWidget);
  m_itemsLayout->setSpacing(0);
  m_itemsLayout->setContentsMargins(0, 0, 0, 0);
  m_itemsLayout->addStretch(1);
  m_scrollArea->setWidget(m_itemsWidget);

  m_backWidget = new QWidget(this);
  m_backWidget->setObjectName("PanoramaTelegraphList_BackWidget");
  m_backWidget->setAutoFillBackground(true);
  // Half transparent over the flashes (a child has no window opacity).
  auto* opacity = new QGraphicsOpacityEffect(m_backWidget);
  opacity->setOpacity(0.5);
  m_backWidget->setGraphicsEffect(opacity);
  QPalette palette = m_backWidget->palette();
  palette.setColor(QPalette::Window, QColor("#ab0212"));
  m_backWidget->setPalette(palette);
  m_backWidget->hide();
  auto* barLayout = new QHBoxLayout(m_backWidget);
  barLayout->setContentsMargins(0, 0, 0, 0);
  barLayout->setSpacing(0);
  auto* left = new LabelLink(QString::fromUtf8("更新一条快讯"), m_backWidget);
  left->setObjectName("PanoramaTelegraphList_backLeft");
  left->setMargin(5);
  left->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  auto* right = new LabelLink(QString::fromUtf8("返回顶部↑"), m_backWidget);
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

int CPanoramaTelegraphList::ItemCount() const { return m_itemsLayout->count() - 1; }

CPanoramaTelegraphItem* CPanoramaTelegraphList::ItemAt(int index) const {
  if (index < 0 || index >= ItemCount()) return nullptr;
  return static_cast<CPanoramaTelegraphItem*>(m_itemsLayout->itemAt(index)->widget());
}

CPanoramaTelegraphItem* CPanoramaTelegraphList::MakeItem(const TelegraphItem& item) {
  auto* w = new CPanoramaTelegraphItem(m_services, m_itemsWidget);
  w->SetHighlight(item.recommend);
  w->SetTime(item.sort_score);
  w->SetContent(QString::fromStdWString(item.content));
  w->SetTelegraphId(item.id);
  w->SetSortScore(item.sort_score);
  w->SetShowUrl(item.showurl);
  return w;
}

void CPanoramaTelegraphList::RemoveItem(CPanoramaTelegraphItem* item) {
  m_itemsLayout->removeWidget(item);
  item->hide();
  item->deleteLater();
  if (m_byId.value(item->GetTelegraphId()) == item) m_byId.remove(item->GetTelegraphId());
}

void CPanoramaTelegraphList::ApplyTelegraphData(const ResponseTelegraphData& data) {
  LayoutBatch batch(m_itemsLayout);
  if (!data.added.empty() && data.added.front().sort_score > m_newestScore) {
    m_newFlash = true;
    m_newestScore = data.added.front().sort_score;
  }
  for (const TelegraphItem& item : data.added) InsertItem(MakeItem(item));
  for (const TelegraphItem& item : data.modified) {
    CPanoramaTelegraphItem* w = m_byId.value(item.id);
    if (!w) continue;
    // The flag first: the content's status reads it.
    w->SetHighlight(item.recommend);
    w->SetContent(QString::fromStdWString(item.content));
    w->SetShowUrl(item.showurl);
  }
  for (unsigned long id : data.removed) {
    if (CPanoramaTelegraphItem* w = m_byId.value(static_cast<int>(id))) RemoveItem(w);
  }
  RefreshDateLabels();
  ShowBackToTopBar();
  m_firstUpdate = false;
}

void CPanoramaTelegraphList::InsertItem(CPanoramaTelegraphItem* item) {
  // A flash that comes back (a later page, a new time) replaces its row.
  if (CPanoramaTelegraphItem* old = m_byId.value(item->GetTelegraphId())) RemoveItem(old);
  m_byId.insert(item->GetTelegraphId(), item);
  const int count = ItemCount();
  const QDate date = item->GetDate();
  const uint64_t score = item->GetSortScore();
  int position = count;
  // Newest day first, within a day the highest score first; equal scores
  // keep their arrival order.  Scan from the bottom: new pages land there.
  if (count > 0 && !(ItemAt(count - 1)->GetDate() > date)) {
    for (int i = 0; i < count; ++i) {
      CPanoramaTelegraphItem* at = ItemAt(i);
      const QDate atDate = at->GetDate();
      if (atDate > date) continue;
      if (atDate < date || at->GetSortScore() < score) {
        position = i;
        break;
      }
    }
  }
  m_itemsLayout->insertWidget(position, item);
  item->show();
}

void CPanoramaTelegraphList::RefreshDateLabels() {
  QDate previous;
  uint64_t oldest = UINT64_MAX;
  for (int i = 0, n = ItemCount(); i < n; ++i) {
    CPanoramaTelegraphItem* item = ItemAt(i);
    item->SetDateVisible(i == 0 || item->GetDate() != previous);
    previous = item->GetDate();
    oldest = std::min(oldest, item->GetSortScore());
  }
  m_oldestScore = oldest;
}

void CPanoramaTelegraphList::ShowBackToTopBar() {
  if (!m_firstUpdate && m_newFlash && m_scrollBar->value() > kBarHeight) {
    m_backWidget->raise();
    m_backWidget->show();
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
  if (m_scrollBar->maximum() - value < 5 && !m_earlierInFlight) {
    if (ITelegraphPublisher* publisher = m_services.flashes()) {
      m_earlierInFlight = true;
      const uint64_t last = m_oldestScore == UINT64_MAX ? 0 : m_oldestScore;
      lumisk::GuiGuard guard(this);
      publisher->RequestEarlierTelegraph(last, [this, guard](int error, std::list<TelegraphItem>* items) {
        std::list<TelegraphItem> copy;
        if (items) copy = *items;
        lumisk::PostToGui(guard, [this, error, copy] { OnEarlierTelegraph(error, copy); });
      });
    }
  }
  if (value <= m_scrollBar->minimum() + kBarHeight) HideBar();
}

void CPanoramaTelegraphList::OnEarlierTelegraph(int error, const std::list<TelegraphItem>& items) {
  (void)error;
  m_earlierInFlight = false;
  if (items.empty()) return;
  LayoutBatch batch(m_itemsLayout);
  for (const TelegraphItem& item : items) {
    auto* w = MakeItem(item);
    InsertItem(w);
    m_oldestScore = std::min(m_oldestScore, item.sort_score);
  }
  RefreshDateLabels();
  ShowBackToTopBar();
}

void CPanoramaTelegraphList::BackToListTopSlots() {
  m_scrollBar->setValue(m_scrollBar->minimum());
  HideBar();
}

void CPanoramaTelegraphList::OnTimerOut() {
  m_barTimer->stop();
  HideBar();
}

void CPanoramaTelegraphList::wheelEvent(QWheelEvent* event) {
  const int value = m_scrollBar->value();
  if ((event->angleDelta().y() < 0 && value == m_scrollBar->maximum()) || value <= m_scrollBar->minimum() + kBarHeight)
    OnScrollBarValueChanged(value);
  event->accept();
}

void CPanoramaTelegraphList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_itemsWidget->setMaximumWidth(width());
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
  if (m_publisher) m_publisher->Subscribe(this);
}

CPanoramaTelegraphWidget::~CPanoramaTelegraphWidget() {
  // After the service's teardown the factory gives null: nothing to leave.
  if (m_publisher && m_services.flashes() == m_publisher) m_publisher->Unsubscribe(this);
}

void CPanoramaTelegraphWidget::OnUpdate(int error, const void* data) {
  (void)error;
  if (!data) return;
  const ResponseTelegraphData copy = *static_cast<const ResponseTelegraphData*>(data);
  lumisk::PostToGui(m_gui, [this, copy] { UpdateTLGData(copy); });
}

void CPanoramaTelegraphWidget::UpdateTLGData(const ResponseTelegraphData& data) {
  if (data.added.empty() && data.modified.empty() && data.removed.empty()) return;
  m_list->ApplyTelegraphData(data);
}

void CPanoramaTelegraphWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_list->setGeometry(0, 0, width(), height());
}
