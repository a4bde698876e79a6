#include "shell/TelegraphWidgetDay.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QTextDocument>
#include <QHBoxLayout>
#include <QLabel>
#include <QMoveEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>

#include "base/ProgramLog.h"
#include "common/TimeUtils.h"
#include "messages/CollectionMessages.h"
#include "qtservices/GuiThread.h"
#include "qtservices/Utils.h"
#include "widgets/controls/NearViewRows.h"
#include "widgets/web/CWebLocalView.h"
#include "usercenter/UserCollection.h"
#include "widgets/controls/CLabelBrowser.h"
#include "widgets/controls/LabelLink.h"
#include "widgets/controls/SendPromptMessage.h"
#include "widgets/framework/ChinaTime.h"
#include "widgets/framework/FennimorUtil.h"

#include <algorithm>

namespace telegraph {
QDateTime FlashTime(uint64_t seconds) {
  return FennimorUtil::ChinaTime(static_cast<std::int64_t>(seconds & 0xffffffffull));
}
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
struct RowMetrics {
  int generation = 0;  // 0: no row shown yet
  int inset = 0;
  int base = 0;
  TextAdvances text;  // in the text's font
};

RowMetrics& Metrics() {
  static RowMetrics metrics;
  return metrics;
}

// A fixed-width label of one line whose text (a time, a count) never
// changes its height: its size hints are asked once per font and margins.
// QLabel measures its text again after each change, and the row's layout
// asks as it is shown; a row re-filled as the page scrolls changes three
// such texts, and their measuring was most of showing it.
template <class Label>
class OneLineLabel : public Label {
 public:
  using Label::Label;

  QSize sizeHint() const override {
    Refresh();
    return m_hint;
  }
  QSize minimumSizeHint() const override {
    Refresh();
    return m_minimumHint;
  }

 private:
  void Refresh() const {
    const bool empty = Label::text().isEmpty();
    if (m_hint.isValid() && Label::font() == m_font && Label::contentsMargins() == m_margins && empty == m_empty)
      return;
    m_font = Label::font();
    m_margins = Label::contentsMargins();
    m_empty = empty;
    m_hint = Label::sizeHint();
    m_minimumHint = Label::minimumSizeHint();
  }

  mutable QSize m_hint;
  mutable QSize m_minimumHint;
  mutable QFont m_font;
  mutable QMargins m_margins;
  mutable bool m_empty = false;
};

constexpr int kDayLineHeight = 23;  // the text's line-height
constexpr int kGuessedRowHeight = 78;

}  // namespace

// ---- CTelegraphSeparateItem ----

