/*
 * Runs a strip of five month calendars as a ring around m_centre: counted modulo 5, offset +1 is
 * the month before, +2 two before, +4 the month after and +3 two after. Turning slides the widgets
 * into each other's places, moves m_centre and gives a new month to the one calendar left at the
 * wrong end, so the same five are reused throughout. Day clicks and the today button change the
 * caption and leave through EmitClicked. RefreshOnShow is meant for each time the page appears,
 * and a one-second timer keeps the shared today current.
 */
#include "news/timeaxis/DateTimeWidget.h"

#include <chrono>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "news/timeaxis/Calendar.h"
#include "widgets/framework/WhileShownTimer.h"
#include "qtservices/Utils.h"

namespace {

// The three visible places fill the holder exactly: 257 + 309 + 257 = 823 pixels. kHidden lies
// wholly inside kCentre, so a calendar there is out of sight only while the centre one is stacked
// above it.
const QRect kLeft(0, 15, 257, 232);
const QRect kCentre(257, 0, 309, 277);
const QRect kRight(566, 15, 257, 232);
const QRect kHidden(257, 15, 257, 232);

}  // namespace

QString CDateTimeWidget::LongDate(const QDate& date) {
  // The day name is Chinese whatever the system's language.
  return date.toString(QString::fromUtf8("yyyy年M月d日 ")) + utils::GetDayOfWeek(date);
}

CDateTimeWidget::CDateTimeWidget(const shell::Services& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  setAutoFillBackground(true);
  setMaximumHeight(365);
  setObjectName("CDateTimeWidget");
  CDayButton::SetToday(m_services.today());
  m_month = m_services.today();

  m_frame = new QWidget;
  m_frame->setObjectName("DateTimeWidgetFrame");
  m_frame->setMinimumWidth(937);
  auto* captionRow = new QHBoxLayout;
  captionRow->setContentsMargins(7, 15, 7, 15);
  captionRow->setSpacing(0);
  m_caption = new QLabel(m_frame);
  m_caption->setObjectName("DisplayDate");
  m_caption->setText(LongDate(m_month));
  captionRow->addStretch(1);
  captionRow->addWidget(m_caption);
  captionRow->addStretch(1);

  auto* monthRow = new QHBoxLayout;
  monthRow->setContentsMargins(0, 0, 0, 0);
  monthRow->setSpacing(0);
  m_previous = new QPushButton(m_frame);
  m_previous->setObjectName("m_Left");
  m_previous->setFixedSize(37, 37);
  m_holder = new QWidget(m_frame);
  m_holder->setObjectName("MonthListWidget");
  m_holder->setFixedSize(823, 300);
  m_next = new QPushButton(m_frame);
  m_next->setObjectName("m_Right");
  m_next->setFixedSize(37, 37);
  monthRow->addItem(new QSpacerItem(1000, 0, QSizePolicy::Maximum, QSizePolicy::Maximum));
  monthRow->addWidget(m_previous);
  monthRow->addWidget(m_holder);
  monthRow->addWidget(m_next);
  monthRow->addItem(new QSpacerItem(1000, 0, QSizePolicy::Maximum, QSizePolicy::Maximum));
  connect(m_previous, &QPushButton::clicked, this, &CDateTimeWidget::PreviousMonth);
  connect(m_next, &QPushButton::clicked, this, &CDateTimeWidget::NextMonth);

  // Months run backwards with the key: with June at the centre, keys 0 to 4 show August, July,
  // June, May and April.
  const int offsets[5] = {2, 1, 0, -1, -2};
  const QRect places[5] = {kHidden, kLeft, kCentre, kRight, kHidden};
  for (int key = 0; key < 5; ++key) {
    auto* calendar = new CCustomDateTime(m_services, m_holder);
    calendar->SetDisplayDate(m_month.addMonths(offsets[key]), false);
    calendar->setGeometry(places[key]);
    connect(calendar, &CCustomDateTime::ClickedDate, this, &CDateTimeWidget::ClickedDateSlot);
    m_calendars[key] = calendar;
  }
  // Key 0 (month + 2) waits hidden after, key 4 (month - 2) hidden before;
  // on the right sits key 3, on the left key 1.
  m_calendars[0]->setGeometry(kHidden);
  // These calls replace the places given in the loop: key 1 (month + 1) ends on the right and key
  // 3 (month - 1) on the left, the arrangement that Turn relies on.
  m_calendars[1]->setGeometry(kRight);
  m_calendars[3]->setGeometry(kLeft);
  m_calendars[4]->setGeometry(kHidden);
  m_calendars[3]->raise();
  m_calendars[1]->raise();
  m_calendars[2]->raise();
  m_calendars[2]->SetEmphasised(true);

  auto* outer = new QVBoxLayout(m_frame);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addLayout(captionRow);
  outer->addLayout(monthRow);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("DateTimeWidgetScroll");
  scroll->setMaximumHeight(365);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->setWidget(m_frame);
  auto* own = new QVBoxLayout(this);
  own->setContentsMargins(0, 0, 0, 0);
  own->setSpacing(0);
  own->addWidget(scroll);

  m_today = new QPushButton(m_frame);
  m_today->setObjectName("dayButton");
  m_today->setFixedSize(33, 33);
  // Its picture carries the label; the tip says what a click does.
  m_today->setToolTip(QString::fromUtf8("回到今天"));
  m_today->move(m_frame->width() - 45 - 33, 12);
  connect(m_today, &QPushButton::clicked, this, &CDateTimeWidget::Today);

  // The strip marks today; it only needs to follow the date while shown.
  m_todayTimer = new WhileShownTimer(this, std::chrono::seconds(1), [this] { FollowToday(); });
  m_todayTimer->setTimerType(Qt::CoarseTimer);
}

