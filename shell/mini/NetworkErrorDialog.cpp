#include "shell/NetworkErrorDialog.h"

#include <QBitmap>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QPushButton>

#include "base/TimeScale.h"
#include "mini/MiniSupport.h"

namespace {
constexpr int kWidth = 400;
constexpr int kHeight = 200;
constexpr int kSlideMs = 1000;
}  // namespace

namespace {
// Deliberately leaked: once made it lives as long as the process.
CNetworkErrorDialog* g_banner = nullptr;
}  // namespace

CNetworkErrorDialog* CNetworkErrorDialog::GetInstance() {
  if (!g_banner) g_banner = new CNetworkErrorDialog;
  return g_banner;
}

CNetworkErrorDialog* CNetworkErrorDialog::Existing() { return g_banner; }

CNetworkErrorDialog::CNetworkErrorDialog() : QWidget(nullptr) {
  setWindowFlags(Qt::FramelessWindowHint | Qt::SplashScreen | Qt::WindowStaysOnTopHint);
  setFixedSize(kWidth, kHeight);
  setObjectName("NetworkErrorDialog");

  QPixmap background(":/network/Resources/network/background.png");
  QPalette palette = this->palette();
  palette.setBrush(QPalette::Window, QBrush(background));
  setPalette(palette);
  setAutoFillBackground(true);
  if (!background.isNull()) setMask(background.mask());

  m_closeButton = new QPushButton(this);
  m_closeButton->setFixedSize(24, 24);
  m_closeButton->setObjectName("NetworkErrorCloseButton");
  m_closeButton->setGeometry(366, 7, 24, 24);
  m_closeButton->setStyleSheet(
      "QPushButton {background: transparent; background-position:center; background-repeat:no-repeat;}"
      "QPushButton {background-image:url(:/network/Resources/network/close_normal.png);}"
      "QPushButton:hover {background-image:url(:/network/Resources/network/close_hover.png);}"
      "QPushButton:checked {background-image:url(:/network/Resources/network/close_press.png);}");
  connect(m_closeButton, &QPushButton::clicked, this, &CNetworkErrorDialog::slot_close);

  m_prompt = new QWidget(this);
  m_prompt->setStyleSheet("border-image:url(:/network/Resources/network/error_prompt.png);");
  m_prompt->setGeometry(32, 95, 303, 32);

  Place(mini::PrimaryScreen());
  move(m_endPos);

  setAttribute(Qt::WA_ShowWithoutActivating);
}

void CNetworkErrorDialog::Place(const shell::ScreenAreas& screen) {
  // The work area's bottom edge, also when the primary screen does not start
  // at the desktop's origin; taken again for each slide, as screens come and go.
  const int x = screen.geometry.right() - width() + 2;
  const int bottom = screen.available.y() + screen.available.height();
  m_startPos = QPoint(x, bottom);
  m_endPos = QPoint(x, bottom - height());
}

void CNetworkErrorDialog::StopSlide() {
  // A slide left running would go on moving the banner after it was hidden
  // or fight the next one.
  delete m_slide;
}

void CNetworkErrorDialog::ShowDialog(const shell::ScreenAreas& screen) {
  if (m_dismissed) return;
  StopSlide();
  Place(screen);
  move(m_startPos);
  show();
  m_slide = new QPropertyAnimation(this, "pos", this);
  m_slide->setDuration(static_cast<int>(base::ScaledMs(kSlideMs).count()));
  m_slide->setStartValue(m_startPos);
  m_slide->setEndValue(m_endPos);
  m_slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void CNetworkErrorDialog::HideDialog() {
  StopSlide();
  hide();
  m_dismissed = false;
}

void CNetworkErrorDialog::slot_close() {
  StopSlide();
  hide();
  m_dismissed = true;
}
