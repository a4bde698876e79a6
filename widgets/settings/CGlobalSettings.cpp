/*
 * Builds the settings dialog and moves its values between storage, m_settings and the controls.
 * The constructor loads m_settings, builds the controls and then shows the values in them, in that
 * order. After that the controls' signals write edits into m_settings, and nothing reaches storage
 * until a save. The close button, which closeEvent also goes through, saves and then emits
 * CloseWidget; the destructor saves once more. SaveConfigure asks for the user's section at the
 * time of the call, while the destructor uses the one LoadData remembered.
 */
#include "widgets/settings/CGlobalSettings.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/ProgramLog.h"
#include "common/SerializeManager.h"
#include "common/SettingKeys.h"
#include "qtservices/Utils.h"
#include "widgets/settings/UserSection.h"
#include "widgets/controls/LabelLink.h"
#include "widgets/settings/ShortCutKeyWidget.h"

namespace {

// The # selectors match the object names set while the controls are built. A name changed on one
// side alone loses its style without any error.
const char kStyleSheet[] =
    "QWidget#frameBorder{border:1 solid #D6D6D6;background:#E9E9E9;}"
    "QWidget#SettingsTitle{background:#000000;}"
    "QWidget#Left_Widget{background:#141617;}"
    "QWidget#Right_Widget{background:#23272d;}"
    "QToolButton#Close_Btn{background-image:url(:/Settings/Resources/setting/close_normal.png)}"
    "QToolButton#Close_Btn:hover{background-image:url(:/Settings/Resources/setting/close_hover.png)}"
    "QToolButton#Close_Btn:pressed{background-image:url(:/Settings/Resources/setting/close_press.png)}"
    "QPushButton#Short_Setting_Btn{border-style:solid;background-color:transparent;font-size:12px;color:#cccccc;"
    "background-image:url(:/Settings/Resources/setting/short_setting_normal.png)}"
    "QPushButton#Short_Setting_Btn:hover{border-style:solid;background-color:transparent;font-size:12px;"
    "color:#cccccc;background-image:url(:/Settings/Resources/setting/short_setting_hover.png)}"
    "QPushButton#Short_Setting_Btn:pressed{border-style:solid;background-color:transparent;font-size:12px;"
    "color:#cccccc;background-image:url(:/Settings/Resources/setting/short_setting_press.png)}"
    "QLabel#signLabel,QLabel#shortcutLabel,QLabel#messageLabel,QLabel#soundLabel{font-size:12px;}"
    "QCheckBox{spacing:8;}"
    "QCheckBox::indicator{width:12px;height:12px;background-image:url(:/Settings/Resources/setting/"
    "single_choose_no.png)}"
    "QCheckBox::indicator:checked{width:12px;height:12px;background-image:url(:/Settings/Resources/setting/"
    "single_choose_yes.png)}"
    "QRadioButton{spacing:8;}"
    "QRadioButton::indicator{width:12px;height:12px;background-image:url(:/Settings/Resources/setting/"
    "multi_choose_no.png)}"
    "QRadioButton::indicator:checked{width:12px;height:12px;background-image:url(:/Settings/Resources/setting/"
    "multi_choose_yes.png)}";

// setStyleSheet replaces a label's whole sheet, so swapping these two leaves nothing of the
// earlier state behind.
const char kSelectedStyle[] = "QLabel{background:#156dff;color:#FEFFFF;font-size:12px;border-style: solid;}";
const char kNormalStyle[] = "QLabel{background:transparent;color:#cccccc;font-size:12px;border-style: solid;}";
// Set on a page, this reaches the page's descendants too, because the QWidget selector matches
// subclasses such as labels, check boxes and radio buttons.
const char kPageStyle[] = "QWidget{color:#cccccc;font-size:12px;}";

// Passing the owner to the constructor installs the box as that widget's layout and gives it
// ownership. A widget takes one layout, so call this once per owner.
QVBoxLayout* ZeroBox(QWidget* owner) {
  auto* box = new QVBoxLayout(owner);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  return box;
}

}  // namespace

