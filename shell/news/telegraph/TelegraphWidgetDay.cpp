#include "shell/TelegraphWidgetDay.h"

#include <QEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariant>

#include "base/ProgramLog.h"
#include "common/TimeUtils.h"
#include "messages/CollectionMessages.h"
#include "qtservices/GuiThread.h"
#include "qtservices/Utils.h"
#include "widgets/controls/NearViewRows.h"
#include "widgets/controls/RowEstimate.h"
#include "widgets/controls/OneLineLabel.h"
#include "widgets/web/CWebLocalView.h"
#include "usercenter/UserCollection.h"
#include "widgets/controls/CLabelBrowser.h"
#include "widgets/controls/LabelLink.h"
#include "widgets/controls/SendPromptMessage.h"
#include "widgets/framework/ChinaTime.h"
#include "widgets/framework/FennimorUtil.h"

#include <algorithm>

namespace telegraph {
int64_t FlashSeconds(uint64_t sortScore) { return static_cast<int64_t>(sortScore & 0xffffffffull); }

QDateTime FlashTime(uint64_t seconds) { return FennimorUtil::ChinaTime(FlashSeconds(seconds)); }
}  // namespace telegraph

namespace {

const char kButtonSheet[] =
    "QPushButton{border-image:url(%1);}QPushButton:hover{border-image:url(%2);}"
    "QPushButton:pressed{border-image:url(%3);}";
const char kCollected[] = ":/telegraph/Resources/telegraph/Collection.png";
const char kNotCollected[] = ":/telegraph/Resources/telegraph/CollectionNo.png";
const char kComment[] = ":/telegraph/Resources/telegraph/Comment.png";

QString ButtonSheet(const char* picture) { return QString(kButtonSheet).arg(picture, picture, picture); }

QString TextSheet(const char* color) {
  return QString(
             "CLabelBrowser{font-weight:bold;border:0;background:transparent;text-align:left;color:%1;"
             "font-size:14px;}")
      .arg(color);
}

// What a shown row tells about all rows: the width it leaves for its text,
// the height it adds to the text's lines and the text's font.  Rows not made
// yet are given a height from these; a made row measures itself.
RowEstimate& Estimates() {
  static RowEstimate estimate;
  return estimate;
}

constexpr int kDayLineHeight = 23;  // the text's line-height
constexpr int kGuessedRowHeight = 78;
constexpr int kHeaderHeight = 30;

}  // namespace

// ---- CTelegraphSeparateItem ----

CTelegraphSeparateItem::CTelegraphSeparateItem(QWidget* parent, int showTitle)
    : QWidget(parent), m_showTitle(showTitle) {
  setFixedHeight(30);
  setObjectName("SeparateItem");
  QHBoxLayout* row = new QHBoxLayout;
  row->setContentsMargins(0, 2, 0, 0);
  row->setSpacing(0);
  m_dateLabel = new LaidOutLabel<QLabel>(this);
  m_dateLabel->setFixedWidth(160);
  m_dateLabel->setAlignment(Qt::AlignCenter);
  m_dateLabel->setObjectName("CTelegraphSeparateItem_DateLabel");
  QLabel* title = new LaidOutLabel<QLabel>(this);
  title->setFixedWidth(100);
  title->setAlignment(Qt::AlignCenter);
  title->setObjectName("CTelegraphSeparateItem_TitleLabel");
  title->setText(QString::fromUtf8("Quorvane快讯"));
  QLabel* rhythm = new LaidOutLabel<QLabel>(this);
  rhythm->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  rhythm->setObjectName("CTelegraphSeparateItem_FrushTitle");
  rhythm->setText(QString::fromUtf8("10秒自动刷新"));
  row->addWidget(m_dateLabel);
  row->addWidget(title);
  row->addWidget(rhythm);
  if (showTitle == 0) {
    title->hide();
    rhythm->hide();
    QLabel* spacing = new QLabel(this);
    spacing->setObjectName("CTelegraphSeparateItem_SpaingLabel");
    row->addWidget(spacing);
  }
  FennimorUtil::ResetStyleSheet(this);
  QWidget* border = new QWidget(this);
  border->setObjectName("SeparateItemBorder");
  border->setLayout(row);
  QVBoxLayout* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(border);
}

