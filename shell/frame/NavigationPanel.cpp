/*
 * Draws the navigation column and turns mouse presses into page switches. The panel's event filter
 * catches the presses, and a button's SetChecked emits Clicked and, on a change, Toggled.
 * NavigationGroup translates the button into an id from 1 to 7, and the panel passes both signals
 * on. m_current must name the checked page button, so a page change has to go through SelectPage,
 * SelectButton or the filter. The avatar stands apart: hovering shows an information panel and a
 * press opens the personal centre.
 */
#include "shell/NavigationPanel.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariant>

#include "base/Dispatcher.h"
#include "frame/AccountDialogs.h"
#include "messages/UserMessages.h"
#include "qtservices/ImageUtils.h"
#include "shell/MainWindow.h"
#include "account/InformationPanel.h"
#include "messageui/MessagePopupWidget.h"
#include "usercenter/UserCenter.h"
#include "widgets/framework/FennimorUtil.h"
#include "widgets/personal/CPersonalCenter.h"

// ---- CNavigationButton ----

CNavigationButton::CNavigationButton(QWidget* parent) : QWidget(parent) {
  // Kept out of the layouts so that it can overlap the icon; SetUnreadCount and paintEvent place
  // it by hand.
  m_badge = new QLabel(this);
  m_badge->resize(16, 16);
  m_badge->hide();
  m_badge->setAlignment(Qt::AlignCenter);
  m_badge->setStyleSheet("background:red;border-radius:8px;font-size:10px;border:0px;color:white;");
  m_icon = new QLabel;
  m_icon->setObjectName("NavigationButtonIcon");
  m_icon->setAlignment(Qt::AlignCenter);
  m_text = new QLabel;
  m_text->setObjectName("NavigationButtonText");
  m_text->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  m_background = new QWidget(this);
  m_background->setObjectName("NavigationButtonBG");
  QVBoxLayout* inner = new QVBoxLayout(m_background);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(0);
  inner->addWidget(m_icon);
  inner->addWidget(m_text);
  QVBoxLayout* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(m_background);
  // m_background was created after the badge and would otherwise cover it.
  m_badge->raise();
}

// The look is a "state" property for style sheet rules to select on: "c" is checked, "h" hovered,
// empty normal. Qt does not re-evaluate such rules when a property changes, so the style is reset
// afterwards.
void CNavigationButton::SetLook(const char* state) {
  m_text->setProperty("state", state);
  m_icon->setProperty("state", state);
  if (m_backgroundFollowsState) m_background->setProperty("state", state);
  FennimorUtil::ResetStyleSheet(this);
}

// Clicked goes out at each SetChecked(true), even on a checked button, Toggled only on a change.
// Clicked comes first, so the main window's PageClick records the previous page before PageToggle
// runs.
void CNavigationButton::SetChecked(bool checked) {
  if (checked) emit Clicked(true);
  if (checked == m_checked) return;
  // Emitted before m_checked changes: a slot called from here still finds the old state.
  emit Toggled(checked);
  m_checked = checked;
  SetLook(checked ? "c" : "");
}

// An empty text is also a switch: enterEvent and leaveEvent emit MouseCross only for a button
// without text, which in the panel is the avatar.
void CNavigationButton::SetText(bool visible, const QString& text) {
  m_text->setText(text);
  m_text->setVisible(visible);
}

void CNavigationButton::SetAvatar(const QString& path) {
  m_avatar = path;
  // If SetAvatar was called with another path before this picture arrives, the path no longer
  // matches m_avatar and the late picture is dropped.
  ImageUtils::ToRingRoundPixmap(path, QSize(42, 42), 10, 110, this, [this, path](const QPixmap& avatar) {
    if (path == m_avatar) m_icon->setPixmap(avatar);
  });
}

void CNavigationButton::SetIconHeight(int height) { m_icon->setFixedHeight(height); }

// Zero hides the badge. 7 gives a badge 16 px wide, 42 one of 20 px, and 150 becomes "99+" at 25
// px, which on a 56 px button starts at x = 56 - 25 - 3 = 28.
void CNavigationButton::SetUnreadCount(int count) {
  if (count == 0) {
    m_unread = 0;
    m_badge->hide();
    return;
  }
  QString text;
  if (count >= 100) {
    m_unread = 99;
    text = "99+";
  } else {
    m_unread = count;
    text = QString::number(count);
  }
  m_badge->setText(text);
  m_badge->resize(text.size() == 1 ? 16 : text.size() == 2 ? 20 : 25, 16);
  m_badge->move(width() - m_badge->width() - 3, 8);
  m_badge->show();
  update();
}

void CNavigationButton::enterEvent(QEvent* event) {
  if (m_text->text().isEmpty()) emit MouseCross(true);
  if (!m_checked && !m_hoverDisabled) SetLook("h");
  QWidget::enterEvent(event);
}

void CNavigationButton::leaveEvent(QEvent* event) {
  if (m_text->text().isEmpty()) emit MouseCross(false);
  if (!m_checked && !m_hoverDisabled) SetLook("");
  QWidget::leaveEvent(event);
}

