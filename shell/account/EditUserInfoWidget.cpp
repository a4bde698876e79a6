/*
 * Lets the user edit the profile in a dialog of which g_instance holds the current one.
 * FillUserDetail puts a UserDetail into the fields, keeping the record in m_read and the resulting
 * field contents in m_filled. Save compares the fields with m_filled, builds a record from the
 * stored one and the changes, and sends it to the user center; the reply closes the dialog or lets
 * the user try again. The options in m_config must be there before filling, since ids and titles
 * are translated with them. The city list is read in a separate task and may arrive after the
 * fields were filled.
 */
#include "account/EditUserInfoWidget.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegExpValidator>
#include <QStyleOption>
#include <QTextStream>
#include <QVBoxLayout>

#include "account/AccountSupport.h"
#include "account/ChangeHeadPortrait.h"
#include "qtservices/GuiThread.h"
#include "usercenter/UserCenter.h"
#include "widgets/controls/CListPopupComboBox.h"
#include "widgets/controls/CTablePopupComboBox.h"
#include "widgets/controls/SendPromptMessage.h"
#include "widgets/framework/FennimorUtil.h"

// qRegisterMetaType in the constructor needs this declaration, which has to stand outside any
// namespace.
Q_DECLARE_METATYPE(UserDetail)
Q_DECLARE_METATYPE(AuthenticationConfig)

