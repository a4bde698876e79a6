/*
 * Shows a news flash as a toast that slides up at the bottom right of the primary screen and later
 * closes itself. The constructor builds the window, plays the sound and parks it below the work
 * area; SetContent sets the text, starts the stay timer and begins the slide, at once or after
 * m_delay. Showing the window is left to the caller, and setVisible holds a show back while a
 * popup such as a menu is open. Timeout, close button and a click on either label all set
 * m_closed, close the window and delete it later.
 */
#include "shell/TelegraphPopNew.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "base/TimeScale.h"
#include "common/Paths.h"
#include "common/SerializeManager.h"
#include "common/SettingKeys.h"
#include "mini/MiniSupport.h"
#include "widgets/controls/LabelLink.h"
#include "widgets/framework/FennimorUtil.h"

namespace {
// Equals four widths of the 212 px text label (4 x 212 = 848), so text is cut at roughly four
// lines' worth.
constexpr int kElideWidth = 848;
constexpr int kStayMs = 8000;
constexpr int kToastSlideMs = 3000;

// The selectors match class names and the object names set in this code; rename one and its rule
// silently stops applying. The WidgetState rule is more specific than the plain colour rule, so
// tagged text turns red.
const char* const kToastStyle =
    "TelegraphPopTitle#TitleWidget QWidget#WidgetTitleBack{background:#000000;}"
    "TelegraphPopTitle#TitleWidget QWidget#WidgetRectangle{background:#df0f0f;}"
    "TelegraphPopTitle#TitleWidget QPushButton#ButtonClose{border:none;"
    "background-image:url(:/telegraph/Resources/telegraph/close.png);}"
    "TelegraphPopTitle#TitleWidget QPushButton#ButtonClose:hover{"
    "background-image:url(:/telegraph/Resources/telegraph/close_hover.png);}"
    "TelegraphPopTitle#TitleWidget QPushButton#ButtonClose:pressed{"
    "background-image:url(:/telegraph/Resources/telegraph/close_clicked.png);}"
    "TelegraphPopNew#PopNewWidget QWidget#WidgetBack{background:#23272d;}"
    "TelegraphPopNew#PopNewWidget LabelLink#TelegraphPopShowContext{color:#f9f9f9;font-size:12px;}"
    "TelegraphPopNew#PopNewWidget LabelLink#TelegraphPopShowContext[WidgetState=\"tag\"]{color:#c7000a;}"
    "TelegraphPopNew#PopNewWidget LabelLink#TelegraphPopShowMore{color:#f9f9f9;font-size:12px;}";

}  // namespace

TelegraphPopTitle::TelegraphPopTitle(QWidget* parent) : QWidget(parent) { InitializeUI(); }

TelegraphPopTitle::~TelegraphPopTitle() = default;

void TelegraphPopTitle::InitializeUI() {
  setAutoFillBackground(true);
  auto* outer = new QVBoxLayout(this);
  outer->setSpacing(0);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* back = new QWidget(this);
  back->setObjectName("WidgetTitleBack");
  back->setAttribute(Qt::WA_StyledBackground);
  outer->addWidget(back);

  auto* row = new QHBoxLayout(back);
  row->setSpacing(0);
  row->setContentsMargins(0, 0, 0, 0);
  auto* mark = new QWidget(back);
  mark->setObjectName("WidgetRectangle");
  mark->setAttribute(Qt::WA_StyledBackground);
  mark->setFixedSize(4, 16);
  row->addWidget(mark);
  row->addSpacing(6);
  auto* logo = new QLabel(back);
  const QPixmap picture(":/telegraph/Resources/telegraph/TelegraphPopLoGo.png");
  logo->setPixmap(picture);
  logo->setFixedSize(picture.size());
  row->addWidget(logo);
  row->addStretch();
  auto* close = new QPushButton(back);
  close->setObjectName("ButtonClose");
  close->setFixedSize(24, 24);
  connect(close, &QPushButton::clicked, this, &TelegraphPopTitle::closeClick);
  row->addWidget(close);
  row->addSpacing(10);
}

TelegraphPopNew::TelegraphPopNew(const shell::Services& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  setObjectName("PopNewWidget");
  InitializeUI();
}

TelegraphPopNew::~TelegraphPopNew() = default;

