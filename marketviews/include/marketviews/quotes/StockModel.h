#pragma once
// The base of every market table model: cell texts, fonts and colours turned
// into item roles, the header labels, the server sort key of each column,
// the window of rows last asked for, the list palette, and a repaint of that
// window whenever the watch-list changes (a name's colour may have changed).
//
// Threads: the model lives on the GUI thread.  Market subjects call the
// subclasses' observers on their worker threads; an observer only copies what
// it was given and posts it with lumisk::PostToGui against the model's guard,
// so an update still queued when the model dies is dropped.
#include <QColor>
#include <QFont>
#include <QPointer>
#include <QStringList>

#include <map>

#include "marketviews/Export.h"
#include "widgets/framework/ShellServices.h"
#include "widgets/table/CustomTableModel.h"

class OptionalStockMessage;

class CHARVELLA_EXPORT StockModel : public CustomTableModel {
  Q_OBJECT

 public:
  explicit StockModel(const shell::Services& services, QObject* parent = nullptr);
  ~StockModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // Plain stores and loads: a subclass that changes the row count brackets
  // the change with beginResetModel / endResetModel itself.
  void SetHeaderLabels(const QStringList& labels);
  void SetRowCount(int count);
  int GetRowCount() const;
  void SetColumnCount(int count);
  int GetColumnCount() const;
  void SetSortType(int sortType);
  int GetSortType() const;
  void SetFirstRow(int row);
  int GetFirstRow() const;
  void SetLastRow(int row);
  int GetLastRow() const;

  // A column keeps the first key it is given; an unknown column's key is 0,
  // which no server list sorts by.
  void AddSortKey(int column, int key);
  int GetSortKey(int column) const;

  void SetDefaultColor(const QColor& color);
  QColor GetRiseColor() const;
  QColor GetFallColor() const;
  // The watch-list colour when the symbol is on the account's watch-list,
  // else the default colour.
  QColor GetOptionalColor(const std::wstring& symbol) const;

  void OnOptionalStockMessage(OptionalStockMessage* message);

 signals:
  // The first data of a newly chosen list arrived: select the first row.
  void InitFirstRow();
  // The rows under the selection changed: read the selected row again.
  void ResetClickRow();

 protected:
  virtual QString GetItemText(int row, int column) const = 0;
  virtual QFont GetItemFont(int row, int column) const;
  virtual QColor GetItemColor(int row, int column) const;

  QColor DefaultColor() const { return defaultColor_; }
  // Rise colour above 0, fall colour below, the default colour at 0.
  QColor SignColor(double value) const;
  // dataChanged over rows first..last, all columns, clamped to the rows the
  // model has; nothing when no row is left.
  void EmitRowsChanged(int first, int last);
  // Taken on the GUI thread at construction: the context of every post.
  const QPointer<QObject>& Guard() const { return guard_; }

  // The frame's services: the market's subjects and the watch-list.
  const shell::Services m_services;

 private:
  int sortType_ = 2;
  int rowCount_ = 0;
  int columnCount_ = 0;
  QStringList headerLabels_;
  std::map<int, int> sortKeys_;
  int firstRow_ = 0;
  int lastRow_ = 0;
  QColor riseColor_{"#ff3758"};
  QColor fallColor_{"#08f3b3"};
  QColor defaultColor_{"#cccccc"};
  QPointer<QObject> guard_;
};
