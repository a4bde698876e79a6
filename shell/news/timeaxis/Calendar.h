/*
 * Declares a month view in three layers: a calendar that keeps the shown month and year, a grid
 * that lays a month out in rows, and the day cells with their per-day flags. A month is given with
 * SetDisplayDate on the calendar or ShowMonth on the grid, and a picked day is reported by the
 * ClickedDate signal that both declare. Today and the selected day are static, so setting either
 * through one calendar changes it for the others too.
 */
#pragma once
// One month calendar of the time-axis page: caption, week-day header and a
// grid of day cells from Monday to Sunday.
#include <list>
#include <string>
#include <utility>

#include <QDate>
#include <QLinearGradient>
#include <QPushButton>
#include <QWidget>

#include "widgets/framework/ShellServices.h"

class QLabel;
class QStackedLayout;

class CDayButton : public QPushButton {
  Q_OBJECT
  Q_PROPERTY(QDate date READ date WRITE setDate)
  Q_PROPERTY(bool isCheck READ isCheck WRITE setIsCheck)

 public:
  Q_INVOKABLE explicit CDayButton(QWidget* parent = nullptr);
  QDate date() const { return m_date; }
  // The inline setters only store their value and request no repaint, so a caller that changes a
  // visible cell has to see to update() itself.
  void setDate(const QDate& date) { m_date = date; }
  bool isCheck() const { return m_isCheck; }
  void setIsCheck(bool check) { m_isCheck = check; }
  void SetHasEvent(bool hasEvent) { m_hasEvent = hasEvent; }
  bool HasEvent() const { return m_hasEvent; }
  void SetShownMonth(int month) { m_shownMonth = month; }
  int DigitSize() const { return m_digitSize; }

  // Shared by all calendars.
  static QDate Today();
  static void SetToday(const QDate& today);

 protected:
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool m_hasEvent = false;
  bool m_isCheck = false;
  bool m_hovered = false;
  bool m_pressed = false;
  // No QDate month equals -1 (months run from 1 to 12, and an invalid date gives 0), so a cell
  // that was given no month matches none.
  int m_shownMonth = -1;
  int m_digitSize = 10;
  QDate m_date;
};

class CDateTitleWidget : public QWidget {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit CDateTitleWidget(QWidget* parent = nullptr);
  void SetFirstDayOfWeek(unsigned short day);
  // The column is not checked and must lie in 0 to 6, the bounds of m_labels.
  QLabel* ColumnLabel(int column) const { return m_labels[column]; }

 private:
  unsigned short m_firstDay = 1;
  QWidget* m_title = nullptr;
  QLabel* m_labels[7] = {};
};

class CDateContentWidget : public QWidget {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit CDateContentWidget(QWidget* parent = nullptr);
  void ShowMonth(int year, int month);
  // QDate reports year 0 and month 0 for an invalid date, and both would be passed on here, so
  // give it a valid one.
  void ShowMonth(const QDate& date) { ShowMonth(date.year(), date.month()); }
  QDate FirstShownDate(int year, int month) const;
  QDate LastShownDate(int year, int month) const;
  void SetEventDays(const QList<QDate>& dates, bool flag);

  int CurrentPage() const;  // 0: five rows, 1: six rows
  CDayButton* Cell(int row, int column) const;  // of the current page
  int Rows() const;

  // Shared by all calendars.
  static QDate SelectedDate();
  static void SetSelectedDate(const QDate& date);

 signals:
  void ClickedDate(QDate date);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int Lead(int year, int month) const;

  // In Qt's weekday numbering Monday is 1 and Sunday is 7.
  unsigned short m_firstDay = 1;
  unsigned short m_daysInMonth = 0;
  unsigned short m_month = 0;
  unsigned short m_year = 0;
  QStackedLayout* m_pages = nullptr;
};

class CCustomDateTime : public QWidget {
  Q_OBJECT

 public:
  explicit CCustomDateTime(const shell::Services& services, QWidget* parent = nullptr);
  ~CCustomDateTime() override;

  void SetDisplayDate(const QDate& date, bool requestMarks);
  unsigned short ShownMonth() const { return m_month; }
  unsigned short ShownYear() const { return m_year; }
  void RequestEventDays();
  void ApplyEventDays(std::list<std::pair<std::wstring, unsigned int>> days);
  void SetEmphasised(bool emphasised);
  void SetBackgroundProgress(float x, bool becomingEmphasised);
  CDateContentWidget* Grid() const { return m_grid; }
  QLabel* Caption() const { return m_caption; }

 signals:
  void ClickedDate(QDate date);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Held by value, so the caller's Services object may go away after construction.
  const shell::Services m_services;
  unsigned short m_month = 0;
  unsigned short m_year = 0;
  QLabel* m_caption = nullptr;
  QWidget* m_content = nullptr;
  CDateTitleWidget* m_header = nullptr;
  CDateContentWidget* m_grid = nullptr;
};
