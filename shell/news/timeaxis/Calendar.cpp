/*
 * Draws a month calendar whose day cells carry event marks and report clicks. CCustomDateTime
 * stacks a month caption, a weekday header and a day grid; SetDisplayDate refills the grid for a
 * new month, then can ask the timeline service which shown days have events, and the reply comes
 * back through ApplyEventDays. A left press on a cell is caught by the grid's event filter, which
 * records the selection and emits ClickedDate. Selection, marked cell, today's date and background
 * gradient are file-wide, so all calendars share them, and cells read the selection and today's
 * date when they paint.
 */
#include "news/timeaxis/Calendar.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStackedLayout>
#include <QStyleOption>
#include <QVBoxLayout>

#include "newscenter/TimelinePublisher.h"
#include "qtservices/GuiThread.h"
#include "widgets/framework/FennimorUtil.h"

namespace {

const char kCalendarPictures[] = ":/timeaxis/Resources/timeaxis/";
const char* const kWeekDays[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};
const char* const kColumnNames[] = {"firstColumnTitle", "secondColumnTitle", "threeColumnTitle", "fourColumnTitle",
                                    "fiveColumnTitle",  "sixColumnTitle",    "sevenColumnTitle"};

QDate g_selected;
// Not owned: the cell belongs to a grid page, so this must be reset before that cell is destroyed.
CDayButton* g_marked = nullptr;
QDate g_today;
QLinearGradient g_gradient(0, 0, 0, 400);

QString CalendarPicture(const char* name) { return QString(kCalendarPictures) + name; }

}  // namespace

// ---- day cell

CDayButton::CDayButton(QWidget* parent) : QPushButton(parent) {}

QDate CDayButton::Today() { return g_today; }
void CDayButton::SetToday(const QDate& today) { g_today = today; }

void CDayButton::enterEvent(QEvent* event) {
  m_hovered = true;
  QPushButton::enterEvent(event);
}

void CDayButton::leaveEvent(QEvent* event) {
  m_hovered = false;
  QPushButton::leaveEvent(event);
}

void CDayButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_pressed = true;
  QPushButton::mousePressEvent(event);
}

void CDayButton::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) m_pressed = false;
  QPushButton::mouseReleaseEvent(event);
}

void CDayButton::resizeEvent(QResizeEvent* event) {
  // Integer steps of one pixel per four pixels of width: a 60 px cell gives 12 / 4 + 17 = 20.
  m_digitSize = (width() - 48) / 4 + 17;
  QPushButton::resizeEvent(event);
}

void CDayButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The validity test keeps a cell without a date from matching an unset selection, since two
  // invalid dates compare equal. The match is by date, not by cell, so the same day shows as
  // selected in every calendar that displays it.
  const bool selected = g_selected.isValid() && g_selected == m_date;
  const bool today = m_date == g_today;
  if (isEnabled()) {
    const char* name = nullptr;
    if (selected || m_pressed) {
      name = today ? "current_normal.png" : "selected_normal.png";
    } else if (m_hovered) {
      name = today ? "current_normal.png" : "hover_normal.png";
    }
    if (name) {
      QPixmap picture(CalendarPicture(name));
      if (picture.height() > height()) {
        // Enlarging four times without smoothing and then shrinking smoothly to a square of the
        // cell height gives cleaner edges than one direct step. A 40 px picture in a 30 px cell
        // goes 40, 160, 30.
        picture = picture.scaled(picture.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                      .scaled(height(), height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter.drawPixmap(rect().center() - QPoint(picture.width() / 2, picture.height() / 2), picture);
      } else {
        painter.drawPixmap(rect().center() - QPoint(picture.width() / 2, picture.height() / 2 + 1), picture);
      }
    }
  }
  painter.save();
  QFont font(QString::fromUtf8("微软雅黑"));
  font.setPixelSize(m_digitSize);
  painter.setFont(font);
  QColor colour(187, 187, 187, 225);
  // The order sets priority: selection beats everything, and a day of a neighbouring month keeps
  // its blue even if it is today or has an event. Comparing months without years is enough because
  // the grid reaches only into the adjacent months.
  if (selected) {
    colour = QColor(255, 255, 255, 255);
  } else if (m_date.month() != m_shownMonth) {
    colour = QColor(113, 202, 241, 255);
  } else if (today && m_hovered) {
    colour = QColor(255, 255, 255, 255);
  } else if (today) {
    colour = QColor(255, 0, 0, 255);
  } else if (m_hasEvent) {
    colour = QColor(255, 255, 255, 255);
  }
  painter.setPen(QPen(colour, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  const QString text = QString::number(m_date.day());
  const int textWidth = QFontMetrics(font).horizontalAdvance(text);
  // The y value is the text baseline, not its top, so placing it 5 px below the centre makes the
  // digits look vertically centred.
  painter.drawText(rect().center() + QPoint(-textWidth / 2, 5), text);
  painter.restore();
}

// ---- week-day header

CDateTitleWidget::CDateTitleWidget(QWidget* parent) : QWidget(parent) {
  setObjectName("DateTitile");
  m_title = new QWidget(this);
  m_title->setObjectName("m_TitleWidget");
  m_title->setContentsMargins(0, 0, 0, 0);
  auto* row = new QHBoxLayout(m_title);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  for (int c = 0; c < 7; ++c) {
    m_labels[c] = new QLabel(m_title);
    m_labels[c]->setObjectName(kColumnNames[c]);
    m_labels[c]->setAlignment(Qt::AlignCenter);
    row->addWidget(m_labels[c]);
  }
  auto* own = new QHBoxLayout(this);
  own->setContentsMargins(0, 0, 0, 0);
  own->addWidget(m_title);
  SetFirstDayOfWeek(1);
}

// Takes 1 for Monday to 7 for Sunday; 0 would index before the start of the name table. With 7,
// column 0 gives 6 % 7 + 1 = 7 (Sunday) and column 1 gives 7 % 7 + 1 = 1 (Monday). The labels must
// already exist.
void CDateTitleWidget::SetFirstDayOfWeek(unsigned short day) {
  m_firstDay = day;
  for (int c = 0; c < 7; ++c) {
    const int iso = ((day - 1 + c) % 7) + 1;
    m_labels[c]->setText(QString::fromUtf8(kWeekDays[iso - 1]));
    // True for Saturday and Sunday, wherever the starting day puts them, so a style sheet can
    // select on it.
    m_labels[c]->setProperty("foreGroundColor", iso >= 6);
  }
}

// ---- day grid

CDateContentWidget::CDateContentWidget(QWidget* parent) : QWidget(parent) {
  setObjectName("DateContentWidget");
  m_pages = new QStackedLayout(this);
  // The page order is relied on elsewhere: index 0 has five rows and index 1 has six, as Rows()
  // and resizeEvent() assume.
  for (int rows : {5, 6}) {
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(7, 0, 7, 0);
    grid->setSpacing(0);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < 7; ++c) {
        auto* cell = new CDayButton(page);
        cell->installEventFilter(this);
        grid->addWidget(cell, r, c);
      }
    }
    m_pages->addWidget(page);
  }
  m_pages->setCurrentIndex(0);
}

QDate CDateContentWidget::SelectedDate() { return g_selected; }
void CDateContentWidget::SetSelectedDate(const QDate& date) { g_selected = date; }

int CDateContentWidget::CurrentPage() const { return m_pages->currentIndex(); }
int CDateContentWidget::Rows() const { return CurrentPage() == 0 ? 5 : 6; }

// Looks only at the current page, so callers must switch pages before they address cells.
CDayButton* CDateContentWidget::Cell(int row, int column) const {
  auto* grid = static_cast<QGridLayout*>(m_pages->currentWidget()->layout());
  QLayoutItem* item = grid->itemAtPosition(row, column);
  return item ? static_cast<CDayButton*>(item->widget()) : nullptr;
}

// Number of cells before the 1st of the month. Adding 7 keeps the dividend from going negative:
// weekday 1 with a first day of 7 gives (1 - 7 + 7) % 7 = 1.
int CDateContentWidget::Lead(int year, int month) const {
  return (FennimorUtil::CalDayofWeek(year, month, 1) - m_firstDay + 7) % 7;
}

QDate CDateContentWidget::FirstShownDate(int year, int month) const {
  const int lead = Lead(year, month);
  if (lead == 0) return QDate(year, month, 1);
  const QDate previous = QDate(year, month, 1).addMonths(-1);
  // With a lead of 2 after a 31-day month this is 31 - 2 + 1 = 30, so the 30th and 31st fill the
  // gap.
  return QDate(previous.year(), previous.month(),
               FennimorUtil::DayofMonth(previous.year(), previous.month()) - lead + 1);
}

QDate CDateContentWidget::LastShownDate(int year, int month) const {
  const int days = FennimorUtil::DayofMonth(year, month);
  // Days used in the month's final week; 0 means the week is full. A lead of 2 with 30 days gives
  // 32 % 7 = 4, so the week ends on the 3rd of the next month.
  const int tail = (Lead(year, month) + days) % 7;
  if (tail == 0) return QDate(year, month, days);
  const QDate next = QDate(year, month, 1).addMonths(1);
  return QDate(next.year(), next.month(), 7 - tail);
}

void CDateContentWidget::ShowMonth(int year, int month) {
  m_year = static_cast<unsigned short>(year);
  m_month = static_cast<unsigned short>(month);
  m_daysInMonth = FennimorUtil::DayofMonth(year, month);
  const int lead = Lead(year, month);
  // Rounds up to whole weeks: a lead of 5 with 31 days gives 42 / 7 = 6, a lead of 2 with 30 days
  // gives 38 / 7 = 5.
  const int rows = (lead + m_daysInMonth + 6) / 7;
  if (rows != Rows()) {
    if (rows == 5) m_pages->setCurrentIndex(0);
    if (rows == 6) m_pages->setCurrentIndex(1);
  }
  const QDate first(year, month, 1);
  for (int r = 0; r < Rows(); ++r) {
    for (int c = 0; c < 7; ++c) {
      CDayButton* cell = Cell(r, c);
      // Cells are reused from month to month, so old marks must go before the new date is set.
      cell->SetHasEvent(false);
      // Negative offsets run back into the previous month: with a lead of 2, the first cell is two
      // days before the 1st and the first cell of the second row is the 6th.
      cell->setDate(first.addDays(7 * r + c - lead));
      cell->SetShownMonth(month);
    }
  }
}

void CDateContentWidget::SetEventDays(const QList<QDate>& dates, bool flag) {
  bool inMonth = false;
  for (const QDate& date : dates) inMonth = inMonth || (date.year() == m_year && date.month() == m_month);
  // Drops an empty list or a late reply for a month no longer shown. A list that holds only
  // neighbouring-month days is dropped too, even if those days are visible.
  if (!inMonth) return;
  for (int r = 0; r < Rows(); ++r) {
    for (int c = 0; c < 7; ++c) {
      if (dates.contains(Cell(r, c)->date())) Cell(r, c)->SetHasEvent(flag);
    }
  }
}

bool CDateContentWidget::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    auto* cell = qobject_cast<CDayButton*>(watched);
    auto* mouse = static_cast<QMouseEvent*>(event);
    // buttons() is the full set held down, so a left press while another button is held does not
    // select.
    if (cell && cell->isEnabled() && mouse->buttons() == Qt::LeftButton) {
      if (g_marked && g_marked != cell) g_marked->setIsCheck(false);
      cell->setIsCheck(true);
      g_marked = cell;
      // Stored before the signal goes out, so a receiver that calls SelectedDate() already gets
      // the new day.
      g_selected = cell->date();
      emit ClickedDate(g_marked->date());
    }
  } else if (event->type() == QEvent::Destroy && watched == g_marked) {
    g_marked = nullptr;
  }
  return QWidget::eventFilter(watched, event);
}

void CDateContentWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Sizes the hidden page as well, so a later page switch needs no resize. A height of 190 gives
  // 38 px rows on the five-row page and 31 px on the six-row one.
  for (int p = 0; p < m_pages->count(); ++p) {
    const int rows = p == 0 ? 5 : 6;
    for (CDayButton* cell : m_pages->widget(p)->findChildren<CDayButton*>()) {
      cell->setFixedSize(width() / 7, height() / rows);
    }
  }
}

// ---- calendar

CCustomDateTime::CCustomDateTime(const shell::Services& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  setObjectName("DateTimeFrame");
  setAutoFillBackground(true);
  auto* outer = new QHBoxLayout(this);
  outer->setSpacing(0);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* frame = new QWidget(this);
  frame->setObjectName("DateTimeFrameBack");
  outer->addWidget(frame);
  m_header = new CDateTitleWidget(this);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_caption = new QLabel(this);
  m_caption->setObjectName("DisplayMonth");
  m_caption->setAlignment(Qt::AlignCenter);
  m_content = new QWidget(this);
  // The grid sits in m_content without a layout, so resizeEvent() has to size and place it by
  // hand.
  m_grid = new CDateContentWidget(m_content);
  column->addWidget(m_caption, 75);
  column->addWidget(m_header, 0);
  column->addWidget(m_content, 238);
  column->addSpacing(10);
  connect(m_grid, &CDateContentWidget::ClickedDate, this, &CCustomDateTime::ClickedDate);
  SetEmphasised(false);
}

