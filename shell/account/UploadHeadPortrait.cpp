/*
 * Lets the user choose a picture, crop it, see the result in two sizes and upload it as the
 * avatar. A chosen file passes the size check and goes to the crop panel, whose PictureLoaded
 * signal switches from the start page to the crop page. Each CutRectMove stores the cut in m_crop
 * and feeds the preview. UploadAvatar saves that cut as a PNG, sends it and locks the buttons;
 * onUploadImageResult then either accepts the dialog or unlocks it for another try.
 */
#include "account/UploadHeadPortrait.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStyleOption>
#include <QVBoxLayout>

#include "account/AccountSupport.h"
#include "account/CropShapes.h"
#include "common/Process.h"
#include "qtservices/GuiThread.h"
#include "qtservices/ImageUtils.h"
#include "usercenter/UserCenter.h"
#include "widgets/controls/PictureControl.h"
#include "widgets/controls/RefreshLable.h"
#include "widgets/controls/SendPromptMessage.h"
#include "widgets/framework/FennimorUtil.h"

namespace {

using accountui::Text;

using accountui::Image;

// The sheet is joined from three pieces, each with its own placeholders starting at %1, because
// the QString::arg overload taking several strings accepts at most nine and the pieces need 7, 8
// and 4. A new picture goes into the piece that uses it, with the arguments in placeholder order.
QString DialogStyle() {
  return QStringLiteral(
             "QDialog#UploadHeadPortrait{background:#23272d;}"
             "QLabel{color:#cccccc;}QLabel#SelectTip{font-size:12px;}"
             "QWidget#InitialPanel{background:#1c1e22;}"
             "QWidget#UploadTitleWidget{border-image:%1;}"
             "QPushButton#SelectPicture{border-image:%2;font-size:12px;color:#cccccc;}"
             "QPushButton#SelectPicture:hover{border-image:%3;padding-top:1px;}"
             "QPushButton#SelectPicture:pressed{border-image:%4;padding-top:1px;}"
             "QPushButton#UploadTitleCloseButton{border-image:%5;}"
             "QPushButton#UploadTitleCloseButton:hover{border-image:%6;}"
             "QPushButton#UploadTitleCloseButton:pressed{border-image:%7;}")
             .arg(Image("uploadpicture_title_background.png"), Image("selected_normal.png"),
                  Image("selected_hover.png"), Image("selected_pressed.png"), Image("close_normal.png"),
                  Image("close_hover.png"), Image("close_pressed.png")) +
         QStringLiteral(
             "QPushButton#ReSelectPicture{border-image:%1;color:#cccccc;}"
             "QPushButton#ReSelectPicture:hover{border-image:%2;}"
             "QPushButton#ReSelectPicture:pressed{border-image:%3;}"
             "QPushButton#ReSelectPicture:disabled{border-image:%4;}"
             "QPushButton#UploadOk{border-image:%5;color:#ffffff;}QPushButton#UploadOk:hover{border-image:%6;}"
             "QPushButton#UploadOk:pressed{border-image:%7;}QPushButton#UploadOk:disabled{border-image:%8;}")
             .arg(Image("reselected_noamrl.png"), Image("reselected_hover.png"), Image("reselected_pressed.png"),
                  Image("reselected_disabled.png"), Image("uploadpicture_ok_normal.png"),
                  Image("uploadpicture_ok_hover.png"), Image("uploadpicture_ok_pressed.png"),
                  Image("uploadpicture_ok_disabled.png")) +
         QStringLiteral(
             "QPushButton#UploadCancel{border-image:%1;color:#cccccc;}"
             "QPushButton#UploadCancel:hover{border-image:%2;}"
             "QPushButton#UploadCancel:pressed{border-image:%3;}QPushButton#UploadCancel:disabled{border-image:%4;}")
             .arg(Image("uploadpicture_cancel_normal.png"), Image("uploadpicture_cancel_hover.png"),
                  Image("uploadpicture_cancel_pressed.png"), Image("uploadpicture_cancel_disabled.png"));
}

const char kFilter[] = "*.jpg *.png *.jpeg";

}  // namespace

// ---- CPreviewWidget ----

