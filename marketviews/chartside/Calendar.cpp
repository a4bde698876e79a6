/*
 * Draws a month calendar for picking a trading day, inside a pop-up whose title bar steps from
 * month to month. The grid keeps three dates apart: the latest trading day, which bounds what can
 * be picked, the shown month, and the selected day. Filling the cells lays out the shown month and
 * decides which days can be clicked; each paint repeats this and stores the cell rectangles that
 * the mouse handlers test, so hits follow the last paint. A click on an enabled cell moves the
 * selection and emits a signal, which the pop-up passes on before it hides.
 */
#include "marketviews/chartside/Calendar.h"

#include <QDate>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <sstream>

#include "common/LegalHoliday.h"
#include "common/MarketStatus.h"

namespace stock {

std::wstring ToWString(unsigned long value) {
  std::wstringstream stream;
  stream << value;
  std::wstring word;
  stream >> word;
  return word;
}

}  // namespace stock

namespace {

// Goes from a number such as 20240301 through text to a date. A number that is no valid yyyyMMdd
// date gives an invalid QDate, whose year, month and day all read as 0.
QDate LatestTradingDate() {
  return QDate::fromString(QString::fromStdWString(stock::ToWString(stock::GetLatestTradingDate())), "yyyyMMdd");
}

// Steps the caller's year and month in place: December 2023 becomes January 2024.
void NextOf(int& year, int& month) {
  if (month >= 12) {
    month = 1;
    ++year;
  } else {
    ++month;
  }
}

void PreviousOf(int& year, int& month) {
  if (month <= 1) {
    month = 12;
    --year;
  } else {
    --month;
  }
}

bool IsHoliday(int year, int month, int day) {
  const QDate date(year, month, day);
  // A date that does not exist counts as a holiday, so UpdateEnabled turns its cell off without
  // asking the holiday table.
  if (!date.isValid()) return true;
  return pattern::CSingleton<common::LegalHoliday>::GetInstance()->IsHoliday(date.toString("yyyyMMdd").toULong());
}

}  // namespace

DrawDateTime::DrawDateTime(QWidget* parent) : QWidget(parent) {
  // Without tracking, move events arrive only while a button is held, and the hover circle would
  // not follow the mouse.
  setMouseTracking(true);
  m_dayFont.setFamily(QString::fromUtf8("微软雅黑"));
  m_dayFont.setPixelSize(10);
  m_boldFont = m_dayFont;
  m_boldFont.setBold(true);
  const QDate latest = LatestTradingDate();
  m_selectedYear = m_latestYear = latest.year();
  m_selectedMonth = m_latestMonth = latest.month();
  m_selectedDay = m_latestDay = latest.day();
  m_shownYear = m_selectedYear;
  m_shownMonth = m_selectedMonth;
  m_shownDay = m_selectedDay;
  const int fh = QFontMetrics(m_dayFont).height();
  // Here m_areaWidth and m_areaHeight still stand for one cell; resizeEvent later overwrites them
  // with the size of the whole widget, which is what Left, Right, Top and Bottom divide up. The
  // size uses the row count held before FillCells runs and stays fixed when a month needs more or
  // fewer rows.
  setFixedSize(m_columns * m_areaWidth + (m_columns - 1) * m_hSpacing,
               m_rows * m_areaHeight + (m_rows - 1) * m_vSpacing + fh);
  FillCells();
}

DrawDateTime::~DrawDateTime() = default;

int DrawDateTime::DaysOfMonth(int year, int month) {
  switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    case 2:
      return ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0) ? 29 : 28;
    default:
      return 31;
  }
}