namespace {

// Becomes null by itself when the dialog is destroyed, so it cannot dangle.
QPointer<CEditUserInfoWidget> g_instance;

// Pairs of id (first) and title (second).
typedef AuthenticationConfig::Choices Choices;

// The service names a profile's options by id or by title (both are seen);
// the boxes choose by id.  Parts that name no option are kept as they are.
QStringList Parts(const std::wstring& value) {
  QStringList parts = QString::fromStdWString(value).split(QLatin1Char(','), Qt::SkipEmptyParts);
  for (QString& part : parts) part = part.trimmed();
  // SkipEmptyParts runs before trimming, so a part of blanks becomes empty only now: " 3, ,5"
  // gives "3" and "5".
  parts.removeAll(QString());
  return parts;
}

// Returns a pointer into `options`, usable only as long as that list lives unchanged, or null when
// no id matches.
const std::pair<std::wstring, std::wstring>* ById(const Choices& options, const QString& id) {
  for (const auto& option : options) {
    if (QString::fromStdWString(option.first) == id) return &option;
  }
  return nullptr;
}

const std::pair<std::wstring, std::wstring>* ByTitle(const Choices& options, const QString& title) {
  // With a title that occurs twice the first option wins.
  for (const auto& option : options) {
    if (QString::fromStdWString(option.second) == title) return &option;
  }
  return nullptr;
}

// The ids of a value's options; `titles` tells whether it named them by title.
QString IdsOf(const std::wstring& value, const Choices& options, bool* titles) {
  QStringList ids;
  bool named = false;
  for (const QString& part : Parts(value)) {
    // The id is tried first, so a part that is one option's id and another's title counts as the
    // id. With options 1 = A and 2 = B, "A,2" gives "1,2" and sets `titles`; one title is enough
    // for that.
    if (ById(options, part)) {
      ids << part;
    } else if (const auto* option = ByTitle(options, part)) {
      ids << QString::fromStdWString(option->first);
      named = true;
    } else {
      ids << part;
    }
  }
  if (titles) *titles = named;
  return ids.join(QLatin1Char(','));
}

// Chosen ids written in the form the value was read in.
std::wstring InForm(const QString& ids, const Choices& options, bool titles) {
  if (!titles) return ids.toStdWString();
  QStringList parts = ids.split(QLatin1Char(','), Qt::SkipEmptyParts);
  for (QString& part : parts) {
    // An id without an option stays as it is, as it did when it was read.
    if (const auto* option = ById(options, part)) part = QString::fromStdWString(option->second);
  }
  return parts.join(QLatin1Char(',')).toStdWString();
}

using accountui::Text;

using accountui::Image;

// The id selectors must match the object names set in InitializeUI, and the WidgetState rule the
// property that CheckNickname sets. The two parts are filled by separate arg calls, so the
// numbering starts at %1 again in the second.
QString Style() {
  return QStringLiteral(
             "QDialog#EditUserInfoWidget{border-image:%1;}"
             "QLabel{color:#cccccc;font-size:12px;}"
             "QLineEdit{height:23px;border:1px solid #23272d;border-radius:2px;background:#141617;color:#cccccc;"
             "font-size:12px;}"
             "QLineEdit[WidgetState=\"error\"]{border:1px solid red;}"
             "QRadioButton{color:#cccccc;font-size:12px;}"
             "QRadioButton::indicator:unchecked{image:%2;}QRadioButton::indicator:checked{image:%3;}"
             "QCheckBox::indicator:checked{image:%4;}QCheckBox::indicator:unchecked{image:%5;}"
             // 18 px inside the border: the boxes are 20 px high, and a taller
             // combo was cut at their bottom.
             "QComboBox{height:18px;border:1px solid #23272d;border-radius:2px;background:#141617;color:#cccccc;"
             "font-size:12px;}"
             "QComboBox::drop-down{border:none;}QComboBox::down-arrow{image:url(:/personalData/Resources/"
             "personaldata/combobox_downarrow.png);}"
             "QComboBox::down-arrow:on{image:url(:/personalData/Resources/personaldata/combobox_uparrow.png);}"
             "QLabel#titleLabel{font-size:22px;color:#cccccc;}"
             "QLabel#PersonalMarkLabel{font-size:12px;color:#4d4d4d;}")
             .arg(Image("personal_background_normal.png"), Image("radiobutton_normal.png"),
                  Image("radiobutton_checked.png"), Image("checkbox_checked.png.png"), Image("checkbox_unchecked.png")) +
         QStringLiteral(
             "QPushButton#PersonalCloseButton{border-image:%1;}QPushButton#PersonalCloseButton:hover{border-image:%2;}"
             "QPushButton#PersonalCloseButton:pressed{border-image:%3;}"
             "QPushButton#PersonalOkButton{font-size:18px;color:#ffffff;border-image:%4;}"
             "QPushButton#PersonalOkButton:hover{border-image:%5;}"
             "QPushButton#PersonalOkButton:pressed{border-image:%6;}"
             "QPushButton#PersonalOkButton:disabled{border-image:%7;}")
             .arg(Image("close_normal.png"), Image("close_hover.png"), Image("close_pressed.png"),
                  Image("main_ok_normal.png"), Image("main_ok_hover.png"), Image("main_ok_pressed.png"),
                  Image("main_ok_disabled.png"));
}

}  // namespace

CEditUserInfoWidget* CEditUserInfoWidget::Instance(const accountui::Services& services) {
  // `services` counts only when a dialog is made; an existing one keeps those it got first.
  if (!g_instance) g_instance = new CEditUserInfoWidget(services);
  return g_instance;
}

CEditUserInfoWidget* CEditUserInfoWidget::Existing() { return g_instance; }

CEditUserInfoWidget::CEditUserInfoWidget(const accountui::Services& services)
    : QDialog(nullptr), m_services(services) {
  // Deletion waits for the event loop, so the pointer is cleared at once; otherwise Instance could
  // return the finished dialog in between. The comparison leaves a newer dialog's pointer alone.
  connect(this, &QDialog::finished, this, [this] {
    deleteLater();
    if (g_instance == this) g_instance = nullptr;
  });
  qRegisterMetaType<UserDetail>("UserDetail");
  qRegisterMetaType<AuthenticationConfig>("AuthorizeConfig");
  setObjectName("EditUserInfoWidget");
  setWindowIcon(QIcon(":/telegraph/Resources/telegraph/mini_tlg.ico"));
  setWindowTitle(Text("修改资料"));
  setAttribute(Qt::WA_TranslucentBackground);
  setStyleSheet(Style());
  InitializeUI();
  m_mover.activateOn(this);
  m_mover.setWidgetResizable(false);
  // The options come before RefreshData, which looks up the profile's values in them.
  if (IUserCenter* users = m_services.users()) SetAuthenticationConfig(users->GetAuthenticationConfig());
  RefreshData();
}

