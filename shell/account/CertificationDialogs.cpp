/*
 * Shows two dialogs for applying for certification: an introduction, and the application form its
 * button opens. A file-level pointer tracks the current instance of each; Instance fills it and
 * the end of the dialog clears it. The form loads its option lists first, then RefreshData fills
 * the inputs from the user centre, and a submit validates them, copies them into the application
 * record and sends it. A newly chosen work card or head picture is shown only after the user
 * centre reports success. Replies come back through OnGui, since they change widgets.
 */
#include "account/CertificationDialogs.h"

#include <algorithm>
#include <cmath>

#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyleOption>
#include <QVBoxLayout>

#include "account/AccountSupport.h"
#include "account/UploadHeadPortrait.h"
#include "common/Process.h"
#include "qtservices/GuiThread.h"
#include "qtservices/ImageUtils.h"
#include "usercenter/UserCenter.h"
#include "widgets/controls/CCustomMenuCombox.h"
#include "widgets/controls/CTablePopupComboBox.h"
#include "widgets/controls/PictureControl.h"
#include "widgets/controls/SendPromptMessage.h"
#include "widgets/framework/Compositor.h"
#include "widgets/framework/FennimorUtil.h"

namespace {

// A QPointer turns null when its dialog is deleted, so neither can dangle. Both are also cleared
// earlier, when the dialog finishes, because deletion is deferred and Instance must not hand out a
// dialog that is about to go.
QPointer<EditUserAuthenticationInfo> g_form;
QPointer<QuorvaAuthentication> g_intro;

using accountui::Text;

using accountui::Image;

QString AuthImage(const char* name) {
  return QStringLiteral("url(:/Authentication/Resources/Authentication/") + QString::fromLatin1(name) + ")";
}

// Each half numbers its placeholders from %1, so each needs its own arg call before the two are
// joined. The error rules match the WidgetState property written by SetState, and names such as
// ButtonComit must match those set in InitializeUI.
QString FormStyle() {
  return QStringLiteral(
             "QLineEdit{height:23px;border:1px solid #23272d;border-radius:2px;background:#141617;width:134px;"
             "color:#cccccc;font-size:12px;}"
             "QLineEdit[WidgetState=\"error\"]{border:1px solid red;background:transparent;}"
             "QLabel#LabelRealName,QLabel#LabelMechanism,QLabel#LabelIndustry,QLabel#LabelIdentity,"
             "QLabel#LabelGoodField{color:#cccccc;font-size:14px;}"
             "QPushButton#ButtonHeadText{color:#787878;font-size:14px;background:transparent;border:none;}"
             "QPushButton#ButtonHeadText:pressed{padding-left:1px;padding-top:1px;}"
             "QComboBox{height:23px;border:1px solid #23272d;border-radius:2px;background:#141617;color:#cccccc;"
             "font-size:12px;}"
             "QComboBox::drop-down{border:none;}QComboBox::down-arrow{image:url(:/personalData/Resources/"
             "personaldata/combobox_downarrow.png);}"
             "QComboBox::down-arrow:on{image:url(:/personalData/Resources/personaldata/combobox_uparrow.png);}"
             // The identity field is a box like the table boxes beside it: its
             // frame draws the outline, its line and arrow sit inside.
             "QWidget#MenuComboxWidgetBack{border:1px solid #23272d;border-radius:2px;background:#141617;}"
             "QWidget#MenuComboxWidgetBack[WidgetState=\"error\"]{border:1px solid red;background:transparent;}"
             "QLineEdit#MenuComboxLineEdit{border:none;background:transparent;}"
             // The identity field's menu button wears the boxes' arrow.
             "QPushButton#MenuComboxButtonMenu{border:none;background:transparent;image:url(:/personalData/Resources/"
             "personaldata/combobox_downarrow.png);}"
             "QPushButton#MenuComboxButtonMenu:pressed{image:url(:/personalData/Resources/personaldata/"
             "combobox_uparrow.png);}"
             "QLabel#LabelTim{color:#cccccc;font-size:14px;}QLabel#LabelShow{color:#4d4d4d;font-size:12px;}"
             "QPushButton#ButtonClose{border-image:%1;}QPushButton#ButtonClose:hover{border-image:%2;}"
             "QPushButton#ButtonClose:pressed{border-image:%3;}")
             .arg(Image("close_normal.png"), Image("close_hover.png"), Image("close_pressed.png")) +
         QStringLiteral(
             "QPushButton#ButtonPicture{border-image:%1;}QPushButton#ButtonPicture:hover{border-image:%2;}"
             "QPushButton#ButtonPicture:pressed{border-image:%3;}"
             "QPushButton#ButtonComit{font-size:14px;color:white;border-image:%4;}"
             "QPushButton#ButtonComit:hover{border-image:%5;}QPushButton#ButtonComit:pressed{border-image:%6;}"
             "QPushButton#ButtonComit:disabled{border-image:%7;}"
             // The inner combo box draws a table box's outline.
             "CTablePopupComboBox[WidgetState=\"error\"] QComboBox{border:1px solid red;background:transparent;}")
             .arg(Image("Quorva_Pthoto_Boder.png"), Image("Quorva_Pthoto_Boder_Hover.png"),
                  Image("Quorva_Pthoto_Boder_Click.png"), Image("main_ok_normal.png"), Image("main_ok_hover.png"),
                  Image("main_ok_pressed.png"), Image("main_ok_disabled.png"));
}

// One of our own pictures as a circle of `size` (read here, by Qt's reader).
QPixmap RoundPicture(const QString& path, const QSize& size) {
  // Half the shorter side as the radius turns a square into a full circle: 120 by 120 gives 60.
  return ImageUtils::ToPixmapFrom(path, ImageUtils::OwnPicture(path), size, std::min(size.width(), size.height()) / 2);
}

// The work card's thumbnail.
const QSize kCardBox(208, 118);

// The leading stretch pushes label and field to the right; the fixed field width and the trailing
// gap of 48 then line the fields up however long their labels are. The widgets get their parent
// when the row is added to the form's layout.
QHBoxLayout* FieldRow(QLabel* label, QWidget* field) {
  QHBoxLayout* row = new QHBoxLayout;
  row->setSpacing(20);
  row->setAlignment(Qt::AlignLeft);
  row->setContentsMargins(0, 0, 0, 12);
  row->addStretch();
  row->addWidget(label);
  field->setFixedSize(134, 20);
  row->addWidget(field);
  row->addSpacing(48);
  return row;
}

// The object name is what ties the label to its style sheet rule.
QLabel* Named(const char* name, const char* text) {
  QLabel* label = new QLabel(Text(text));
  label->setObjectName(name);
  return label;
}

// An empty value stops the error rules from matching. Qt does not re-evaluate a style sheet when a
// dynamic property changes, so the new look needs a restyle, which the callers request through
// ResetStyleSheet.
void SetState(QWidget* widget, bool valid) { widget->setProperty("WidgetState", valid ? QString() : QString("error")); }

}  // namespace

