#include "shell/NetworkErrorDialog.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>

namespace {
constexpr int kWidth = 400;
constexpr int kHeight = 200;
constexpr int kSlideMs = 1000;
}  // namespace

CNetworkErrorDialog* CNetworkErrorDialog::GetInstance() {
  // Deliberately leaked: it lives as long as the process.
  static CNetworkErrorDialog* instance = new CNetworkErrorDialog;
  return instance;
}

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

  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect full = screen ? screen->geometry() : QRect(0, 0, 1920, 1080);
  const QRect work = screen ? screen->availableGeometry() : full;
  const int x = full.right() - width() + 2;
  m_startPos = QPoint(x, work.height());
  m_endPos = QPoint(x, work.height() - height());
  move(m_endPos);

  setAttribute(Qt::WA_ShowWithoutActivating);
}

void CNetworkErrorDialog::ShowDialog() {
  if (m_dismissed) return;
  move(m_startPos);
  show();
  auto* slide = new QPropertyAnimation(this, "pos", this);
  slide->setDuration(kSlideMs);
  slide->setStartValue(m_startPos);
  slide->setEndValue(m_endPos);
  slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void CNetworkErrorDialog::HideDialog() {
  hide();
  m_dismissed = false;
}

void CNetworkErrorDialog::slot_close() {
  hide();
  m_dismissed = true;
}