void TelegraphPopNew::InitializeUI() {
  // Whatever paintEvent and the child widgets leave unpainted lets the desktop show through.
  setAttribute(Qt::WA_TranslucentBackground);
  // Closing the toast while no other window is open must not end the application.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowFlags(Qt::FramelessWindowHint | Qt::SplashScreen | Qt::WindowStaysOnTopHint);
  setFixedSize(240, 180);
  setStyleSheet(kToastStyle);

  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(2, 2, 2, 2);
  auto* title = new TelegraphPopTitle(this);
  title->setObjectName("TitleWidget");
  title->setFixedSize(240, 32);
  connect(title, &TelegraphPopTitle::closeClick, this, &TelegraphPopNew::closeClickSlots);
  layout->addWidget(title);
  auto* body = new QWidget(this);
  body->setObjectName("WidgetBack");
  body->setAttribute(Qt::WA_StyledBackground);
  body->setFixedSize(240, 148);
  layout->addWidget(body);
  layout->addStretch();

  auto* bodyLayout = new QVBoxLayout(body);
  bodyLayout->setSpacing(0);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  auto* textBox = new QVBoxLayout;
  textBox->setSpacing(0);
  textBox->setContentsMargins(14, 14, 14, 0);
  m_content = new LabelLink(body);
  m_content->setObjectName("TelegraphPopShowContext");
  m_content->setCursor(Qt::PointingHandCursor);
  m_content->setFixedSize(212, 110);
  m_content->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  m_content->setWordWrap(true);
  connect(m_content, &LabelLink::ClickLabel, this, &TelegraphPopNew::ShowMoreLableClick);
  textBox->addWidget(m_content);
  bodyLayout->addLayout(textBox);
  bodyLayout->addStretch();
  auto* moreRow = new QHBoxLayout;
  moreRow->setSpacing(0);
  moreRow->setContentsMargins(0, 5, 16, 16);
  moreRow->addStretch();
  auto* more = new LabelLink(body);
  more->setObjectName("TelegraphPopShowMore");
  more->setWordWrap(false);
  more->setCursor(Qt::PointingHandCursor);
  more->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  more->setText("<u>查看更多新闻</u>");
  connect(more, &LabelLink::ClickLabel, this, &TelegraphPopNew::ShowMoreLableClick);
  moreRow->addWidget(more);
  bodyLayout->addLayout(moreRow);

  connect(&m_stayTimer, &QTimer::timeout, this, &TelegraphPopNew::TimeOutSlots);

  // The sound belongs to construction, so neither m_delay nor an open menu holds it back.
  if (common::settings::Get(mini::UserSection(m_services), common::settings::kSoundOn)) {
    wchar_t dir[260] = {};
    common::GetAppDir(dir, 260);
    const std::wstring sounds = common::PathCombine1(dir, L"sounds");
    m_services.playSound(QString::fromStdWString(common::PathCombine1(sounds.c_str(), L"news.wav")));
  }

  // Measured from the work area's bottom edge: the primary screen need not
  // start at the desktop's origin.
  const shell::ScreenAreas screen = m_services.primaryScreen();
  // With a 1920 x 1080 screen at the origin and a work area 1040 high, x is 1919 - 240 - 14 =
  // 1665; the toast starts at y 1040 + 180 + 14 = 1234 and rests at 1040 - 180 - 14 = 846.
  const int x = screen.geometry.bottomRight().x() - width() - 14;
  const int bottom = screen.available.y() + screen.available.height();
  m_start = QPoint(x, bottom + height() + 14);
  m_end = QPoint(x, bottom - height() - 14);
  move(m_start);

  installEventFilter(this);
  setAttribute(Qt::WA_ShowWithoutActivating);
}

// Qt does not re-evaluate property selectors when a dynamic property changes, so the style has to
// be reset after WidgetState is set.
void TelegraphPopNew::RefreshStyle() { FennimorUtil::ResetStyleSheet(this); }