// ---- EditUserAuthenticationInfo ----

EditUserAuthenticationInfo* EditUserAuthenticationInfo::Instance(const accountui::Services& services) {
  // The services count only when a form is created; a form that already exists keeps those it was
  // made with. The option lists are loaded on each call, so they are in place before RefreshData
  // selects entries in them.
  if (!g_form) g_form = new EditUserAuthenticationInfo(services);
  g_form->LoadOptions();
  return g_form;
}

// Null when no form is current; unlike Instance it creates nothing.
EditUserAuthenticationInfo* EditUserAuthenticationInfo::Existing() { return g_form; }

EditUserAuthenticationInfo::EditUserAuthenticationInfo(const accountui::Services& services)
    : QDialog(nullptr), m_services(services) {
  setObjectName("EditUserAuthenticationInfo");
  setFixedSize(358, 559);
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  setAutoFillBackground(true);
  setWindowIcon(QIcon(":/telegraph/Resources/telegraph/mini_tlg.ico"));
  setWindowTitle(Text("提交QuorvaneV认证申请"));
  setStyleSheet(FormStyle());
  InitializeUI();
  m_mover.activateOn(this);
  m_mover.setWidgetResizable(false);
  // However the dialog finishes, it deletes itself. The deletion is deferred because this runs
  // inside the dialog's own signal, possibly with exec still on the stack. The comparison leaves
  // the pointer alone when CloseAuthentication has already cleared it or a newer form has taken
  // its place.
  connect(this, &QDialog::finished, this, [this] {
    deleteLater();
    if (g_form == this) g_form = nullptr;
  });
}

EditUserAuthenticationInfo::~EditUserAuthenticationInfo() = default;