void CTelegraphSeparateItem::SetDate(QDate date) {
  if (!date.isValid()) return;
  m_date = date;
  m_dateLabel->setText(DateText());
}

QString CTelegraphSeparateItem::DateText() const {
  if (!m_date.isValid()) return QString();
  return m_date.toString(QString::fromUtf8("yyyy年MM月dd日 ")) + utils::GetDayOfWeek(m_date);
}

void CTelegraphSeparateItem::SetFirst(bool) { FennimorUtil::ResetStyleSheet(this); }

// ---- CTelegraphWidgetItem ----

// The time's column and the text's room: the text 20 px right of the
// 65 px time and 34 px in from the right, 10 px down and 5 px above the
// footer, which keeps 5 px above and below its parts.
namespace {
constexpr FlashRow::Insets kRowInsets{0, 34, 10, 10, 5};
constexpr int kFooterPad = 5;

// The row gives the text its document's height at its width.
QWidget* RowText(QWidget* parent) { return new CLabelBrowser(parent); }
}  // namespace

CTelegraphWidgetItem::CTelegraphWidgetItem(const shell::Services& services, QWidget* parent)
    : FlashRow(parent, kRowInsets, TimeColumn{65, 20}, &RowText), m_services(services) {
  setAutoFillBackground(true);
  setObjectName("TelegraphWidgetItem");
  Frame()->setObjectName("ItemFrameBorder");

  QLabel* time = TimeLabel();
  time->setObjectName("TelegraphTime");
  time->setTextFormat(Qt::PlainText);
  time->setContentsMargins(0, 5, 0, 0);
  time->setAlignment(Qt::AlignRight);

  m_text = static_cast<CLabelBrowser*>(TextWidget());
  m_text->setObjectName("TelegraphContent");
  m_text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  // The text's lines keep their glyphs from their layout on: a paint would
  // otherwise shape the text again each time.  Told before the document
  // lays out what changed.
  QTextDocument* doc = m_text->document();
  connect(doc, &QTextDocument::contentsChange, this, [doc](int from, int, int added) {
    for (QTextBlock block = doc->findBlock(from); block.isValid() && block.position() <= from + added;
         block = block.next())
      block.layout()->setCacheEnabled(true);
  });

  // The footer, right-aligned: "阅" and the read count, the collect box,
  // the comments button and the comment count.
  m_readLabel = new LaidOutLabel<QLabel>(QString::fromUtf8("阅"), Frame());
  m_readLabel->setObjectName("TelegraphReadLabel");
  m_readNumber = new OneLineLabel<QLabel>(Frame());
  m_readNumber->setObjectName("TelegraphReadNumber");
  m_readNumber->setFixedWidth(80);

  m_collectBox = new QWidget(Frame());
  m_collectBox->setFixedWidth(60);
  m_collectButton = new QPushButton(m_collectBox);
  m_collectButton->setObjectName("TelegraphCollectionButton");
  m_collectButton->setFixedSize(18, 18);
  m_collectButton->setStyleSheet(ButtonSheet(kNotCollected));
  connect(m_collectButton, &QPushButton::clicked, this, [this] { ToggleCollection(); });
  m_collectLabel = new LaidOutLabel<LabelLink>(m_collectBox);
  m_collectLabel->setObjectName("TelegraphCollectionLabel");
  m_collectLabel->setText(QString::fromUtf8("收藏"));
  connect(m_collectLabel, &LabelLink::ClickLabel, this, [this] { ToggleCollection(); });
  QHBoxLayout* collectRow = new QHBoxLayout(m_collectBox);
  collectRow->setSpacing(0);
  collectRow->setContentsMargins(0, 0, 0, 0);
  collectRow->setAlignment(Qt::AlignCenter | Qt::AlignLeft);
  collectRow->addWidget(m_collectButton);
  collectRow->addSpacing(4);
  collectRow->addWidget(m_collectLabel);

  m_commentButton = new QPushButton(Frame());
  m_commentButton->setObjectName("TelegraphCommentButton");
  m_commentButton->setFixedSize(14, 12);
  m_commentButton->setStyleSheet(ButtonSheet(kComment));
  connect(m_commentButton, &QPushButton::clicked, this, &CTelegraphWidgetItem::ShowCommentWidget);
  m_commentNumber = new OneLineLabel<LabelLink>(Frame());
  m_commentNumber->setObjectName("TelegraphCommentNumber");
  m_commentNumber->setFixedWidth(50);
  connect(m_commentNumber, &LabelLink::ClickLabel, this, &CTelegraphWidgetItem::ShowCommentWidget);

  setPalette(QPalette(m_background));
}

