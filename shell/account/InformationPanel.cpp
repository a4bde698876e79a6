/*
 * Keeps a card of the signed-in user in step with the user service. RefreshData reads the whole
 * record and FillUserDetail spreads it over the labels, while avatar and certification messages
 * update just their own part. Pictures take a longer path: UpdateAvatar starts a decode, and
 * ShowAvatar accepts its result if the generation number is still current. Presses on the card
 * turn into signals or open the personal centre, and the card then hides itself. Showing, hiding
 * and the delayed hide of leaveEvent share m_hidePending.
 */
#include "account/InformationPanel.h"

#include <QBitmap>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyleOption>
#include <QTimer>
#include <QVBoxLayout>

#include "account/AccountSupport.h"
#include "base/Dispatcher.h"
#include "base/ProgramLog.h"
#include "base/TimeScale.h"
#include "messages/UserMessages.h"
#include "qtservices/GuiThread.h"
#include "qtservices/ImageUtils.h"
#include "usercenter/UserCenter.h"
#include "widgets/controls/LabelLink.h"
#include "widgets/framework/Compositor.h"
#include "widgets/framework/FennimorUtil.h"
#include "widgets/personal/CPersonalCenter.h"

namespace {

// The selectors depend on the object names set in InitializeUI and on the dynamic property
// "certificate", which SetCertificateState writes to both the icon and the state text. Renaming
// either side silently drops the style.
const char kPanelStyle[] =
    "QLabel{color:#ffffff;font-size:12px;}"
    "QLabel#editDataLabel{color:#cccccc;font-size:12px;}"
    "QLabel#LogoNickName{color:#ffffff;font-size:18px;font-weight:bold;}"
    "QWidget#BriefPanel{border-image:url(:/personalData/Resources/personaldata/authentication_background_normal.png);}"
    "QLabel#LabelPanel{background:#23272d;}"
    "QLabel#LogoIcon{border:0px solid rgba(108,122,141,40);border-radius:34px;}"
    "QLabel#AuthenticationIcon{border-image:url(:/personalData/Resources/personaldata/"
    "authenticationuuser_normal.png);}"
    "QPushButton#editDataBtn{border-image:url(:/personalData/Resources/personaldata/"
    "authentication_button_normal.png);}"
    "QPushButton#editDataBtn:hover{border-image:url(:/personalData/Resources/personaldata/"
    "authentication_button_hover.png);}"
    "QPushButton#editDataBtn:pressed{border-image:url(:/personalData/Resources/personaldata/"
    "authentication_button_pressed.png);}"
    "QLabel#m_IconLabel[certificate=\"0\"]{border-image:url(:/personalData/Resources/personaldata/"
    "authentication_no.png);}"
    "QLabel#m_IconLabel[certificate=\"3\"]{border-image:url(:/personalData/Resources/personaldata/"
    "authentication_between.png);}"
    "QLabel#m_IconLabel[certificate=\"1\"]{border-image:url(:/personalData/Resources/personaldata/"
    "authentication_yes.png);}"
    "QLabel#m_IconLabel[certificate=\"2\"]{border-image:url(:/personalData/Resources/personaldata/"
    "authentication_fail.png);}"
    "QLabel#CertificateState[certificate=\"0\"]{color:#df0623;font-size:12px;}"
    "QLabel#CertificateState[certificate=\"3\"]{color:#ffcc33;font-size:12px;}"
    "QLabel#CertificateState[certificate=\"1\"]{color:#31b51d;font-size:12px;}"
    "QLabel#CertificateState[certificate=\"2\"]{color:#df0623;font-size:12px;}";

const QSize kAvatarSize(68, 68);
// The same picture as the border-image of BriefPanel in the style sheet. InitializeUI cuts the
// window mask from it, so the two must change together.
const char kPanelPicture[] = ":/personalData/Resources/personaldata/authentication_background_normal.png";

using accountui::Text;

}  // namespace

CAbstractInformationPanel::CAbstractInformationPanel(const accountui::Services& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  // The widgets must exist before anything below runs: the message handlers write to the labels,
  // the event filters are installed on them, and RefreshData fills them.
  InitializeUI();
  base::DispatcherInstance().Register<UserAvatarChangedMsg>(
      [this](UserAvatarChangedMsg* message) { OnAvatarChanged(message); }, this);
  base::DispatcherInstance().Register<UserDetailChangedMsg>(
      [this](UserDetailChangedMsg* message) { OnUserDetailChanged(message); }, this);
  base::DispatcherInstance().Register<AuthorizeStatusUpdateMsg>(
      [this](AuthorizeStatusUpdateMsg* message) { OnAuthorizeStatusChanged(message); }, this);
  m_icon->installEventFilter(this);
  m_state->installEventFilter(this);
  m_edit->installEventFilter(this);
  connect(m_avatar, &LabelLink::ClickLabel, this, &CAbstractInformationPanel::InitersonalCenter);
  RefreshData();
}