void EditUserAuthenticationInfo::InitializeUI() {
  QVBoxLayout* outer = new QVBoxLayout(this);
  outer->setSpacing(0);
  outer->setContentsMargins(19, 0, 18, 19);

  QHBoxLayout* headRow = new QHBoxLayout;
  headRow->setSpacing(0);
  headRow->setContentsMargins(0, 0, 0, 0);
  headRow->addSpacing(100);
  m_head = new QLabel;
  m_head->setObjectName("HeadPicture");
  m_head->setFixedSize(120, 120);
  // Sex 0 selects the "other" picture, a placeholder until RefreshData shows the user's own head.
  m_head->setPixmap(RoundPicture(accountui::DefaultHeadPicture(0), m_head->size()));
  headRow->addWidget(m_head);
  QHBoxLayout* closeRow = new QHBoxLayout;
  closeRow->setSpacing(18);
  closeRow->setContentsMargins(0, 38, 20, 0);
  closeRow->addStretch();
  QPushButton* close = new QPushButton;
  close->setObjectName("ButtonClose");
  close->setFixedSize(20, 20);
  closeRow->addWidget(close, 0, Qt::AlignTop);
  headRow->addLayout(closeRow);
  outer->addLayout(headRow);

  QHBoxLayout* changeRow = new QHBoxLayout;
  changeRow->setSpacing(0);
  changeRow->setContentsMargins(0, 14, 0, 14);
  changeRow->addStretch();
  QPushButton* changeHead = new QPushButton(Text("更换头像"));
  changeHead->setObjectName("ButtonHeadText");
  changeRow->addWidget(changeHead);
  changeRow->addStretch();
  outer->addLayout(changeRow);

  m_realName = new QLineEdit;
  m_realName->setObjectName("LineEditRealName");
  m_organisation = new QLineEdit;
  m_organisation->setObjectName("LineEditMechanism");
  m_industry = new CTablePopupComboBox(CustomPopupComboBox::CheckBoxType, nullptr);
  m_industry->setObjectName("ComboxBoxIndustry");
  m_identity = new CCustomMenuCombox(nullptr);
  m_identity->setObjectName("MenuComboxIdentity");
  m_fields = new CTablePopupComboBox(CustomPopupComboBox::CheckBoxType, nullptr);
  m_fields->setObjectName("ComboxBoxGoodField");
  for (CTablePopupComboBox* box : {m_industry, m_fields}) {
    box->SetTableColumn(2);
    box->SetItemHeight(35);
    box->SetItemWidth(100);
    box->SetViewHeight(200);
  }
  outer->addLayout(FieldRow(Named("LabelRealName", "真实姓名"), m_realName));
  outer->addLayout(FieldRow(Named("LabelMechanism", "任职机构"), m_organisation));
  outer->addLayout(FieldRow(Named("LabelIndustry", "公司所属行业"), m_industry));
  outer->addLayout(FieldRow(Named("LabelIdentity", "认证身份"), m_identity));
  outer->addLayout(FieldRow(Named("LabelGoodField", "擅长领域"), m_fields));

  QHBoxLayout* proofRow = new QHBoxLayout;
  proofRow->setSpacing(0);
  proofRow->setContentsMargins(0, 0, 48, 0);
  proofRow->addStretch();
  m_picture = new QPushButton;
  m_picture->setObjectName("ButtonPicture");
  // Same size as kCardBox, so the thumbnail fills the button without being stretched; change the
  // two together.
  m_picture->setFixedSize(208, 118);
  // The hint is a child of the button outside any layout, hence the fixed position.
  // ShowInfoPicture hides it once a thumbnail covers the button.
  m_hint = new QLabel(Text("上传名片、工作证"), m_picture);
  m_hint->setObjectName("LabelTim");
  m_hint->setFixedWidth(140);
  m_hint->move(50, 84);
  proofRow->addWidget(m_picture);
  outer->addLayout(proofRow);

  QHBoxLayout* submitRow = new QHBoxLayout;
  submitRow->setSpacing(0);
  submitRow->setContentsMargins(0, 14, 0, 8);
  m_submit = new QPushButton(Text("提交申请"));
  m_submit->setObjectName("ButtonComit");
  m_submit->setFixedSize(131, 34);
  // As the default button it is also triggered by Enter in a line edit, but not while it is
  // disabled.
  m_submit->setDefault(true);
  submitRow->addWidget(m_submit);
  outer->addLayout(submitRow);

  QHBoxLayout* noteRow = new QHBoxLayout;
  noteRow->setSpacing(0);
  noteRow->setContentsMargins(0, 0, 0, 0);
  QLabel* note = Named("LabelShow", "注：您所填写的全部资料仅供认证审核使用");
  note->setAlignment(Qt::AlignCenter);
  noteRow->addWidget(note);
  outer->addLayout(noteRow);
  outer->addStretch();
  m_submit->setFocus();

  connect(close, &QPushButton::clicked, this, &EditUserAuthenticationInfo::CloseAuthentication);
  connect(m_submit, &QPushButton::clicked, this, &EditUserAuthenticationInfo::ConfirmAuthentication);
  connect(m_picture, &QPushButton::clicked, this, &EditUserAuthenticationInfo::ChangeInfoPicture);
  connect(changeHead, &QPushButton::clicked, this, &EditUserAuthenticationInfo::ChangeHeadPicture);
}

