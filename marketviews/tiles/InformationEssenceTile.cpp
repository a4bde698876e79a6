/*
 * Shows a list of articles with a heading above the first row of each day, and opens an article on
 * a double click. The list attaches to its subject when it is built; the tile asks for a fetch
 * whenever its bar is shown, and the answer comes back through OnUpdate. There it is copied and
 * posted to the GUI side, where UpdateEssenceList refills a fixed pool of rows. Construct has to
 * run before OnBarShow, since without a list there is nothing to refresh.
 */
#include "marketviews/tiles/InformationEssenceTile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "widgets/controls/LabelLink.h"
#include "widgets/framework/ResizableFramelessWidget.h"
#include "widgets/framework/FennimorUtil.h"
#include "widgets/framework/ChinaTime.h"

namespace {
// The 40 pixels of the time label and 10 to spare: a row 300 wide elides its title at 250.
constexpr int kTitleRoom = 50;
}

// ---- one article ----

CInformationEssenceItem::CInformationEssenceItem(const stock::InfoServices& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setAlignment(Qt::AlignTop);
  m_background = new QWidget(this);
  m_background->setObjectName("InformationEssenceItem_Background");
  layout->addWidget(m_background);
  auto* backLayout = new QVBoxLayout(m_background);
  backLayout->setContentsMargins(0, 0, 0, 0);
  backLayout->setSpacing(0);
  auto* inner = new QWidget(m_background);
  inner->setAttribute(Qt::WA_TranslucentBackground);
  backLayout->addWidget(inner);
  auto* innerLayout = new QVBoxLayout(inner);
  innerLayout->setContentsMargins(0, 0, 0, 0);
  innerLayout->setSpacing(0);

  m_dateLabel = new QLabel(inner);
  m_dateLabel->setObjectName("InformationEssenceItem_DateLabel");
  m_dateLabel->hide();
  m_dateLabel->setFixedHeight(22);
  m_dateLabel->setContentsMargins(5, 0, 0, 0);
  m_dateLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  innerLayout->addWidget(m_dateLabel);

  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  m_timeLabel = new QLabel(inner);
  m_timeLabel->setObjectName("InformationEssenceItem_TimeLabel");
  m_timeLabel->setFixedSize(40, 40);
  m_timeLabel->setAlignment(Qt::AlignCenter);
  m_titleLabel = new LabelLink(inner);
  m_titleLabel->setObjectName("InformationEssenceItem_TitleLabel");
  m_titleLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_titleLabel->setWordWrap(true);
  row->addWidget(m_timeLabel);
  row->addWidget(m_titleLabel);
  innerLayout->addLayout(row);

  ResizableFramelessWidget::SetEventFilterToTopParent(inner);
  ResizableFramelessWidget::SetEventFilterToTopParent(m_timeLabel);
  ResizableFramelessWidget::SetEventFilterToTopParent(m_titleLabel);
}

QLabel* CInformationEssenceItem::TitleLabel() const { return m_titleLabel; }

// Elides from the stored full title, never from the label's text, so a row that grows wider gets
// back the words it had lost.
void CInformationEssenceItem::ShowTitle(int width) {
  FennimorUtil::SetPlainText(m_titleLabel, fontMetrics().elidedText(QString::fromStdWString(m_title), Qt::ElideRight, width));
}

void CInformationEssenceItem::SetTitle(const std::wstring& title) {
  m_title = title;
  ShowTitle(m_titleLabel->width());
}

// The raw time is kept as well as the texts, because a double click formats it again with the full
// date.
void CInformationEssenceItem::SetCreateTime(long long ctime) {
  m_ctime = ctime;
  const QDateTime time = FennimorUtil::ChinaTime(ctime);
  const QString date = time.toString(QString::fromUtf8("yyyy年MM月dd日"));
  m_dateText = date.toStdWString();
  m_dateLabel->setText(date);
  m_timeLabel->setText(time.toString("hh:mm"));
}

void CInformationEssenceItem::SetDateVisible(bool visible) { m_dateLabel->setVisible(visible); }

void CInformationEssenceItem::mouseDoubleClickEvent(QMouseEvent* event) {
  m_services.openArticle(QString::fromStdWString(m_showUrl),
                         FennimorUtil::ChinaTime(m_ctime).toString("yyyy-MM-dd  hh:mm"), this);
  // Accepting ends the event here; otherwise Qt would pass the double click on to the parent
  // widgets.
  event->accept();
}

void CInformationEssenceItem::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ShowTitle(width() - kTitleRoom);
}

// ---- the list ----

