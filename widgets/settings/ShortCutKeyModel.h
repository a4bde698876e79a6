/*
 * Declares the model behind the shortcut help list, whose rows and headings are fixed at
 * construction.
 */
#pragma once

#include <QStringList>
#include <QVector>

#include "widgets/table/CustomTableModel.h"

// The fixed table of the shortcut help list: the key and what it does.
class ShortCutKeyModel : public CustomTableModel {
  Q_OBJECT

 public:
  explicit ShortCutKeyModel(QObject* parent = nullptr);
  ~ShortCutKeyModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  // One line of the list: column 0 shows key, column 1 shows description.
  struct Row {
    QString key;
    QString description;
  };
  // Its size is the column count, while data() has text for columns 0 and 1.
  QStringList m_labels;
  QVector<Row> m_rows;
};