CGlobalSettings::CGlobalSettings(QWidget* parent) : QWidget(parent) {
  m_resizeHandler.activateOn(this);
  m_resizeHandler.setWidgetResizable(false);
  setAutoFillBackground(true);
  setWindowIcon(QIcon(":/telegraph/Resources/telegraph/mini_tlg.ico"));
  setWindowTitle(QStringLiteral("设置"));
  setStyleSheet(kStyleSheet);
  LoadData();
  WriteProgramLogNoMask(L"初始化设置对话框布局");
  InitializeUI();
  WriteProgramLogNoMask(L"更新界面数据");
  // Must come after InitializeUI, as it uses the controls made there. The signals are already
  // connected, so a box that changes here writes the value it was just given back into m_settings.
  UpdateDate();
}

// Runs whether or not the dialog was closed first, so an edit made after the last save is kept as
// well.
CGlobalSettings::~CGlobalSettings() {
  // By now the user centre may be gone and report nobody signed in: save
  // into the table the values came from, never into another user's.
  SaveInto(m_loadedSection);
}

// Fixes the section first, so that the three reads below and the destructor's save all name the
// same table.
void CGlobalSettings::LoadData() {
  m_loadedSection = settings::UserSection();
  common::SerializeManager& store = common::SinglePersistentInstance();
  m_settings.soundOn = common::settings::Get(store, m_loadedSection, common::settings::kSoundOn);
  // Auto start is asked from utils without a section; the other three values come from the user's
  // table.
  m_settings.autoStart = utils::GetAutoStartState();
  m_settings.messageLevel = common::settings::Get(store, m_loadedSection, common::settings::kMessageLevel);
  m_settings.shortcutsOn = common::settings::Get(store, m_loadedSection, common::settings::kShortcutsOn);
}

void CGlobalSettings::SaveConfigure() { SaveInto(settings::UserSection()); }

// Saves m_settings, not the controls, so an edit counts once its signal handler has stored it.
// Values are written unconditionally: a stored message level of 7, which no radio button stands
// for, goes back as 7.
void CGlobalSettings::SaveInto(const std::wstring& section) {
  utils::SetAutoStartState(m_settings.autoStart);
  common::SerializeManager& store = common::SinglePersistentInstance();
  common::settings::Save(store, section, common::settings::kMessageLevel, m_settings.messageLevel);
  common::settings::Save(store, section, common::settings::kSoundOn, m_settings.soundOn);
  common::settings::Save(store, section, common::settings::kShortcutsOn, m_settings.shortcutsOn);
}

void CGlobalSettings::UpdateDate() {
  m_autoStart->setChecked(m_settings.autoStart);
  // Qt refuses to uncheck the checked button of an exclusive group. With exclusivity off, each
  // button can take its own state, so a level of 7 leaves all three unchecked.
  m_allMessage->setAutoExclusive(false);
  m_importantMessage->setAutoExclusive(false);
  m_noMessage->setAutoExclusive(false);
  // setChecked does not emit clicked, the signal that sets messageLevel, so the stored level
  // survives this even when no button matches it.
  m_allMessage->setChecked(m_settings.messageLevel == 2);
  m_importantMessage->setChecked(m_settings.messageLevel == 1);
  m_noMessage->setChecked(m_settings.messageLevel == 0);
  // Back on before the user can act, so that a click on one button unchecks the other two.
  m_allMessage->setAutoExclusive(true);
  m_importantMessage->setAutoExclusive(true);
  m_noMessage->setAutoExclusive(true);
  WriteProgramLogNoMask(L"修改消息弹框状态(m_Message:%d)", m_settings.messageLevel);
  m_sound->setChecked(m_settings.soundOn);
  m_openShortCutKey->setChecked(m_settings.shortcutsOn);
}

// Sends every way of closing the window through the close button's handler. The event is then
// ignored, so the dialog stays visible until the receiver of CloseWidget hides it.
void CGlobalSettings::closeEvent(QCloseEvent* event) {
  // click() runs the connected handler before it returns, so the save is complete by the next
  // line. It would do nothing on a disabled button.
  m_closeBtn->click();
  event->ignore();
}

// The argument is a Qt::CheckState: Unchecked is 0 and Checked is 2, so a test against 1 would
// fail.
void CGlobalSettings::FixedAutoStart(int autoStart) { m_settings.autoStart = autoStart != 0; }

void CGlobalSettings::FixedOpenShortCutKey(int status) { m_settings.shortcutsOn = status != 0; }

