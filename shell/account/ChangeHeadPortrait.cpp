/*
 * Shows the avatar as a circle with a button below it that runs a modal upload dialog. The picture
 * arrives by two ways: SetHeadPortrait has a file decoded and rounded away from the GUI thread,
 * and SelectPicture takes the crop straight from an accepted dialog. The second way clears
 * m_updatable, so later SetHeadPortrait calls do nothing until SetPortraitUpdatable(true). The
 * dialog is kept in m_upload after it ends, because the address and path getters read from it.
 */
#include "account/ChangeHeadPortrait.h"

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOption>

#include "account/AccountSupport.h"
#include "account/UploadHeadPortrait.h"
#include "base/ProgramLog.h"
#include "qtservices/GuiThread.h"
#include "qtservices/ImageUtils.h"

CChangeHeadPortrait::CChangeHeadPortrait(const accountui::Services& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  setObjectName("HeadPortrait");
  setStyleSheet(
      "QWidget#HeadPortrait{background:transparent;}"
      "QPushButton#ChangedButton{font-size:14px;color:#787878;background:transparent;border:none;"
      "width:80px;height:20px;}"
      "QPushButton#ChangedButton:pressed{padding-left:1px;padding-top:-1px;padding-right:0px;padding-bottom:1px;}");
  m_picture = new QLabel(this);
  m_picture->setObjectName("PersonalLogo");
  m_picture->setFixedSize(120, 120);
  m_picture->move((width() - 120) / 2, 0);
  m_button = new QPushButton(QString::fromUtf8("更换头像"), this);
  m_button->setObjectName("ChangedButton");
  // Polishing applies the style sheet first, so that adjustSize measures the text at its 14px.
  m_button->ensurePolished();
  m_button->adjustSize();
  m_button->move((width() - m_button->width()) / 2, 125);
  m_picture->show();
  m_button->show();
  connect(m_button, &QPushButton::clicked, this, &CChangeHeadPortrait::SelectPicture);
}

CChangeHeadPortrait::~CChangeHeadPortrait() {
  // A dialog still in exec must end before the children are destroyed. The QPointer is null when
  // the dialog has gone already.
  if (m_upload) m_upload->reject();
}

void CChangeHeadPortrait::resizeEvent(QResizeEvent* event) {
  m_picture->move((width() - m_picture->width()) / 2, 0);
  m_button->move((width() - m_button->width()) / 2, m_picture->height() + 12);
  QWidget::resizeEvent(event);
}

int CChangeHeadPortrait::SelectPicture() {
  if (m_upload) {
    CUploadHeadPortrait* old = m_upload;
    // The old dialog may still have calls on the stack, so it is detached and deleted later
    // instead of at once.
    old->setParent(nullptr);
    old->close();
    old->deleteLater();
  }
  CUploadHeadPortrait* dialog = new CUploadHeadPortrait(m_services, this);
  m_upload = dialog;
  const int result = dialog->exec();
  // While exec ran, m_upload may have been cleared or given to a newer dialog; the crop is then
  // not taken.
  if (result == QDialog::Accepted && m_upload == dialog) {
    m_updatable = false;
    m_picture->setPixmap(dialog->GetRoundAvatar(m_picture->size(), 60));
  }
  return result;
}

void CChangeHeadPortrait::SetHeadPortrait(const QString& path) {
  if (!m_picture || !m_updatable) return;
  // The size is copied for the rounding step, which must not touch the label from its thread.
  const QSize size = m_picture->size();
  ImageUtils::ReadPictureLater(
      path, size, this,
      [this](const QImage& picture) {
        if (picture.isNull()) {
          WriteProgramLogString(0, L"个人资料头像拉取失败");
          return;
        }
        m_picture->setPixmap(QPixmap::fromImage(picture));
      },
      ImageUtils::PictureFrom::kKeptFile,
      [size](const QImage& decoded) {
        // A circle of the picture, made as an image off the GUI thread.
        QImage round(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels; without the fill the corners outside the circle
        // would show them.
        round.fill(Qt::transparent);
        QPainter painter(&round);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(QRectF(0, 0, size.width(), size.height()));
        painter.setClipPath(circle);
        painter.drawImage(0, 0, decoded.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        return round;
      });
}

// Empty without a dialog, which the editor's Save reads as "no new avatar".
QString CChangeHeadPortrait::GetAvatarUrl() const { return m_upload ? m_upload->GetAvatarUrl() : QString(); }

void CChangeHeadPortrait::SetAvatarUrl(const QString& url) {
  if (m_upload) m_upload->SetAvatarUrl(url);
}

QString CChangeHeadPortrait::GetAvatarPath() const { return m_upload ? m_upload->GetAvatarPath() : QString(); }

bool CChangeHeadPortrait::eventFilter(QObject* watched, QEvent* event) { return QWidget::eventFilter(watched, event); }

void CChangeHeadPortrait::paintEvent(QPaintEvent*) {
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  // A plain QWidget subclass shows its style sheet background only when PE_Widget is drawn by
  // hand.
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