// Returns 0 for Sunday to 6 for Saturday, matching the grid's columns, so FillCells can use it as
// the number of cells before the 1st.
int DrawDateTime::DayOfWeek(int year, int month, int day) {
  // Zeller's congruence with January and February counted in the year before;
  // floor division keeps it right for years before 1 as well.
  if (month < 3) {
    month += 12;
    --year;
  }
  // C++ division cuts towards zero, so negative years need this: floorDiv(-1, 100) is -1, where -1
  // / 100 would be 0.
  auto floorDiv = [](long a, long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  const long k = ((year % 100) + 100) % 100;
  const long j = floorDiv(year, 100);
  // For 1 March 2024, k is 24 and j is 20: 1 + 10 + 24 + 6 + 5 + 100 is 146, which leaves 6 after
  // division by 7. The return line turns that into 5, a Friday.
  long h = (day + (13 * (month + 1)) / 5 + k + k / 4 + floorDiv(j, 4) + 5 * j) % 7;
  if (h < 0) h += 7;
  return static_cast<int>((h + 6) % 7);  // Zeller counts from Saturday
}

// Leaves the shown month alone. The cells need no refill, because IsSelected is worked out while
// painting.
void DrawDateTime::SetSelectedDate(ushort year, ushort month, ushort day) {
  m_selectedYear = year;
  m_selectedMonth = month;
  m_selectedDay = day;
  m_hoverIndex = -1;
  update();
}

void DrawDateTime::SetShowDate(ushort year, ushort month, ushort day) {
  m_shownYear = year;
  m_shownMonth = month;
  m_shownDay = day;
  FillCells();
  update();
}

void DrawDateTime::GetShowDate(ushort& year, ushort& month, ushort& day) const {
  year = m_shownYear;
  month = m_shownMonth;
  day = m_shownDay;
}

void DrawDateTime::GetSelectedDate(ushort& year, ushort& month, ushort& day) const {
  year = m_selectedYear;
  month = m_selectedMonth;
  day = m_selectedDay;
}

void DrawDateTime::PreviousMonth() {
  int year = m_shownYear, month = m_shownMonth;
  PreviousOf(year, month);
  // With the 31st selected, stepping back from March 2024 makes the shown day 29, the length of
  // February. The selection itself does not change.
  if (DaysOfMonth(year, month) < m_selectedDay) m_shownDay = DaysOfMonth(year, month);
  SetShowDate(year, month, m_shownDay);
}

void DrawDateTime::NextMonth() {
  int year = m_shownYear, month = m_shownMonth;
  NextOf(year, month);
  if (DaysOfMonth(year, month) < m_selectedDay) m_shownDay = DaysOfMonth(year, month);
  SetShowDate(year, month, m_shownDay);
}

void DrawDateTime::FillCells() {
  int py = m_shownYear, pm = m_shownMonth;
  PreviousOf(py, pm);
  const int p = DaysOfMonth(py, pm);
  const int c = DaysOfMonth(m_shownYear, m_shownMonth);
  const int n = DayOfWeek(m_shownYear, m_shownMonth, 1);
  int k = 0;
  // The tail of the previous month fills the first row up to the 1st. For March 2024, n is 5 and p
  // is 29, so these cells hold 25 to 29.
  for (int i = 0; i < n; ++i, ++k) m_cells[k] = DateCell{-1, false, static_cast<ushort>(p - n + 1 + i)};
  for (int d = 1; d <= c; ++d, ++k) m_cells[k] = DateCell{0, false, static_cast<ushort>(d)};
  // Rounds up to whole weeks: March 2024 uses 5 + 31 = 36 cells, hence 6 rows, and the next loop
  // adds 1 to 6 of April. At most 6 + 31 = 37 cells are taken before that, so 42 are enough.
  m_rows = (k + m_columns - 1) / m_columns;
  for (int d = 1; k < m_rows * m_columns; ++d, ++k) m_cells[k] = DateCell{1, false, static_cast<ushort>(d)};
  for (; k < 42; ++k) m_cells[k] = DateCell{};
  UpdateEnabled();
}

void DrawDateTime::UpdateEnabled() {
  for (int j = 0; j < m_rows; ++j) {
    for (int i = 0; i < m_columns; ++i) {
      DateCell& cell = m_cells[j * m_columns + i];
      bool enabled = i != 0 && i != 6;
      // Nothing after the latest trading day can be picked. In that day's own month this turns off
      // the later days and the trailing cells of the next month.
      if (m_latestYear < m_shownYear || (m_latestYear == m_shownYear && m_latestMonth < m_shownMonth) ||
          (m_latestYear == m_shownYear && m_latestMonth == m_shownMonth &&
           ((cell.kind == 0 && m_latestDay < cell.day) || cell.kind == 1))) {
        enabled = false;
      }
      // The holiday lookup needs the cell's real month, which for leading and trailing cells is
      // not the shown one.
      if (enabled) {
        int year = m_shownYear, month = m_shownMonth;
        if (cell.kind == 1) NextOf(year, month);
        if (cell.kind == -1) PreviousOf(year, month);
        if (IsHoliday(year, month, cell.day)) enabled = false;
      }
      cell.enabled = enabled;
    }
  }
}

bool DrawDateTime::IsSelected(const DateCell& cell) const {
  if (cell.day != m_selectedDay || m_shownYear != m_selectedYear) return false;
  // The day number alone is not enough: the grid for March 2024 holds 29 twice, once for February
  // and once for March.
  switch (cell.kind) {
    case 0:
      return m_shownMonth == m_selectedMonth;
    case -1:
      return m_shownMonth == m_selectedMonth % 12 + 1;
    case 1:
      return m_selectedMonth == m_shownMonth % 12 + 1;
    default:
      return false;
  }
}

int DrawDateTime::Left(int i) const {
  return i * ((m_areaWidth - m_leftMargin - m_rightMargin + m_hSpacing) / m_columns) + m_leftMargin;
}

int DrawDateTime::Right(int i) const {
  if (i < 0 || i > m_columns) i = 0;
  return (m_areaWidth - m_leftMargin - m_rightMargin - (m_columns - 1) * m_hSpacing) / m_columns + Left(i);
}

// Rows share a fixed height, so a month with fewer rows gets taller ones. This divides by m_rows,
// so FillCells must have set it for the shown month first.
int DrawDateTime::Top(int j) const {
  const int fh = QFontMetrics(m_dayFont).height();
  return j * ((m_areaHeight - m_topMargin - m_bottomMargin - fh + m_vSpacing) / m_rows) + m_headerGap + fh;
}

int DrawDateTime::Bottom(int j) const {
  if (j < 0 || j > m_rows) j = 0;
  const int fh = QFontMetrics(m_dayFont).height();
  return (m_areaHeight - m_topMargin - m_bottomMargin - fh - m_headerGap - (m_rows - 1) * m_vSpacing) / m_rows + Top(j);
}

// Returns the cell index, or -1 outside the cells. The comparisons are strict, so a point on a
// cell's edge hits nothing.
int DrawDateTime::HitTest(const QPoint& point) const {
  for (int k = 0; k < m_rows * m_columns; ++k) {
    const QRect& r = m_cellRects[k];
    if (r.left() < point.x() && point.x() < r.right() && r.top() < point.y() && point.y() < r.bottom()) return k;
  }
  return -1;
}

void DrawDateTime::resizeEvent(QResizeEvent* event) {
  m_areaWidth = width();
  m_areaHeight = height();
  QWidget::resizeEvent(event);
}

void DrawDateTime::paintEvent(QPaintEvent*) {
  // Read again on each paint, so that a calendar kept alive into a new trading day lets that day
  // be picked.
  const QDate latest = LatestTradingDate();
  m_latestYear = latest.year();
  m_latestMonth = latest.month();
  m_latestDay = latest.day();

  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), QColor(28, 30, 34));

  const int fh = QFontMetrics(m_dayFont).height();
  painter.setFont(m_dayFont);
  painter.fillRect(QRect(Left(0), m_topMargin, Right(6) - 3, m_topMargin + fh), QColor(20, 22, 23));
  static const char* const kWeekdays[] = {"日", "一", "二", "三", "四", "五", "六"};
  painter.setPen(QColor(204, 204, 204));
  for (int i = 0; i < m_columns; ++i) {
    painter.drawText(QRect(Left(i), m_topMargin, Right(i) - Left(i), fh), Qt::AlignCenter,
                     QString::fromUtf8(kWeekdays[i]));
  }

  // Must come after the latest date is read and before the rectangles are made: the first decides
  // which cells are enabled, and the row count set here shapes the second.
  FillCells();
  painter.setFont(m_boldFont);
  for (int i = 0; i < m_columns; ++i) {
    for (int j = 0; j < m_rows; ++j) {
      const int k = j * m_columns + i;
      const DateCell& cell = m_cells[k];
      m_cellRects[k] = QRect(QPoint(Left(i), Top(j)), QPoint(Right(i), Bottom(j)));
      const QPointF centre = QRectF(m_cellRects[k]).center();
      painter.setPen(Qt::NoPen);
      if (IsSelected(cell)) {
        painter.setBrush(QColor(21, 109, 255));
        painter.drawEllipse(centre, 9, 9);
      } else if (k == m_hoverIndex && cell.enabled) {
        painter.setBrush(QColor(16, 40, 72));
        painter.drawEllipse(centre, 9, 9);
      }
      // Days of the neighbouring months stay grey even when they can be clicked.
      painter.setPen(cell.enabled && cell.kind == 0 ? QColor(255, 255, 255) : QColor(129, 129, 129));
      painter.drawText(m_cellRects[k], Qt::AlignCenter, QString::number(cell.day));
    }
  }
}