// Builds the fields, the buttons and their connections; the profile's values come later from
// FillUserDetail. m_portrait and m_sexGroup must exist before that call.
void CEditUserInfoWidget::InitializeUI() {
  QVBoxLayout* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  m_portrait = new CChangeHeadPortrait(m_services, this);
  m_portrait->setFixedHeight(160);
  outer->addWidget(m_portrait);
  outer->addSpacing(12);
  QWidget* info = new QWidget;
  info->setObjectName("UserInfoWidget");
  outer->addWidget(info);
  QHBoxLayout* noteRow = new QHBoxLayout;
  noteRow->setContentsMargins(0, 0, 0, 19);
  noteRow->setSpacing(0);
  QLabel* note = new QLabel(Text("注：您所填写的全部资料仅供认证审核使用"));
  note->setObjectName("PersonalMarkLabel");
  note->setAlignment(Qt::AlignCenter);
  noteRow->addWidget(note);
  outer->addLayout(noteRow);

  QVBoxLayout* infoLayout = new QVBoxLayout(info);
  infoLayout->setContentsMargins(0, 0, 0, 0);
  infoLayout->setSpacing(10);
  QHBoxLayout* titleRow = new QHBoxLayout;
  titleRow->setContentsMargins(0, 0, 0, 0);
  titleRow->setSpacing(0);
  titleRow->addStretch();
  QLabel* title = new QLabel(Text("完善您的资料"));
  title->setObjectName("titleLabel");
  titleRow->addWidget(title);
  titleRow->addStretch();
  infoLayout->addLayout(titleRow);
  infoLayout->addSpacing(10);

  QFormLayout* form = new QFormLayout;
  form->setLabelAlignment(Qt::AlignRight);
  form->setContentsMargins(70, 10, 67, 10);
  form->setSpacing(12);
  m_nickname = new QLineEdit;
  m_nickname->setObjectName("PersonalNickname");
  // Allows 2 to 16 underscores, letters, digits or Chinese characters. An empty text or a single
  // character counts as unfinished and can still be typed, and setText is not checked at all,
  // which is why CheckNickname tests the length again.
  m_nickname->setValidator(new QRegExpValidator(QRegExp(Text("(_|[a-zA-Z0-9一-龥]){2,16}$")), m_nickname));
  QHBoxLayout* sexRow = new QHBoxLayout;
  sexRow->setContentsMargins(0, 0, 0, 0);
  sexRow->setSpacing(0);
  m_sexGroup = new QButtonGroup(this);
  // The ids are the values of UserDetail::sex, so a button's id can be stored without translation.
  const struct {
    const char* text;
    int id;
    int width;
  } sexes[] = {{"男", 1, 42}, {"女", 2, 42}, {"保密", 0, 50}};
  for (const auto& sex : sexes) {
    QRadioButton* button = new QRadioButton(Text(sex.text));
    button->setFixedWidth(sex.width);
    m_sexGroup->addButton(button, sex.id);
    sexRow->addWidget(button);
  }
  m_sexGroup->button(0)->setChecked(true);
  m_industries = new CTablePopupComboBox(CustomPopupComboBox::CheckBoxType, nullptr);
  m_industries->setObjectName("PersonalFocusIndustry");
  m_industries->SetViewHeight(200);
  m_industries->SetItemHeight(35);
  // Three columns: five ran past the editor.
  m_industries->SetTableColumn(3);
  m_industries->SetItemWidth(100);
  m_style = new CTablePopupComboBox(CustomPopupComboBox::CheckBoxType, nullptr);
  m_style->setObjectName("PersonalInvestmentStyle");
  m_style->SetItemHeight(35);
  m_style->SetTableColumn(2);
  m_style->SetItemWidth(100);
  m_capital = new CListPopupComboBox(CustomPopupComboBox::RadioButtonType, nullptr);
  m_capital->setObjectName("PersonalInvestmentCapital");
  m_capital->SetItemHeight(35);
  m_capital->SetItemWidth(134);
  m_city = new CCityComboBox(nullptr);
  m_city->setObjectName("PersonalHostCity");
  m_city->SetItemType(CustomPopupComboBox::PushButtonType);
  m_city->SetVerticalHeaderVisible(true);
  m_city->SetHorizontalHeaderVisible(true);
  m_city->SetViewHeight(400);
  m_city->SetItemHeight(35);
  m_city->SetItemWidth(134);
  m_city->SetTableColumn(5);
  m_city->SetVerticalHeaderWidth(35);
  // Must follow SetTableColumn, because the column count is read there to group the header
  // letters.
  LoadCityList();
  for (QWidget* field : std::initializer_list<QWidget*>{m_nickname, m_industries, m_style, m_capital, m_city}) {
    field->setFixedSize(134, 20);
  }
  form->addRow(Text("昵称"), m_nickname);
  form->addRow(Text("性别"), sexRow);
  form->addRow(Text("关注行业"), m_industries);
  form->addRow(Text("投资风格"), m_style);
  form->addRow(Text("投入资本"), m_capital);
  form->addRow(Text("所在城市"), m_city);
  infoLayout->addLayout(form);
  infoLayout->addSpacing(10);

  QHBoxLayout* buttonRow = new QHBoxLayout;
  buttonRow->setContentsMargins(0, 0, 0, 0);
  buttonRow->setSpacing(0);
  buttonRow->addStretch();
  m_ok = new QPushButton(Text("完成"));
  m_ok->setObjectName("PersonalOkButton");
  m_ok->setFixedSize(131, 34);
  buttonRow->addWidget(m_ok);
  buttonRow->addStretch();
  infoLayout->addLayout(buttonRow);
  infoLayout->addSpacing(20);
  connect(m_ok, &QPushButton::clicked, this, &CEditUserInfoWidget::Save);

  // The close button belongs to no layout and is placed by hand over the dialog.
  QPushButton* close = new QPushButton(this);
  close->setObjectName("PersonalCloseButton");
  close->setFlat(true);
  close->setFixedSize(20, 20);
  close->move(315, 70);
  close->show();
  // Closing here only hides the dialog, and the same one is shown again later. A picture uploaded
  // but not saved has to be dropped: the portrait may be replaced again by the stored one, and the
  // emptied address keeps Save from sending the upload.
  connect(close, &QPushButton::clicked, this, [this] {
    m_portrait->SetPortraitUpdatable(true);
    m_portrait->SetAvatarUrl(QString());
    hide();
  });
  // Connected after the default button was checked, so that this first check does not call the
  // slot.
  connect(m_sexGroup, &QButtonGroup::idToggled, this,
          &CEditUserInfoWidget::OnSexToggled);
}