// Changes the page and both entry styles together, so the highlighted entry matches the page
// shown. Choosing the current entry again sets the same state once more.
void CGlobalSettings::LeftBtnClick(SETTING_TYPE type) {
  switch (type) {
    case SETTING_BASIC:
      m_stack->setCurrentWidget(m_basicPage);
      m_leftBasic->setStyleSheet(kSelectedStyle);
      m_leftMessage->setStyleSheet(kNormalStyle);
      break;
    case SETTING_MESSAGE:
      m_stack->setCurrentWidget(m_messagePage);
      m_leftMessage->setStyleSheet(kSelectedStyle);
      m_leftBasic->setStyleSheet(kNormalStyle);
      break;
  }
}

// Builds the title bar, the left entries and the page stack, and connects signals last, when the
// member pointers they use are set. It leaves the controls without the loaded values; UpdateDate
// fills those in.
void CGlobalSettings::InitializeUI() {
  QVBoxLayout* root = ZeroBox(this);
  auto* frame = new QWidget(this);
  frame->setObjectName("frameBorder");
  root->addWidget(frame);
  QVBoxLayout* frameBox = ZeroBox(frame);

  auto* title = new QWidget(frame);
  title->setObjectName("SettingsTitle");
  title->setFixedHeight(30);
  auto* titleBox = new QHBoxLayout(title);
  titleBox->setContentsMargins(0, 0, 0, 0);
  titleBox->setSpacing(0);
  titleBox->addSpacing(5);
  auto* logo = new QToolButton(title);
  logo->setFixedSize(20, 20);
  logo->setIcon(QIcon(":/Settings/Resources/setting/logo.png"));
  logo->setStyleSheet("QToolButton{background-color:transparent;}");
  titleBox->addWidget(logo);
  titleBox->addSpacing(3);
  auto* name = new QLabel("Quorvane", title);
  name->setAlignment(Qt::AlignVCenter);
  name->setStyleSheet("QLabel{background-color:transparent;color:#cccccc;font: bold 14px;}");
  // Nothing else in this row can grow, so the label takes the spare width and pushes the close
  // button to the right edge.
  titleBox->addWidget(name);
  m_closeBtn = new QToolButton(title);
  m_closeBtn->setObjectName("Close_Btn");
  // The button's own sheet sets just the background colour. The pictures for its normal, hover and
  // pressed states still come from the Close_Btn rules in the dialog's sheet.
  m_closeBtn->setStyleSheet("QToolButton{background-color:transparent;}");
  titleBox->addWidget(m_closeBtn);
  titleBox->addSpacing(5);
  frameBox->addWidget(title);

  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  frameBox->addLayout(body);

  auto* left = new QWidget(frame);
  left->setObjectName("Left_Widget");
  left->setFixedWidth(90);
  QVBoxLayout* leftBox = ZeroBox(left);
  m_leftBasic = new LabelLink(QStringLiteral("基本设置"), left);
  m_leftBasic->setObjectName("Left_Basic");
  m_leftMessage = new LabelLink(QStringLiteral("提醒设置"), left);
  m_leftMessage->setObjectName("Left_Message");
  for (LabelLink* entry : {m_leftBasic, m_leftMessage}) {
    entry->setFixedHeight(26);
    entry->setAlignment(Qt::AlignCenter);
    leftBox->addWidget(entry);
  }
  // Takes the height left over, which keeps the two entries together at the top.
  leftBox->addStretch(1);
  // The first highlight has to agree with the page made current below; LeftBtnClick is not called
  // for it.
  m_leftBasic->setStyleSheet(kSelectedStyle);
  m_leftMessage->setStyleSheet(kNormalStyle);
  body->addWidget(left);

  auto* right = new QWidget(frame);
  right->setObjectName("Right_Widget");
  QVBoxLayout* rightBox = ZeroBox(right);
  m_stack = new QStackedWidget(right);
  // Both functions return a page without a parent. Adding it to the stack gives it one, and with
  // it an owner.
  m_basicPage = InitBasicSettingUI();
  m_messagePage = InitMessageSettingUI();
  m_stack->addWidget(m_basicPage);
  m_stack->addWidget(m_messagePage);
  m_stack->setCurrentWidget(m_basicPage);
  rightBox->addWidget(m_stack);
  body->addWidget(right);

  // Saves before emitting, so a receiver that reads the settings finds the new values already
  // stored.
  connect(m_closeBtn, &QToolButton::clicked, this, [this] {
    SaveConfigure();
    emit CloseWidget(true);
  });
  connect(m_leftBasic, &LabelLink::ClickLabel, this, [this] { LeftBtnClick(SETTING_BASIC); });
  connect(m_leftMessage, &LabelLink::ClickLabel, this, [this] { LeftBtnClick(SETTING_MESSAGE); });
}