CPreviewWidget::CPreviewWidget(QWidget* parent) : QWidget(parent) {
  setObjectName("PreviewWidget");
  setStyleSheet(
      "QWidget#PreviewWidget{background:#1c1e22;}QLabel{color:#cccccc;}"
      "QLabel#RoundPreview{background:#23262d;border:1px solid #141617;border-radius:50px;}"
      "QLabel#RectPreview{background:#23262d;border:1px solid #141617;border-radius:5px;}");
  QVBoxLayout* layout = new QVBoxLayout(this);
  layout->setAlignment(Qt::AlignCenter);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  QLabel* title = new QLabel(Text("预览"));
  title->setAlignment(Qt::AlignCenter);
  layout->addWidget(title, 0, Qt::AlignCenter);
  m_round = new QLabel;
  m_round->setObjectName("RoundPreview");
  m_round->setFixedSize(100, 100);
  m_round->setAlignment(Qt::AlignCenter);
  layout->addWidget(m_round, 0, Qt::AlignCenter);
  QLabel* roundCaption = new QLabel("100x100");
  roundCaption->setObjectName("RoundPreviewLabel");
  roundCaption->setAlignment(Qt::AlignCenter);
  layout->addWidget(roundCaption, 0, Qt::AlignCenter);
  QVBoxLayout* small = new QVBoxLayout;
  small->setAlignment(Qt::AlignCenter);
  small->setContentsMargins(0, 0, 0, 0);
  small->setSpacing(10);
  m_rect = new QLabel;
  m_rect->setObjectName("RectPreview");
  m_rect->setFixedSize(44, 44);
  m_rect->setAlignment(Qt::AlignCenter);
  small->addWidget(m_rect, 0, Qt::AlignCenter);
  QLabel* rectCaption = new QLabel("44x44");
  rectCaption->setObjectName("RectPreviewLabel");
  rectCaption->setAlignment(Qt::AlignCenter);
  small->addWidget(rectCaption, 0, Qt::AlignCenter);
  layout->addLayout(small);
}

void CPreviewWidget::SetPreview(const QPixmap& pixmap) {
  // A null cut leaves the last preview standing.
  if (pixmap.isNull()) return;
  // Two pixels less than the label leave room for its 1 pixel border on each side: 100 becomes 98
  // here, and 44 becomes 42 below. The radii 50 and 5 repeat the border-radius values of the style
  // sheet, so picture and frame have the same corners.
  const QSize round = m_round->size() - QSize(2, 2);
  m_round->setPixmap(
      ImageUtils::PixmapToRound(pixmap.scaled(round, Qt::IgnoreAspectRatio, Qt::FastTransformation), 50, 4));
  m_rect->setPixmap(
      ImageUtils::PixmapToRound(pixmap.scaled(42, 42, Qt::IgnoreAspectRatio, Qt::FastTransformation), 5, 4));
}