int CTelegraphWidgetItem::TextHeight(int width) const { return m_text->HeightAt(width); }

int CTelegraphWidgetItem::FooterPartsHeight() const {
  int height = m_commentButton->height();
  for (const QWidget* part : {static_cast<const QWidget*>(m_readLabel), static_cast<const QWidget*>(m_readNumber),
                              static_cast<const QWidget*>(m_collectBox), static_cast<const QWidget*>(m_commentNumber)})
    height = std::max(height, part->sizeHint().height());
  return height;
}

int CTelegraphWidgetItem::FooterHeight() const { return kFooterPad + FooterPartsHeight() + kFooterPad; }

void CTelegraphWidgetItem::ArrangeFooter(int top) {
  // From the right, each part after its gap: as tall as the tallest, the
  // comments button in the middle of that height.
  const int y = top + kFooterPad;
  const int height = FooterPartsHeight();
  int right = width();
  auto place = [&](QWidget* part, int gap, int partWidth, int partHeight) {
    right -= gap + partWidth;
    PlaceWidget(part, QRect(right, y + (height - partHeight) / 2, partWidth, partHeight));
  };
  place(m_commentNumber, 36, m_commentNumber->width(), height);
  place(m_commentButton, 4, m_commentButton->width(), m_commentButton->height());
  place(m_collectBox, 36, m_collectBox->width(), height);
  place(m_readNumber, 10, m_readNumber->width(), height);
  place(m_readLabel, 4, m_readLabel->sizeHint().width(), height);
}

CTelegraphWidgetItem::~CTelegraphWidgetItem() = default;

QDateTime CTelegraphWidgetItem::GetTelegraphTime() const { return telegraph::FlashTime(m_item.sort_score); }

void CTelegraphWidgetItem::SetTelegraphData(const TelegraphItem& item) {
  // A row re-filled with the flash it showed before keeps its laid-out text:
  // setting rich text parses and lays it out anew.
  const bool sameText = m_textSet && item.content == m_item.content;
  m_item = item;
  TimeLabel()->setText(telegraph::FlashTime(item.sort_score).toString("HH:mm"));
  if (!sameText) {
    const QString content = FennimorUtil::TranslationContent(QString::fromStdWString(item.content));
    // Into the document itself: the text edit's own setter also lays out
    // the text again to bring its cursor into view, which a label never
    // shows.
    QTextDocument* doc = m_text->document();
    doc->setHtml(QString("<p style='line-height:23px'>%1</p>").arg(content));
    m_textSet = true;
  }
  const bool red = item.bold || item.recommend;
  // Restyling is the dear part of filling a row: done only when the colour
  // changes (a row is re-filled with other flashes as the page scrolls).
  const QVariant wasRed = m_text->property("fontColor");
  if (!wasRed.isValid() || wasRed.toBool() != red) {
    m_text->setProperty("fontColor", red);
    TimeLabel()->setProperty("fontColor", red);
    FennimorUtil::ResetStyleSheet(m_text);
    FennimorUtil::ResetStyleSheet(TimeLabel());
  }
  // A colour set by hovering belongs to the flash shown then; a row being
  // re-filled is hidden, so hovered by nobody.
  if (!m_text->styleSheet().isEmpty()) {
    const QString sheet = TextSheet(isVisible() && underMouse() ? "#ff9a00" : red ? "#ff0000" : "#ffcc33");
    if (m_text->styleSheet() != sheet) m_text->setStyleSheet(sheet);
  }
  m_collected = item.collection;
  SetCollectionStyle(m_collected);
  m_readNumber->setText(QString::number(item.reading_num));
  m_commentNumber->setText(QString::number(item.comment_num));
}

