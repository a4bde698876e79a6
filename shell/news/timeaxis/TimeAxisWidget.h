/*
 * Declares the page and its parts: the event list, the rows in it and the date badge in each row.
 * The page starts empty, is filled by InitializePlugin and hears of its visibility through
 * OnPageShow. Each picked day passes through OnDatePicked and OnReply on its way to the list.
 */
#pragma once
// The time-axis page (module 6): the date strip above the big events of the
// picked day.
#include <list>

#include <QDate>
#include <QLabel>
#include <QString>
#include <QWidget>

#include "newscenter/TimelinePublisher.h"
#include "shell/PageSupport.h"
#include "widgets/framework/ShellServices.h"
#include "widgets/framework/UIPlugin.h"

class CDateTimeWidget;
class QVBoxLayout;

class DateIcon : public QLabel {
 public:
  DateIcon();

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class BigEventWidgetItem : public QWidget {
 public:
  BigEventWidgetItem(const QString& text, QWidget* parent);
  DateIcon* Badge() const { return m_badge; }
  QLabel* Content() const { return m_content; }

 protected:
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void SetHover(bool hover);

  DateIcon* m_badge = nullptr;
  QLabel* m_content = nullptr;
};

class CTodayBigEventListWidget : public QWidget {
  Q_OBJECT

 public:
  Q_INVOKABLE explicit CTodayBigEventListWidget(QWidget* parent = nullptr);

  // One date for the whole program, not one per list: changing it changes what each badge prints
  // at its next paint.
  static void SetCurrentDate(const QDate& date);
  static QDate CurrentDate();
  // Adds below what is already there, so call ClearEventItems first to replace the rows or a tip.
  void AddEventItem(const QString& text);
  void ClearEventItems();
  void ShowNoEventTip();

  // Rows before the trailing stretch.
  int RowCount() const;
  QWidget* Row(int index) const;

 private:
  QVBoxLayout* m_events = nullptr;
};

// QWidget has to stay the first base, because Qt's meta-object compiler expects the QObject base
// there.
class CTimeAxisWidget : public QWidget, public ISwitchCallBack, public quorvane::UIPluginBase {
  Q_OBJECT

 public:
  CTimeAxisWidget(const shell::Services& services, QWidget* parent);
  ~CTimeAxisWidget() override;

  quorvane::EModuleCommand GetDescriptor() override { return quorvane::MODULE_TIME_AXIS; }
  QWidget* PluginWidget() override { return this; }
  void InitializePlugin() override;
  void OnPageShow(bool shown) override;

  void UpdateEventList(std::list<TimelineEventItem> events);

  // Both accessors return null until InitializePlugin has run.
  CTodayBigEventListWidget* EventList() const { return m_events; }
  CDateTimeWidget* Strip() const { return m_strip; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void OnDatePicked(const QDate& date);
  void OnReply(const QDate& date, const std::list<TimelineEventItem>& events);

  const shell::Services m_services;
  CTodayBigEventListWidget* m_events = nullptr;
  CDateTimeWidget* m_strip = nullptr;
  // The current day's last reply was empty (or failed): picking it again asks again.
  bool m_emptyReply = false;
};
