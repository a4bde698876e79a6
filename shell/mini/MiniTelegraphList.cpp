#include "mini/MiniTelegraphList.h"

#include <algorithm>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVariant>
#include <QWheelEvent>

#include "common/SerializeManager.h"
#include "common/SettingKeys.h"
#include "mini/MiniSupport.h"
#include "qtservices/GuiThread.h"
#include "shell/TelegraphPopNew.h"
#include "widgets/controls/NearViewRows.h"
#include "widgets/controls/RowEstimate.h"
#include "widgets/controls/RichTextLabel.h"
#include "widgets/framework/ChinaTime.h"
#include "widgets/framework/FennimorUtil.h"
#include "widgets/framework/ResizableFramelessWidget.h"

namespace {

const char kUiFont[] = "微软雅黑";

const char kItemStyle[] =
    "QLabel#MiniTelegraphItem_DateLabel{font-family:\"%1\";font-weight:bold;color:#ffffff;font-size:12px;"
    "background:qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #8a0808,stop:1 #b10114);"
    "border-top:7px solid #1d1d1d;border-bottom:1px solid #23272d;}"
    "QLabel#MiniTelegraphItem_DateLabel[broad=\"true\"][today=\"true\"],"
    "QLabel#MiniTelegraphItem_DateLabel[broad=\"true\"][today=\"false\"]{border-top:7px solid #23272d;}"
    "QLabel#MiniTelegraphItem_DateLabel[broad=\"false\"][today=\"true\"],"
    "QLabel#MiniTelegraphItem_DateLabel[broad=\"false\"][today=\"false\"]{border-top:1px solid #23272d;}"
    "QWidget#MiniTelegraphItem_Background{border-top:0;border-left:1px solid #373737;"
    "border-right:1px solid #23272d;border-bottom:1px solid #23272d;background:#1c1e22;}"
    "QWidget#MiniTelegraphItem_Background:hover{background:#171f2c;}"
    "QLabel#MiniTelegraphItem_TimeLabel,"
    "QLabel#MiniTelegraphItem_TimeLabel[red=\"true\"],QLabel#MiniTelegraphItem_TimeLabel[red=\"false\"]{"
    "font-family:\"%1\";font-weight:bold;font-size:12px;color:#00a0e9;background:transparent;}"
    "QLabel#MiniTelegraphItem_ReadCountLabel{font-family:\"%1\";font-size:10px;color:#999999;}"
    "QLabel#MiniTelegraphItem_ContLabel{font-family:\"%1\";font-weight:bold;font-size:13px;color:#ffcc33;"
    "background:transparent;}"
    "QLabel#MiniTelegraphItem_ContLabel[red=\"false\"]{color:#ffcc33;}"
    "QLabel#MiniTelegraphItem_ContLabel[red=\"true\"]{color:#ff0000;}"
    "QLabel#MiniTelegraphItem_ContLabel[enter=\"true\"][red=\"true\"],"
    "QLabel#MiniTelegraphItem_ContLabel[enter=\"true\"][red=\"false\"]{color:#ff9a00;}";

const char kListStyle[] =
    "QScrollArea#MiniTelegraphList_ScrollArea,QWidget#MiniTelegraphList_Spacing{background:#1d1d1d;}"
    "QWidget#MiniTelegraphList_ListItemsWidget{background:#000000;}"
    "QScrollArea#MiniTelegraphList_ScrollArea QScrollBar:vertical{width:10px;background:transparent;"
    "margin:0px 0px 0px 2px;padding-top:3px;padding-bottom:2px;}"
    "QScrollArea#MiniTelegraphList_ScrollArea QScrollBar::handle:vertical{width:8px;background:#404245;"
    "min-height:30px;border-radius:3px;}"
    "QScrollArea#MiniTelegraphList_ScrollArea QScrollBar::handle:vertical:hover{background:#535457;}"
    "QScrollArea#MiniTelegraphList_ScrollArea QScrollBar::add-line:vertical{height:6px;"
    "background:rgb(26, 27, 29);subcontrol-position:bottom;}"
    "QScrollArea#MiniTelegraphList_ScrollArea QScrollBar::sub-line:vertical{height:7px;"
    "background:rgb(26, 27, 29);subcontrol-position:top;}"
    "QScrollArea#MiniTelegraphList_ScrollArea QScrollBar::up-arrow:vertical,"
    "QScrollArea#MiniTelegraphList_ScrollArea QScrollBar::down-arrow:vertical{width:11px;height:5px;"
    "background:transparent;border:2px solid rgb(26, 27, 29);}"
    "QScrollArea#MiniTelegraphList_ScrollArea QScrollBar::add-page:vertical{background:rgb(26, 27, 29);"
    "border-bottom-left-radius:6px;border-bottom-right-radius:6px;}"
    "QScrollArea#MiniTelegraphList_ScrollArea QScrollBar::sub-page:vertical{background:rgb(26, 27, 29);"
    "border-top-left-radius:6px;border-top-right-radius:6px;}";

// Set on a parent whose style sheet styles the items made in it.
const char kStylesItems[] = "quorvaneStylesItems";

// Re-evaluates the property selectors of a widget's style sheet rules.  A
// widget not polished yet (an item being filled for the first time) reads
// them when it is.
void Repolish(QWidget* widget) {
  if (!widget->testAttribute(Qt::WA_WState_Polished)) return;
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}

QDate Today() { return FennimorUtil::ServerToday(); }

}  // namespace