// Without a user centre the boxes keep the options they had.
void EditUserAuthenticationInfo::LoadOptions() {
  IUserCenter* users = m_services.users();
  if (!users) return;
  m_options = users->GetAuthenticationConfig();
  m_fields->AddTexts(m_options.fields);
  m_industry->AddTexts(m_options.plate);
  m_identity->AddTexts(m_options.identity);
}

void EditUserAuthenticationInfo::ShowHead(const QString& path) {
  // Recorded before either branch, so that choosing a built-in head also invalidates an avatar
  // still being decoded.
  m_headPath = path;
  // The default heads are ours; a downloaded avatar is decoded off the GUI thread.
  if (ImageUtils::IsOwnResource(path)) {
    m_head->setPixmap(RoundPicture(path, m_head->size()));
    return;
  }
  // Decoding may finish out of order. If A is requested and then B, A's late result finds
  // m_headPath set to B and is dropped.
  ImageUtils::ToRoundPixmap(path, m_head->size(), this, [this, path](const QPixmap& head) {
    if (path == m_headPath) m_head->setPixmap(head);
  });
}

// Overwrites whatever was typed with the user centre's current data, and clears the marks of an
// earlier failed submit. Without a user centre the form stays as it is.
void EditUserAuthenticationInfo::RefreshData() {
  IUserCenter* users = m_services.users();
  if (!users) return;
  m_detail = users->GetUserDetail();
  // The avatar address decides whether there is an own head, while the picture itself is read from
  // the local path. With no address and sex 2, the result is default_header_woman.png.
  const QString head = m_detail.avatar.empty() ? accountui::DefaultHeadPicture(m_detail.sex)
                                               : QString::fromStdWString(m_detail.avatarPath);
  ShowHead(head);

  // The whole record is kept, not just the values on the form, so parts without an input go back
  // unchanged on submit.
  m_application = users->GetAuthenticationInfo();
  m_realName->setText(QString::fromStdWString(m_application.realname));
  m_organisation->setText(QString::fromStdWString(m_application.company));
  m_industry->SetCurrentIDs(QString::fromStdWString(m_application.company_type));
  m_identity->SetCurrentIDs(QString::fromStdWString(m_application.identity));
  // True stands for the normal look here, despite the name: ConfirmAuthentication passes
  // identityOk to the same call.
  m_identity->SetErrorStyle(true);
  m_fields->SetCurrentIDs(QString::fromStdWString(m_application.fields));
  // Resets the properties only; the ResetStyleSheet call below makes the red outlines disappear.
  for (QWidget* input : std::initializer_list<QWidget*>{m_realName, m_organisation, m_industry, m_identity, m_fields}) {
    SetState(input, true);
  }
  m_industry->UpdateCurrentItems();
  m_fields->UpdateCurrentItems();
  FennimorUtil::ResetStyleSheet(this);
  // A card from an earlier application takes the same path as a fresh upload, with 0 as its error
  // code and its stored address.
  if (!m_application.localCardPath.empty()) {
    UpdateInfoPictureSlots(0, QString::fromStdWString(m_application.localCardPath), m_application.card);
  }
}

// A parented prompt is destroyed together with the form. An unparented one outlives it, which the
// prompt shown just before closing relies on. An empty text leaves the prompt's own wording in
// place.
void EditUserAuthenticationInfo::Prompt(int kind, const QString& text, bool parented) {
  SendPromptMessage* prompt = new SendPromptMessage(static_cast<SendRresultType>(kind), parented ? this : nullptr);
  // The form has no parent, so pos() is in screen coordinates. At (100, 50) and 358 by 559, the
  // centre given is (278, 329).
  if (!parented) prompt->SetCenterPosition(pos() + rect().center());
  if (!text.isEmpty()) prompt->SetContext(text);
  prompt->show();
}