CTelegraphSeparateItem::CTelegraphSeparateItem(QWidget* parent, int showTitle)
    : QWidget(parent), m_showTitle(showTitle) {
  setFixedHeight(30);
  setObjectName("SeparateItem");
  QHBoxLayout* row = new QHBoxLayout;
  row->setContentsMargins(0, 2, 0, 0);
  row->setSpacing(0);
  m_dateLabel = new QLabel(this);
  m_dateLabel->setFixedWidth(160);
  m_dateLabel->setAlignment(Qt::AlignCenter);
  m_dateLabel->setObjectName("CTelegraphSeparateItem_DateLabel");
  QLabel* title = new QLabel(this);
  title->setFixedWidth(100);
  title->setAlignment(Qt::AlignCenter);
  title->setObjectName("CTelegraphSeparateItem_TitleLabel");
  title->setText(QString::fromUtf8("Quorvane快讯"));
  QLabel* rhythm = new QLabel(this);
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

CTelegraphWidgetItem::CTelegraphWidgetItem(const shell::Services& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  setAutoFillBackground(true);
  setObjectName("TelegraphWidgetItem");
  // The parts are made in the frame that holds them: made in the row and
  // moved there by its layout, each was restyled twice (the buttons' own
  // style sheets the most).
  m_frame = new QWidget(this);
  m_frame->setObjectName("ItemFrameBorder");

  m_time = new OneLineLabel<QLabel>(m_frame);
  m_time->setObjectName("TelegraphTime");
  m_time->setContentsMargins(0, 5, 0, 0);
  m_time->setAlignment(Qt::AlignRight);
  m_time->setFixedWidth(65);

  m_text = new CLabelBrowser(m_frame, true);
  m_text->setObjectName("TelegraphContent");
  m_text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  m_text->setMinimumHeight(30);

  QHBoxLayout* top = new QHBoxLayout;
  top->setContentsMargins(0, 10, 0, 0);
  top->setSpacing(20);
  top->addWidget(m_time, 0, Qt::AlignTop);
  top->addWidget(m_text);
  top->addSpacing(34);

  QLabel* read = new QLabel(QString::fromUtf8("阅"), m_frame);
  read->setObjectName("TelegraphReadLabel");
  m_readNumber = new OneLineLabel<QLabel>(m_frame);
  m_readNumber->setObjectName("TelegraphReadNumber");
  m_readNumber->setFixedWidth(80);

  QWidget* collectBox = new QWidget(m_frame);
  collectBox->setFixedWidth(60);
  m_collectButton = new QPushButton(collectBox);
  m_collectButton->setObjectName("TelegraphCollectionButton");
  m_collectButton->setFixedSize(18, 18);
  m_collectButton->setStyleSheet(ButtonSheet(kNotCollected));
  connect(m_collectButton, &QPushButton::clicked, this, [this] { ToggleCollection(); });
  m_collectLabel = new LabelLink(collectBox);
  m_collectLabel->setObjectName("TelegraphCollectionLabel");
  m_collectLabel->setText(QString::fromUtf8("收藏"));
  connect(m_collectLabel, &LabelLink::ClickLabel, this, [this] { ToggleCollection(); });
  QHBoxLayout* collectRow = new QHBoxLayout(collectBox);
  collectRow->setSpacing(0);
  collectRow->setContentsMargins(0, 0, 0, 0);
  collectRow->setAlignment(Qt::AlignCenter | Qt::AlignLeft);
  collectRow->addWidget(m_collectButton);
  collectRow->addSpacing(4);
  collectRow->addWidget(m_collectLabel);

  QPushButton* comments = new QPushButton(m_frame);
  comments->setObjectName("TelegraphCommentButton");
  comments->setFixedSize(14, 12);
  comments->setStyleSheet(ButtonSheet(kComment));
  connect(comments, &QPushButton::clicked, this, &CTelegraphWidgetItem::ShowCommentWidget);
  m_commentNumber = new OneLineLabel<LabelLink>(m_frame);
  m_commentNumber->setObjectName("TelegraphCommentNumber");
  m_commentNumber->setFixedWidth(50);
  connect(m_commentNumber, &LabelLink::ClickLabel, this, &CTelegraphWidgetItem::ShowCommentWidget);

  QHBoxLayout* bottom = new QHBoxLayout;
  bottom->setContentsMargins(0, 5, 0, 5);
  bottom->setSpacing(0);
  bottom->addStretch(1);
  bottom->addWidget(read);
  bottom->addSpacing(4);
  bottom->addWidget(m_readNumber);
  bottom->addSpacing(10);
  bottom->addWidget(collectBox);
  bottom->addSpacing(36);
  bottom->addWidget(comments);
  bottom->addSpacing(4);
  bottom->addWidget(m_commentNumber);
  bottom->addSpacing(36);

  QVBoxLayout* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(5);
  column->addLayout(top);
  column->addLayout(bottom);
  m_frame->setLayout(column);
  QHBoxLayout* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(m_frame);

  setPalette(QPalette(m_background));
}

CTelegraphWidgetItem::~CTelegraphWidgetItem() = default;

QDateTime CTelegraphWidgetItem::GetTelegraphTime() const { return telegraph::FlashTime(m_item.sort_score); }

void CTelegraphWidgetItem::SetTelegraphData(const TelegraphItem& item) {
  m_item = item;
  m_time->setText(telegraph::FlashTime(item.sort_score).toString("HH:mm"));
  const QString content = FennimorUtil::TranslationContent(QString::fromStdWString(item.content));
  m_text->setText(QString("<p style='line-height:23px'>%1</p>").arg(content));
  const bool red = item.bold || item.recommend;
  // Restyling is the dear part of filling a row: done only when the colour
  // changes (a row is re-filled with other flashes as the page scrolls).
  const QVariant wasRed = m_text->property("fontColor");
  if (!wasRed.isValid() || wasRed.toBool() != red) {
    m_text->setProperty("fontColor", red);
    m_time->setProperty("fontColor", red);
    FennimorUtil::ResetStyleSheet(m_text);
    FennimorUtil::ResetStyleSheet(m_time);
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
  if (m_frame->property("WidgetState").toString() == QLatin1String(state)) return;
  m_frame->setProperty("WidgetState", state);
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

TelegraphWidgetDay::TelegraphWidgetDay(const shell::Services& services, QDate date, QWidget* parent)
    : QWidget(parent), m_services(services), m_date(date) {
  QVBoxLayout* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  m_header = new CTelegraphSeparateItem(nullptr, 0);
  m_header->SetDate(date);
  outer->addWidget(m_header);
  m_rowsHost = new QWidget(this);
  m_rowsHost->setFixedHeight(0);
  m_rowsHost->installEventFilter(this);
  outer->addWidget(m_rowsHost);
}

TelegraphWidgetDay::~TelegraphWidgetDay() {
  // Rows kept beside the day go with it.
  for (Row& row : m_rows) delete row.widget.data();
  for (auto& widget : m_spare) delete widget.data();
}

void TelegraphWidgetDay::SetRowsParent(QWidget* parent) { m_rowsParent = parent; }

void TelegraphWidgetDay::setVisible(bool visible) {
  QWidget::setVisible(visible);
  if (RowsParent() == m_rowsHost) return;
  for (Row& row : m_rows) {
    if (row.widget) row.widget->setVisible(visible);
  }
}

QPoint TelegraphWidgetDay::RowsOrigin() const {
  QPoint origin;
  for (const QWidget* w = m_rowsHost; w && w != RowsParent(); w = w->parentWidget()) origin += w->pos();
  return origin;
}

void TelegraphWidgetDay::moveEvent(QMoveEvent* event) {
  MoveRows();
  QWidget::moveEvent(event);
}

void TelegraphWidgetDay::MoveRows() {
  if (RowsParent() == m_rowsHost) return;
  const QPoint origin = RowsOrigin();
  for (Row& row : m_rows) {
    if (row.widget) row.widget->move(origin.x(), origin.y() + row.top);
  }
}

int TelegraphWidgetDay::Count() const { return static_cast<int>(m_rows.size()); }

int TelegraphWidgetDay::MadeRowCount() const {
  return static_cast<int>(std::count_if(m_rows.begin(), m_rows.end(), [](const Row& row) { return row.widget; }));
}

CTelegraphWidgetItem* TelegraphWidgetDay::ItemAt(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return const_cast<TelegraphWidgetDay*>(this)->Make(index);
}

const TelegraphItem* TelegraphWidgetDay::FindFlash(int id) const {
  for (const Row& row : m_rows) {
    if (row.item.id == id) return &row.item;
  }
  return nullptr;
}

CTelegraphWidgetItem* TelegraphWidgetDay::FindTelegraph(int id) const {
  for (int i = 0; i < Count(); ++i) {
    if (m_rows[i].item.id == id) return ItemAt(i);
  }
  return nullptr;
}

int TelegraphWidgetDay::IndexOfWidget(const QObject* widget) const {
  for (int i = 0; i < Count(); ++i) {
    if (m_rows[i].widget.data() == widget) return i;
  }
  return -1;
}

CTelegraphWidgetItem* TelegraphWidgetDay::Make(int index) {
  Row& row = m_rows[index];
  if (row.widget) return row.widget;
  // A row given back far from the view is re-filled: far cheaper than
  // making and styling a new one.
  CTelegraphWidgetItem* widget = nullptr;
  while (!widget && !m_spare.empty()) {
    widget = m_spare.back();
    m_spare.pop_back();
  }
  if (!widget && m_spareSource) {
    widget = m_spareSource(this);
    // Another day's widget: under a shared parent it keeps its styling.
    if (widget && widget->parentWidget() != RowsParent()) widget->setParent(RowsParent());
  }
  if (!widget) widget = new CTelegraphWidgetItem(m_services, RowsParent());
  widget->m_day = this;
  widget->SetTelegraphData(row.item);
  widget->SetTopState(index != 0);
  const QPoint origin = RowsOrigin();
  widget->setGeometry(origin.x(), origin.y() + row.top, m_rowsHost->width(), row.height);
  widget->installEventFilter(this);
  row.widget = widget;
  // Rows beside the day show with it.
  if (RowsParent() == m_rowsHost || !isHidden()) widget->show();
  // The text sized itself while its document still had the old width; its
  // height for the width it now has is known only after the resize.
  widget->Text()->ResetHeight();
  Measure(index, true);
  return widget;
}

void TelegraphWidgetDay::Measure(int index, bool made) {
  Row& row = m_rows[index];
  CTelegraphWidgetItem* widget = row.widget;
  // A row just made or re-filled still holds its text's old height in its
  // nested layouts: asked afresh.  Not on a layout request, which asking
  // afresh would post again.
  const int height = made ? NearViewRows::MeasureRow(widget, m_rowsHost->width()) : widget->sizeHint().height();
  if (widget->isVisible() && m_rowsHost->width() > 0 && widget->width() == m_rowsHost->width()) {
    RowMetrics& metrics = Metrics();
    const int inset = m_rowsHost->width() - widget->Text()->viewport()->width();
    if (metrics.generation == 0 || metrics.inset != inset) {
      metrics.inset = inset;
      // A pixel less: an empty text's line lays out a pixel shorter, and a
      // guess above a row's height would shrink the page as it scrolls.
      metrics.base = height - std::max(1, widget->Text()->document()->lineCount()) * kDayLineHeight - 1;
      metrics.text.SetFont(widget->Text()->document()->defaultFont());
      ++metrics.generation;
    }
  }
  if (height != row.height) {
    row.height = height;
    // The row itself too: it still has the height it was made with (an
    // estimate), and a row shorter than its contents squeezes its bar away.
    PlaceLater(index);
  }
}

int TelegraphWidgetDay::Estimate(const TelegraphItem& item) const {
  RowMetrics& metrics = Metrics();
  const int width = m_rowsHost->width() - metrics.inset;
  if (metrics.generation == 0 || width <= 0) return kGuessedRowHeight;
  const int lines = TextAdvances::Lines(metrics.text.Of(QString::fromStdWString(item.content)), width);
  return metrics.base + lines * kDayLineHeight;
}

void TelegraphWidgetDay::Reestimate() {
  m_estimatedFor = Metrics().generation;
  m_estimatedWidth = m_rowsHost->width();
  for (Row& row : m_rows) {
    // A row that was shown at this width keeps the height it measured.
    if (!row.widget && row.measuredWidth != m_estimatedWidth) row.height = Estimate(row.item);
  }
  if (!m_rows.empty()) m_placeFrom = 0;
}

void TelegraphWidgetDay::PlaceLater(int from) {
  m_placeFrom = m_placeFrom < 0 ? from : std::min(m_placeFrom, from);
  if (m_placePosted) return;
  m_placePosted = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        m_placePosted = false;
        Place();
      },
      Qt::QueuedConnection);
}

// Places the rows from the first changed one down; the rows above it and
// the other days do not move.
void TelegraphWidgetDay::Place() {
  const int width = m_rowsHost->width();
  if (m_estimatedFor != Metrics().generation || m_estimatedWidth != width) Reestimate();
  if (m_placeFrom < 0) return;
  const int n = Count();
  const int from = std::min(m_placeFrom, n);
  m_placeFrom = -1;
  int top = from > 0 ? m_rows[from - 1].top + m_rows[from - 1].height : 0;
  const QPoint origin = RowsOrigin();
  for (int i = from; i < n; ++i) {
    Row& row = m_rows[i];
    row.top = top;
    if (row.widget) {
      const QRect geometry(origin.x(), origin.y() + top, width, row.height);
      if (row.widget->geometry() != geometry) row.widget->setGeometry(geometry);
    }
    top += row.height;
  }
  if (m_rowsHost->height() != top || m_rowsHost->minimumHeight() != top) m_rowsHost->setFixedHeight(top);
}

int TelegraphWidgetDay::ReleaseRowsOutside(const QRect& keep, int limit) {
  const int from = keep.top() - m_rowsHost->y();
  const int to = keep.bottom() - m_rowsHost->y();
  int released = 0;
  for (Row& row : m_rows) {
    if (released == limit) break;
    if (!row.widget || (row.top + row.height > from && row.top <= to)) continue;
    CTelegraphWidgetItem* widget = row.widget;
    // What the row learnt since it was filled (a collect click) stays with
    // the flash.
    row.item.collection = widget->IsCollected();
    row.widget = nullptr;
    row.measuredWidth = widget->width();
    widget->hide();
    m_spare.push_back(widget);
    ++released;
  }
  return released;
}

CTelegraphWidgetItem* TelegraphWidgetDay::TakeSpare() {
  while (!m_spare.empty()) {
    CTelegraphWidgetItem* widget = m_spare.back();
    m_spare.pop_back();
    if (!widget) continue;
    widget->removeEventFilter(this);
    return widget;
  }
  return nullptr;
}

void TelegraphWidgetDay::DropSpares() {
  for (auto& widget : m_spare) delete widget.data();
  m_spare.clear();
}

void TelegraphWidgetDay::SetSpareSource(std::function<CTelegraphWidgetItem*(TelegraphWidgetDay*)> source) {
  m_spareSource = std::move(source);
}

int TelegraphWidgetDay::MakeRowsIn(const QRect& area, int limit) {
  Place();
  int count = 0;
  const int from = area.top() - m_rowsHost->y();
  const int to = area.bottom() - m_rowsHost->y();
  // Made rows measure themselves; a row that turns out shorter than its
  // estimate pulls more rows into the area.
  for (int pass = 0; pass < 4; ++pass) {
    auto first = std::upper_bound(m_rows.begin(), m_rows.end(), from,
                                  [](int y, const Row& row) { return y < row.top + row.height; });
    bool made = false;
    for (auto it = first; it != m_rows.end() && it->top <= to && count != limit; ++it) {
      if (it->widget) continue;
      Make(static_cast<int>(it - m_rows.begin()));
      made = true;
      ++count;
    }
    if (!made) break;
    Place();
  }
  return count;
}

bool TelegraphWidgetDay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_rowsHost) {
    if (event->type() == QEvent::Resize && m_rowsHost->width() != m_estimatedWidth) PlaceLater(0);
    if (event->type() == QEvent::Move) MoveRows();  // the header shown or hidden
  } else if (event->type() == QEvent::LayoutRequest) {
    // A made row whose text changed height.
    const int index = IndexOfWidget(watched);
    if (index >= 0) Measure(index);
  }
  return QWidget::eventFilter(watched, event);
}