// ---- MiniTelegraphItem ----

// The text's room: 22 px in from the left and 18 from the right, 21 px down
// under a strip (27 without) and 6 px above the read count, which keeps
// 22 px on its left and 16 below it.
namespace {
constexpr int kTextLeft = 22;
constexpr int kReadCountBottom = 16;
}  // namespace

MiniTelegraphItem::MiniTelegraphItem(QWidget* parent) : FlashRow(parent, Insets{kTextLeft, 18, 21, 27, 6}) {
  InitializeUI();
  // Items in the column take their style from it, parsed once for all of
  // them; an item on its own carries the style itself.
  if (!parent || !parent->property(kStylesItems).toBool()) LoadStyle();
}

MiniTelegraphItem::~MiniTelegraphItem() = default;

void MiniTelegraphItem::InitializeUI() {
  QLabel* date = DateLabel();
  date->setObjectName("MiniTelegraphItem_DateLabel");
  date->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
  date->setContentsMargins(22, 0, 0, 0);
  date->setFixedHeight(30);

  Background()->setObjectName("MiniTelegraphItem_Background");
  Background()->setAttribute(Qt::WA_StyledBackground);
  ResizableFramelessWidget::SetEventFilterToTopParent(Background());

  QLabel* content = ContentLabel();
  content->setObjectName("MiniTelegraphItem_ContLabel");
  QFont font(kUiFont);
  font.setPixelSize(12);
  content->setFont(font);
  content->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  // The list opens the links, through the checked opener.
  content->setOpenExternalLinks(false);
  TimeLabel()->setObjectName("MiniTelegraphItem_TimeLabel");
  // Drawn over the text's first line; clicks go to the text's links.
  TimeLabel()->setAttribute(Qt::WA_TransparentForMouseEvents);

  m_readCountLabel = new QLabel(Background());
  m_readCountLabel->setObjectName("MiniTelegraphItem_ReadCountLabel");
}

int MiniTelegraphItem::ReadCountHeight() const {
  if (m_readCountHeight < 0 || m_readCountLabel->font() != m_readCountFont) {
    m_readCountFont = m_readCountLabel->font();
    m_readCountHeight = m_readCountLabel->sizeHint().height();
  }
  return m_readCountHeight;
}

int MiniTelegraphItem::FooterHeight() const { return ReadCountHeight() + kReadCountBottom; }