void CDateTimeWidget::RefreshOnShow() {
  // The hidden two are asked as well, because a turn brings one of them into view. The click then
  // runs Today through the button's signal.
  for (int key = 0; key < 5; ++key) m_calendars[key]->RequestEventDays();
  m_today->click();
}

void CDateTimeWidget::EmitClicked(const QDate& date) {
  // Directly connected slots run inside the emit, so holding back painting lets the strip show
  // their result in one repaint.
  setUpdatesEnabled(false);
  emit ClickedDate(date);
  setUpdatesEnabled(true);
}

void CDateTimeWidget::ClickedDateSlot(QDate date) {
  auto* calendar = qobject_cast<CCustomDateTime*>(sender());
  if (calendar && !calendar->isEnabled()) return;
  m_caption->setText(LongDate(date));
  EmitClicked(date);
}

void CDateTimeWidget::PreviousMonth() { Turn(true); }
void CDateTimeWidget::NextMonth() { Turn(false); }

void CDateTimeWidget::Turn(bool previous) {
  // A click during a slide is ignored: m_centre has already moved while the geometries are still
  // between places, so a new snapshot would be wrong.
  if (m_busy) return;
  m_previousTurn = previous;
  const int c = m_centre;
  if (previous) {
    // The last one raised lies on top, so the old centre covers the hidden calendar as that slides
    // out from beneath it.
    At(c + 2)->raise();
    At(c + 1)->raise();
    At(c)->raise();
    // addMonths clamps the day: 31 March becomes 28 or 29 February, and stepping forward again
    // does not restore the 31st. Rely on m_month for its month and year, not its day.
    m_month = m_month.addMonths(-1);
  } else {
    At(c + 3)->raise();
    At(c + 4)->raise();
    At(c)->raise();
    m_month = m_month.addMonths(1);
  }
  m_busy = true;
  QRect g[5];
  for (int i = 0; i < 5; ++i) g[i] = At(c + i)->geometry();
  // (calendar offset from c, target offset) per slide.
  const int previousMoves[5][2] = {{0, 4}, {4, 3}, {3, 2}, {1, 0}, {2, 1}};
  const int nextMoves[5][2] = {{0, 1}, {4, 0}, {3, 4}, {1, 2}, {2, 3}};
  const int (*moves)[2] = previous ? previousMoves : nextMoves;
  // Going back from centre 2 makes key 3 the centre, going forward key 1. The offsets in the
  // tables still count from the old centre.
  const int newCentre = previous ? (c + 1) % 5 : (c + 4) % 5;
  auto* group = new QParallelAnimationGroup(this);
  for (int i = 0; i < 5; ++i) {
    auto* animation = new QPropertyAnimation(At(c + moves[i][0]), "geometry");
    animation->setDuration(m_duration);
    animation->setStartValue(g[moves[i][0]]);
    animation->setEndValue(g[moves[i][1]]);
    group->addAnimation(animation);
    if (i == 0) {
      m_centreAnimation = animation;
      connect(animation, &QPropertyAnimation::valueChanged, this, &CDateTimeWidget::BackgroundChange);
      connect(animation, &QPropertyAnimation::finished, this, [this, previous, newCentre] {
        if (previous) {
          // Turning from June to May leaves August's calendar two places before the new centre, so
          // it becomes March; going forward to July, April's becomes September. The change waits
          // for the end of the slide, when that calendar is behind the centre.
          At(newCentre + 2)->SetDisplayDate(m_month.addMonths(-2), true);
        } else {
          At(newCentre + 3)->SetDisplayDate(m_month.addMonths(2), true);
        }
      });
    }
  }
  connect(group, &QParallelAnimationGroup::finished, this, [this, previous, newCentre, group] {
    m_busy = false;
    At(newCentre)->SetEmphasised(true);
    At(previous ? newCentre + 4 : newCentre + 1)->SetEmphasised(false);
    // Cleared before the group goes, since the group owns the animation and BackgroundChange would
    // otherwise read a deleted one.
    m_centreAnimation = nullptr;
    group->deleteLater();
  });
  // Moved before start(), so that BackgroundChange finds the new centre during the slide.
  m_centre = static_cast<unsigned short>(newCentre);
  group->start();
}

