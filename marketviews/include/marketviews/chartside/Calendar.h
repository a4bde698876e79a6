#pragma once
// The month grid that picks a trading day, and the calendar pop-up around it.
// Dates are China trading days: weekends, legal holidays and days after the
// latest trading day cannot be picked.
#include <QFont>
#include <QRect>
#include <QWidget>

#include <string>

#include "marketviews/Export.h"

class QLabel;
class QPushButton;

namespace stock {
// The value in decimal digits (20161114 gives L"20161114").
CHARVELLA_EXPORT std::wstring ToWString(unsigned long value);
}  // namespace stock

class CHARVELLA_EXPORT DrawDateTime : public QWidget {
  Q_OBJECT

 public:
  explicit DrawDateTime(QWidget* parent = nullptr);
  ~DrawDateTime() override;

  void SetSelectedDate(ushort year, ushort month, ushort day);
  void SetShowDate(ushort year, ushort month, ushort day);
  void GetShowDate(ushort& year, ushort& month, ushort& day) const;
  void GetSelectedDate(ushort& year, ushort& month, ushort& day) const;
  // Rows of the shown month (4 to 6).
  int Rows() const { return m_rows; }
  // What a cell holds: -1 a day of the month before, 0 of the shown month, 1 of the next.
  struct DateCell {
    signed char kind = 0;
    bool enabled = false;
    ushort day = 0;
  };
  DateCell Cell(int index) const { return m_cells[index]; }
  QRect CellRect(int index) const { return m_cellRects[index]; }

  static int DaysOfMonth(int year, int month);
  static int DayOfWeek(int year, int month, int day);

 signals:
  void DateClicked(ushort year, ushort month, ushort day);

 public slots:
  void PreviousMonth();
  void NextMonth();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FillCells();
  void UpdateEnabled();
  bool IsSelected(const DateCell& cell) const;
  int HitTest(const QPoint& point) const;
  int Left(int i) const;
  int Right(int i) const;
  int Top(int j) const;
  int Bottom(int j) const;

  int m_hSpacing = 1, m_vSpacing = 1;
  int m_leftMargin = 5, m_rightMargin = 5, m_topMargin = 5, m_bottomMargin = 5;
  int m_areaWidth = 22, m_areaHeight = 22;
  int m_headerGap = 12;
  int m_columns = 7;
  int m_rows = 6;
  QFont m_dayFont;
  QFont m_boldFont;
  ushort m_selectedYear = 0, m_selectedMonth = 0, m_selectedDay = 0;
  ushort m_shownYear = 0, m_shownMonth = 0, m_shownDay = 0;
  ushort m_latestYear = 0, m_latestMonth = 0, m_latestDay = 0;
  DateCell m_cells[42];
  QRect m_cellRects[42];
  short m_hoverIndex = -1;
};

class CHARVELLA_EXPORT CalendarWidget : public QWidget {
  Q_OBJECT

 public:
  explicit CalendarWidget(QWidget* parent = nullptr);
  ~CalendarWidget() override;

  void SetSelectedDate(ushort year, ushort month, ushort day);
  void SetShowDate(ushort year, ushort month, ushort day);
  DrawDateTime* Grid() const { return m_grid; }
  QString Title() const;

 signals:
  void DateClicked(ushort year, ushort month, ushort day);

 private:
  void Retitle(ushort year, ushort month);

  ushort m_year = 2016, m_month = 11, m_day = 14;
  QPushButton* m_previousButton = nullptr;
  QLabel* m_title = nullptr;
  QPushButton* m_nextButton = nullptr;
  DrawDateTime* m_grid = nullptr;
};
