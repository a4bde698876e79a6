#pragma once
// The compact date field of the chart tool bars: a read-only yyyy-MM-dd text
// and a button that drops the month calendar down under it.
#include <QDate>
#include <QWidget>

#include <memory>

#include "marketviews/Export.h"

class CalendarWidget;
class QLineEdit;
class QPushButton;

class CHARVELLA_EXPORT DropDataControl : public QWidget {
  Q_OBJECT

 public:
  explicit DropDataControl(QWidget* parent = nullptr);
  ~DropDataControl() override;

  // Shows the date and reports it, also when it is the one shown.
  void SetDate(const QDate& date);
  QString Text() const;
  CalendarWidget* Calendar() const { return m_calendar.get(); }

 signals:
  void DateClicked(ushort year, ushort month, ushort day);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private slots:
  void DropButtonClicked();

 private:
  QLineEdit* m_edit = nullptr;
  QPushButton* m_button = nullptr;
  // A top-level pop-up: it has no parent, so the control owns it.
  std::unique_ptr<CalendarWidget> m_calendar;
};