void CTelegraphWidgetItem::SetReadNumber(int number) { m_readNumber->setText(QString::number(number)); }
void CTelegraphWidgetItem::SetCommentNumber(int number) { m_commentNumber->setText(QString::number(number)); }

void CTelegraphWidgetItem::SetCollected(int status) {
  SetCollectionStyle(status != 0);
  m_collected = status != 0;
}

void CTelegraphWidgetItem::SetTopState(bool notTop) {
  const char* state = notTop ? "notop" : "top";
  if (Frame()->property("WidgetState").toString() == QLatin1String(state)) return;
  Frame()->setProperty("WidgetState", state);
  FennimorUtil::ResetStyleSheet(this);
}

void CTelegraphWidgetItem::SetCollectionStyle(bool value) {
  m_collectLabel->setText(QString::fromUtf8(value ? "已收藏" : "收藏"));
  // Setting a style sheet restyles the button even when it is the same.
  const QString sheet = ButtonSheet(value ? kCollected : kNotCollected);
  if (m_collectButton->styleSheet() != sheet) m_collectButton->setStyleSheet(sheet);
}

void CTelegraphWidgetItem::enterEvent(QEvent* event) {
  m_text->setStyleSheet(TextSheet("#ff9a00"));
  QWidget::enterEvent(event);
}

void CTelegraphWidgetItem::leaveEvent(QEvent* event) {
  m_text->setStyleSheet(TextSheet(m_text->property("fontColor").toBool() ? "#ff0000" : "#ffcc33"));
  QWidget::leaveEvent(event);
}

void CTelegraphWidgetItem::ToggleCollection() {
  if (m_collected) {
    RemoveCollection();
  } else {
    CollectionSlots();
  }
}

void CTelegraphWidgetItem::CollectionSlots() { AskCollection(true); }

void CTelegraphWidgetItem::RemoveCollection() { AskCollection(false); }

void CTelegraphWidgetItem::AskCollection(bool add) {
  IUserCollection* collections = m_services.collections();
  if (!collections) return;
  const int id = m_item.id;
  QPointer<TelegraphWidgetDay> day = OwningDay();
  auto answer = lumisk::OnGui(this, [this, id, day, add](AccessError error) {
    // The row may show another flash by the time the answer comes: then the
    // flash's own record learns the outcome.
    if (error.code != 0 || m_item.id == id) {
      add ? OnAddCollectionResult(error) : OnRemoveCollectionResult(error);
    } else if (day) {
      CollectionStatusUpdateMsg outcome(id, add ? 1 : 0);
      day->UpdateCollectionStatus(&outcome);
    }
  });
  if (add) {
    collections->Add(static_cast<unsigned long>(id), std::move(answer));
  } else {
    collections->Remove(static_cast<unsigned long>(id), std::move(answer));
  }
}

TelegraphWidgetDay* CTelegraphWidgetItem::OwningDay() const { return m_day; }

void CTelegraphWidgetItem::OnAddCollectionResult(AccessError error) {
  if (error.code != 0) {
    ShowFailure(QString::fromUtf8("收藏失败"));
    return;
  }
  SetCollectionStyle(true);
  m_collected = true;
}