// Keeps the options besides filling the boxes, because FillUserDetail and Save need them to
// translate between ids and titles.
void CEditUserInfoWidget::SetAuthenticationConfig(AuthenticationConfig config) {
  m_config = config;
  m_industries->AddTexts(config.plate);
  m_style->AddTexts(config.invest_style);
  m_capital->AddTexts(config.investment);
}

// Runs in the constructor and at each show event, so entries left unsaved are replaced by the
// stored profile. Without a user center the form stays as it is.
void CEditUserInfoWidget::RefreshData() {
  IUserCenter* users = m_services.users();
  if (!users) return;
  const UserDetail detail = users->GetUserDetail();
  if (!detail.avatarPath.empty()) SetHeadPortrait(QString::fromStdWString(detail.avatarPath));
  FillUserDetail(detail);
}

void CEditUserInfoWidget::FillUserDetail(const UserDetail& detail) {
  // Kept unchanged, so that Save can return untouched fields in exactly the form they had.
  m_read = detail;
  m_nickname->setText(QString::fromStdWString(detail.uname));
  // setText may have changed the validity, so the red border is brought up to date.
  CheckNickname();
  m_sex = static_cast<short>(detail.sex);
  SetHeadPortrait(QString::fromStdWString(detail.avatarPath));
  // A value without a button leaves the checked one as it was; m_sex still holds the value read,
  // and Save sends that back.
  if (QAbstractButton* button = m_sexGroup->button(detail.sex)) button->setChecked(true);
  m_industries->SetCurrentIDs(IdsOf(detail.attention_industry, m_config.plate, nullptr));
  m_industries->UpdateCurrentItems();
  if (!detail.invest_style.empty()) {
    m_style->SetCurrentIDs(IdsOf(detail.invest_style, m_config.invest_style, nullptr));
  } else {
    // A profile without a style shows "其他"; m_read keeps the empty value.
    m_style->SetCurrentText(Text("其他"));
  }
  m_style->UpdateCurrentItems();
  QString capital = QString::fromStdWString(detail.investment);
  // This box is set by text, so an id is turned into its title. A value that is no known id is
  // shown as it stands.
  if (const auto* option = ById(m_config.investment, capital)) capital = QString::fromStdWString(option->second);
  m_capital->SetCurrentText(capital.isEmpty() ? Text("保密") : capital);
  m_capital->UpdateCurrentItems();
  m_city->SetCurrentText(detail.city.empty() ? Text("暂无") : QString::fromStdWString(detail.city));
  m_filled = Filled{m_industries->GetCurrentIDs(), m_style->GetCurrentIDs(), m_capital->GetCurrentText(),
                    m_city->GetCurrentText()};
}

