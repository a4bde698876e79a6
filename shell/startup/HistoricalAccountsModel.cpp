/*
 * Holds the accounts that have signed in before as a flat list model backed by the persistent
 * store. The constructor loads the rows, with the one marked as signed in first and the number
 * limited; views then read and edit them through roles. Edits stay in memory until save() writes
 * them, and save() does nothing unless somebody is signed in. A new account is added with
 * insertRows() followed by setData(), including its user id, without which save() skips the row.
 */
#include "shell/HistoricalAccountsModel.h"

#include <string>

#include "common/SerializeManager.h"
#include "common/SettingKeys.h"

namespace {
// Table with one entry per account: the key is the user id as text, which also names the table of
// that account's settings, and the value 1 marks the signed-in account.
const wchar_t kUsers[] = L"GlobelUsers";
}

HistoricalAccountsModel::HistoricalAccountsModel(std::function<uint32_t()> signedInUid, QObject* parent)
    : QAbstractListModel(parent), m_signedInUid(std::move(signedInUid)) {
  load();
}

void HistoricalAccountsModel::load() {
  common::SerializeManager& store = common::SinglePersistentInstance();
  QVector<HistoricalAccount> rows;
  for (const auto& user : store.GetValues(kUsers)) {
    HistoricalAccount row;
    row.uid = common::SerializeManager::S2T<uint32_t>(user.first);
    row.account = QString::fromStdWString(common::settings::Get(store, user.first, common::settings::kAccount));
    row.restorePassword = common::settings::Get(store, user.first, common::settings::kRestorePassword);
    row.autoLogin = common::settings::Get(store, user.first, common::settings::kAutoLogin);
    row.maskAutoLogin = common::settings::Get(store, user.first, common::settings::kMaskAutoLogin);
    // The account saved as signed in comes first.
    if (common::SerializeManager::S2T<int>(user.second) == 1) {
      // Being in front also protects this row from the cut below, which drops rows from the end.
      rows.prepend(row);
    } else {
      rows.append(row);
    }
  }
  // The store keeps every account; the box shows the ten first.
  if (rows.size() > HISTORICAL_ACCOUNTS_MAX_NUM) rows.resize(HISTORICAL_ACCOUNTS_MAX_NUM);
  // Replaces the rows without a model reset, which suits the constructor, where no view is
  // attached yet.
  m_rows = rows;
}

HistoricalAccountsModel::~HistoricalAccountsModel() = default;

int HistoricalAccountsModel::rowCount(const QModelIndex& parent) const {
  // A list: items have no children (views and model checkers ask).
  return parent.isValid() ? 0 : m_rows.size();
}

QModelIndex HistoricalAccountsModel::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid() || column != 0 || row < 0 || row >= m_rows.size()) return QModelIndex();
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
  const QModelIndex changed = createIndex(index.row(), 0);
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case AccountRole:
      row.account = value.toString();
      emit dataChanged(changed, changed);
      break;
    case RestorePasswordRole:
      row.restorePassword = value.toBool();
      // Automatic sign-in depends on a remembered password, so forgetting the password switches it
      // off too.
      if (!row.restorePassword) row.autoLogin = row.maskAutoLogin = false;
      emit dataChanged(changed, changed);
      break;
    case AutoLoginRole:
      // Only one account may sign in by itself, and none stays suppressed.
      for (HistoricalAccount& other : m_rows) other.autoLogin = other.maskAutoLogin = false;
      // Set after the loop, which has cleared this row as well.
      row.autoLogin = value.toBool();
      // The loop may have changed any row, so the whole list is reported.
      if (!m_rows.isEmpty()) emit dataChanged(createIndex(0, 0), createIndex(m_rows.size() - 1, 0));
      break;
    case MaskAutoLoginRole:
      row.maskAutoLogin = value.toBool();
      emit dataChanged(changed, changed);
      break;
    case UserIdRole:
      row.uid = value.toUInt();
      emit dataChanged(changed, changed);
      break;
    default:
      break;
  }
  return true;
}

// `row` may equal the size, which appends. Below the limit `count` blank rows are inserted; at the
// limit just one is, whatever `count` says.
bool HistoricalAccountsModel::insertRows(int row, int count, const QModelIndex& parent) {
  if (parent.isValid() || count <= 0 || row < 0 || row > m_rows.size()) return false;
  if (m_rows.size() >= HISTORICAL_ACCOUNTS_MAX_NUM) {
    // Full: the last rows make room for one new row.
    const int keep = HISTORICAL_ACCOUNTS_MAX_NUM - 1;
    // With the limit of ten, `keep` is 9: row 9 is removed, and a request to insert at 10 lands at
    // 9. Removal and insertion are announced separately, so views never see a wrong size.
    beginRemoveRows(QModelIndex(), keep, m_rows.size() - 1);
    m_rows.resize(keep);
    endRemoveRows();
    const int at = qMin(row, keep);
    beginInsertRows(QModelIndex(), at, at);
    m_rows.insert(at, HistoricalAccount());
    endInsertRows();
    return true;
  }
  beginInsertRows(QModelIndex(), row, row + count - 1);
  m_rows.insert(row, count, HistoricalAccount());
  endInsertRows();
  return true;
}

void HistoricalAccountsModel::moveToTop(const QModelIndex& index) {
  // Row 0 is left alone too: it is already on top, and Qt does not allow a move onto its own
  // place.
  if (!index.isValid() || index.row() <= 0 || index.row() >= m_rows.size()) return;
  const int from = index.row();
  beginMoveRows(QModelIndex(), from, from, QModelIndex(), 0);
  m_rows.prepend(m_rows.takeAt(from));
  endMoveRows();
}

// Exact, case-sensitive match; gives the first hit, or -1.
int HistoricalAccountsModel::indexOf(const QString& account) const {
  for (int i = 0; i < m_rows.size(); ++i) {
    if (m_rows[i].account == account) return i;
  }
  return -1;
}

void HistoricalAccountsModel::save() {
  const uint32_t signedIn = m_signedInUid ? m_signedInUid() : 0;
  // Id 0 means nobody is signed in; saving then would mark every listed account as signed out.
  if (signedIn == 0) return;
  common::SerializeManager& store = common::SinglePersistentInstance();
  for (const HistoricalAccount& row : m_rows) {
    // Without a user id there is no table name to save under.
    if (row.uid == 0) continue;
    const std::wstring table = std::to_wstring(row.uid);
    // Of the rows written, only the signed-in one gets 1, which load() uses to put it first.
    common::settings::Save(store, kUsers, common::settings::SignedInLast(table), row.uid == signedIn ? 1 : 0);
    common::settings::Save(store, table, common::settings::kAccount, row.account.toStdWString());
    common::settings::Save(store, table, common::settings::kRestorePassword, row.restorePassword);
    common::settings::Save(store, table, common::settings::kAutoLogin, row.autoLogin);
    common::settings::Save(store, table, common::settings::kMaskAutoLogin, row.maskAutoLogin);
  }
}