void MiniTelegraphItem::ArrangeFooter(int top) {
  // The count's row ends in a stretch: the label is as wide as its text.
  PlaceWidget(m_readCountLabel, QRect(kTextLeft, top, m_readCountLabel->sizeHint().width(), ReadCountHeight()));
}

QString MiniTelegraphItem::StyleSheet() { return QString(kItemStyle).arg(kUiFont); }

void MiniTelegraphItem::LoadStyle() { setStyleSheet(StyleSheet()); }

bool MiniTelegraphItem::IsFontInstalled(const QString& family) {
  return QFontDatabase().families().contains(family, Qt::CaseSensitive);
}

void MiniTelegraphItem::SetTime(uint64_t score) {
  const QDateTime time = FennimorUtil::FlashTime(score);
  TimeLabel()->setText(QString("<p style='line-height:20px'>%1</p>").arg(time.toString("hh:mm")));
  m_date = time.date();
  DateLabel()->setText(m_date.toString(QString::fromUtf8("yyyy年MM月dd日")));
}

// The spaces leave room for the time laid over the first line.  The counts
// suit the UI font and its usual stand-in; a substitute with narrower
// spaces gets as many more as the time needs, so the two never overlap.
int MiniTelegraphItem::IndentSpaces() {
  // Fonts do not change while the client runs: measured once.
  static const int spaces = [] {
    const int least = IsFontInstalled(QString::fromUtf8(kUiFont)) ? 12 : 7;
    // The fonts the item's style gives the two labels.
    QFont timeFont(QString::fromUtf8(kUiFont));
    timeFont.setPixelSize(12);
    timeFont.setBold(true);
    QFont textFont(QString::fromUtf8(kUiFont));
    textFont.setPixelSize(13);
    textFont.setBold(true);
    const int time = QFontMetrics(timeFont).horizontalAdvance(QStringLiteral("00:00"));
    const int space = QFontMetrics(textFont).horizontalAdvance(QChar(0x00a0));
    if (space <= 0) return least;
    return std::max(least, (time + space - 1) / space + 1);  // and one space of gap
  }();
  return spaces;
}

void MiniTelegraphItem::SetContent(const QString& text) {
  const QString indent = QString("&nbsp;").repeated(IndentSpaces());
  ContentLabel()->setText(
      QString("<p style='line-height:20px'>%1%2</p>").arg(indent, FennimorUtil::TranslationContent(text)));
}

void MiniTelegraphItem::SetReadCount(int count) {
  m_readCountLabel->setText(QString::fromUtf8("阅：") + QString::number(count));
  if (isVisible()) Arrange();
}

void MiniTelegraphItem::SetRed(bool on) {
  // Restyling is the dear part of filling an item (items are re-filled as
  // the column scrolls): only when the colour changes.
  const QVariant was = ContentLabel()->property("red");
  if (was.isValid() && was.toBool() == on) return;
  ContentLabel()->setProperty("red", on);
  TimeLabel()->setProperty("red", on);
  Repolish(ContentLabel());
  Repolish(TimeLabel());
}

void MiniTelegraphItem::ShowDate(bool on) {
  if (on == !DateLabel()->isHidden()) return;
  DateLabel()->setVisible(on);
  // A hidden item is placed when it is shown.
  if (isVisible()) Arrange();
}

void MiniTelegraphItem::SetStripForm(bool everNarrow, bool broad) {
  // The property's value tells the form (none: wide, as born), and with it
  // the height.
  const QVariant form = everNarrow ? QVariant(broad) : QVariant();
  if (DateLabel()->property("broad") == form) return;
  DateLabel()->setProperty("broad", form);
  DateLabel()->setProperty("today", everNarrow ? QVariant(m_date == Today()) : QVariant());
  Repolish(DateLabel());
  DateLabel()->setFixedHeight(broad ? 30 : 24);
  if (isVisible()) Arrange();
}