CInformationEssenceList::CInformationEssenceList(const stock::InfoServices& services, QWidget* parent)
    : QWidget(parent), m_services(services), m_gui(this) {
  setObjectName("CInformationEssenceList_thisWidget");
  auto* layout = new QHBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  m_scrollArea = new QScrollArea(this);
  m_scrollArea->setFrameShape(QFrame::NoFrame);
  // A bar that is always there keeps the view's width the same for short and long lists, so titles
  // are not elided anew when the row count changes.
  m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scrollArea->setContextMenuPolicy(Qt::NoContextMenu);
  m_scrollBar = m_scrollArea->verticalScrollBar();
  m_scrollBar->setContextMenuPolicy(Qt::NoContextMenu);
  m_scrollArea->setWidgetResizable(true);
  connect(m_scrollBar, &QScrollBar::valueChanged, this, &CInformationEssenceList::OnScrollBarValueChanged);
  layout->addWidget(m_scrollArea);
  m_itemsWidget = new QWidget(m_scrollArea);
  m_itemsWidget->setObjectName("InformationEssenceList_ListItemsWidget");
  m_itemsLayout = new QVBoxLayout(m_itemsWidget);
  m_itemsLayout->setSpacing(0);
  m_itemsLayout->setContentsMargins(0, 0, 0, 0);
  // A short list keeps its rows' heights and stands at the top.
  m_itemsLayout->setAlignment(Qt::AlignTop);
  m_scrollArea->setWidget(m_itemsWidget);

  m_subject = m_services.essence();
  if (m_subject) m_subject->Attach(this);
}

CInformationEssenceList::~CInformationEssenceList() {
  // The subject may have been torn down or replaced since the list was built. The factory is asked
  // again, and the stored pointer is used only if it is still the one handed out.
  if (m_subject && m_services.essence() == m_subject) m_subject->Detach(this);
}

void CInformationEssenceList::OnUpdate(const std::list<InformationEssence>& list) {
  if (list.empty()) return;
  // The reference belongs to the caller and the posted work runs later, so the work carries a
  // copy. An empty list has already returned, which leaves the rows as they were.
  std::list<InformationEssence> copy = list;
  lumisk::PostToGui(m_gui, [this, copy] { UpdateEssenceList(copy); });
}

void CInformationEssenceList::Refresh() {
  if (IInformationEssence* essence = m_services.essence()) essence->FetchInformationEssence(0, 0, kPoolSize);
}

int CInformationEssenceList::ItemCount() const { return m_itemsLayout->count(); }

CInformationEssenceItem* CInformationEssenceList::ItemAt(int index) const {
  if (index < 0 || index >= ItemCount()) return nullptr;
  // The cast holds because UpdateEssenceList is the only place that fills this layout, and it adds
  // nothing but these items.
  return static_cast<CInformationEssenceItem*>(m_itemsLayout->itemAt(index)->widget());
}

// The first call makes the whole pool, hidden; later calls reuse it and hide what the new list
// does not fill. With three articles, rows 0 to 2 are filled and shown and the rest stay hidden.
// Articles beyond the pool's size are ignored.
void CInformationEssenceList::UpdateEssenceList(const std::list<InformationEssence>& list) {
  m_scrollBar->setValue(m_scrollBar->minimum());
  const int n = static_cast<int>(std::min<std::size_t>(list.size(), kPoolSize));
  if (ItemCount() == 0) {
    for (int i = 0; i < kPoolSize; ++i) {
      auto* item = new CInformationEssenceItem(m_services, m_itemsWidget);
      item->hide();
      m_itemsLayout->addWidget(item);
    }
  } else {
    for (int i = n; i < kPoolSize; ++i) ItemAt(i)->hide();
  }
  int k = 0;
  for (auto it = list.begin(); it != list.end() && k < n; ++it, ++k) {
    CInformationEssenceItem* item = ItemAt(k);
    item->SetEssenceId(it->id);
    item->SetTitle(it->title);
    item->SetBrief(it->brief);
    item->SetContent(it->content);
    item->SetSortScore(it->sort_score);
    item->SetShowUrl(it->showurl);
    item->SetCreateTime(it->ctime);
    item->show();
  }
  // Runs after every row has its new date, since each row is compared with the one above. Dates of
  // the 5th, 5th and 4th give headings on rows 0 and 2. An empty date on either side gives none,
  // except on row 0, which always has one.
  for (int i = 0; i < n; ++i) {
    const std::wstring date = ItemAt(i)->GetDate();
    const std::wstring previous = i > 0 ? ItemAt(i - 1)->GetDate() : std::wstring();
    ItemAt(i)->SetDateVisible(i == 0 || (date != previous && !date.empty() && !previous.empty()));
  }
}

// Presses and wheel turns that reach the list end here and do not go on to the widgets around it.
void CInformationEssenceList::mousePressEvent(QMouseEvent* event) { event->accept(); }

void CInformationEssenceList::wheelEvent(QWheelEvent* event) { event->accept(); }

void CInformationEssenceList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The horizontal scroll bar is off, so content wider than the list would be cut off with no way
  // to reach it.
  m_itemsWidget->setMaximumWidth(width());
}

// ---- the tile ----

CInformationEssenceWidget::CInformationEssenceWidget(QWidget* parent, const stock::InfoServices& services)
    : QWidget(parent), m_services(services) {}

void CInformationEssenceWidget::Construct() {
  // A second call would otherwise put another layout and another list on the same widget.
  if (m_list) return;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* inner = new QVBoxLayout;
  inner->setSpacing(0);
  inner->setContentsMargins(0, 0, 0, 0);
  m_list = new CInformationEssenceList(m_services, this);
  inner->addWidget(m_list);
  outer->addLayout(inner);
}

void CInformationEssenceWidget::OnBarShow(bool shown) {
  if (shown && m_list) m_list->Refresh();
}

void CInformationEssenceWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Resizes can come before Construct, when there is no list yet.
  if (m_list) m_list->setGeometry(0, 0, width(), height());
}
