/*
 * Shows the figures of a chosen bar range in a small fixed-size window whose two dates can be
 * stepped. A step travels from DateLabel as DateChanged, is checked against the other date, and
 * leaves as RangeChanged; the receiver answers by calling SetData, which rewrites all fields. The
 * window also follows the main window, moving, hiding and returning with it. For that it keeps
 * `wanted` apart from actual visibility: ShowWindow and HideWindow change the wish, while the
 * event filter only shows or hides.
 */
#include "marketviews/hosts/RangeDataStatistics.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMoveEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <algorithm>

#include "marketviews/Format.h"
#include "qtservices/Utils.h"
#include "widgets/framework/IFrameWork.h"
#include "widgets/framework/ChinaTime.h"
#include "widgets/framework/UIContextManager.h"
#include "widgets/framework/WidgetResizeHandler.h"

namespace {

// The selectors match the object names given to the two buttons in DateLabel's constructor.
const char kDateLabelStyle[] =
    "QLabel{font-size:12px;color:#ffcc33;}"
    "QPushButton#LeftButton{border-image:url(:/kline/Resources/kline/area/left_normal.png);}"
    "QPushButton#LeftButton:hover{border-image:url(:/kline/Resources/kline/area/left_hover.png);}"
    "QPushButton#LeftButton:pressed{border-image:url(:/kline/Resources/kline/area/left_press.png);}"
    "QPushButton#RightButton{border-image:url(:/kline/Resources/kline/area/right_normal.png);}"
    "QPushButton#RightButton:hover{border-image:url(:/kline/Resources/kline/area/right_hover.png);}"
    "QPushButton#RightButton:pressed{border-image:url(:/kline/Resources/kline/area/right_press.png);}";

// The numbers are the results of CompareValue: 0 grey for equal or neutral, 1 red for up, 2 green
// for down, as is usual on Chinese markets.
const char kLabelPairStyle[] =
    "QLabel#FieldValue[textcolor='0']{color:#8fa2ad;}"
    "QLabel#FieldValue[textcolor='1']{color:#ff3758;}"
    "QLabel#FieldValue[textcolor='2']{color:#08f3b3;}";

// The order is fixed by SetData, which fills the pairs by index; moving a caption here means
// moving its value there.
const char* const kCaptions[13] = {"起始:", "最终:", "均价:", "涨跌:", "最低:", "最高:", "换手:",
                                   "振幅:", "总手:", "金额:", "阳线:", "阴线:", "平线:"};

// Compares unrounded values, so a price of 10.001 against 10 reads 10.00 and is still coloured as
// a rise.
int CompareValue(double a, double b) { return a > b ? 1 : a < b ? 2 : 0; }

QString TwoDecimals(double v) { return QString::number(stock::Round(v, 2), 'f', 2); }

// A number that is no calendar date, such as 0, gives an invalid QDate, which DateLabel shows as
// empty text.
QDate ParseDate(int32_t yyyymmdd) { return QDate::fromString(QString::number(yyyymmdd), QStringLiteral("yyyyMMdd")); }

}  // namespace

// --- DateLabel ---

DateLabel::DateLabel(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setSpacing(3);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* left = new QPushButton(this);
  left->setObjectName(QStringLiteral("LeftButton"));
  left->setFixedSize(6, 8);
  label_ = new QLabel(this);
  auto* right = new QPushButton(this);
  right->setObjectName(QStringLiteral("RightButton"));
  right->setFixedSize(6, 8);
  layout->addWidget(left);
  layout->addWidget(label_);
  layout->addWidget(right);
  connect(left, &QPushButton::clicked, this, [this] { Step(false); });
  connect(right, &QPushButton::clicked, this, [this] { Step(true); });
  SetDate(FennimorUtil::ServerToday());
  setStyleSheet(QString::fromLatin1(kDateLabelStyle));
  // 84 pixels, or what a date needs in the installed font: never clipped.
  ensurePolished();
  label_->ensurePolished();
  const int date_width = label_->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 2;
  setFixedWidth(std::max(84, 2 * 6 + 2 * layout->spacing() + date_width));
}

void DateLabel::SetDate(const QDate& date) { label_->setText(date.toString(QStringLiteral("yyyy-MM-dd"))); }

// The label text is the only store of the date, so the format here must match the one in SetDate.
QDate DateLabel::GetDate() const { return QDate::fromString(label_->text(), QStringLiteral("yyyy-MM-dd")); }

// The label does not move by itself, as it knows no trading days. It writes the date back only if
// a receiver sets `arrow`; otherwise the new date comes through SetDate. The answer is read right
// after the emit, so receivers must be connected directly.
void DateLabel::Step(bool forward) {
  QDate date = GetDate();
  bool arrow = false;
  emit DateChanged(date, forward, arrow);
  if (arrow) SetDate(date);
}

// --- LabelPair ---