void CTelegraphWidgetItem::OnRemoveCollectionResult(AccessError error) {
  if (error.code != 0) {
    ShowFailure(QString::fromUtf8("取消收藏失败,请重试！"));
    return;
  }
  SetCollectionStyle(false);
  m_collected = false;
}

void CTelegraphWidgetItem::ShowFailure(const QString& text) {
  SendPromptMessage* prompt = new SendPromptMessage(SendFailedType, nullptr);
  prompt->SetContext(text);
  QWidget* anchor = parentWidget() && parentWidget()->parentWidget() ? parentWidget()->parentWidget() : this;
  prompt->SetCenterPosition(anchor->mapToGlobal(anchor->rect().center()));
  prompt->activateWindow();
  prompt->show();
}

void CTelegraphWidgetItem::ShowCommentWidget() {
  const QString time = telegraph::FlashTime(m_item.ctime).toString("yyyy-MM-dd  hh:mm");
  CWebLocalView::CreateWebLoaclView(m_services, QString::fromStdWString(m_item.showurl), time, this);
}

// ---- TelegraphWidgetDay ----

TelegraphWidgetDay::TelegraphWidgetDay(TelegraphRows* rows, QDate date) : QObject(rows), m_rows(rows), m_date(date) {}

TelegraphWidgetDay::~TelegraphWidgetDay() {
  // The header is a row of the page's column, beside the day.
  delete m_header.data();
}

CTelegraphSeparateItem* TelegraphWidgetDay::GetSeparateItem() {
  if (!m_header) {
    // Made in the column's widget when its row is first made (the first
    // day's never is): a header made and styled for each new day was most
    // of taking in a new day's flashes.
    m_header = new CTelegraphSeparateItem(m_rows->m_host, 0);
    m_header->SetDate(m_date);
    // Shown by the column only, as its row.
    m_header->hide();
  }
  return m_header;
}

CTelegraphWidgetItem* TelegraphWidgetDay::ItemAt(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  const int first = m_rows->FirstRow(this) + (m_rows->HasHeaderRow(this) ? 1 : 0);
  return static_cast<CTelegraphWidgetItem*>(m_rows->m_column->Make(first + index));
}

CTelegraphWidgetItem* TelegraphWidgetDay::FindTelegraph(int id) {
  return m_rows->DayOfFlash(id) == this ? m_rows->FlashWidget(id) : nullptr;
}

void TelegraphWidgetDay::AddTelegraph(const TelegraphItem& item) { m_rows->AddFlash(this, item); }

bool TelegraphWidgetDay::RemoveTelegraph(int id) {
  return m_rows->DayOfFlash(id) == this && m_rows->RemoveFlash(id) != nullptr;
}

bool TelegraphWidgetDay::ModifyTelegraph(const TelegraphItem& item) {
  return m_rows->DayOfFlash(item.id) == this && m_rows->ModifyFlash(item);
}

bool TelegraphWidgetDay::UpdateCountInfo(unsigned long id, const CountInfo& counts) {
  return m_rows->DayOfFlash(static_cast<int>(id)) == this && m_rows->SetCounts(static_cast<int>(id), counts);
}

bool TelegraphWidgetDay::UpdateCollectionStatus(CollectionStatusUpdateMsg* message) {
  if (!message || m_rows->DayOfFlash(message->GetArticleId()) != this) return false;
  return m_rows->SetCollected(message->GetArticleId(), message->GetStatus());
}

unsigned int TelegraphWidgetDay::GetEarliestTime() const {
  return m_earliest >= 0 ? static_cast<unsigned int>(m_earliest) : 0u;
}

void TelegraphWidgetDay::SetHeaderVisible(bool visible) {
  if (m_header) m_header->setVisible(visible);
}

void TelegraphWidgetDay::SetFirst(bool first) {
  if (m_header) m_header->SetFirst(first);
}

// ---- TelegraphRows ----