void DrawDateTime::mouseMoveEvent(QMouseEvent* event) {
  const int k = HitTest(event->pos());
  if (k != m_hoverIndex) {
    const int old = m_hoverIndex;
    m_hoverIndex = static_cast<short>(k);
    // Only the cell entered and the cell left are repainted; an index of -1 means there is none.
    if (k >= 0) update(m_cellRects[k]);
    if (old >= 0) update(m_cellRects[old]);
  }
  QWidget::mouseMoveEvent(event);
}

void DrawDateTime::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int k = HitTest(event->pos());
  if (k < 0 || !m_cells[k].enabled) return;
  int year = m_shownYear, month = m_shownMonth;
  // A click on a grey leading or trailing day selects it in its own month, so the year may change
  // too.
  if (m_cells[k].kind == -1) PreviousOf(year, month);
  if (m_cells[k].kind == 1) NextOf(year, month);
  const ushort day = m_cells[k].day;
  if (year != m_selectedYear || month != m_selectedMonth || day != m_selectedDay) {
    m_selectedYear = year;
    m_selectedMonth = month;
    m_selectedDay = day;
    update();
  }
  // Sent even when the day was already selected, so that clicking it again still closes the
  // pop-up.
  emit DateClicked(year, month, m_selectedDay);
}

CalendarWidget::CalendarWidget(QWidget* parent) : QWidget(parent) {
  const QDate latest = LatestTradingDate();
  m_year = latest.year();
  m_month = latest.month();
  m_day = latest.day();
  // The pop-up is a little taller than its title and grid: no light seam below.
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(28, 30, 34));
  setPalette(palette);
  setAutoFillBackground(true);

  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* titleBar = new QWidget(this);
  titleBar->setObjectName("CalendarTitle");
  titleBar->setFixedHeight(20);
  auto* titleLayout = new QHBoxLayout(titleBar);
  titleLayout->setSpacing(0);
  titleLayout->setContentsMargins(10, 0, 10, 0);
  m_previousButton = new QPushButton(titleBar);
  m_previousButton->setObjectName("PreviousButton");
  m_previousButton->setFixedSize(20, 20);
  m_title = new QLabel(titleBar);
  m_title->setObjectName("MonthLabel");
  m_title->setFixedWidth(65);
  m_title->setAlignment(Qt::AlignCenter);
  m_nextButton = new QPushButton(titleBar);
  m_nextButton->setObjectName("NextButton");
  m_nextButton->setFixedSize(20, 20);
  titleLayout->addWidget(m_previousButton);
  titleLayout->addWidget(m_title);
  titleLayout->addWidget(m_nextButton);
  // Needs m_title, so it cannot move above the label's creation.
  Retitle(m_year, m_month);

  m_grid = new DrawDateTime(this);
  connect(m_grid, &DrawDateTime::DateClicked, this, [this](ushort year, ushort month, ushort day) {
    Retitle(year, month);
    emit DateClicked(year, month, day);
    hide();
  });
  connect(m_previousButton, &QPushButton::clicked, this, [this] {
    m_grid->PreviousMonth();
    // The grid works out the new month; reading it back keeps the copy here, which SetSelectedDate
    // uses for the title, in step.
    m_grid->GetShowDate(m_year, m_month, m_day);
    Retitle(m_year, m_month);
  });
  connect(m_nextButton, &QPushButton::clicked, this, [this] {
    m_grid->NextMonth();
    m_grid->GetShowDate(m_year, m_month, m_day);
    Retitle(m_year, m_month);
  });
  m_grid->SetShowDate(m_year, m_month, m_day);
  layout->addWidget(titleBar);
  layout->addWidget(m_grid, 1);
}

CalendarWidget::~CalendarWidget() = default;

// Pads the month to two digits, as in 2024年03月.
void CalendarWidget::Retitle(ushort year, ushort month) {
  m_title->setText(QString("%1年%2月").arg(year).arg(month, 2, 10, QChar('0')));
}

QString CalendarWidget::Title() const { return m_title->text(); }

// The title names the shown month, not the selected one. To bring the selected day into view, call
// SetShowDate as well.
void CalendarWidget::SetSelectedDate(ushort year, ushort month, ushort day) {
  Retitle(m_year, m_month);
  m_grid->SetSelectedDate(year, month, day);
}

void CalendarWidget::SetShowDate(ushort year, ushort month, ushort day) {
  m_year = year;
  m_month = month;
  m_day = day;
  Retitle(year, month);
  m_grid->SetShowDate(year, month, day);
}