void TelegraphWidgetDay::InsertRow(int index, const TelegraphItem& item, int64_t seconds) {
  Row row;
  row.item = item;
  row.seconds = seconds;
  row.height = Estimate(item);
  m_rows.insert(m_rows.begin() + index, row);
  if (index == 0 && Count() > 1 && m_rows[1].widget) m_rows[1].widget->SetTopState(true);
  PlaceLater(index);
}

void TelegraphWidgetDay::AddTelegraph(const TelegraphItem& item) {
  const QDateTime t = telegraph::FlashTime(item.sort_score);
  const int64_t seconds = t.toSecsSinceEpoch();
  int at = Count();
  for (int i = 0; i < Count(); ++i) {
    const Row& shown = m_rows[i];
    if (shown.seconds < seconds) {
      at = i;
      break;
    }
    if (shown.seconds == seconds && shown.item.id == item.id) {
      WriteProgramLogNoMask(L"新增电报条目ID：%d时，该条目已存在", item.id);
      return;
    }
  }
  InsertRow(at, item, seconds);
  m_lastRemoved = false;
  if (!m_earliest.isValid() || m_earliest > t) m_earliest = t;
}

bool TelegraphWidgetDay::RemoveTelegraph(int id) {
  const int n = Count();
  for (int i = 0; i < n; ++i) {
    if (m_rows[i].item.id != id) continue;
    // The widget waits for the next row made (a new flash takes it),
    // far cheaper than making and styling a new one.
    if (CTelegraphWidgetItem* widget = m_rows[i].widget) {
      widget->hide();
      m_spare.push_back(widget);
    }
    m_rows.erase(m_rows.begin() + i);
    if (i == 0 && n > 1 && m_rows[0].widget) m_rows[0].widget->SetTopState(false);
    if (i == n - 1) {
      m_lastRemoved = true;
      if (!m_rows.empty()) m_earliest = telegraph::FlashTime(m_rows.back().item.sort_score);
    }
    PlaceLater(i);
    if (Count() == 0) emit MessageEmpty();
    return true;
  }
  return false;
}