void MiniTelegraphItem::SetHovered(bool on) {
  ContentLabel()->setProperty("enter", on);
  Repolish(ContentLabel());
}

void MiniTelegraphItem::enterEvent(QEvent* event) {
  SetHovered(true);
  QWidget::enterEvent(event);
}

void MiniTelegraphItem::leaveEvent(QEvent* event) {
  SetHovered(false);
  QWidget::leaveEvent(event);
}

// ---- MiniTelegraphList ----

MiniTelegraphList::MiniTelegraphList(const shell::Services& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  LoadStyle();
  InitializeUI();
}

MiniTelegraphList::~MiniTelegraphList() = default;

void MiniTelegraphList::InitializeUI() {
  auto* row = new QHBoxLayout(this);
  row->setSpacing(0);
  row->setContentsMargins(0, 0, 0, 0);

  m_scrollArea = new QScrollArea(this);
  m_scrollArea->setFrameShape(QFrame::NoFrame);
  m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scrollArea->setContextMenuPolicy(Qt::NoContextMenu);
  m_scrollArea->setObjectName("MiniTelegraphList_ScrollArea");
  m_scrollBar = m_scrollArea->verticalScrollBar();
  m_scrollBar->setContextMenuPolicy(Qt::NoContextMenu);
  connect(m_scrollBar, &QScrollBar::valueChanged, this, &MiniTelegraphList::OnScrollBarValueChanged);
  row->addWidget(m_scrollArea);

  m_itemsWidget = new QWidget(this);
  m_itemsWidget->setObjectName("MiniTelegraphList_ListItemsWidget");
  m_itemsWidget->setAttribute(Qt::WA_StyledBackground);
  m_itemsWidget->setStyleSheet(MiniTelegraphItem::StyleSheet());
  m_itemsWidget->setProperty(kStylesItems, true);
  m_scrollArea->setWidget(m_itemsWidget);

  m_column = std::make_unique<FlashColumn<Row>>(m_scrollArea, Delegate());

  auto* spacing = new QWidget(this);
  spacing->setObjectName("MiniTelegraphList_Spacing");
  spacing->setAttribute(Qt::WA_StyledBackground);
  spacing->setFixedWidth(2);
  ResizableFramelessWidget::SetEventFilterToTopParent(spacing);
  row->addWidget(spacing);
}

NearViewRows::Delegate MiniTelegraphList::Delegate() {
  NearViewRows::Delegate rows;
  rows.create = [this](QWidget* parent) { return MakeItem(parent); };
  rows.fill = [this](int index, QWidget* item) { FillItem(index, static_cast<MiniTelegraphItem*>(item)); };
  rows.estimate = [this](int index, int width) { return Estimate((*m_column)[index], width); };
  // Every item is re-filled, a day's first too (its strip is set for the
  // row it shows).  A hover it never saw the end of belongs to the flash it
  // showed.
  rows.giveBack = [](QWidget* widget) {
    auto* item = static_cast<MiniTelegraphItem*>(widget);
    if (item->ContentLabel()->property("enter").toBool()) item->SetHovered(false);
    return true;
  };
  return rows;
}

void MiniTelegraphList::LoadStyle() { setStyleSheet(kListStyle); }

int MiniTelegraphList::ItemCount() const { return m_column->Count(); }

namespace {
constexpr int kTextInset = 40;  // the text's left and right margins
constexpr int kLineHeight = 20;
}  // namespace

// A height for a row without a widget: the text's wrapped lines at the
// column's width, and the day strip.  The one-line height and the text's
// font are taken once from a real item, so estimates match the fonts at
// hand; the lines are never more than the item will have.
int MiniTelegraphList::Estimate(const Row& row, int width) {
  static RowEstimate estimate = [] {
    MiniTelegraphItem item(nullptr);
    item.SetTime(0);
    item.SetContent(QStringLiteral("0"));
    item.SetReadCount(0);
    item.ShowDate(false);
    RowEstimate one;
    one.Calibrate(&item, item.ContentLabel(), QString(MiniTelegraphItem::IndentSpaces(), QChar(0x00a0)), kLineHeight,
                  kTextInset);
    return one;
  }();
  int height = estimate.Height(row.content, width);
  // The strip's height, less the text's smaller top margin under it.
  if (row.showDate) height += (row.broad ? 30 : 24) - 6;
  return height;
}