LabelPair::LabelPair(const QString& caption, QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  caption_ = new QLabel(this);
  caption_->setFixedWidth(30);
  caption_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  value_ = new QLabel(this);
  value_->setObjectName(QStringLiteral("FieldValue"));
  value_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  layout->addWidget(caption_, 0);
  layout->addWidget(value_, 1);
  SetCaption(caption);
  setStyleSheet(QString::fromLatin1(kLabelPairStyle));
}

void LabelPair::SetCaption(const QString& caption) { caption_->setText(caption); }

void LabelPair::SetValue(const QString& text, int colour) {
  value_->setText(text);
  SetTextColor(colour);
}

void LabelPair::SetTextColor(int colour) {
  // Setting the sheet again restyles the whole pair, so an unchanged colour is skipped.
  if (value_->property("textcolor").toInt() == colour) return;
  value_->setProperty("textcolor", colour);
  // Property selectors are matched when a sheet is set: set ours again.
  setStyleSheet(styleSheet());
}

// --- RangeDataStatistics ---

struct RangeDataStatistics::Private {
  // True from ShowWindow until HideWindow, even while the panel is hidden along with a minimised
  // main window.
  bool wanted = false;
  // Turns null by itself if the main window is destroyed first, which the checks in the destructor
  // and in ShowWindow rely on.
  QPointer<QWidget> main_window;
  WidgetResizeHandler move_handler;
  QLabel* count = nullptr;
  DateLabel* start = nullptr;
  DateLabel* end = nullptr;
  QGridLayout* grid = nullptr;
  LabelPair* pairs[13] = {};
};

RangeDataStatistics::RangeDataStatistics(QWidget* parent) : QWidget(parent), d_(std::make_unique<Private>()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* title = new QWidget(this);
  title->setObjectName(QStringLiteral("RDStitleWidget"));
  title->setFixedHeight(22);
  auto* title_layout = new QHBoxLayout(title);
  title_layout->setContentsMargins(10, 0, 12, 0);
  auto* name = new QLabel(QStringLiteral("个股区间统计"), title);
  name->setObjectName(QStringLiteral("RDStitleName"));
  auto* close = new QPushButton(title);
  close->setObjectName(QStringLiteral("RDSCloseButton"));
  close->setFlat(true);
  close->setFixedSize(20, 20);
  title_layout->addWidget(name);
  title_layout->addStretch(1);
  title_layout->addWidget(close);
  // Hidden before the signal goes out, so receivers of Close already find IsWindowWanted false.
  connect(close, &QPushButton::clicked, this, [this] {
    HideWindow();
    emit Close();
  });
  layout->addWidget(title);

  auto* dates = new QWidget(this);
  dates->setObjectName(QStringLiteral("RDSdateWidget"));
  dates->setFixedHeight(22);
  auto* dates_layout = new QHBoxLayout(dates);
  dates_layout->setContentsMargins(10, 0, 0, 0);
  dates_layout->setSpacing(0);
  d_->start = new DateLabel(dates);
  d_->start->setObjectName(QStringLiteral("RDSStartDate"));
  d_->end = new DateLabel(dates);
  d_->end->setObjectName(QStringLiteral("RDSEndDate"));
  d_->count = new QLabel(QStringLiteral("0"), dates);
  dates_layout->addWidget(new QLabel(QStringLiteral("起始时间:"), dates));
  dates_layout->addWidget(d_->start);
  dates_layout->addSpacing(5);
  dates_layout->addWidget(new QLabel(QStringLiteral("结束时间:"), dates));
  dates_layout->addWidget(d_->end);
  dates_layout->addSpacing(5);
  dates_layout->addWidget(new QLabel(QStringLiteral("统计个数:"), dates));
  dates_layout->addWidget(d_->count);
  dates_layout->addStretch(1);
  layout->addWidget(dates);

  auto* fields = new QWidget(this);
  fields->setObjectName(QStringLiteral("RDSfieldsWidget"));
  d_->grid = new QGridLayout(fields);
  for (int i = 0; i < 13; ++i) {
    d_->pairs[i] = new LabelPair(QString::fromUtf8(kCaptions[i]), fields);
    // Four pairs to a row: index 6 goes to row 1, column 2, and index 12 stands alone in row 3.
    d_->grid->addWidget(d_->pairs[i], i / 4, i % 4);
  }
  layout->addWidget(fields, 1);

  // The first date steps forward only while before the last, the last back
  // only while after the first.
  connect(d_->start, &DateLabel::DateChanged, this, [this](QDate& date, bool forward, bool& arrow) {
    QDate end = d_->end->GetDate();
    if ((forward && end > date) || (!forward && end >= date)) emit RangeChanged(date, end, true, forward, arrow);
  });
  connect(d_->end, &DateLabel::DateChanged, this, [this](QDate& date, bool forward, bool& arrow) {
    QDate start = d_->start->GetDate();
    if ((!forward && start < date) || (forward && start <= date))
      emit RangeChanged(start, date, false, forward, arrow);
  });

  SetData(stock::KLineRangeStatistics());
  setFixedSize(420, 140);
  // Without this, the open panel would count as a window that keeps the application running after
  // the main one is closed.
  setAttribute(Qt::WA_QuitOnClose, false);
  d_->move_handler.activateOn(this);
  d_->move_handler.setWidgetResizable(false);
  // The frame hands out a native window id; find gives null when no widget of this process has it,
  // and FollowWindow accepts null.
  if (IFrameWork* frame = UIContextManager::getInstance().GetMainFrame())
    FollowWindow(QWidget::find(frame->GetMainWindowID()));
}

