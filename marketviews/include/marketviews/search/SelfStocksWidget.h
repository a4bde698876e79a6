#pragma once
// The left column of the watch-list page: a search bar over the watch-list.
// Typing opens a preview of the matching stocks, plates and indexes below
// the bar (or a one-line notice when nothing matches); choosing a row there,
// or a click on the watch-list, makes the symbol current.
#include <QWidget>
#include <memory>
#include <vector>

#include "marketviews/Export.h"
#include "widgets/framework/ShellServices.h"
#include "stockmarket/MarketTypes.h"

class QAction;
class QLabel;
class QStandardItemModel;
class SearchEdit;
class StockList;
class StockSortFilterProxyModel;
class StockTableView;

class CHARVELLA_EXPORT SelfStocksWidget : public QWidget {
  Q_OBJECT

 public:
  explicit SelfStocksWidget(const shell::Services& services, QWidget* parent = nullptr);
  ~SelfStocksWidget() override;

  void DeleteSelectedStock();

  SearchEdit* Edit() const { return m_edit; }
  StockList* List() const { return m_list; }
  StockTableView* PreviewTable() const { return m_table; }
  QWidget* Preview() const { return m_preview.get(); }
  QLabel* NoResultLabel() const { return m_noResult.get(); }
  QWidget* SearchBar() const { return m_bar; }
  QAction* ClearAction() const { return m_clear; }

 signals:
  void RowClicked(const QString& code);
  // A symbol chosen in the search preview, after it became current.
  void SearchRowChosen(const QString& code);

 public slots:
  // Puts the preview back under the search bar after the window moved.
  void NativeParentWindowMove();

 private slots:
  void TextChanged(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  // The preview and the notice are windows of their own: they go with the page.
  void hideEvent(QHideEvent* event) override;

 private:
  const shell::Services m_services;
  void InitializeUI();
  void InitiAStock(stock::StockType type);
  void InitiPStock(stock::PlateType type);
  void InitiIStock(stock::IndexType type);
  void MakeCurrent(const QString& code);
  bool ApplicationEvent(QObject* watched, QEvent* event);

  QStandardItemModel* m_source = nullptr;
  StockSortFilterProxyModel* m_proxy = nullptr;
  QAction* m_clear = nullptr;
  SearchEdit* m_edit = nullptr;
  QWidget* m_bar = nullptr;
  StockList* m_list = nullptr;
  // Top-level windows of their own, below the search bar.
  std::unique_ptr<QLabel> m_noResult;
  StockTableView* m_table = nullptr;
  std::unique_ptr<QWidget> m_preview;
};
