#pragma once
// The keyboard-wizard pop-up: a search line over every stock, plate and
// index of the reference data.  The shell hands it the first typed character
// and shows it; Up, Down and Return choose a row, which leaves with
// RowDbClicked.  Esc, the close button, a press outside and the
// application's deactivation hide it.
#include <QMap>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

#include "marketviews/Export.h"
#include "widgets/framework/ShellServices.h"
#include "stockmarket/MarketTypes.h"

class QKeyEvent;
class QLabel;
class QStandardItemModel;
class SearchEdit;
class StockSortFilterProxyModel;
class StockTableView;

class CHARVELLA_EXPORT QuickSearchStock : public QWidget {
  Q_OBJECT

 public:
  explicit QuickSearchStock(const shell::Services& services, QWidget* parent = nullptr);
  ~QuickSearchStock() override;

  // Stores the character until the next show, which types it into the line
  // once its window is active.  Characters handed while that typing is
  // still due (keys that reached another window first) follow it in order.
  void SetSearchContent(const QString& content);
  // The search line's text (for Charvella's own tests; others read Edit()).
  CHARVELLA_NO_EXPORT QString Content() const;

  SearchEdit* Edit() const { return m_edit; }
  StockTableView* Table() const { return m_table; }
  QLabel* NoResultLabel() const { return m_noResult; }

 signals:
  void RowDbClicked(const QString& symbol);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private slots:
  void FilterStock(const QString& content);
  void ClickClose();

 private:
  const shell::Services m_services;
  void InitializeUI();
  void InitAlphabet();
  void InitiAStock(stock::StockType type);
  void InitiPStock(stock::PlateType type);
  void InitiIStock(stock::IndexType type);
  void ReplayPending();
  // Row height that fills the table with whole rows.
  void FitRows();
  bool ApplicationEvent(QObject* watched, QEvent* event);

  QLabel* m_noResult = nullptr;
  SearchEdit* m_edit = nullptr;
  StockTableView* m_table = nullptr;
  QStandardItemModel* m_source = nullptr;
  StockSortFilterProxyModel* m_proxy = nullptr;
  QMap<QString, int> m_alphabet;
  QString m_pending;
  // From a show with a pending character until it is typed (40 ms after the
  // show, once the window is active or it waited long enough): keys reaching
  // the line meanwhile are held and follow it, characters handed meanwhile
  // join it.
  bool m_replayDue = false;
  QTimer m_replayTimer;
  QTimer m_activationWait;
  int m_naturalRowHeight = 0;  // the style's, before FitRows changes it
  std::vector<std::unique_ptr<QKeyEvent>> m_held;
};