RangeDataStatistics::~RangeDataStatistics() {
  if (d_->main_window) d_->main_window->removeEventFilter(this);
}

// The filter is taken off the former window first, so one window is followed at a time; null stops
// following.
void RangeDataStatistics::FollowWindow(QWidget* window) {
  if (d_->main_window) d_->main_window->removeEventFilter(this);
  d_->main_window = window;
  if (window) window->installEventFilter(this);
}

bool RangeDataStatistics::eventFilter(QObject* watched, QEvent* event) {
  if (watched != d_->main_window) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Hide:
      // Plain hide, not HideWindow: `wanted` must survive so that the panel returns with the main
      // window.
      hide();
      break;
    case QEvent::Show:
      if (d_->wanted && !d_->main_window->isMinimized()) show();
      break;
    case QEvent::WindowStateChange:
      if (d_->main_window->isMinimized())
        hide();
      else if (d_->wanted && d_->main_window->isVisible())
        show();
      break;
    case QEvent::Move: {
      auto* move = static_cast<QMoveEvent*>(event);
      // The first placement of a window reports no old position.
      if (move->oldPos() != QPoint(-1, -1) && move->oldPos() != move->pos())
        this->move(pos() + move->pos() - move->oldPos());
      break;
    }
    default:
      break;
  }
  // The filter only watches; the main window still has to receive its own events.
  return false;
}

QLabel* RangeDataStatistics::CountLabel() const { return d_->count; }
DateLabel* RangeDataStatistics::StartDate() const { return d_->start; }
DateLabel* RangeDataStatistics::EndDate() const { return d_->end; }
// An index outside 0 to 12 gives null.
LabelPair* RangeDataStatistics::Pair(int index) const { return index >= 0 && index < 13 ? d_->pairs[index] : nullptr; }

void RangeDataStatistics::SetDates(const QDate& start, const QDate& end) {
  d_->start->SetDate(start);
  d_->end->SetDate(end);
}

void RangeDataStatistics::SetData(const stock::KLineRangeStatistics& r) {
  SetDates(ParseDate(r.first_date), ParseDate(r.last_date));
  d_->count->setText(QString::number(r.count));
  // Prices are coloured against the close before the first bar, so the first open and the range's
  // low and high can show a gap from the previous day.
  const double base = r.first_preclose;
  LabelPair** p = d_->pairs;
  p[0]->SetValue(TwoDecimals(r.first_open), CompareValue(r.first_open, base));
  p[1]->SetValue(TwoDecimals(r.last_close), CompareValue(r.last_close, base));
  p[2]->SetValue(TwoDecimals(r.mean_close), CompareValue(r.mean_close, base));
  // Change and amplitude arrive as fractions, 0.0534 becoming 5.34%, whereas turnover below is
  // printed without scaling.
  p[3]->SetValue(TwoDecimals(r.change_ratio * 100) + "%", CompareValue(r.change_ratio, 0));
  p[4]->SetValue(TwoDecimals(r.low), CompareValue(r.low, base));
  p[5]->SetValue(TwoDecimals(r.high), CompareValue(r.high, base));
  p[6]->SetValue(TwoDecimals(r.turnover) + "%", 0);
  p[7]->SetValue(TwoDecimals(r.amplitude * 100) + "%", 0);
  p[8]->SetValue(utils::FormatNum(r.volume) + QStringLiteral("手"), 0);
  p[9]->SetValue(utils::FormatNum(r.amount), 0);
  p[10]->SetValue(QString::number(r.rising), 1);
  p[11]->SetValue(QString::number(r.falling), 2);
  // Bars that neither rose nor fell: 20 bars with 11 rising and 7 falling leave 2.
  p[12]->SetValue(QString::number(r.count - r.rising - r.falling), 0);
}

void RangeDataStatistics::ShowWindow() {
  d_->wanted = true;
  // A stays-on-top tool window still goes under an activated main window
  // on some window managers; as its transient it always stays above it.
  if (d_->main_window) {
    if (QWindow* owner = d_->main_window->window()->windowHandle()) {
      // The native window must exist before it can be given an owner; until the first show,
      // windowHandle() may be null.
      create();
      windowHandle()->setTransientParent(owner);
    }
  }
  show();
}

// Clearing the wish as well keeps the event filter from bringing the panel back at the main
// window's next show.
void RangeDataStatistics::HideWindow() {
  d_->wanted = false;
  hide();
}

// Differs from isVisible while the main window is minimised. KKWidget relies on that to avoid
// placing an open panel anew.
bool RangeDataStatistics::IsWindowWanted() const { return d_->wanted; }