void CNavigationButton::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (m_unread != 0) {
    if (m_badge->isHidden()) m_badge->show();
    m_badge->move(width() - m_badge->width() - 3, 8);
  } else if (m_badge->isVisible()) {
    m_badge->hide();
  }
}

// ---- NavigationGroup ----

void NavigationGroup::AddButton(CNavigationButton* button, int id) {
  // Add a button once: a second call would replace its id but connect its signals again, and one
  // press would be reported twice.
  m_buttons.insert(button, id);
  connect(button, &CNavigationButton::Clicked, this, [this, button] {
    auto it = m_buttons.find(button);
    if (it != m_buttons.end()) emit Clicked(it.value());
  });
  connect(button, &CNavigationButton::Toggled, this, [this, button](bool checked) {
    auto it = m_buttons.find(button);
    if (it != m_buttons.end()) emit Toggled(it.value(), checked);
  });
}

CNavigationButton* NavigationGroup::Button(int id) const { return m_buttons.key(id, nullptr); }

// ---- NavigationPanel ----

NavigationPanel::NavigationPanel(const shell::Services& services, QWidget* parent)
    : QWidget(parent), m_services(services) {
  setObjectName("NavigationPanel");
  setMouseTracking(true);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(0, 0, 0, 255));
  setPalette(palette);
  setStyleSheet("QScrollArea#scrollArea{border:0;background:transparent;}QWidget#scrollWidget{background:transparent;}");
  setFixedWidth(56);

  QVBoxLayout* outer = new QVBoxLayout(this);
  outer->setSpacing(0);
  outer->setContentsMargins(0, 0, 0, 0);
  QScrollArea* scroll = new QScrollArea(this);
  scroll->setObjectName("scrollArea");
  scroll->setContentsMargins(0, 0, 0, 0);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QWidget* content = new QWidget;
  content->setObjectName("scrollWidget");
  QVBoxLayout* contentLayout = new QVBoxLayout(content);
  contentLayout->setContentsMargins(0, 0, 0, 0);
  contentLayout->setSpacing(0);
  contentLayout->setAlignment(Qt::AlignHCenter);

  m_group = new NavigationGroup(this);
  m_avatar = new CNavigationButton(this);
  connect(m_avatar, &CNavigationButton::Clicked, this, [this] { AvatarClicked(); });
  m_info = new CAbstractInformationPanel(accountui::ServicesOf(m_services), nullptr);
  m_info->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
  connect(m_info, &CAbstractInformationPanel::CertificatProgress, this,
          &NavigationPanel::EditUserAuthenticationInfoSlot);
  connect(m_info, &CAbstractInformationPanel::CertificatStart, this, &NavigationPanel::QuorvaAuthenticationSlot);
  connect(m_info, &CAbstractInformationPanel::EditData, this, &NavigationPanel::EditUserInformationSlot);
  connect(m_avatar, &CNavigationButton::MouseCross, this, [this](bool entered) { AvatarHover(entered); });
  m_avatar->setMouseTracking(true);

  for (CNavigationButton*& button : m_pages) button = new CNavigationButton(content);
  connect(CMessagePopupWidget::Instance(m_services), &CMessagePopupWidget::ShowMessageWidget, this, [this](short, bool show) {
    if (show) SelectButton(m_pages[6]);
  });
  m_setting = new CNavigationButton(this);
  m_setting->SetBackgroundFollowsState(false);

  m_current = m_pages[0];
  // Checked before the group's signals are connected, so no switch is reported for the start page.
  // m_current is set with it because SelectButton and the filter uncheck the button it names.
  m_pages[0]->SetChecked(true);
  m_avatar->SetHoverDisabled(true);

  const struct {
    const char* name;
    const char* text;
  } table[] = {{"telegraphBtn", "快讯"}, {"optionalBtn", "自选"},    {"quotationBtn", "行情"}, {"depthBtn", "深度"},
               {"referenceBtn", "专栏"}, {"timeAxisBtn", "时间轴"}, {"messageBtn", "消息"}};
  m_avatar->setObjectName("logobtn");
  m_avatar->setFixedSize(56, 72);
  for (int i = 0; i < 7; ++i) {
    m_pages[i]->setObjectName(table[i].name);
    m_pages[i]->setFixedSize(56, 64);
    m_pages[i]->SetIconHeight(40);
  }
  m_setting->setObjectName("m_Setting");
  m_setting->setFixedSize(56, 64);
  m_setting->SetIconHeight(40);
  m_avatar->installEventFilter(this);
  for (CNavigationButton* button : m_pages) button->installEventFilter(this);
  m_setting->installEventFilter(this);
  for (int i = 0; i < 7; ++i) m_group->AddButton(m_pages[i], i + 1);

  m_avatar->setStyleSheet("QLabel{background:transparent;border-radius:5px;border:0 solid transparent;}");
  if (IUserCenter* users = m_services.users()) m_avatar->SetAvatar(QString::fromStdWString(users->GetUserDetail().avatarPath));

  connect(m_group, &NavigationGroup::Toggled, this, &NavigationPanel::ButtonToggle);
  connect(m_group, &NavigationGroup::Clicked, this, &NavigationPanel::ButtonClick);
  connect(m_setting, &CNavigationButton::Clicked, this, &NavigationPanel::ShowSettings);

  m_avatar->SetText(false, QString());
  for (int i = 0; i < 7; ++i) m_pages[i]->SetText(true, QString::fromUtf8(table[i].text));
  m_setting->SetText(true, QString::fromUtf8("设置"));

  for (CNavigationButton* button : m_pages) contentLayout->addWidget(button);
  contentLayout->addStretch(1);
  scroll->setWidget(content);
  // Every page button stays whole; the gap under the settings button (18 px
  // when there is room) gives way first, so the column fits a 600 px window.
  scroll->ensurePolished();
  // Seven buttons of 64 px need 448 px; with the avatar (72) and settings (64) the column can
  // shrink to 584 px plus the scroll frame. ensurePolished comes first so that frameWidth()
  // reflects the style sheet.
  scroll->setMinimumHeight(contentLayout->minimumSize().height() + 2 * scroll->frameWidth());
  outer->addWidget(m_avatar);
  outer->addWidget(scroll);
  outer->addWidget(m_setting);
  outer->addSpacerItem(new QSpacerItem(0, 18, QSizePolicy::Minimum, QSizePolicy::Preferred));

  // Registered under this pointer; the destructor unregisters with the same one, or a later
  // message would reach a deleted panel.
  base::DispatcherInstance().Register<UserAvatarDownloadedMsg>(
      [this](UserAvatarDownloadedMsg* message) { OnAvatarDownloaded(message); }, this);
}