void CDateTimeWidget::BackgroundChange(QVariant) {
  if (!m_centreAnimation) return;
  // After 50 of 200 ms x is 0.25. It is passed to the new centre as gaining emphasis and to the
  // old one as losing it; the old one now sits at +4 after going back and at +1 after going
  // forward.
  const float x = static_cast<float>(m_centreAnimation->currentTime()) / m_duration;
  At(m_centre)->SetBackgroundProgress(x, true);
  At(m_previousTurn ? m_centre + 4 : m_centre + 1)->SetBackgroundProgress(x, false);
}

void CDateTimeWidget::Today() {
  const QDate today = m_services.today();
  CDayButton::SetToday(today);
  CCustomDateTime* centre = At(m_centre);
  // Month and selection are checked apart: returning from another month with today still selected
  // dates all five calendars anew but leaves the caption alone and emits nothing.
  if (centre->ShownMonth() != today.month() || centre->ShownYear() != today.year()) {
    At(m_centre + 3)->SetDisplayDate(today.addMonths(2), true);
    At(m_centre + 4)->SetDisplayDate(today.addMonths(1), true);
    At(m_centre)->SetDisplayDate(today, true);
    At(m_centre + 1)->SetDisplayDate(today.addMonths(-1), true);
    At(m_centre + 2)->SetDisplayDate(today.addMonths(-2), true);
    m_month = today;
  }
  if (CDateContentWidget::SelectedDate() != today) {
    m_caption->setText(LongDate(today));
    m_month = today;
    CDateContentWidget::SetSelectedDate(today);
    EmitClicked(today);
  }
}

// The button is in no layout and has to be moved by hand when the width changes: a frame of 937
// pixels puts it at 937 - 33 - 45 = 859.
void CDateTimeWidget::PlaceTodayButton() { m_today->move(m_frame->width() - m_today->width() - 45, 16); }

bool CDateTimeWidget::event(QEvent* event) {
  if (event->type() == QEvent::Show) {
    m_previous->hide();
    m_next->hide();
    PlaceTodayButton();
  }
  return QWidget::event(event);
}

void CDateTimeWidget::enterEvent(QEvent* event) {
  m_previous->show();
  m_next->show();
  QWidget::enterEvent(event);
}

void CDateTimeWidget::leaveEvent(QEvent* event) {
  m_previous->hide();
  m_next->hide();
  QWidget::leaveEvent(event);
}

void CDateTimeWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceTodayButton();
}

void CDateTimeWidget::FollowToday() {
  const QDate today = m_services.today();
  // Only the shared today moves when the day changes; the shown month, the caption and the
  // selected day stay where the user left them.
  if (CDayButton::Today() != today) {
    CDayButton::SetToday(today);
    update();
  }
}

void CDateTimeWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  QPixmap picture(":/timeaxis/Resources/timeaxis/timeaxis_background.png");
  if (!picture.isNull()) {
    picture = picture.scaled(picture.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                  .scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.drawPixmap(0, 0, picture);
  }
  QWidget::paintEvent(event);
}