// Checks the inputs from the bottom of the form to the top, each failure replacing the message
// before it. All empty inputs are marked, but the prompt names the topmost one: with name and
// fields both empty, it speaks of the name. Valid values enter m_application even if another check
// fails; the next submit reads them again.
void EditUserAuthenticationInfo::ConfirmAuthentication() {
  QString failure;
  const bool fieldsOk = !m_fields->GetCurrentText().isEmpty();
  SetState(m_fields, fieldsOk);
  if (fieldsOk) {
    m_application.fields = m_fields->GetCurrentIDs().toStdWString();
  } else {
    failure = Text("擅长领域不能为空");
  }
  const bool identityOk = !m_identity->GetCurrentText().isEmpty();
  SetState(m_identity, identityOk);
  m_identity->SetErrorStyle(identityOk);
  if (identityOk) {
    // The identity is a single choice stored as a decimal number, unlike the two table boxes,
    // which store the text of their ID list.
    m_application.identity = QString::number(m_identity->GetChildeCurrentID()).toStdWString();
  } else {
    failure = Text("认证身份不能为空");
  }
  const bool industryOk = !m_industry->GetCurrentText().isEmpty();
  SetState(m_industry, industryOk);
  if (industryOk) {
    m_application.company_type = m_industry->GetCurrentIDs().toStdWString();
  } else {
    failure = Text("公司所属行业不能为空");
  }
  // Trimming serves the check only: three spaces count as empty, but an accepted text is stored as
  // typed, outer spaces included.
  const bool organisationOk = !m_organisation->text().trimmed().isEmpty();
  SetState(m_organisation, organisationOk);
  if (organisationOk) {
    m_application.company = m_organisation->text().toStdWString();
  } else {
    failure = Text("任职机构不能为空");
  }
  const bool nameOk = !m_realName->text().trimmed().isEmpty();
  SetState(m_realName, nameOk);
  if (nameOk) {
    m_application.realname = m_realName->text().toStdWString();
  } else {
    failure = Text("真实姓名不能为空");
  }
  if (!failure.isEmpty()) {
    // Needed before the prompt, or the outlines set above would not show.
    FennimorUtil::ResetStyleSheet(this);
    Prompt(SendFailedType, failure, true);
    return;
  }
  IUserCenter* users = m_services.users();
  if (!users) return;
  // Blocks a second submit while the first is under way. It comes after the null check because
  // only the reply enables the button again; with no request sent, it would stay disabled.
  m_submit->setEnabled(false);
  // The handler touches widgets, which Qt allows only on the GUI thread, so the reply is routed
  // through OnGui.
  auto done = lumisk::OnGui(this, [this](const AccessError& error) { onApplyAuthenticationResult(error); });
  users->ApplyAuthentication(m_application, [done](AccessError error) { done(error); });
}

// Any non-zero code counts as failure: the message from the reply is shown and the form stays open
// with its input, ready for another try.
void EditUserAuthenticationInfo::onApplyAuthenticationResult(const AccessError& error) {
  m_submit->setEnabled(true);
  if (error.code != 0) {
    Prompt(SendFailedType, QString::fromStdWString(error.message), false);
    return;
  }
  // Unparented, so that closing the form on the next line does not take the message with it.
  Prompt(SendSucceedType, QString(), false);
  CloseAuthentication();
}

// Checks a chosen picture and uploads it straight away, separately from the submit. The card
// already in the application stays in place until the new one has been uploaded and decoded.
void EditUserAuthenticationInfo::ChangeInfoPicture() {
  const QString path =
      m_services.chooseFile(nullptr, Text("选择照片"), ".", QStringLiteral("*.jpg *.png *.jpeg")).trimmed();
  // Cancelling the dialog ends here, without a prompt.
  if (path.isEmpty()) return;
  // Checked before it leaves the machine: a picture, and under 5 MiB.
  if (ImageUtils::PictureFormatOf(path).isEmpty()) {
    Prompt(SendFailedType, Text("图片格式错误！"), true);
    return;
  }
  if (common::GetFileSize(path.toStdWString().c_str()) / 1024 >= 5) {
    Prompt(SendFailedType, Text("图片大小不能超过5M"), true);
    return;
  }
  IUserCenter* users = m_services.users();
  if (!users) return;
  // Both names of the picture are needed later: the local path to draw the thumbnail, and the
  // returned address to put in the application.
  auto done = lumisk::OnGui(this, [this, path](const AccessError& error, const std::wstring& address) {
    UpdateInfoPictureSlots(error.code, path, address);
  });
  users->UploadImage(path.toStdWString().c_str(), L"card",
                     [done](AccessError error, std::wstring address) { done(error, address); });
}

