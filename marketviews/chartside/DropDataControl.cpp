/*
 * A date field with a button that opens a popup calendar. A date comes either from a click in the
 * calendar or from SetDate, and both paths update the field and emit DateClicked. The constructor
 * starts at the latest trading date.
 */
#include "marketviews/chartside/DropDataControl.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "common/MarketStatus.h"
#include "marketviews/chartside/Calendar.h"

DropDataControl::DropDataControl(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  m_edit = new QLineEdit(this);
  m_edit->setObjectName("DateField");
  m_edit->setReadOnly(true);
  m_edit->setFocusPolicy(Qt::NoFocus);
  m_edit->setFixedSize(62, 18);
  m_edit->installEventFilter(this);
  m_button = new QPushButton(this);
  m_button->setObjectName("DataButton");
  m_button->setFocusPolicy(Qt::NoFocus);
  m_button->setFixedSize(18, 18);
  // Created without a parent, as it is a popup window of its own; m_calendar owns it.
  m_calendar.reset(new CalendarWidget(nullptr));
  m_calendar->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
  m_calendar->setFixedSize(160, 173);

  connect(m_button, &QPushButton::clicked, this, &DropDataControl::DropButtonClicked);
  connect(m_calendar.get(), &CalendarWidget::DateClicked, this, [this](ushort year, ushort month, ushort day) {
    // Month and day are padded to two digits, so 2024, 3, 5 gives 2024-03-05, the same form
    // SetDate writes.
    m_edit->setText(QString("%1-%2-%3").arg(year).arg(month, 2, 10, QChar('0')).arg(day, 2, 10, QChar('0')));
    emit DateClicked(year, month, day);
  });
  // Needs the field and the calendar to exist already. The DateClicked it emits comes before an
  // owner can connect, so owners read the starting date through Text().
  SetDate(QDate::fromString(QString::fromStdWString(stock::ToWString(stock::GetLatestTradingDate())), "yyyyMMdd"));

  layout->setSpacing(2);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_edit, 1);
  layout->addWidget(m_button, 0);
  setFixedHeight(20);
  setObjectName("DropDataControl");
}

DropDataControl::~DropDataControl() = default;

void DropDataControl::SetDate(const QDate& date) {
  m_calendar->SetSelectedDate(date.year(), date.month(), date.day());
  m_calendar->SetShowDate(date.year(), date.month(), date.day());
  m_edit->setText(date.toString("yyyy-MM-dd"));
  emit DateClicked(date.year(), date.month(), date.day());
}

QString DropDataControl::Text() const { return m_edit->text(); }

void DropDataControl::DropButtonClicked() {
  const QPoint corner = mapToGlobal(QPoint(width() - 1, height() - 1));
  // Aligns the popup's right side with the control: with the corner at (300, 100) and a width of
  // 160, it opens at (142, 102).
  m_calendar->move(corner - QPoint(m_calendar->width() - 2, -2));
  m_calendar->show();
}

bool DropDataControl::eventFilter(QObject* watched, QEvent* event) {
  // Swallowing mouse moves keeps a drag from selecting the date text.
  if (watched == m_edit && (event->type() == QEvent::MouseMove || event->type() == QEvent::KeyPress)) return true;
  return QWidget::eventFilter(watched, event);
}