FlashPlace TelegraphRows::Row::Place() const {
  // A day's header lies above its flashes.
  return FlashPlace{day->GetDate(), header ? ~0ull : static_cast<uint64_t>(seconds)};
}

TelegraphRows::TelegraphRows(const shell::Services& services, QScrollArea* area, int keptRows)
    : QObject(area), m_services(services), m_host(area->widget()) {
  NearViewRows::Delegate delegate;
  delegate.create = [this](QWidget* parent) { return new CTelegraphWidgetItem(m_services, parent); };
  delegate.kept = [this](int row) -> QWidget* {
    return m_rows[row].header ? m_rows[row].day->GetSeparateItem() : nullptr;
  };
  delegate.fill = [this](int row, QWidget* widget) {
    if (!m_rows[row].header) Fill(row, static_cast<CTelegraphWidgetItem*>(widget));
  };
  delegate.estimate = [this](int row, int width) { return Estimate(row, width); };
  delegate.giveBack = [this](QWidget* widget) {
    KeepWhatTheRowLearnt(static_cast<CTelegraphWidgetItem*>(widget));
    return true;
  };
  delegate.measured = [this](int row, QWidget* widget, int height) {
    if (!m_rows[row].header) Measured(static_cast<CTelegraphWidgetItem*>(widget), height);
  };
  m_column = new NearViewRows(area, std::move(delegate));
  if (keptRows > 0) {
    m_column->SetRowsMadeAhead(keptRows);
    m_column->SetRowsKept(keptRows);
  }
}

TelegraphRows::~TelegraphRows() = default;

TelegraphWidgetDay* TelegraphRows::DayAt(int index) const {
  return index >= 0 && index < DayCount() ? m_days[index] : nullptr;
}

namespace {
// Days are kept newest first.
auto DayAfter(QDate date) {
  return [date](const TelegraphWidgetDay* day) { return day->GetDate() > date; };
}
}  // namespace

int TelegraphRows::IndexOfDay(const TelegraphWidgetDay* day) const {
  if (!day) return -1;
  const auto it = std::partition_point(m_days.begin(), m_days.end(), DayAfter(day->GetDate()));
  return it != m_days.end() && *it == day ? static_cast<int>(it - m_days.begin()) : -1;
}

TelegraphWidgetDay* TelegraphRows::Day(QDate date) {
  const auto it = std::partition_point(m_days.begin(), m_days.end(), DayAfter(date));
  if (it != m_days.end() && (*it)->GetDate() == date) return *it;
  auto* day = new TelegraphWidgetDay(this, date);
  const bool first = it == m_days.begin();
  m_days.insert(it, day);
  // Every day but the first has its header's row: the new one's, or, for a
  // new first day, the old first day's.
  if (DayCount() > 1) AddHeaderRow(first ? m_days[1] : day);
  return day;
}

void TelegraphRows::RemoveDay(TelegraphWidgetDay* day) {
  const int at = IndexOfDay(day);
  if (at < 0) return;
  // The row of the day's header goes (for the first day: the next day's,
  // which becomes first).
  if (DayCount() > 1) RemoveHeaderRow(at == 0 ? m_days[1] : day);
  m_days.erase(m_days.begin() + at);
  day->deleteLater();
}

int TelegraphRows::FirstRow(const TelegraphWidgetDay* day) const {
  const QDate date = day->GetDate();
  const auto it = std::partition_point(m_rows.begin(), m_rows.end(), [date](const Row& row) { return row.day->GetDate() > date; });
  return static_cast<int>(it - m_rows.begin());
}

bool TelegraphRows::HasHeaderRow(const TelegraphWidgetDay* day) const {
  const int first = FirstRow(day);
  return first < static_cast<int>(m_rows.size()) && m_rows[first].header && m_rows[first].day == day;
}

