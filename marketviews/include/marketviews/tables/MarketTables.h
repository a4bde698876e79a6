#pragma once
// The live market tables: one segment's stocks, the plates, a plate's
// constituents or the watch-list in a CustomTableView with frozen code and
// name columns (StockMarketPlateTableWidget), and the short rankings that
// fill a tile without scrolling (StockRankingTableWidget).
//
// Both keep their model's market subject running only while shown, turn
// clicks into typed signals and offer the watch-list menu.  GUI thread only;
// the models hand their replies over themselves.
#include <QList>
#include <QMetaType>
#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <string>

#include "marketviews/Export.h"
#include "stockmarket/CurrentStock.h"
#include "stockmarket/MarketTypes.h"
#include "widgets/framework/ShellServices.h"

class CustomTableView;
class HSStockMarketModel;
class HSStockRankingModel;
class OptionStockModel;
class PlateDetailsStockModel;
class PlateStockMarketModel;
class PlateStockRankingModel;
class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QTimer;

class CHARVELLA_EXPORT StockMarketPlateTableWidget : public QWidget {
  Q_OBJECT

 public:
  enum TableType { kStockTable = 1, kPlateTable = 2, kConstituentTable = 3, kOptionalTable = 4 };

  // 1 stock list, 2 plate list, 3 plate constituents, 4 watch-list; any
  // other type gives an empty table.
  StockMarketPlateTableWidget(const shell::Services& services, int type, QWidget* parent);
  ~StockMarketPlateTableWidget() override;

  // The stock list's segment (stock::StockType); the shown one does nothing.
  void SetStockType(int stockType);
  // The plate list's kind (stock::PlateType); the shown one does nothing.
  void SetPlateType(int plateType);

  // The pages' shortcuts: add the current row to the watch-list, remove it
  // after asking (the prompt placed against `parent`), open it.
  void AddOptionalStock();
  void DeleteOptionalStock(QWidget* parent);
  void OpenCurrentItem();

  CustomTableView* Table() const { return m_table; }
  // Null until the first right click.
  QMenu* Menu() const { return m_menu; }
  QAction* OptionalAction() const { return m_optionalAction; }

 public slots:
  void DoubleCilckItemSlots(const QModelIndex& index);
  void CilckRightMenu(const QPoint& pos);
  void CilckItemSlots(const QModelIndex& index);

 signals:
  void DoubleClickStock(const QString& symbol);
  // sort_key is the list's server sort key, sort_type 1 ascending, 2 descending.
  void DoublePlateInfo(const QString& symbol, stock::PlateType stock_type, int sort_key, int sort_type);
  void DoubleStockInfo(const QString& symbol, stock::StockType stock_type, int sort_key, int sort_type);
  void DoubleOptionalInfo(const QString& symbol, int sort_key, int sort_type);
  void ClickStock(const QString& symbol, const QString& name);

 protected:
  // For the ranking subclass: fields only, nothing built.
  StockMarketPlateTableWidget(const shell::Services& services, QWidget* parent);

  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

  // kind 0 the row's code, 1 its name; empty for an invalid index or a row
  // without data.
  virtual QString GetRowSymbol(const QModelIndex& index, int kind);
  // Emits the double-click signal that fits the model; nothing for "".
  virtual void OpenSymbol(const QString& symbol);

  // The base's part of showing: select the remembered row, then report the
  // current row shortly after (the ranking calls it after its own resume).
  void ShowHandling();
  void ReapplyStyle();
  void ShowRightMenu(bool onOptional, const QString& symbol);
  // Columns widen to the values in view after every change of the model.
  void FollowContentsWidths();

  const shell::Services m_services;
  CustomTableView* m_table = nullptr;
  QHBoxLayout* m_layout = nullptr;