// The handlers registered in the constructor capture this, so each of the three message types is
// unregistered here with the same key. A new registration needs its counterpart here.
CAbstractInformationPanel::~CAbstractInformationPanel() {
  base::DispatcherInstance().Unregister(UserAvatarChangedMsg::kType, this);
  base::DispatcherInstance().Unregister(UserDetailChangedMsg::kType, this);
  base::DispatcherInstance().Unregister(AuthorizeStatusUpdateMsg::kType, this);
}

void CAbstractInformationPanel::InitializeUI() {
  setObjectName("BriefPanel");
  setAttribute(Qt::WA_TranslucentBackground);
  // The fixed parts add up to this size: 230 + 8 + 8 = 246 wide, and 108 + 44 + 8 + 8 = 168 high,
  // from m_top, the bottom strip and the outer margins. It is set before the mask is made, because
  // the mask is scaled to size().
  setFixedSize(246, 168);
  // Without a compositor the picture's see-through margin and round corners
  // show black: the window takes the picture's shape instead.
  if (!fennimor::CompositorRunning()) {
    const QPixmap picture(QString::fromLatin1(kPanelPicture));
    if (!picture.isNull()) setMask(picture.scaled(size(), Qt::IgnoreAspectRatio).mask());
  }

  m_nickname = new QLabel(" ");
  m_nickname->setObjectName("LogoNickName");
  m_badge = new QLabel;
  m_badge->setObjectName("AuthenticationIcon");
  m_badge->setFixedSize(19, 19);
  m_badge->hide();
  m_brief = new QLabel(" ");
  m_account = new QLabel(" ");
  m_icon = new QLabel;
  m_icon->setObjectName("m_IconLabel");
  m_icon->setFixedSize(16, 16);
  // The property is given a value before the style sheet is set, so the certificate selectors
  // match from the start. SetCertificateState later compares against this value to decide whether
  // restyling is needed.
  m_icon->setProperty("certificate", 1);
  m_icon->setToolTip(Text("Quorvane认证"));
  m_state = new QLabel(Text("去认证"));
  m_state->setObjectName("CertificateState");
  m_state->setProperty("certificate", 1);
  m_edit = new QLabel(Text("修改资料"));
  m_edit->setObjectName("editDataLabel");
  m_avatar = new LabelLink;
  m_avatar->setObjectName("LogoIcon");
  m_avatar->setFixedSize(kAvatarSize);
  m_avatar->setToolTip(Text("查看个人收藏及评论"));
  m_top = new QLabel;
  m_top->setObjectName("LabelPanel");
  m_top->setFixedSize(230, 108);

  QWidget* bottom = new QWidget;
  bottom->setObjectName("WidgetBottom");
  bottom->setFixedSize(230, 44);
  QPushButton* editButton = new QPushButton;
  editButton->setObjectName("editDataBtn");
  editButton->setFixedSize(12, 12);
  connect(editButton, &QPushButton::clicked, this, [this] {
    emit EditData();
    HideNow();
  });

  QVBoxLayout* outer = new QVBoxLayout(this);
  outer->setSpacing(0);
  outer->setContentsMargins(8, 8, 8, 8);
  outer->addWidget(m_top);
  outer->addWidget(bottom);

  QHBoxLayout* top = new QHBoxLayout(m_top);
  top->setSpacing(10);
  top->setContentsMargins(10, 10, 10, 10);
  top->addWidget(m_avatar);
  QVBoxLayout* texts = new QVBoxLayout;
  texts->setSpacing(0);
  texts->setContentsMargins(7, 0, 0, 0);
  QHBoxLayout* nameRow = new QHBoxLayout;
  nameRow->setSpacing(5);
  nameRow->setContentsMargins(0, 0, 0, 0);
  nameRow->addWidget(m_nickname);
  nameRow->addWidget(m_badge);
  nameRow->addStretch();
  QHBoxLayout* accountRow = new QHBoxLayout;
  accountRow->setSpacing(0);
  accountRow->setContentsMargins(0, 0, 0, 0);
  accountRow->addWidget(new QLabel(Text("账号：")));
  accountRow->addWidget(m_account);
  texts->addSpacing(8);
  texts->addLayout(nameRow);
  texts->addSpacing(4);
  texts->addWidget(m_brief);
  texts->addSpacing(6);
  texts->addLayout(accountRow);
  texts->addStretch();
  top->addLayout(texts);

  QHBoxLayout* strip = new QHBoxLayout(bottom);
  strip->setContentsMargins(0, 0, 0, 0);
  strip->addSpacing(18);
  strip->addWidget(m_icon);
  strip->addSpacing(10);
  strip->addWidget(m_state);
  strip->addStretch();
  strip->addWidget(m_edit);
  strip->addSpacing(10);
  strip->addWidget(editButton);
  strip->addSpacing(20);

  setStyleSheet(QString::fromUtf8(kPanelStyle));
}