void CEditUserInfoWidget::OnSexToggled(int id, bool checked) {
  // The group reports the button that was switched off as well; only the one switched on matters.
  if (!checked) return;
  m_sex = static_cast<short>(id);
  IUserCenter* users = m_services.users();
  // A user with an avatar of their own keeps it. The default picture follows the chosen sex only
  // when no address is stored or there is no user center.
  if (users && !users->GetUserDetail().avatar.empty()) return;
  SetHeadPortrait(accountui::DefaultHeadPicture(id));
}

// Returns 0 for an acceptable length, 1 for an empty name and 2 for a single character; Save
// chooses its message by this.
int CEditUserInfoWidget::CheckNickname() {
  const QString before = m_nickname->property("WidgetState").toString();
  const int length = m_nickname->text().length();
  int result = 0;
  if (length == 0) {
    result = 1;
  } else if (length == 1) {
    result = 2;
  }
  m_nickname->setProperty("WidgetState", result == 0 ? QString() : QStringLiteral("error"));
  // A changed property does not restyle a widget by itself. The style sheet is reset only when the
  // state really changed, which spares the work on repeated checks.
  if (m_nickname->property("WidgetState").toString() != before) FennimorUtil::ResetStyleSheet(this);
  return result;
}

void CEditUserInfoWidget::SetHeadPortrait(const QString& path) { m_portrait->SetHeadPortrait(path); }

