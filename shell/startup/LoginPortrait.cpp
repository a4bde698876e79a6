/*
 * Remembers a name, sex and picture path for each account and shows the current account's as a
 * round portrait with the name under it. The model fills its map from the persistent store;
 * setCurrentAccount picks the entry that data() reads and emits the signal on which the view
 * redraws. requestUserDetail then replaces that entry with the signed-in user's profile and may
 * start a picture load, which ends in setPortrait. Set the current account before asking for the
 * profile, because the reply is filed under whichever account is current when it arrives.
 */
#include "startup/LoginPortrait.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "base/Dispatcher.h"
#include "common/SerializeManager.h"
#include "common/SettingKeys.h"
#include "messages/UserMessages.h"
#include "qtservices/GuiThread.h"
#include "qtservices/ImageUtils.h"
#include "usercenter/UserCenter.h"
#include "widgets/framework/StyleSheetSetting.h"
#include "widgets/framework/FennimorUtil.h"

namespace {
const wchar_t kPortraitUsers[] = L"GlobelUsers";
}

LoginPortraitModel::LoginPortraitModel(startup::Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {
  load();
  base::DispatcherInstance().Register<UserAvatarChangedMsg>(
      [this](UserAvatarChangedMsg* message) { onMessage(message); }, this);
}

LoginPortraitModel::~LoginPortraitModel() {
  // The registered handler captures this, so it has to be taken out before the object goes.
  base::DispatcherInstance().Unregister(UserAvatarChangedMsg::kType, this);
}

// The store keys its records by user id while m_entries is keyed by account name, so loading turns
// the one into the other. If two ids carry the same account name, the one read later replaces the
// earlier.
void LoginPortraitModel::load() {
  common::SerializeManager& store = common::SinglePersistentInstance();
  for (const auto& user : store.GetValues(kPortraitUsers)) {
    const QString account =
        QString::fromStdWString(common::settings::Get(store, user.first, common::settings::kAccount));
    // Without an account name there is no key to file the record under.
    if (account.isEmpty()) continue;
    PortraitInfo info;
    info.uid = user.first;
    info.name = QString::fromStdWString(common::settings::Get(store, user.first, common::settings::kNickname));
    info.sex = common::settings::Get(store, user.first, common::settings::kSex);
    info.portrait = QString::fromStdWString(common::settings::Get(store, user.first, common::settings::kPortrait));
    m_entries.insert(account, info);
  }
}

void LoginPortraitModel::save() {
  common::SerializeManager& store = common::SinglePersistentInstance();
  for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
    const PortraitInfo& info = it.value();
    // An account entered for the first time has no uid until onUserDetail supplies it, and so no
    // record to write to; it lives in memory only until then.
    if (info.uid.empty()) continue;
    common::settings::Save(store, info.uid, common::settings::kAccount, it.key().toStdWString());
    common::settings::Save(store, info.uid, common::settings::kNickname, info.name.toStdWString());
    common::settings::Save(store, info.uid, common::settings::kSex, info.sex);
    common::settings::Save(store, info.uid, common::settings::kPortrait, info.portrait.toStdWString());
  }
}

// An unknown account gets a provisional entry, its own account name as display name and the
// neutral picture, so that the view has something to show before the profile arrives.
void LoginPortraitModel::setCurrentAccount(const QString& account) {
  m_current = account;
  if (!m_entries.contains(account)) {
    PortraitInfo info;
    info.name = account;
    info.portrait = m_default;
    m_entries.insert(account, info);
  }
  emit signalUpdateView();
}

QVariant LoginPortraitModel::data(int role) const {
  const auto it = m_entries.constFind(m_current);
  if (role == 0) return it == m_entries.cend() ? QVariant() : QVariant(it->name);
  if (role != 1) return QVariant();
  if (it == m_entries.cend()) return m_default;
  // A remembered picture file may have been deleted since; the path is tested at each read and the
  // picture for the sex takes its place. The built-in paths start with ":/", which QFile::exists
  // resolves among the Qt resources.
  if (!it->portrait.isEmpty() && QFile::exists(it->portrait)) return it->portrait;
  return defaultPortrait(it->sex);
}

// 1 gives the male picture, 2 the female one, and other values, 0 included, the neutral one.
QString LoginPortraitModel::defaultPortrait(int sex) const {
  return sex == 1 ? m_male : sex == 2 ? m_female : m_default;
}