void CAbstractInformationPanel::SetPanelVisible(bool visible) {
  // A request to hide is ignored while the pointer is over the card, so moving from the avatar
  // onto the card keeps it open. leaveEvent hides it once the pointer goes away.
  if (!visible && rect().contains(mapFromGlobal(QCursor::pos()))) return;
  // Data is read again just on the change from hidden to shown. Repeated calls with true, while
  // the card is open, start no new avatar decode.
  if (visible && !isVisible()) RefreshData();
  setVisible(visible);
  m_hidePending = !visible;
}

// Hides without looking at the pointer. The callers react to clicks on the card itself, where
// SetPanelVisible(false) would refuse because the pointer is still inside.
void CAbstractInformationPanel::HideNow() {
  hide();
  m_hidePending = true;
}

void CAbstractInformationPanel::RefreshData() {
  IUserCenter* users = m_services.users();
  // Without a user service the card keeps what it showed before; right after construction that is
  // the blank placeholder texts.
  if (!users) return;
  FillUserDetail(users->GetUserDetail());
}

void CAbstractInformationPanel::FillUserDetail(const UserDetail& detail) {
  QFont font(Text("微软雅黑"));
  font.setPixelSize(18);
  const QString name = QString::fromStdWString(detail.uname);
  // The name is measured at 18 pixels, the font size the style sheet gives LogoNickName, and cut
  // with an ellipsis at 110 pixels so that the badge beside it keeps its place.
  FennimorUtil::SetPlainText(m_nickname, QFontMetrics(font).elidedText(name, Qt::ElideRight, 110));
  FennimorUtil::SetPlainText(m_account, QString::fromStdWString(detail.phone));
  SetCertificateState(detail.authorize_status);
  UpdateAvatar(QString::fromStdWString(detail.avatarPath), 60, true);
  // The badge follows authorization, a different field from the authorize_status that drives the
  // certification text. A status message therefore changes the text and icon but leaves the badge
  // alone until the next full refresh.
  m_badge->setVisible(detail.authorization == 1 || detail.authorization == 3);
  FennimorUtil::SetPlainText(m_brief,
                             QString::fromStdWString(detail.identity) + " " + QString::fromStdWString(detail.expertise));
}

// Maps a status to its text: 0 not applied, 1 certified, 3 in progress, and 2 or anything else
// failed. The texts are more than display: eventFilter reads m_state->text() back to decide what a
// press does, so a wording changed here must be changed there too.
void CAbstractInformationPanel::SetCertificateState(int status) {
  switch (status) {
    case 0:
      m_state->setText(Text("去认证"));
      break;
    case 1:
      m_state->setText(Text("已认证"));
      break;
    case 3:
      m_state->setText(Text("认证中"));
      break;
    default:
      m_state->setText(Text("认证失败"));
      break;
  }
  if (m_state->property("certificate").toInt() != status || m_icon->property("certificate").toInt() != status) {
    m_state->setProperty("certificate", status);
    m_icon->setProperty("certificate", status);
    // Qt does not evaluate property selectors again when a dynamic property changes, so the sheet
    // has to be applied anew. The comparison above spares that work when the status is the same.
    FennimorUtil::ResetStyleSheet(this);
    m_icon->setToolTip(status == 0 ? Text("Quorvane认证") : QString());
  }
}

namespace {

// The blurred avatar lies under white texts: shaded, a light picture still
// leaves them readable.
QImage ShadedForWhiteText(QImage picture) {
  if (picture.isNull()) return picture;
  // QPainter cannot paint on every image format, indexed ones for example, so the picture is
  // converted first. Black at alpha 120 leaves 135/255 of each colour: a white 255 becomes about
  // 135.
  picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&picture);
  painter.fillRect(picture.rect(), QColor(0, 0, 0, 120));
  return picture;
}

// What the avatar's one decode makes, on its task.
struct AvatarPictures {
  QImage ring;
  QImage background;
};

}  // namespace

