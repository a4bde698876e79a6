#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QVector>

#include <cstdint>

#include "shell/Export.h"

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
// in first.  A snapshot: read once when built, written only by save().
class HistoricalAccountsModel : public QAbstractListModel {
 public:
  enum Role {
    AccountRole = 100,
    RestorePasswordRole = 101,
    AutoLoginRole = 102,
    MaskAutoLoginRole = 103,
    UserIdRole = 104,
  };

  explicit HistoricalAccountsModel(QObject* parent = nullptr);
  ~HistoricalAccountsModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  // Writes every row with a user id while someone is signed in; nothing
  // otherwise.  Nothing is removed from the store.
  void save();

 private:
  QVector<HistoricalAccount> m_rows;
};