CCustomDateTime::~CCustomDateTime() {
  // Has to happen here, while the cells still exist as descendants; the base destructor deletes
  // them afterwards. A marked cell in another calendar is left alone.
  if (g_marked && isAncestorOf(g_marked)) g_marked = nullptr;
}

void CCustomDateTime::SetEmphasised(bool emphasised) {
  const QString sheet =
      emphasised ? "QWidget#DateTimeFrameBack{background-color:#1c1e22;}QLabel#DisplayMonth{border:0;border-bottom:1 "
                   "solid #5A5A5A;color:#ffffff;font-size:18px;font-family:%1}"
                 : "QWidget#DateTimeFrameBack{background-color:#23272d;}QLabel#DisplayMonth{border:0;border-bottom:1 "
                   "solid #5A5A5A;color:#ffffff;font-size:16px;font-family:%1}";
  setStyleSheet(sheet.arg(QString::fromUtf8("微软雅黑")));
}

// Expects x from 0 to 1. The top grey goes from 35 to 28 when becoming emphasised and from 28 to
// 35 on the way back, so each direction starts where the other ends. Halfway, 31.5 is cut to 31.
void CCustomDateTime::SetBackgroundProgress(float x, bool becomingEmphasised) {
  const int g0 = static_cast<int>(becomingEmphasised ? 35 - 7 * x : 28 + 7 * x);
  const int g1 = static_cast<int>(becomingEmphasised ? 39 - 9 * x : 30 + 9 * x);
  const int g2 = static_cast<int>(becomingEmphasised ? 45 - 11 * x : 34 + 11 * x);
  g_gradient.setColorAt(0, QColor(g0, g0, g0));
  g_gradient.setColorAt(0.5, QColor(g1, g1, g1));
  g_gradient.setColorAt(1, QColor(g2, g2, g2));
  QPalette palette = this->palette();
  palette.setBrush(QPalette::Window, QBrush(g_gradient));
  setPalette(palette);
}

void CCustomDateTime::SetDisplayDate(const QDate& date, bool requestMarks) {
  // For the month already shown nothing happens, and requestMarks is ignored as well.
  if (date.year() == m_year && date.month() == m_month) return;
  m_grid->move(0, 0);
  m_year = static_cast<unsigned short>(date.year());
  m_month = static_cast<unsigned short>(date.month());
  m_caption->setText(QString::fromUtf8("%1月").arg(m_month));
  m_grid->ShowMonth(date);
  update();
  // Must come last: the request reads m_year and m_month, and ShowMonth() has by then cleared the
  // old marks.
  if (requestMarks) RequestEventDays();
}

void CCustomDateTime::RequestEventDays() {
  const std::wstring start = m_grid->FirstShownDate(m_year, m_month).toString("yyyyMMdd").toStdWString();
  const std::wstring end = m_grid->LastShownDate(m_year, m_month).toString("yyyyMMdd").toStdWString();
  auto apply = lumisk::OnGui(this, [this](const std::list<TimelineReddot>& days) { ApplyEventDays(days); });
  m_services.timeline()->RequestReddot(start.c_str(), end.c_str(), [apply](std::list<TimelineReddot>* days) {
    std::list<TimelineReddot> copy;
    // A null result becomes an empty list, which SetEventDays() ignores.
    if (days) copy = *days;
    apply(copy);
  });
}

void CCustomDateTime::ApplyEventDays(std::list<std::pair<std::wstring, unsigned int>> days) {
  QList<QDate> dates;
  for (const auto& day : days) {
    // Days with a count of zero get no mark. Text that does not parse as yyyyMMdd yields an
    // invalid date, which matches no dated cell.
    if (day.second != 0) dates.append(QDate::fromString(QString::fromStdWString(day.first), "yyyyMMdd"));
  }
  m_grid->SetEventDays(dates, true);
  update();
}

void CCustomDateTime::paintEvent(QPaintEvent*) {
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  // A plain QWidget subclass must draw this primitive itself for style sheet backgrounds and
  // borders to appear.
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void CCustomDateTime::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int w = width();
  // Multiplying first matters, as 190 / 310 alone is 0 in integers. A height of 310 gives a grid
  // 190 px high.
  const int h = height() * 190 / 310;
  m_content->resize(w, h);
  m_grid->resize(w, h);
  m_grid->move(0, 0);
  // The palette holds its own copy of the gradient, so the new length shows only after the next
  // SetBackgroundProgress() call.
  g_gradient.setFinalStop(0, height());
}
