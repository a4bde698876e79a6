/*
 * Serves the help list as a read-only table. The constructor fills the headings and rows once, and
 * the overrides answer the view's questions from them; alignment and the hovered row come from the
 * base class.
 */
#include "ShortCutKeyModel.h"

ShortCutKeyModel::ShortCutKeyModel(QObject* parent) : CustomTableModel(parent) {
  m_labels << QStringLiteral("QuorvanePC客户端快捷键") << QStringLiteral("功能说明");
  // Plain text with no link to the key table in ShortCutKey.cpp, so a key changed there has to be
  // changed here by hand.
  m_rows = {
      {"Insert", "将当前个股加入自选股"},   {"Delete", "删除自选股中的个股"},
      {"Enter", "查看光标所在个股详情"},    {"Esc/Backspace", "返回上一画面"},
      {"Ctrl+K", "查看快捷键列表"},         {"F3", "上证大盘"},
      {"F4", "深证大盘"},                   {"F5/Enter", "切换分时、K线"},
      {"F6", "查看自选股列表"},             {"F7", "K线图全屏"},
      {"F10", "查看公司资讯"},              {"PageUp", "查看上一只股票详情"},
      {"PageDown", "查看下一只股票详情"},   {"↑", "放大K线/分时图"},
      {"↓", "缩小K线/分时图"},              {"←", "向左平移十字线"},
      {"→", "向右平移十字线"},
  };
  SetDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

ShortCutKeyModel::~ShortCutKeyModel() = default;

// A cell has no children, so a valid parent gives 0, as Qt expects of a table model.
int ShortCutKeyModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows.size(); }

int ShortCutKeyModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : m_labels.size();
}

QVariant ShortCutKeyModel::data(const QModelIndex& index, int role) const {
  const int row = index.row();
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      // An invalid index has row and column -1 and gets no value; a position past the end gets an
      // empty string.
      if (row < 0 || column < 0) return {};
      if (row >= m_rows.size()) return QString();
      if (column == 0) return m_rows[row].key;
      if (column == 1) return m_rows[row].description;
      return QString();
    case Qt::TextAlignmentRole:
      if (column < 0) return {};
      return GetColumAilgnment(column);
    case Qt::BackgroundRole:
      // An invalid index reports row -1, so without the isValid test it would match a hover row of
      // -1.
      if (index.isValid() && row == GetHoverRow()) return GetHoverColor();
      return {};
    default:
      return {};
  }
}

QVariant ShortCutKeyModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role == Qt::DisplayRole && orientation == Qt::Horizontal && section >= 0 && section < m_labels.size())
    return m_labels[section];
  if (role == Qt::TextAlignmentRole && section >= 0) return GetColumAilgnment(section);
  return {};
}