void LoginPortraitModel::requestUserDetail() {
  IUserCenter* users = m_services.users ? m_services.users() : nullptr;
  if (!users) return;
  users->RequestUserDetail(0, lumisk::OnGui(this, [this](AccessError error, UserDetail detail) {
                             onUserDetail(error.code, QString::fromStdWString(detail.uname), detail.sex,
                                          QString::fromStdWString(detail.avatar));
                           }));
}

void LoginPortraitModel::onUserDetail(int code, const QString& name, int sex, const QString& avatarUrl) {
  // A failed reply carries an empty profile: the remembered name stays.
  if (code != 0) return;
  PortraitInfo info;
  info.name = name;
  info.sex = sex;
  // The decimal id doubles as the record key in the store: id 1024 is saved under L"1024". With it
  // set, save() no longer skips this entry.
  info.uid = std::to_wstring(startup::SignedInUid(m_services));
  const auto it = m_entries.constFind(m_current);
  // A built-in picture is chosen again by the sex just received: a neutral one becomes the female
  // one for sex 2. Another path is a picture of the user's own and stays until a new one has
  // loaded.
  if (it == m_entries.cend()) {
    info.portrait = defaultPortrait(sex);
  } else if (it->portrait == m_default || it->portrait == m_male || it->portrait == m_female) {
    info.portrait = defaultPortrait(sex);
  } else {
    info.portrait = it->portrait;
  }
  m_entries.insert(m_current, info);
  save();
  if (!avatarUrl.isEmpty() && m_services.loadPortrait) {
    // The hand-off to the GUI thread is made here and captured by value, so the loader's callback
    // does not touch the model itself.
    auto done = lumisk::OnGui(this, [this](bool ok, QString path) { setPortrait(ok, path); });
    m_services.loadPortrait(avatarUrl, [done](bool ok, const QString& path) { done(ok, path); });
  }
}

// Shared end of a picture load and of an avatar message. A failed load leaves the old picture in
// place.
void LoginPortraitModel::setPortrait(bool ok, const QString& path) {
  if (!ok) return;
  auto it = m_entries.find(m_current);
  if (it == m_entries.end()) {
    PortraitInfo info;
    info.name = m_current;
    it = m_entries.insert(m_current, info);
  }
  it->portrait = path;
  save();
}

void LoginPortraitModel::onMessage(UserAvatarChangedMsg* message) {
  if (!message || message->GetType() != UserAvatarChangedMsg::kType) return;
  setPortrait(true, QString::fromWCharArray(message->GetAvatar(false)));
}

LoginPortraitView::LoginPortraitView(QWidget* parent)
    : QWidget(parent), m_portrait(new QLabel(this)), m_name(new QLabel(this)), m_style(nullptr) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setAlignment(Qt::AlignCenter);
  auto* top = new QHBoxLayout;
  top->setSpacing(0);
  top->setContentsMargins(0, 0, 0, 0);
  top->setAlignment(Qt::AlignCenter);
  m_portrait->setObjectName("LoginPortraitView_Portrait");
  m_portrait->setFixedSize(72, 72);
  m_style = new StyleSheetSetting(m_portrait);
  // A radius of 36px is half the label's 72px side, which makes the square a circle.
  m_style->setProperty("background", "transparent", false)
      .setProperty("border-radius", "36px", false)
      .setProperty("border", "0", false)
      .setProperty("margin", "0", false)
      .setProperty("padding", "0", true);
  top->addWidget(m_portrait);
  layout->addLayout(top);
  layout->addSpacing(12);
  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(0);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->setAlignment(Qt::AlignCenter);
  m_name->setStyleSheet("QLabel{font:bold;font-size:12px; color: #ffffff;}");
  bottom->addWidget(m_name);
  layout->addLayout(bottom);
}

void LoginPortraitView::setModel(LoginPortraitModel* model) {
  m_model = model;
  if (model) connect(model, &LoginPortraitModel::signalUpdateView, this, &LoginPortraitView::updateView);
}

void LoginPortraitView::updateView() {
  if (!m_model) return;
  const QString picture = m_model->data(1).toString();
  // Stored before the conversion starts, because the callback compares against it. If A is asked
  // for and then B, a late A no longer equals m_picture and is dropped.
  m_picture = picture;
  // Decoded and masked off the GUI thread; a later account's picture wins.
  const QSize size = m_portrait->size();
  ImageUtils::ToRoundPixmap(picture, ":/startup/Resources/startup/login/portrait_mask.png", size, this,
                            [this, picture](const QPixmap& masked) {
                              if (picture == m_picture) m_portrait->setPixmap(masked);
                            });
  // The nickname the service gave.
  FennimorUtil::SetPlainText(m_name, m_model->data(0).toString());
}