 private:
  void InitializeUI();
  void InitModel(int type);
  void SetColumnWidths(int type);
  void ReportCurrentRow();
  void MarkFirstRow();
  void OnOptionalRow(int row);
  void ToggleOptional();
  // The shared removal prompt; true when the user confirmed (or earlier
  // ticked "do not ask again").
  static bool ConfirmRemoval(QWidget* anchor);

  OptionStockModel* m_optionModel = nullptr;
  HSStockMarketModel* m_stockModel = nullptr;
  PlateStockMarketModel* m_plateModel = nullptr;
  PlateDetailsStockModel* m_detailsModel = nullptr;
  int m_stockType = 0;
  int m_plateType = 0;
  QMenu* m_menu = nullptr;
  QAction* m_detailsAction = nullptr;
  QAction* m_optionalAction = nullptr;
  bool m_onOptional = false;
  QString m_menuSymbol;
  bool m_firstRightClick = true;
  int m_optionalCurrentRow = 0;
  bool m_firstRowPending = false;
  // The short delay after a show before the current row is reported.
  QTimer* m_showTimer = nullptr;
};

class CHARVELLA_EXPORT StockRankingTableWidget : public StockMarketPlateTableWidget, public ICurrentStockObserver {
  Q_OBJECT

 public:
  // The watch-list ranking (short form).
  StockRankingTableWidget(const shell::Services& services, QWidget* parent);
  // A stock ranking of a segment (0: none until a current index picks one).
  StockRankingTableWidget(const shell::Services& services, int stockType, bool fiveMinute, bool pool,
                          QWidget* parent);
  // A plate ranking of a kind (kNoPlate: none until a current plate picks
  // one); the enum type tells it from the stock ranking's constructor.
  StockRankingTableWidget(const shell::Services& services, stock::PlateType plateType, bool pool, bool follow,
                          QWidget* parent);
  ~StockRankingTableWidget() override;

  // A pool ranking takes its segment or plate kind from an index or plate.
  void SetCurrentSymbol(const std::wstring& symbol);
  // The table clicked last, or null.
  static StockRankingTableWidget* GetSelectedTable();

  // From the current-stock subject: only copied and posted.
  void OnUpdate(const CurrentStockItem& item) override;

  HSStockRankingModel* StockRankingModel() const { return m_stockRanking; }
  PlateStockRankingModel* PlateRankingModel() const { return m_plateRanking; }
  OptionStockModel* OptionalRankingModel() const { return m_optionRanking; }
  // The watch-list ranking's notice over its empty table (null for the others).
  QLabel* EmptyNotice() const { return m_emptyNotice; }
  // Rows fixed at the first paint (0 before it and for a pool ranking).
  int VisibleRows() const { return m_visibleRows; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  QString GetRowSymbol(const QModelIndex& index, int kind) override;
  void OpenSymbol(const QString& symbol) override;

 private slots:
  static void ClearSectionList(StockRankingTableWidget* widget);

 private:
  void InitializeUI(bool pool);
  void InitStockRanking(int stockType);
  void InitPlateRanking(int plateType);
  void InitOptionalRanking();
  void SetColumnWidths();
  bool ScrollsSideways() const;
  // Fixes the rows that fit, once.
  void FirstPaint();
  void FollowCurrentStock();
  template <class F>
  void WithSubject(F f);

  HSStockRankingModel* m_stockRanking = nullptr;
  PlateStockRankingModel* m_plateRanking = nullptr;
  OptionStockModel* m_optionRanking = nullptr;
  QLabel* m_emptyNotice = nullptr;
  int m_visibleRows = 0;
  bool m_firstPaint = true;
  bool m_pool = false;
  bool m_follow = false;
  bool m_fiveMinute = false;
  int m_appliedPlateType = 0;
  int m_appliedIndexType = 0;
  bool m_attached = false;
  // Taken on the GUI thread at construction: the context of the posts.
  QPointer<QObject> m_guard;

  static QList<StockRankingTableWidget*> s_tables;
  static StockRankingTableWidget* s_selected;
};

Q_DECLARE_METATYPE(StockRankingTableWidget*)