void CAbstractInformationPanel::UpdateAvatar(const QString& path, int ringOpacity, bool fromRefresh) {
  if (fromRefresh) WriteProgramLogString(0, L"Begin Update Avatar.");
  // Each request takes the next number and carries it to ShowAvatar. If requests 4 and 5 are both
  // under way and 5 finishes first, the late 4 no longer equals m_avatarGeneration and is dropped.
  const quint64 generation = ++m_avatarGeneration;
  const QSize size = m_avatar->size();
  // One decode, no larger than the ring and the background it is blurred into need.
  ImageUtils::ReadPictureLater<AvatarPictures>(
      path, size.expandedTo(QSize(360, 158)), this,
      [this, generation](const AvatarPictures& made) { ShowAvatar(generation, made.ring, made.background); },
      ImageUtils::PictureFrom::kKeptFile, [size, ringOpacity](const QImage& picture) {
        AvatarPictures made;
        // A picture that could not be read yields two null images. ShowAvatar then sets null
        // pixmaps, which clears the old avatar and background instead of leaving another picture
        // in place.
        if (picture.isNull()) return made;
        made.ring = ImageUtils::RingRoundImage(picture, size, 15, ringOpacity);
        // The picture is stretched to 360x158, blurred, then reduced to the 230x108 of m_top.
        // Shading comes last, on the smallest image.
        made.background = ShadedForWhiteText(
            ImageUtils::GaussFilter(picture.scaled(360, 158, Qt::IgnoreAspectRatio, Qt::FastTransformation), 50)
                .scaled(230, 108, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        return made;
      });
}

void CAbstractInformationPanel::ShowAvatar(quint64 generation, const QImage& ring, const QImage& background) {
  // Tasks may finish out of order: an older picture never covers a newer one.
  if (generation != m_avatarGeneration) return;
  WriteProgramLogString(0, L"Complete Update Avatar.");
  m_avatar->setPixmap(
      QPixmap::fromImage(ring.isNull() ? ring : ring.scaled(m_avatar->size(), Qt::IgnoreAspectRatio)));
  m_top->setPixmap(QPixmap::fromImage(
      background.isNull() ? background : background.scaled(m_top->size(), Qt::IgnoreAspectRatio)));
}

void CAbstractInformationPanel::OnUserDetailChanged(UserDetailChangedMsg* message) {
  if (message && message->GetType() == UserDetailChangedMsg::kType) RefreshData();
}

void CAbstractInformationPanel::OnAvatarChanged(UserAvatarChangedMsg* message) {
  if (!message) return;
  // The message brings its own path, so the avatar is replaced without reading the user record
  // again.
  UpdateAvatar(QString::fromStdWString(message->GetAvatar(false)), 10, false);
}

void CAbstractInformationPanel::OnAuthorizeStatusChanged(AuthorizeStatusUpdateMsg* message) {
  if (message && message->GetType() == AuthorizeStatusUpdateMsg::kType) SetCertificateState(message->GetStatus());
}

// Hides first, so the card is gone before the personal centre is asked to open. Without a user
// service the uid passed on is 0.
void CAbstractInformationPanel::InitersonalCenter() {
  HideNow();
  IUserCenter* users = m_services.users();
  m_services.openPersonalCentre(this, users ? users->GetUid() : 0);
}

bool CAbstractInformationPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // The text is read once, before any signal is emitted, so a handler that changes the status
    // cannot alter which branch is taken.
    const QString state = m_state->text();
    const bool mayApply = state == Text("去认证") || state == Text("认证失败");
    if (watched == m_edit) {
      emit EditData();
      HideNow();
    } else if (watched == m_state && state == Text("认证中")) {
      emit CertificatProgress();
      HideNow();
    } else if ((watched == m_icon || watched == m_state) && mayApply) {
      // The red text reads as the way to apply: it acts as its icon does.
      emit CertificatStart();
      HideNow();
    }
  }
  // A press handled above is not swallowed: the base class returns false, so the label still
  // receives the event.
  return QWidget::eventFilter(watched, event);
}

void CAbstractInformationPanel::leaveEvent(QEvent* event) {
  m_hidePending = true;
  // The flag is tested when the timer fires, not when it starts. SetPanelVisible(true) within the
  // delay clears it, and the card stays open. With this as the timer's context, the call is
  // dropped if the card is destroyed first.
  QTimer::singleShot(base::ScaledMs(200), this, [this] {
    if (m_hidePending) hide();
  });
  QWidget::leaveEvent(event);
}

void CAbstractInformationPanel::paintEvent(QPaintEvent*) {
  // A QWidget subclass does not paint its style sheet background by itself; drawing PE_Widget
  // through the style is what brings out the BriefPanel picture.
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