// Serves the reply to an upload as well as RefreshData. On an error the previous thumbnail and
// address remain.
void EditUserAuthenticationInfo::UpdateInfoPictureSlots(int err, const QString& path, const std::wstring& address) {
  if (err != 0) {
    Prompt(SendFailedType, Text("上传工作证失败！"), true);
    return;
  }
  // The user's file is decoded off the GUI thread, no larger than the
  // thumbnail; the card's address is kept once it is shown.
  m_cardPath = path;
  ImageUtils::ReadPictureLater(
      path, kCardBox, this,
      [this, path, address](const QImage& picture) {
        // A picture that was replaced by a later choice while being decoded is dropped, so neither
        // its thumbnail nor its address can overwrite the newer one.
        if (path == m_cardPath) ShowInfoPicture(picture, address);
      },
      ImageUtils::PictureFrom::kKeptFile);
}

// Takes the picture by value because the variable is reused for the finished thumbnail. A null
// picture means decoding failed; the application then keeps its previous card address.
void EditUserAuthenticationInfo::ShowInfoPicture(QImage picture, const std::wstring& address) {
  if (picture.isNull()) {
    Prompt(SendFailedType, Text("图片格式错误！"), true);
    return;
  }
  const QString folder = PictureControl::CreatPictureCachePath("WorkCard");
  // The thumbnail keeps the card's proportions, centred on the form's
  // panel colour where its shape differs from the button's.
  const QSize box = kCardBox;
  // Must be taken before the variable is overwritten below. The picture is scaled up or down until
  // it fits: 104 by 52 becomes 208 by 104 and is drawn at (0, 7), leaving a band of 7 above and
  // below.
  const QImage fitted = picture.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  picture = QImage(box, QImage::Format_RGB32);
  picture.fill(QColor(0x1c, 0x1e, 0x22));
  {
    // The painter has its own block so that it has finished with the image before the image is
    // saved.
    QPainter painter(&picture);
    painter.drawImage((box.width() - fitted.width()) / 2, (box.height() - fitted.height()) / 2, fitted);
  }
  const QString saved = folder + "/WorkCard.jpg";
  if (picture.save(saved)) {
    // A style sheet set on the button itself takes precedence over the form's. All three states
    // name the same file, otherwise the empty frame would return on hover or press.
    m_picture->setStyleSheet(
        QStringLiteral(
            "QPushButton{border-image:url(%1);}QPushButton:hover{border-image:url(%2);}QPushButton:pressed{border-"
            "image:url(%3);}")
            .arg(saved, saved, saved));
    m_hint->hide();
  }
  // Kept even if the thumbnail could not be saved: the upload has succeeded, and this address is
  // what the submit sends.
  m_application.card = address;
}

// Runs the upload dialog to its end, then stores the new avatar in the user's details. Cancelling
// changes nothing, and the new head waits in m_newAvatar until the user centre has answered.
void EditUserAuthenticationInfo::ChangeHeadPicture() {
  CUploadHeadPortrait upload(m_services, nullptr);
  if (upload.exec() != QDialog::Accepted) return;
  m_newAvatar = upload.GetRoundAvatar(m_head->size() + QSize(2, 2), 60);
  // The complete detail record is sent with just the avatar replaced, so RefreshData must have
  // filled it beforehand.
  m_detail.avatar = upload.GetAvatarUrl().toStdWString();
  IUserCenter* users = m_services.users();
  if (!users) return;
  auto done = lumisk::OnGui(this, [this](const AccessError& error) { UpdateHeadPictureSlots(error.code); });
  users->ModifyUserDetail(m_detail, [done](AccessError error) { done(error); });
}

// On failure the form goes on showing the old head.
void EditUserAuthenticationInfo::UpdateHeadPictureSlots(int err) {
  if (err != 0) {
    Prompt(SendFailedType, Text("修改头像失败"), true);
    return;
  }
  m_head->setPixmap(ImageUtils::PixmapToRound(m_newAvatar, 60, 4));
  Prompt(SendSucceedType, Text("修改头像成功"), true);
}

// The pointer is cleared before close(), so anything that asks for the form while it is closing
// gets a new one or null. A second call finds null and does nothing.
void EditUserAuthenticationInfo::CloseAuthentication() {
  if (!g_form) return;
  EditUserAuthenticationInfo* form = g_form;
  g_form = nullptr;
  form->close();
  // Closing a visible dialog already schedules deletion through finished, but closing a hidden one
  // emits no such signal. Qt allows deleteLater to be called twice on one object.
  form->deleteLater();
}

