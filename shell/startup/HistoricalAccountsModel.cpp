#include "shell/HistoricalAccountsModel.h"

#include <string>

#include "common/SerializeManager.h"
#include "usercenter/UserCenter.h"

namespace {
const wchar_t kUsers[] = L"GlobelUsers";
}

HistoricalAccountsModel::HistoricalAccountsModel(QObject* parent) : QAbstractListModel(parent) {
  common::SerializeManager& store = common::SinglePersistentInstance();
  for (const auto& user : store.GetValues(kUsers)) {
    HistoricalAccount row;
    row.uid = common::SerializeManager::S2T<uint32_t>(user.first);
    row.account = QString::fromStdWString(store.GetValue<std::wstring>(user.first, L"Account", L""));
    row.restorePassword = store.GetValue<bool>(user.first, L"RestorePassword", false);
    row.autoLogin = store.GetValue<bool>(user.first, L"AutoLogin", false);
    row.maskAutoLogin = store.GetValue<bool>(user.first, L"MaskAutoLogin", false);
    // The account saved as signed in comes first.
    if (common::SerializeManager::S2T<int>(user.second) == 1) {
      m_rows.prepend(row);
    } else {
      m_rows.append(row);
    }
  }
}

HistoricalAccountsModel::~HistoricalAccountsModel() = default;

int HistoricalAccountsModel::rowCount(const QModelIndex&) const { return m_rows.size(); }

QModelIndex HistoricalAccountsModel::index(int row, int column, const QModelIndex&) const {
  if (column != 0 || row < 0 || row >= m_rows.size()) return QModelIndex();
  return createIndex(row, 0);
}

QVariant HistoricalAccountsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size()) return QVariant();
  const HistoricalAccount& row = m_rows[index.row()];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case AccountRole:
      return row.account;
    case RestorePasswordRole:
      return row.restorePassword;
    case AutoLoginRole:
      return row.autoLogin;
    case MaskAutoLoginRole:
      return row.maskAutoLogin;
    default:
      return QVariant();
  }
}

bool HistoricalAccountsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size()) return false;
  HistoricalAccount& row = m_rows[index.row()];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case AccountRole:
      row.account = value.toString();
      break;
    case RestorePasswordRole:
      row.restorePassword = value.toBool();
      if (!row.restorePassword) row.autoLogin = row.maskAutoLogin = false;
      break;
    case AutoLoginRole:
      // Only one account may sign in by itself, and none stays suppressed.
      for (HistoricalAccount& other : m_rows) other.autoLogin = other.maskAutoLogin = false;
      row.autoLogin = value.toBool();
      break;
    case MaskAutoLoginRole:
      row.maskAutoLogin = value.toBool();
      break;
    case UserIdRole:
      row.uid = value.toUInt();
      break;
    default:
      break;
  }
  return true;
}

void HistoricalAccountsModel::save() {
  IUserCenter* users = GetUserCenter();
  const uint32_t signedIn = users ? users->GetUid() : 0;
  if (signedIn == 0) return;
  common::SerializeManager& store = common::SinglePersistentInstance();
  for (const HistoricalAccount& row : m_rows) {
    if (row.uid == 0) continue;
    const std::wstring table = std::to_wstring(row.uid);
    store.SaveValue<int>(kUsers, table, row.uid == signedIn ? 1 : 0);
    store.SaveValue<std::wstring>(table, L"Account", row.account.toStdWString());
    store.SaveValue<bool>(table, L"RestorePassword", row.restorePassword);
    store.SaveValue<bool>(table, L"AutoLogin", row.autoLogin);
    store.SaveValue<bool>(table, L"MaskAutoLogin", row.maskAutoLogin);
  }
}