// Checks the nickname, merges the form into the stored record and sends it without waiting. The
// outcome arrives in onModifyUserDetailResult, which closes the dialog or enables the button
// again.
void CEditUserInfoWidget::Save() {
  const int check = CheckNickname();
  if (check != 0) {
    SendPromptMessage* prompt = new SendPromptMessage(SendFailedType, this);
    prompt->SetContext(check == 1 ? Text("昵称不能为空") : Text("昵称不能少于2个字符"));
    prompt->show();
    return;
  }
  IUserCenter* users = m_services.users();
  if (!users) return;
  // Stops a second request while this one is under way; it comes after the early returns, which
  // would otherwise leave the button disabled.
  m_ok->setEnabled(false);
  const UserDetail stored = users->GetUserDetail();
  // The whole stored record goes back (the introduction and whatever else
  // this form does not show); a field left alone goes back as it was read,
  // a changed one in the form the service used for it.
  UserDetail detail = stored;
  detail.uname = m_nickname->text().toStdWString();
  // Taken from m_sex and not from the group, so a value without a button survives.
  detail.sex = m_sex;
  detail.attention_industry = m_read.attention_industry;
  const QString industries = m_industries->GetCurrentIDs();
  if (industries != m_filled.industries) {
    bool titles = false;
    // Called just for `titles`, the form the profile used; the returned ids are not needed. With 1
    // = A, 2 = B and 3 = C, a profile read as "A,2" and a choice of "1,3" is sent as "A,C".
    IdsOf(m_read.attention_industry, m_config.plate, &titles);
    detail.attention_industry = InForm(industries, m_config.plate, titles);
  }
  detail.invest_style = m_read.invest_style;
  const QString style = m_style->GetCurrentIDs();
  // Both sides are ids as the box gave them, so an untouched selection compares equal even if the
  // profile named it by title.
  if (style != m_filled.style) {
    bool titles = false;
    IdsOf(m_read.invest_style, m_config.invest_style, &titles);
    detail.invest_style = InForm(style, m_config.invest_style, titles);
  }
  detail.investment = m_read.investment;
  const QString capital = m_capital->GetCurrentText();
  if (capital != m_filled.capital) {
    detail.investment = capital.toStdWString();
    const auto* option = ByTitle(m_config.investment, capital);
    // The box yields a title. It is replaced by the option's id only if the value read was an id
    // too: with 2 = T, a profile read as a known id is sent "2", while one read as a title or
    // empty is sent "T".
    if (option && ById(m_config.investment, QString::fromStdWString(m_read.investment))) detail.investment = option->first;
  }
  detail.city = m_read.city;
  const QString city = m_city->GetCurrentText();
  if (city != m_filled.city) detail.city = city.toStdWString();
  // An address exists only after an upload in the current portrait dialog, so an empty one means
  // the avatar was not changed.
  if (m_portrait->GetAvatarUrl().isEmpty()) {
    // The stored picture goes back with the stored address; an empty path
    // would blank the avatar everywhere it is shown.
    detail.avatar = stored.avatar;
    detail.avatarPath = stored.avatarPath;
  } else {
    // Path and address change together, so that the local file and the uploaded picture stay the
    // same one.
    detail.avatarPath = m_portrait->GetAvatarPath().toStdWString();
    detail.avatar = m_portrait->GetAvatarUrl().toStdWString();
  }
  auto done = lumisk::OnGui(this, [this](const AccessError& error) { onModifyUserDetailResult(error); });
  users->ModifyUserDetail(detail, [done](AccessError error) { done(error); });
}

void CEditUserInfoWidget::onModifyUserDetailResult(const AccessError& error) {
  // The prompt gets no parent because a success ends in the deletion of this dialog, which would
  // take a child prompt with it.
  SendPromptMessage* prompt = new SendPromptMessage(SendFailedType, nullptr);
  // Without a parent it is centred by hand; the dialog is a top-level window, so pos() is already
  // in screen coordinates.
  prompt->SetCenterPosition(pos() + rect().center());
  const QString message = QString::fromStdWString(error.message);
  if (error.code == 0) {
    prompt->SetIconType(SendSucceedType);
    prompt->SetContext(message.isEmpty() ? Text("修改成功") : message);
    prompt->show();
    // Emits finished, whose handler clears g_instance and schedules the deletion.
    accept();
    return;
  }
  // After a failure the dialog stays open with the entries in place, so the user can try again.
  m_ok->setEnabled(true);
  if (error.code == 1) {
    prompt->SetContext(message.isEmpty() ? Text("操作失败") : message);
  } else if (error.code == 140) {
    prompt->SetContext(message.isEmpty() ? Text("该昵称已存在") : message);
  } else {
    prompt->SetContext(message);
  }
  prompt->show();
}

