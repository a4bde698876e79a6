#include "widgets/controls/SendPromptMessage.h"
#include "widgets/framework/FennimorUtil.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScreen>

#include "base/TimeScale.h"

namespace {

struct SendKindLook {
  const char* picture;
  const char* text;
};

// Picture and default text of a kind; null for kinds outside the table.
const SendKindLook* LookOf(SendRresultType type) {
  static const SendKindLook looks[] = {
      {":/PromptMessage/Resources/PromptMessage/send.png", "发送中"},
      {":/PromptMessage/Resources/PromptMessage/error.png", "发送失败"},
      {":/PromptMessage/Resources/PromptMessage/succes.png", "发送成功"},
  };
  const int index = static_cast<int>(type);
  if (index < 0 || index > 2) return nullptr;
  return &looks[index];
}

}  // namespace

SendPromptMessage::SendPromptMessage(SendRresultType type, QWidget* parent)
    : QWidget(parent), m_type(type), m_parent(parent) {
  setObjectName("SendPromptMessage");
  setAttribute(Qt::WA_DeleteOnClose, true);
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
  setAttribute(Qt::WA_TranslucentBackground, true);
  setAttribute(Qt::WA_ShowWithoutActivating, true);
  setStyleSheet(
      "QLabel#LabelContext{color:#000000;text-align:left;font-size:16px;}"
      "QWidget#WidgetBack{background-color:#ffffff; border-radius:5px;}");
  initializeUI();

  // The countdown runs from construction, not from showing.
  connect(&m_closeTimer, &QTimer::timeout, this, &SendPromptMessage::TimeOutSlots);
  m_closeTimer.setInterval(static_cast<int>(base::ScaledMs(2000).count()));
  m_closeTimer.start();
}

SendPromptMessage::~SendPromptMessage() = default;

void SendPromptMessage::initializeUI() {
  setFixedHeight(58);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* back = new QWidget(this);
  back->setObjectName("WidgetBack");
  // A plain QWidget paints its style-sheet background only with this on.
  back->setAttribute(Qt::WA_StyledBackground, true);
  outer->addWidget(back);

  auto* inner = new QHBoxLayout(back);
  inner->setContentsMargins(28, 0, 28, 0);
  inner->setSpacing(8);
  m_labelPic = new QLabel(back);
  m_labelPic->setObjectName("LabelPic");
  m_labelPic->setFixedSize(30, 30);
  m_labelContext = new QLabel(back);
  m_labelContext->setObjectName("LabelContext");
  inner->addWidget(m_labelPic);
  inner->addWidget(m_labelContext);
  SetIconType(m_type);
}

// Often the service's own message.
void SendPromptMessage::SetContext(const QString& text) { FennimorUtil::SetPlainText(m_labelContext, text); }

void SendPromptMessage::SetIconType(SendRresultType type) {
  m_type = type;
  if (const SendKindLook* look = LookOf(type)) {
    m_labelPic->setPixmap(QPixmap(QString::fromLatin1(look->picture)));
    m_labelContext->setText(QString::fromUtf8(look->text));
  } else {
    m_labelPic->clear();
    m_labelContext->clear();
  }
}

void SendPromptMessage::SetCenterPosition(const QPoint& pos) { m_centerPos = pos; }

void SendPromptMessage::SetCloseMsc(int msc) {
  if (m_closeTimer.isActive()) m_closeTimer.stop();
  m_closeTimer.setInterval(static_cast<int>(base::ScaledMs(msc).count()));
  m_closeTimer.start();
}

void SendPromptMessage::showEvent(QShowEvent* event) {
  if (m_parent) {
    move(m_parent->mapToGlobal(m_parent->rect().center() - rect().center()));
  } else {
    QPoint centre = m_centerPos;
    if (centre.isNull()) {
      // Without parent or centre the prompt would sit half off screen at
      // the origin; the primary screen's middle is where it can be read.
      if (QScreen* screen = QGuiApplication::primaryScreen()) centre = screen->geometry().center();
    }
    move(centre - rect().center());
  }
  // A centre off the visible area (a row scrolled far down) still shows the prompt.
  FennimorUtil::KeepWidgetOnScreen(this);
  QWidget::showEvent(event);
}

void SendPromptMessage::TimeOutSlots() { close(); }