MiniTelegraphItem* MiniTelegraphList::MakeItem(QWidget* parent) {
  auto* item = new MiniTelegraphItem(parent);
  connect(item->ContentLabel(), &QLabel::linkActivated, this,
          [this](const QString& link) { FennimorUtil::OpenWebLink(link, m_services.openUrl); });
  return item;
}

void MiniTelegraphList::FillItem(int index, MiniTelegraphItem* item) const {
  const Row& row = (*m_column)[index];
  item->SetTime(ShownScore(row.place, row.seconds));
  item->SetContent(row.content);
  item->SetReadCount(row.readCount);
  item->SetId(row.id);
  item->SetRed(row.red);
  item->ShowDate(row.showDate);
  if (row.showDate) item->SetStripForm(row.narrowed, row.broad);
}

void MiniTelegraphList::Touched::Inserted(int at) {
  // The rows from `at` on move down one.
  if (from >= at) ++from;
  if (to >= at) ++to;
  // The new row and the one below it.
  from = from < 0 ? at : std::min(from, at);
  to = std::max(to, at + 1);
}

void MiniTelegraphList::Touched::Removed(int at) {
  if (from > at) --from;
  if (to > at) --to;
  // The row that takes its place.
  from = from < 0 ? at : std::min(from, at);
  to = std::max(to, at);
}

void MiniTelegraphList::InsertRow(const TelegraphItem& flash, Touched* touched) {
  Row fresh;
  fresh.id = flash.id;
  fresh.place = FlashPlace::Of(flash.sort_score);
  fresh.seconds = static_cast<uint32_t>(flash.sort_score);
  fresh.content = QString::fromStdWString(flash.content);
  fresh.readCount = flash.reading_num;
  fresh.red = flash.recommend || flash.bold;
  const int at = m_column->Put(std::move(fresh), [this, touched](int row) { RemoveRow(row, touched); });
  if (at >= 0) touched->Inserted(at);
}

void MiniTelegraphList::RemoveRow(int index, Touched* touched) {
  m_column->Take(index);
  touched->Removed(index);
}

void MiniTelegraphList::UpdateData(const ResponseTelegraphData* data) {
  if (!data) return;
  if (!data->added.empty()) {
    const int level =
        common::settings::Get(mini::UserSection(m_services), common::settings::kMessageLevel);
    if (!m_firstUpdate && level == 2) ShowPopNew(*data, false);
    if (!m_firstUpdate && level == 1) ShowPopNew(*data, true);
    if (data->added.front().sort_score > m_newest) m_newest = data->added.front().sort_score;
    m_firstUpdate = false;
  }
  Touched touched;
  for (const TelegraphItem& flash : data->added) InsertRow(flash, &touched);
  for (const TelegraphItem& flash : data->modified) {
    const int index = m_column->Find(flash.id);
    if (index < 0) continue;
    // It keeps its place (and its day's strip), whatever its time now.
    Row& row = (*m_column)[index];
    row.seconds = static_cast<uint32_t>(flash.sort_score);
    row.content = QString::fromStdWString(flash.content);
    row.readCount = flash.reading_num;
    row.red = flash.recommend || flash.bold;
    m_column->Update(index);
  }
  for (unsigned long id : data->removed) {
    const int index = m_column->Find(static_cast<int>(id));
    if (index >= 0) RemoveRow(index, &touched);
  }
  UpdateDateLabels(touched);
  m_column->Place();
}

