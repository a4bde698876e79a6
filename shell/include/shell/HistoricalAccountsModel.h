#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>

// One remembered account.
struct HistoricalAccount {
  uint32_t uid = 0;
  QString account;
  bool restorePassword = false;
  bool autoLogin = false;
  bool maskAutoLogin = false;
};

// The accounts that signed in on this machine, from the settings store
// (table "GlobelUsers" and one table per user id), the one saved as signed
// in first (at most ten rows are loaded).  A snapshot: read once when
// built, written only by save().  Every change is announced to views.
class HistoricalAccountsModel : public QAbstractListModel {
 public:
  enum Role {
    AccountRole = 100,
    RestorePasswordRole = 101,
    AutoLoginRole = 102,
    MaskAutoLoginRole = 103,
    UserIdRole = 104,
  };

  // `signedInUid` names the signed-in user for save() (0: nobody).
  HistoricalAccountsModel(std::function<uint32_t()> signedInUid, QObject* parent);
  ~HistoricalAccountsModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  // Ten rows already: the last goes and one row comes at min(row, 8).
  bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
  void moveToTop(const QModelIndex& index);
  // The first row whose account is exactly `account`, or -1.
  int indexOf(const QString& account) const;
  // Writes every row with a user id while someone is signed in; nothing
  // otherwise.  Nothing is removed from the store.
  void save();

 private:
  static const int HISTORICAL_ACCOUNTS_MAX_NUM = 10;
  void load();

  std::function<uint32_t()> m_signedInUid;
  QVector<HistoricalAccount> m_rows;
};