void TelegraphPopNew::SetContent(const TelegraphItem& item) {
  // Elided as plain text and escaped afterwards, so the cut never lands
  // inside a tag.
  QString text = QString::fromStdWString(item.content);
  QFont font("微软雅黑");
  font.setPixelSize(14);
  const QFontMetrics metrics(font);
  if (metrics.horizontalAdvance(text) >= kElideWidth) text = metrics.elidedText(text, Qt::ElideRight, kElideWidth);
  if (item.bold || item.recommend) {
    m_content->setProperty("WidgetState", "tag");
    RefreshStyle();
  }
  m_content->setText(QString("<p style='line-height:20px'>%1</p>").arg(text.toHtmlEscaped()));

  if (m_delay != 0) {
    // Without UniqueConnection a second SetContent would make one timeout start two slides.
    connect(&m_appearTimer, &QTimer::timeout, this, &TelegraphPopNew::AppearAnimation, Qt::UniqueConnection);
    m_appearTimer.setInterval(static_cast<int>(base::ScaledMs(m_delay).count()));
    m_appearTimer.start();
  } else {
    AppearAnimation();
  }
  // Both timers start together, so the delay is added to the stay: with m_delay at 2000 the slide
  // runs from 2000 to 5000 ms and the toast closes at 10000, all before scaling.
  m_stayTimer.setInterval(static_cast<int>(base::ScaledMs(m_delay + kStayMs).count()));
  m_stayTimer.start();
}

void TelegraphPopNew::AppearAnimation() {
  if (m_appearTimer.isActive()) m_appearTimer.stop();
  // The tray's message popup stays readable: the toast rests above it.
  const QRect popup = m_services.trayPopup();
  // Only a popup that overlaps the resting place moves it: one whose top is at y 800 puts the 180
  // px high toast at 800 - 180 - 14 = 606. The start point stays, so the slide covers more
  // distance in the same time.
  if (popup.isValid() && popup.intersects(QRect(m_end, size()))) m_end.setY(popup.top() - height() - 14);
  auto* slide = new QPropertyAnimation(this, "pos", this);
  slide->setDuration(static_cast<int>(base::ScaledMs(kToastSlideMs).count()));
  slide->setStartValue(m_start);
  slide->setEndValue(m_end);
  slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void TelegraphPopNew::TimeOutSlots() {
  if (m_stayTimer.isActive()) m_stayTimer.stop();
  // Set before closing: deletion waits for the event loop, and a show queued by eventFilter could
  // still run before it.
  m_closed = true;
  close();
  deleteLater();
}

void TelegraphPopNew::closeClickSlots() {
  m_closed = true;
  close();
  deleteLater();
}

void TelegraphPopNew::ShowMoreLableClick() {
  emit ShowMiniWidget(true);
  TimeOutSlots();
}

// Both show() and hide() land here. Each call first gives up an earlier wait, so a hide cancels a
// show still waiting for its popup, and a repeated show looks afresh for the popup that is open
// now.
void TelegraphPopNew::setVisible(bool visible) {
  if (m_waitedPopup) {
    m_waitedPopup->removeEventFilter(this);
    m_waitedPopup = nullptr;
  }
  if (visible && !isVisible()) {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      m_waitedPopup = popup;
      popup->installEventFilter(this);
      m_stayTimer.stop();  // its 8 s count from when it shows
      return;
    }
  }
  QWidget::setVisible(visible);
}

bool TelegraphPopNew::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_waitedPopup && event->type() == QEvent::Hide) {
    m_waitedPopup->removeEventFilter(this);
    m_waitedPopup = nullptr;
    // After the menu has left the popup list; another still open is waited for.
    QTimer::singleShot(0, this, [this] {
      if (m_closed) return;
      // Started before show(), because show() goes through setVisible, which must be able to stop
      // the timer again if another popup is open.
      m_stayTimer.start();
      show();
    });
    return false;
  }
  if (watched == this) {
    if (event->type() == QEvent::Enter && m_stayTimer.isActive()) m_stayTimer.stop();
    // Leaving starts the whole interval over, not the part that was left when the mouse entered.
    if (event->type() == QEvent::Leave) m_stayTimer.start();
  }
  return QWidget::eventFilter(watched, event);
}

void TelegraphPopNew::paintEvent(QPaintEvent*) {
  const int m = layout() ? layout()->contentsMargins().left() : 2;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect().adjusted(m, m, -m, -m), Qt::white);
  for (int i = 0; i < m; ++i) {
    // The frame fades outwards: with a margin of 2 the inner ring has alpha 150 and the next one
    // 150 - 50 = 100. The formula reaches 0 at i = 9, so a margin above 10 would give a negative
    // alpha.
    QColor color(0, 0, 0, static_cast<int>(150 - 50 * std::sqrt(static_cast<double>(i))));
    painter.setPen(color);
    painter.drawRect(rect().adjusted(m - i, m - i, -(m - i), -(m - i)));
  }
}