// Reads a JSON object whose keys are letters and whose values are arrays of city names:
// {"B":["X","Y"]} gives two items under 'B'. A file that cannot be opened or parsed gives an empty
// map.
CityMap CEditUserInfoWidget::ReadCityList(const QString& path) {
  CityMap cities;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return cities;
  QTextStream stream(&file);
  // Set explicitly, since the stream would otherwise decode by the system's locale and spoil the
  // Chinese names.
  stream.setCodec("UTF-8");
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(stream.readAll().toUtf8(), &error);
  if (error.error != QJsonParseError::NoError) return cities;
  const QJsonObject groups = document.object();
  for (auto it = groups.begin(); it != groups.end(); ++it) {
    const QJsonArray names = it.value().toArray();
    // An empty key has no first character to read below; a group without names, or whose value is
    // no array, is left out.
    if (it.key().isEmpty() || names.isEmpty()) continue;
    // Only the key's first character counts, so groups that begin alike are joined in one list.
    std::list<CityItem>& items = cities[it.key().at(0).toLatin1()];
    for (const QJsonValue& name : names) items.emplace_back(name.toString(), -1);
  }
  return cities;
}

// Spreads the letters over the columns in the map's order, one label for each group, with the
// larger groups towards the end. 23 letters in 5 columns give per 4 and rem 3, so the groups take
// 4, 4, 5, 5 and 5 letters.
QStringList CEditUserInfoWidget::CityHeaderLabels(const CityMap& cities, int columns) {
  QStringList labels;
  // Keeps the division below from dividing by zero.
  if (columns <= 0) return labels;
  const int n = static_cast<int>(cities.size());
  const int per = n / columns;
  const int rem = n % columns;
  auto letter = cities.begin();
  for (int k = 0; letter != cities.end(); ++k) {
    QString label;
    const int take = per + (rem > per - k ? 1 : 0);
    // Each round takes at least one letter, so the outer loop comes to an end.
    for (int i = 0; i < std::max(take, 1) && letter != cities.end(); ++i, ++letter) {
      label += QLatin1Char(letter->first);
    }
    labels << label;
  }
  return labels;
}

void CEditUserInfoWidget::LoadCityList() {
  // Read here and handed over as a number, so that the task need not ask the widget.
  const int columns = m_city->GetTablleColumn();
  auto show = lumisk::OnGui(this, [this](QStringList labels, CityMap cities) {
    // The profile's city may have been set before the list arrived, so the text is saved and put
    // back around the change of the list.
    const QString text = m_city->GetCurrentText();
    m_city->SetHorizontalHeaderLabels(labels);
    m_city->SetCityMaps(cities);
    m_city->SetCurrentText(text);
  });
  // The task does not capture `this`: reading and grouping use no member, and the widgets are
  // touched only in `show`.
  m_services.runTask([columns, show] {
    const CityMap cities = ReadCityList(accountui::PersonalPicture("citylist.json"));
    show(CityHeaderLabels(cities, columns), cities);
  });
}

bool CEditUserInfoWidget::event(QEvent* event) {
  // The refresh runs before the base class handles the event, so a dialog that was hidden by its
  // close button comes back with the stored values.
  if (event->type() == QEvent::Show) RefreshData();
  return QDialog::event(event);
}

void CEditUserInfoWidget::paintEvent(QPaintEvent*) {
  QStyleOption option;
  option.initFrom(this);
  QPainter painter(this);
  // Draws the border-image that Style sets for the dialog; with the translucent window background
  // nothing else would fill it.
  style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