void MiniTelegraphList::ShowPopNew(const ResponseTelegraphData& data, bool markedOnly) {
  if (data.added.empty()) return;
  const TelegraphItem* candidate = nullptr;
  if (!markedOnly) {
    if (data.added.front().sort_score > m_newest) candidate = &data.added.front();
  } else {
    for (const TelegraphItem& flash : data.added) {
      if (flash.sort_score <= m_newest) break;
      if (flash.bold || flash.recommend) {
        candidate = &flash;
        break;
      }
    }
  }
  if (!candidate) return;
  auto* toast = new TelegraphPopNew(m_services, nullptr);
  connect(toast, &TelegraphPopNew::ShowMiniWidget, this, &MiniTelegraphList::TelegraphPopNewClick);
  toast->SetDelayTime(0);
  toast->SetContent(*candidate);
  toast->show();
}

// A row's strip depends only on the row above it: only the rows an update
// put in or moved next to another are looked at, and only those whose strip
// comes or goes, or changes its width, are touched.
void MiniTelegraphList::UpdateDateLabels(const Touched& touched) {
  const int last = std::min(touched.to, ItemCount() - 1);
  if (touched.from < 0 || touched.from > last) return;
  FlashColumn<Row>& rows = *m_column;
  QDate previous = touched.from > 0 ? rows[touched.from - 1].place.date : QDate();
  for (int i = touched.from; i <= last; ++i) {
    Row& row = rows[i];
    const bool showDate = row.place.date != previous;
    const bool broad = showDate ? i != 0 : row.broad;
    previous = row.place.date;
    if (showDate == row.showDate && broad == row.broad) continue;
    row.showDate = showDate;
    row.broad = broad;
    if (showDate && !broad) row.narrowed = true;
    rows.Update(i);
  }
}

void MiniTelegraphList::UpdateCountInfo(const CountInfoMap* counts) {
  if (!counts) return;
  for (const auto& entry : *counts) {
    const int index = m_column->Find(static_cast<int>(entry.first));
    if (index < 0) continue;
    (*m_column)[index].readCount = entry.second.reading_num;
    if (QWidget* item = m_column->View()->WidgetAt(index))
      static_cast<MiniTelegraphItem*>(item)->SetReadCount(entry.second.reading_num);
  }
}

void MiniTelegraphList::OnScrollBarValueChanged(int value) {
  // Decided on the range the user saw, before rows made now correct it.
  const bool nearEnd = m_scrollBar->maximum() - value < 5;
  m_column->View()->Scrolled();
  if (!nearEnd || m_loadingEarlier) return;
  ITelegraphPublisher* publisher = m_services.flashes();
  if (!publisher) return;
  m_loadingEarlier = true;
  const uint64_t lastTime = m_column->EarliestScore();
  auto earlier = lumisk::OnGui(
      this, [this](int error, const std::list<TelegraphItem>& flashes) { OnEarlierTelegraph(error, flashes); });
  publisher->RequestEarlierTelegraph(lastTime, [earlier](int error, std::list<TelegraphItem>* flashes) {
    std::list<TelegraphItem> copy;
    if (flashes) copy = *flashes;
    earlier(error, copy);
  });
}

void MiniTelegraphList::wheelEvent(QWheelEvent* event) {
  // At the end the value does not change, yet a turn downwards asks for more.
  if (event->angleDelta().y() < 0 && m_scrollBar->value() == m_scrollBar->maximum()) {
    OnScrollBarValueChanged(m_scrollBar->value());
  }
  event->accept();
}

void MiniTelegraphList::OnEarlierTelegraph(int, const std::list<TelegraphItem>& flashes) {
  m_loadingEarlier = false;
  if (flashes.empty()) return;
  Touched touched;
  for (const TelegraphItem& flash : flashes) InsertRow(flash, &touched);
  UpdateDateLabels(touched);
  m_column->Place();
}

void MiniTelegraphList::TelegraphPopNewClick(bool) {
  m_scrollBar->setValue(0);
  emit ShowMiniTelegraph();
}