void TelegraphRows::AddHeaderRow(TelegraphWidgetDay* day) {
  Row row;
  row.day = day;
  row.header = true;
  const int at = FirstRow(day);
  m_rows.insert(m_rows.begin() + at, std::move(row));
  m_column->Insert(at);
  // Its first flash is no longer the column's first row.
  if (at + 1 < static_cast<int>(m_rows.size())) SetTopStateOf(at + 1);
}

void TelegraphRows::RemoveHeaderRow(TelegraphWidgetDay* day) {
  if (!HasHeaderRow(day)) return;
  const int at = FirstRow(day);
  m_rows.erase(m_rows.begin() + at);
  m_column->Remove(at);
}

QRect TelegraphRows::DayArea(int index) const {
  TelegraphWidgetDay* day = DayAt(index);
  if (!day) return QRect();
  const int first = FirstRow(day);
  const int last = first + (HasHeaderRow(day) ? 1 : 0) + day->Count() - 1;
  if (last < first) return QRect();
  const int top = m_column->Top(first);
  return QRect(0, top, m_host->width(), m_column->Top(last) + m_column->Height(last) - top);
}

int TelegraphRows::DaysAbove(int y) const {
  // Their rows lie in the days' order.
  const auto it = std::partition_point(m_days.begin(), m_days.end(), [this, y](const TelegraphWidgetDay* day) {
    const int first = FirstRow(day);
    return (first < m_column->Count() ? m_column->Top(first) : 0) <= y;
  });
  return static_cast<int>(it - m_days.begin());
}

const TelegraphItem* TelegraphRows::FindFlash(int id) const {
  const auto found = m_flashes.constFind(id);
  return found == m_flashes.cend() ? nullptr : &found.value();
}

TelegraphWidgetDay* TelegraphRows::DayOfFlash(int id) const {
  const FlashPlace* place = m_places.Of(id);
  if (!place) return nullptr;
  const auto it = std::partition_point(m_days.begin(), m_days.end(), DayAfter(place->date));
  return it != m_days.end() && (*it)->GetDate() == place->date ? *it : nullptr;
}

CTelegraphWidgetItem* TelegraphRows::FlashWidget(int id) {
  const int row = m_places.Find(m_rows, id);
  return row < 0 ? nullptr : static_cast<CTelegraphWidgetItem*>(m_column->Make(row));
}

CTelegraphWidgetItem* TelegraphRows::WidgetOf(int row) const {
  return m_rows[row].header ? nullptr : static_cast<CTelegraphWidgetItem*>(m_column->WidgetAt(row));
}

bool TelegraphRows::IsFirstOfDay(int row) const { return row == 0 || m_rows[row - 1].header; }

void TelegraphRows::SetTopStateOf(int row) {
  if (CTelegraphWidgetItem* widget = WidgetOf(row)) widget->SetTopState(!IsFirstOfDay(row));
}

void TelegraphRows::AddFlash(TelegraphWidgetDay* day, const TelegraphItem& item) {
  Row fresh;
  fresh.day = day;
  fresh.id = item.id;
  fresh.seconds = telegraph::FlashSeconds(item.sort_score);
  // Newest first; a flash goes after those of its time, and one of its time
  // and id is shown already.
  const FlashPlace place = fresh.Place();
  const int at = FlashPlaces::InsertionRow(m_rows, place);
  for (int i = at - 1; i >= 0 && m_rows[i].Place() == place; --i) {
    if (m_rows[i].id == item.id) {
      WriteProgramLogNoMask(L"新增电报条目ID：%d时，该条目已存在", item.id);
      return;
    }
  }
  m_rows.insert(m_rows.begin() + at, std::move(fresh));
  m_places.Insert(item.id, place);
  m_flashes.insert(item.id, item);
  m_column->Insert(at);
  ++day->m_count;
  // The row that was first of its day gets its line above.
  if (at + 1 < static_cast<int>(m_rows.size()) && m_rows[at + 1].day == day) SetTopStateOf(at + 1);
  day->m_lastRemoved = false;
  if (day->m_earliest < 0 || day->m_earliest > m_rows[at].seconds) day->m_earliest = m_rows[at].seconds;
}