NavigationPanel::~NavigationPanel() {
  accountui::RejectOpenDialogs();
  base::DispatcherInstance().Unregister(UserAvatarDownloadedMsg::kType, this);
  delete m_info;
}

CNavigationButton* NavigationPanel::Button(int id) const { return m_group->Button(id); }

void NavigationPanel::SelectPage(int id) {
  if (id < 1 || id > 7) return;
  SelectButton(m_group->Button(id));
}

void NavigationPanel::SelectButton(CNavigationButton* button) {
  if (!button) return;
  // The new button is checked before the old one is released, so the page entered is told before
  // the page left. On the current button this emits Clicked alone, which PageClick ignores.
  button->SetChecked(true);
  if (button != m_current) {
    if (m_current) m_current->SetChecked(false);
    m_current = button;
  }
}

// SetChecked(false) emits no Clicked, so ShowSettings is not sent and the caller has to hide the
// settings window itself.
void NavigationPanel::ResetSettingButton() { m_setting->SetChecked(false); }

bool NavigationPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (watched == m_setting) {
      const bool on = !m_setting->IsChecked();
      m_setting->SetChecked(on);
      // Switching off is announced only here, as SetChecked(false) sends no Clicked. On opening,
      // Clicked has already sent ShowSettings(true), so the receiver must accept a repeat.
      emit ShowSettings(on);
    } else if (watched == m_avatar) {
      // Emitted directly, without SetChecked, so the avatar does not become checked and each press
      // counts.
      emit m_avatar->Clicked(true);
    } else {
      for (CNavigationButton* button : m_pages) {
        if (watched != button) continue;
        // The old button is released first, the reverse of SelectButton, so the page left is told
        // before the page entered.
        if (button != m_current) {
          if (m_current) m_current->SetChecked(false);
          m_current = button;
        }
        button->SetChecked(true);
        break;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void NavigationPanel::AvatarHover(bool entered) {
  m_info->SetPanelVisible(entered);
  if (!entered) return;
  QPoint origin(45, 5);
  QWidget* parent = parentWidget();
  if (CQuorvaMainWindow* window = qobject_cast<CQuorvaMainWindow*>(parent)) {
    // Added only when the parent is the main window itself, whose origin is the outer edge of the
    // frame: a margin of 5 turns (45, 5) into (50, 10). A container laid out inside the frame
    // already starts past the margin.
    const int margin = window->isMaximized() ? 0 : window->GetMarginSize();
    origin += QPoint(margin, margin);
  }
  m_info->move(parent ? parent->mapToGlobal(origin) : mapToGlobal(QPoint(45, 5)));
  FennimorUtil::KeepWidgetOnScreen(m_info);
  m_info->activateWindow();
}

void NavigationPanel::AvatarClicked() {
  m_info->SetPanelVisible(false);
  CPersonalCenter::CreatPersonalCenter(m_services, this, m_services.uid());
}

void NavigationPanel::OnAvatarDownloaded(UserAvatarDownloadedMsg* message) {
  if (!message || message->GetUserId() != m_services.uid()) return;
  m_avatar->SetAvatar(QString::fromWCharArray(message->GetPath()));
}

void NavigationPanel::EditUserInformationSlot() { accountui::OpenProfileEditor(accountui::ServicesOf(m_services)); }

void NavigationPanel::EditUserAuthenticationInfoSlot() { accountui::OpenCertificationForm(accountui::ServicesOf(m_services)); }

void NavigationPanel::QuorvaAuthenticationSlot() { accountui::OpenCertificationIntro(accountui::ServicesOf(m_services)); }