bool TelegraphWidgetDay::ModifyTelegraph(const TelegraphItem& item) {
  for (int i = 0; i < Count(); ++i) {
    Row& row = m_rows[i];
    if (row.item.id != item.id) continue;
    row.item = item;
    if (row.widget) {
      row.widget->SetTelegraphData(item);
    } else {
      row.height = Estimate(item);
      row.measuredWidth = -1;
      PlaceLater(i);
    }
    return true;
  }
  return false;
}

bool TelegraphWidgetDay::UpdateCountInfo(unsigned long id, const CountInfo& counts) {
  for (Row& row : m_rows) {
    if (row.item.id != static_cast<int>(id)) continue;
    row.item.reading_num = counts.reading_num;
    row.item.comment_num = counts.comment_num;
    if (row.widget) {
      row.widget->SetReadNumber(counts.reading_num);
      row.widget->SetCommentNumber(counts.comment_num);
    }
    return true;
  }
  return false;
}

bool TelegraphWidgetDay::UpdateCollectionStatus(CollectionStatusUpdateMsg* message) {
  if (!message) return false;
  for (Row& row : m_rows) {
    if (row.item.id != message->GetArticleId()) continue;
    row.item.collection = message->GetStatus() != 0;
    if (row.widget) row.widget->SetCollected(message->GetStatus());
    return true;
  }
  return false;
}

unsigned int TelegraphWidgetDay::GetEarliestTime() const {
  return m_earliest.isValid() ? static_cast<unsigned int>(m_earliest.toSecsSinceEpoch()) : 0u;
}

void TelegraphWidgetDay::SetHeaderVisible(bool visible) { m_header->setVisible(visible); }

void TelegraphWidgetDay::SetFirst(bool first) { m_header->SetFirst(first); }