// Makes the page for start-up and shortcuts and sets m_autoStart and m_openShortCutKey. The caller
// must give the returned page a parent, or nobody deletes it.
QWidget* CGlobalSettings::InitBasicSettingUI() {
  auto* page = new QWidget;
  page->setStyleSheet(kPageStyle);
  auto* box = new QVBoxLayout(page);
  box->setContentsMargins(22, 14, 14, 22);
  box->setSpacing(18);
  auto* sign = new QLabel(QStringLiteral("登录设置"), page);
  sign->setObjectName("signLabel");
  box->addWidget(sign);
  m_autoStart = new QCheckBox(QStringLiteral("开机自动启动"), page);
  m_autoStart->setObjectName("m_AutoStart");
  box->addWidget(m_autoStart);
  auto* shortcut = new QLabel(QStringLiteral("快捷键设置"), page);
  shortcut->setObjectName("shortcutLabel");
  box->addWidget(shortcut);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  m_openShortCutKey = new QCheckBox(QStringLiteral("打开常用快捷键"), page);
  // The tests look the box up by this exact spelling, which differs from the field's, so change
  // both together.
  m_openShortCutKey->setObjectName("m_OpenShortCurKey");
  row->addWidget(m_openShortCutKey);
  row->addSpacing(16);
  auto* help = new QPushButton(QStringLiteral("设置"), page);
  help->setObjectName("Short_Setting_Btn");
  // The button's background pictures are 50 by 20 as well. A smaller button would cut off the
  // right or bottom line of the frame drawn in them.
  help->setFixedSize(50, 20);
  row->addWidget(help);
  row->addStretch(1);
  box->addLayout(row);
  box->addStretch(1);

  connect(m_autoStart, &QCheckBox::stateChanged, this, &CGlobalSettings::FixedAutoStart);
  connect(m_openShortCutKey, &QCheckBox::stateChanged, this, &CGlobalSettings::FixedOpenShortCutKey);
  // Each click makes this dialog the anchor before show(), because the help list takes its
  // position from the anchor while it is being shown.
  connect(help, &QPushButton::clicked, this, [this] { ShortCutKeyWidget::Instance(this)->show(); });
  return page;
}

// Makes the reminder page and sets the three radio buttons and m_sound. As with the other page,
// the caller has to give it a parent.
QWidget* CGlobalSettings::InitMessageSettingUI() {
  auto* page = new QWidget;
  page->setStyleSheet(kPageStyle);
  auto* box = new QVBoxLayout(page);
  box->setContentsMargins(22, 14, 14, 22);
  box->setSpacing(14);
  auto* message = new QLabel(QStringLiteral("消息提醒"), page);
  message->setObjectName("messageLabel");
  box->addWidget(message);
  m_allMessage = new QRadioButton(QStringLiteral("全部消息"), page);
  m_allMessage->setObjectName("m_AllMessage");
  m_importantMessage = new QRadioButton(QStringLiteral("标红消息"), page);
  m_importantMessage->setObjectName("m_ImportantMessage");
  m_noMessage = new QRadioButton(QStringLiteral("无提醒"), page);
  m_noMessage->setObjectName("m_NoMessage");
  // All three have the page as parent, which is what makes them one auto-exclusive group.
  for (QRadioButton* radio : {m_allMessage, m_importantMessage, m_noMessage}) box->addWidget(radio);
  auto* sound = new QLabel(QStringLiteral("声音设置"), page);
  sound->setObjectName("soundLabel");
  box->addWidget(sound);
  m_sound = new QCheckBox(QStringLiteral("新消息提示音"), page);
  m_sound->setObjectName("m_Sound");
  box->addWidget(m_sound);
  box->addStretch(1);

  // Uses clicked rather than toggled, so a level changes by a click and not when UpdateDate sets
  // the buttons. The numbers 2, 1 and 0 must match the comparisons there.
  connect(m_allMessage, &QRadioButton::clicked, this, [this] { m_settings.messageLevel = 2; });
  connect(m_importantMessage, &QRadioButton::clicked, this, [this] { m_settings.messageLevel = 1; });
  connect(m_noMessage, &QRadioButton::clicked, this, [this] { m_settings.messageLevel = 0; });
  connect(m_sound, &QCheckBox::stateChanged, this, [this](int state) { m_settings.soundOn = state == Qt::Checked; });
  return page;
}