void CPreviewWidget::paintEvent(QPaintEvent*) {
  // The background from the style sheet appears because PE_Widget is drawn here; a plain QWidget
  // subclass would leave it out.
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

// ---- CUploadHeadPortrait ----

CUploadHeadPortrait::CUploadHeadPortrait(const accountui::Services& services, QWidget* parent)
    : QDialog(parent), m_services(services) {
  setFixedSize(600, 400);
  setObjectName("UploadHeadPortrait");
  setStyleSheet(DialogStyle());
  // Without a native frame there is no system title bar, so the dialog builds its own in m_title,
  // with a close button and m_mover for dragging.
  setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::CustomizeWindowHint);

  QVBoxLayout* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  m_title = new QWidget;
  m_title->setObjectName("UploadTitleWidget");
  m_title->setFixedHeight(32);
  QHBoxLayout* titleRow = new QHBoxLayout(m_title);
  titleRow->setContentsMargins(0, 0, 0, 0);
  titleRow->setSpacing(0);
  titleRow->addSpacing(5);
  QLabel* titleText = new QLabel(Text("上传头像"));
  titleText->setObjectName("UploadTitleLabel");
  titleRow->addWidget(titleText);
  titleRow->addStretch();
  QPushButton* close = new QPushButton;
  close->setObjectName("UploadTitleCloseButton");
  close->setFlat(true);
  close->setFixedSize(20, 20);
  titleRow->addWidget(close);
  titleRow->addSpacing(5);
  connect(close, &QPushButton::clicked, this, &QWidget::hide);
  // Only the title bar moves the window.
  m_mover.setWidgetResizable(false);
  m_mover.useLocalMoveabled(true);
  m_mover.addLocalWidget(m_title);
  m_mover.activateOn(this);
  outer->addWidget(m_title);

  QHBoxLayout* body = new QHBoxLayout;
  // The widths must fit the fixed 600 pixels: 14 + 350 + 10 + 210 + 14 = 598. Widening the crop
  // page or the preview needs a wider dialog.
  body->setContentsMargins(14, 32, 14, 20);
  body->setSpacing(10);
  m_pages = new QStackedWidget;
  m_pages->setObjectName("UploadStackWidget");
  QWidget* initial = new QWidget;
  initial->setObjectName("InitialPanel");
  initial->setFixedWidth(350);
  initial->setAttribute(Qt::WA_StyledBackground);
  QVBoxLayout* initialLayout = new QVBoxLayout(initial);
  initialLayout->addStretch();
  QHBoxLayout* selectRow = new QHBoxLayout;
  selectRow->addStretch();
  QPushButton* select = new QPushButton(Text("选择图片"));
  select->setObjectName("SelectPicture");
  select->setFlat(true);
  select->setFixedSize(84, 20);
  selectRow->addWidget(select);
  selectRow->addStretch();
  initialLayout->addLayout(selectRow);
  QLabel* tip = new QLabel(Text("只支持JPG、JPEG、PNG大小不超过5M"));
  tip->setObjectName("SelectTip");
  tip->setAlignment(Qt::AlignCenter);
  initialLayout->addWidget(tip);
  initialLayout->addStretch();
  m_panel = new CPicturePreviewPanel(nullptr);
  m_panel->setFixedWidth(350);
  connect(m_panel, &CPicturePreviewPanel::PictureLoaded, this, [this](bool ok) { PictureLoaded(ok); });
  // The order fixes the page numbers: 0 is the start page, 1 the crop panel. PictureLoaded and
  // UploadAvatar test these numbers, so a page inserted before them would break both.
  m_pages->addWidget(initial);
  m_pages->addWidget(m_panel);
  m_pages->setCurrentIndex(0);
  body->addWidget(m_pages);
  CPreviewWidget* preview = new CPreviewWidget(nullptr);
  preview->setFixedWidth(210);
  body->addWidget(preview);
  outer->addLayout(body);

  QHBoxLayout* buttons = new QHBoxLayout;
  buttons->setContentsMargins(5, 5, 10, 15);
  buttons->setSpacing(14);
  buttons->addStretch();
  m_reselect = new QPushButton(Text("重新选择"));
  m_reselect->setObjectName("ReSelectPicture");
  // Choosing again makes no sense before a first picture, so the button stays hidden until
  // PictureLoaded shows it.
  m_reselect->hide();
  m_ok = new QPushButton(Text("确定"));
  m_ok->setObjectName("UploadOk");
  m_cancel = new QPushButton(Text("取消"));
  m_cancel->setObjectName("UploadCancel");
  for (QPushButton* button : {m_reselect, m_ok, m_cancel}) {
    button->setFixedSize(68, 24);
    buttons->addWidget(button);
  }
  outer->addLayout(buttons);

  // The busy picture is a child of the dialog but in no layout, so it can lie over the other
  // widgets. UploadAvatar places it by hand.
  m_busy = new RefreshLable(this);
  m_busy->setFixedSize(48, 48);
  m_busy->SetGifPath(accountui::PersonalPicture("avatarUploading_normal.gif"));
  m_busy->hide();

  connect(select, &QPushButton::clicked, this, &CUploadHeadPortrait::SelectPicture);
  connect(m_ok, &QPushButton::clicked, this, &CUploadHeadPortrait::UploadAvatar);
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_reselect, &QPushButton::clicked, this, &CUploadHeadPortrait::Reselect);
  // Preview and upload share one source: the pixmap kept in m_crop is the one UploadAvatar saves
  // and GetRoundAvatar scales.
  connect(m_panel, &CPicturePreviewPanel::CutRectMove, this, [this, preview](const QPixmap& pixmap) {
    m_crop = pixmap;
    preview->SetPreview(pixmap);
  });
}

CUploadHeadPortrait::~CUploadHeadPortrait() {
  // Hiding the children on the way out still moves the crop shape: no cut
  // may reach the members that are gone by then.
  disconnect(m_panel, nullptr, this, nullptr);
}

// Gives the phone back when it consists of the digits 0 to 9 alone, and "default" otherwise. "138"
// stays "138", while an empty text, "+86138" or "../138" become "default". The explicit range
// matters: QChar::isDigit would also let digits of other scripts through.
QString CUploadHeadPortrait::CropFolderName(const QString& phone) {
  // The phone comes from the server and names a folder: digits only.
  if (phone.isEmpty()) return "default";
  for (const QChar c : phone) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return "default";
  }
  return phone;
}

// Returns the current cut for a label of the given size, with 2 pixels taken off for the border as
// in SetPreview: 100x100 gives a 98x98 picture. Before the first cut the result is a null pixmap,
// which the caller has to expect.
QPixmap CUploadHeadPortrait::GetRoundAvatar(const QSize& size, int radius) const {
  if (m_crop.isNull()) return QPixmap();
  return ImageUtils::PixmapToRound(
      m_crop.scaled(size - QSize(2, 2), Qt::IgnoreAspectRatio, Qt::FastTransformation), radius, 4);
}