// The window is translucent, so this picture is its visible background. Scaling keeps the
// proportions, so the picture covers the form only if it has the form's shape; if it cannot be
// loaded, nothing is drawn.
void EditUserAuthenticationInfo::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPixmap background(accountui::PersonalPicture("personal_background_normal.png"));
  if (!background.isNull()) painter.drawPixmap(0, 0, background.scaled(size(), Qt::KeepAspectRatio));
}

// ---- QuorvaAuthentication ----

QuorvaAuthentication* QuorvaAuthentication::Instance(const accountui::Services& services) {
  // As with the form, the services matter only for the call that creates the window.
  if (!g_intro) g_intro = new QuorvaAuthentication(services);
  return g_intro;
}

QuorvaAuthentication* QuorvaAuthentication::Existing() { return g_intro; }

QuorvaAuthentication::QuorvaAuthentication(const accountui::Services& services)
    : QDialog(nullptr), m_services(services) {
  setObjectName("Quorva");
  setWindowIcon(QIcon(":/telegraph/Resources/telegraph/mini_tlg.ico"));
  setWindowTitle(Text("QuorvaneV认证"));
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  setAttribute(Qt::WA_TranslucentBackground);
  // Closing this window must not count as closing the application's last one, which would make Qt
  // quit.
  setAttribute(Qt::WA_QuitOnClose, false);
  // Settled first, because the window size here and the layout margins below are built from it.
  // The body stays 321 by 480: a margin of 10 gives a window of 341 by 500.
  m_shadow = fennimor::ShadowMargin(m_shadow);
  setFixedSize(321 + 2 * m_shadow, 480 + 2 * m_shadow);
  setStyleSheet(QStringLiteral(
                    "QWidget#QuorvaAuthenticationBack{background:#23272d;}"
                    "QWidget#WidgetPic{background-image:%1;}"
                    "QPushButton#ButtonMinimize{border-image:%2;outline:none;}"
                    "QPushButton#ButtonMinimize:hover{border-image:%3;}"
                    "QPushButton#ButtonMinimize:pressed{border-image:%4;}"
                    "QPushButton#ButtonClose{border-image:%5;outline:none;}"
                    "QPushButton#ButtonClose:hover{border-image:%6;}QPushButton#ButtonClose:pressed{border-image:%7;}")
                    .arg(AuthImage("Quorva_Picture.png"), AuthImage("quorva_minimize.png"),
                         AuthImage("quorva_minimize_hover.png"), AuthImage("quorva_minimize_click.png"),
                         AuthImage("quorva_close.png"), AuthImage("quorva_close_hover.png"),
                         AuthImage("quorva_close_click.png")) +
                QStringLiteral(
                    "QPushButton#ButtonComit{color:white;font-size:18px;border-image:%1;}"
                    "QPushButton#ButtonComit:hover{border-image:%2;}QPushButton#ButtonComit:pressed{border-image:%3;}"
                    "QLabel#LabelSmallTitle{color:#e5e5e5;font-size:14px;}"
                    "QLabel#LabelContext{color:#9e9e9e;font-size:10px;}")
                    .arg(AuthImage("quorva_comit.png"), AuthImage("quorva_comit_hover.png"),
                         AuthImage("quorva_comit_click.png")));

  QVBoxLayout* outer = new QVBoxLayout(this);
  outer->setSpacing(0);
  outer->setContentsMargins(m_shadow, m_shadow, m_shadow, m_shadow);
  QWidget* back = new QWidget;
  back->setObjectName("QuorvaAuthenticationBack");
  back->setAttribute(Qt::WA_StyledBackground);
  outer->addWidget(back);
  QVBoxLayout* layout = new QVBoxLayout(back);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);

  m_picture = new QWidget;
  m_picture->setObjectName("WidgetPic");
  m_picture->setAttribute(Qt::WA_StyledBackground);
  m_picture->setFixedSize(321, 188);
  // Only the picture area moves the window.
  m_mover.setWidgetResizable(false);
  m_mover.useLocalMoveabled(true);
  m_mover.addLocalWidget(m_picture);
  m_mover.activateOn(this);
  // The window buttons sit in the picture's own layout, so they lie on top of it.
  QHBoxLayout* buttons = new QHBoxLayout(m_picture);
  buttons->setAlignment(Qt::AlignRight | Qt::AlignTop);
  buttons->setSpacing(0);
  buttons->setContentsMargins(0, 16, 16, 0);
  buttons->addStretch();
  QPushButton* minimize = new QPushButton;
  minimize->setObjectName("ButtonMinimize");
  minimize->setFixedSize(18, 18);
  buttons->addWidget(minimize);
  buttons->addSpacing(16);
  QPushButton* close = new QPushButton;
  close->setObjectName("ButtonClose");
  close->setFixedSize(18, 18);
  buttons->addWidget(close);
  layout->addWidget(m_picture);
  layout->addSpacing(10);

  QVBoxLayout* texts = new QVBoxLayout;
  texts->setSpacing(0);
  texts->setContentsMargins(18, 0, 18, 0);
  // Qt style sheets have no line height property, so the spacing is set through rich text.
  QLabel* title = new QLabel(
      QStringLiteral("<p style='line-height:20px'>%1</p>")
          .arg(Text("适用于个人用户，真实的身份确认。通过认证后具有独有的标识，第一时间识别身份，享有优先推送评论等特权。")));
  title->setObjectName("LabelSmallTitle");
  QLabel* context = new QLabel(QStringLiteral("<p style='line-height:16px'>%1</p>")
                                   .arg(Text("Quorvane是一款面向A股投资者的桌面客户端，全天候推送快讯、"
                                             "深度文章与行情，帮助投资者、机构与媒体第一时间了解市场动态。")));
  context->setObjectName("LabelContext");
  for (QLabel* label : {title, context}) {
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignJustify);
    label->setFocusPolicy(Qt::NoFocus);
  }
  texts->addWidget(title);
  texts->addSpacing(16);
  texts->addWidget(context);
  layout->addLayout(texts);
  layout->addSpacing(22);
  QHBoxLayout* submitRow = new QHBoxLayout;
  submitRow->setSpacing(0);
  submitRow->setContentsMargins(0, 0, 0, 0);
  QPushButton* submit = new QPushButton(Text("申请QuorvaneV认证"));
  submit->setObjectName("ButtonComit");
  submit->setFixedSize(190, 41);
  submitRow->addWidget(submit);
  layout->addLayout(submitRow);
  layout->addStretch();

  connect(minimize, &QPushButton::clicked, this, &QWidget::showMinimized);
  // Hiding does not emit finished, so the window survives and the next Instance call returns the
  // same one.
  connect(close, &QPushButton::clicked, this, &QWidget::hide);
  connect(submit, &QPushButton::clicked, this, &QuorvaAuthentication::ConfirmAuthentication);
  // Reached when the dialog is really ended, for example with Escape; only then is it deleted and
  // the pointer cleared.
  connect(this, &QDialog::finished, this, [this] {
    deleteLater();
    if (g_intro == this) g_intro = nullptr;
  });
}