TelegraphWidgetDay* TelegraphRows::RemoveFlash(int id) {
  const int at = m_places.Find(m_rows, id);
  if (at < 0) return nullptr;
  TelegraphWidgetDay* day = m_rows[at].day;
  const bool last = at + 1 == static_cast<int>(m_rows.size()) || m_rows[at + 1].day != day;
  m_places.Remove(id);
  m_flashes.remove(id);
  // The widget waits for the next row made (a new flash takes it), far
  // cheaper than making and styling a new one.
  m_rows.erase(m_rows.begin() + at);
  m_column->Remove(at);
  --day->m_count;
  if (at < static_cast<int>(m_rows.size()) && m_rows[at].day == day) SetTopStateOf(at);
  if (last) {
    day->m_lastRemoved = true;
    if (day->m_count > 0) day->m_earliest = m_rows[at - 1].seconds;
  }
  if (day->m_count == 0) emit day->MessageEmpty();
  return day;
}

bool TelegraphRows::ModifyFlash(const TelegraphItem& item) {
  const int at = m_places.Find(m_rows, item.id);
  if (at < 0) return false;
  // Its place does not change, whatever its time now.
  m_flashes[item.id] = item;
  m_column->Update(at);
  return true;
}

bool TelegraphRows::SetCounts(int id, const CountInfo& counts) {
  const int at = m_places.Find(m_rows, id);
  if (at < 0) return false;
  TelegraphItem& flash = m_flashes[id];
  flash.reading_num = counts.reading_num;
  flash.comment_num = counts.comment_num;
  if (CTelegraphWidgetItem* widget = WidgetOf(at)) {
    widget->SetReadNumber(counts.reading_num);
    widget->SetCommentNumber(counts.comment_num);
  }
  return true;
}

bool TelegraphRows::SetCollected(int id, int status) {
  const int at = m_places.Find(m_rows, id);
  if (at < 0) return false;
  m_flashes[id].collection = status != 0;
  if (CTelegraphWidgetItem* widget = WidgetOf(at)) widget->SetCollected(status);
  return true;
}

void TelegraphRows::Fill(int row, CTelegraphWidgetItem* widget) {
  widget->m_day = m_rows[row].day;
  widget->SetTelegraphData(FlashOf(row));
  widget->SetTopState(!IsFirstOfDay(row));
}

void TelegraphRows::KeepWhatTheRowLearnt(const CTelegraphWidgetItem* widget) {
  // A collect click answered while the row showed the flash.
  const auto flash = m_flashes.find(widget->GetTelegraphId());
  if (flash != m_flashes.end()) flash->collection = widget->IsCollected();
}

void TelegraphRows::Measured(CTelegraphWidgetItem* widget, int height) {
  const int width = widget->width();
  if (!widget->isVisible() || width <= 0) return;
  RowEstimate& estimate = Estimates();
  const int inset = width - widget->Text()->viewport()->width();
  if (estimate.Generation() == 0 || estimate.Inset() != inset) {
    // A pixel less: an empty text's line lays out a pixel shorter, and a
    // guess above a row's height would shrink the page as it scrolls.
    estimate.Calibrate(height - 1, std::max(1, widget->Text()->document()->lineCount()), kDayLineHeight, inset, 0,
                       widget->Text()->document()->defaultFont());
  }
  // A first shown row (or a new width of its text) calibrates the guesses
  // of every row not made yet.
  if (estimate.Generation() == m_estimatedFor) return;
  m_estimatedFor = estimate.Generation();
  m_column->Reestimate();
}

int TelegraphRows::Estimate(int row, int width) const {
  if (m_rows[row].header) return kHeaderHeight;
  RowEstimate& estimate = Estimates();
  if (width - estimate.Inset() <= 0) return kGuessedRowHeight;
  return estimate.Height(QString::fromStdWString(FlashOf(row).content), width, kGuessedRowHeight);
}
