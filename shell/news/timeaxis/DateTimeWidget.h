#pragma once
// The date strip of the time-axis page: the picked day's long date, three
// month calendars (two more wait hidden behind the centre one) paged by month
// with a slide, and a today button.
#include <map>

#include <QDate>
#include <QVariant>
#include <QWidget>

#include "widgets/framework/ShellServices.h"

class CCustomDateTime;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class QTimer;

class CDateTimeWidget : public QWidget {
  Q_OBJECT

 public:
  explicit CDateTimeWidget(const shell::Services& services, QWidget* parent = nullptr);
  void RefreshOnShow();

  // For the page's owner and tests.
  CCustomDateTime* Calendar(int key) const { return m_calendars.at(key); }
  unsigned short CentreKey() const { return m_centre; }
  bool IsBusy() const { return m_busy; }
  QDate StripMonth() const { return m_month; }
  QLabel* Caption() const { return m_caption; }
  QPushButton* PreviousButton() const { return m_previous; }
  QPushButton* NextButton() const { return m_next; }
  QPushButton* TodayButton() const { return m_today; }
  QWidget* Holder() const { return m_holder; }
  QTimer* TodayTimer() const { return m_todayTimer; }
  // The long date of the caption: "yyyy年M月d日" and the Chinese day name.
  static QString LongDate(const QDate& date);

 signals:
  void ClickedDate(QDate date);

 private slots:
  void BackgroundChange(QVariant value);
  void ClickedDateSlot(QDate date);
  void PreviousMonth();
  void NextMonth();

 protected:
  bool event(QEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Turn(bool previous);
  void Today();
  void FollowToday();
  void PlaceTodayButton();
  void EmitClicked(const QDate& date);
  CCustomDateTime* At(int key) const { return m_calendars.at(((key % 5) + 5) % 5); }

  bool m_previousTurn = false;
  bool m_busy = false;
  unsigned short m_centre = 2;
  unsigned short m_duration = 200;
  const shell::Services m_services;
  QDate m_month;
  std::map<int, CCustomDateTime*> m_calendars;
  QLabel* m_caption = nullptr;
  QPushButton* m_previous = nullptr;
  QPushButton* m_next = nullptr;
  QPushButton* m_today = nullptr;
  QWidget* m_frame = nullptr;
  QWidget* m_holder = nullptr;
  QPropertyAnimation* m_centreAnimation = nullptr;
  QTimer* m_todayTimer = nullptr;
};