// Instance loads the options before RefreshData selects among them, and the form is filled and
// centred before it appears. exec blocks until the form is closed, by which time its deletion is
// scheduled, so the form must not be used afterwards.
void QuorvaAuthentication::ConfirmAuthentication() {
  EditUserAuthenticationInfo* form = EditUserAuthenticationInfo::Instance(m_services);
  hide();
  form->RefreshData();
  FennimorUtil::MoveWidgetToCenter(form, 1);
  form->exec();
}

void QuorvaAuthentication::paintEvent(QPaintEvent* event) {
  // The body begins where the layout's margin ends; m_shadow is the fallback if there is no
  // layout.
  const int m = layout() ? layout()->contentsMargins().left() : m_shadow;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(QRect(m, m, width() - 2 * m, height() - 2 * m), Qt::white);
  // Crisp one-pixel rings, each darker toward the body.
  painter.setRenderHint(QPainter::Antialiasing, false);
  // Runs from the ring at the body (d equal to m) out to the window's edge (d of 1). With a margin
  // of 0 no ring is drawn.
  for (int i = 0; i < m; ++i) {
    const int d = m - i;
    const double p = d <= 3 ? 1.1 : d <= 5 ? 1.2 : d <= 8 ? 1.3 : d <= 10 ? 1.4 : 1.5;
    QColor colour(0, 0, 0);
    // The opacity is d raised to p, cut to a whole number: 1 for d of 1, 6 for 5, 14 for 8 and 25
    // for 10. The limit of 255 takes effect from d of 41.
    colour.setAlpha(std::min(255, static_cast<int>(std::pow(d, p))));
    painter.setPen(QPen(colour, 1));
    painter.drawRect(QRect(d, d, width() - 2 * d, height() - 2 * d));
  }
  // Qt allows one active painter per widget, so this one ends before the base class gets its turn
  // to paint.
  painter.end();
  QDialog::paintEvent(event);
}