void CUploadHeadPortrait::ShowFailure(const QString& text) {
  SendPromptMessage* prompt = new SendPromptMessage(SendFailedType, this);
  prompt->SetContext(text);
  prompt->show();
}

// A refusal shows its own prompt, so callers just return. Both ways of choosing call this before
// SetPicture, which means a refused file leaves the present picture and crop as they were.
bool CUploadHeadPortrait::SizeAccepted(const QString& path) {
  if (common::GetFileSize(path.toStdWString().c_str()) / 1024 >= 5) {
    ShowFailure(Text("图片大小不能超过5M"));
    return false;
  }
  return true;
}

void CUploadHeadPortrait::SelectPicture() {
  const QString path =
      m_services.chooseFile(nullptr, Text("选择照片"),
                            QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), kFilter)
          .trimmed();
  // An empty path means nothing was chosen. It is tested first, so the size check never sees it
  // and no prompt appears.
  if (path.isEmpty() || !SizeAccepted(path)) return;
  // The page is not switched here. That waits for PictureLoaded, so a file that cannot be loaded
  // does not lead to an empty crop page.
  m_panel->SetPicture(path);
}

void CUploadHeadPortrait::PictureLoaded(bool ok) {
  // Just the first successful load has work to do. After a reselection the crop page is already
  // current, and a failed load leaves the page as it is.
  if (!ok || m_pages->currentIndex() == 1) return;
  m_pages->setCurrentIndex(1);
  m_reselect->show();
}

void CUploadHeadPortrait::Reselect() {
  const QString path = m_services.chooseFile(nullptr, Text("选择照片"), ".", kFilter).trimmed();
  // The same limit as the first choice.
  if (path.isEmpty() || !SizeAccepted(path)) return;
  m_panel->SetPicture(path);
}

void CUploadHeadPortrait::UploadAvatar() {
  // The running animation doubles as the mark of an upload under way: it starts below once the
  // request is sent and stops in onUploadImageResult. Another call in between does nothing.
  if (m_busy->GetState() == QMovie::Running) return;
  if (m_pages->currentIndex() == 0) {
    ShowFailure(Text("请上传图片"));
    return;
  }
  IUserCenter* users = m_services.users();
  if (!users) return;
  const QString phone = QString::fromStdWString(users->GetUserDetail().phone);
  const QString folder = PictureControl::CreatePersistentPictureCachePath(CropFolderName(phone));
  const QString file = folder + QStringLiteral("/cl%1.png").arg(FennimorUtil::ConstructDataString());
  // Saving comes before the buttons are disabled, so a failed save, which includes a null m_crop,
  // returns with the dialog still usable.
  if (!m_crop.save(file)) return;
  m_reselect->setEnabled(false);
  m_ok->setEnabled(false);
  m_cancel->setEnabled(false);
  // Set before the answer is known: m_path names the saved file, not a finished upload. m_url is
  // what success fills in.
  m_path = file;
  // onUploadImageResult changes widgets, which Qt allows on the GUI thread alone, so the service's
  // callback goes through OnGui, bound to this dialog, instead of calling the method directly.
  auto done = lumisk::OnGui(this, [this](const AccessError& error, const std::wstring& url) {
    onUploadImageResult(error, QString::fromStdWString(url));
  });
  users->UploadImage(file.toStdWString().c_str(), L"avatar",
                     [done](AccessError error, std::wstring url) { done(error, url); });
  // Centres the 48x48 picture: in the 600x400 dialog it lands at (276, 176).
  m_busy->move((width() - 48) / 2, (height() - 48) / 2);
  m_busy->show();
  m_busy->Start();
  // The state has to be Running for the test at the top of this method to hold back a second
  // upload, so Restart is tried when Start did not get there.
  if (m_busy->GetState() != QMovie::Running) m_busy->Restart();
}

void CUploadHeadPortrait::onUploadImageResult(const AccessError& error, const QString& url) {
  if (error.code == 0) {
    // The address is stored before accept(), because accept() emits its signals at once and a
    // connected slot may already ask for it.
    m_url = url;
    m_busy->Stop();
    hide();
    accept();
    return;
  }
  // A failure undoes the lock set in UploadAvatar but leaves page and crop alone, so the user can
  // press OK again with the same cut or choose another picture. Any button added to the lock there
  // must be enabled again here.
  m_reselect->setEnabled(true);
  m_ok->setEnabled(true);
  m_cancel->setEnabled(true);
  m_busy->Stop();
  m_busy->hide();
  ShowFailure(QString::fromStdWString(error.message));
}

void CUploadHeadPortrait::paintEvent(QPaintEvent*) {
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
