#pragma once
// The quote block of the stock-detail panel: name and code, market phase,
// price line and a grid of captioned values whose rows follow the kind of
// symbol shown (stock, index or plate), with the add/remove watch-list
// button.  Quotes come from the single-symbol quote subject; with
// `followCurrentStock` the block follows the client's current symbol, else
// the host hands it one through SetStock.
//
// Threads: the subjects call OnUpdate on their worker threads; those copy the
// record and post it to the GUI thread against the widget's guard, so a quote
// still queued when the widget dies is dropped.
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <array>
#include <string>

#include "marketviews/Export.h"
#include "stockmarket/CurrentStock.h"
#include "stockmarket/SingleStockMarket.h"
#include "stockmarket/StockMarketState.h"
#include "widgets/framework/ShellServices.h"

class OptionalStockMessage;
class QGridLayout;
class QPushButton;

// A value label of the quote block: "--" until written.
class CHARVELLA_EXPORT LabelGrid : public QLabel {
  Q_OBJECT

 public:
  explicit LabelGrid(bool fixedWidth, QWidget* parent = nullptr);
  void SetPixmap(const QString& path);

  // A grid value asks for its 66 px column and needs its whole text: a
  // longer value widens its column, taking the room from the columns whose
  // values are shorter.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  int m_columnWidth = 0;
};

class CHARVELLA_EXPORT StockHandicapWidget : public QWidget,
                                             public IStockMarketItemObserver,
                                             public ICurrentStockObserver,
                                             public IStockMarketStateObserver {
  Q_OBJECT

 public:
  // The grid's value labels; a field whose row the current kind lacks has none.
  enum Field {
    kHigh,
    kOpen,
    kVolume,
    kLow,
    kPreClose,
    kAmount,
    kPERatio,
    kMarketValue,
    kCirculationValue,
    kAmplitude,
    kTurnoverRate,
    kPBRatio,
    kAveragePrice,
    kVolumeRatio,
    kCommissionRatio,
    kLimitUp,
    kLimitDown,
    kRisingCount,
    kFallingCount,
    kFlatCount,
    kFieldCount
  };

  StockHandicapWidget(const shell::Services& services, bool followCurrentStock, QWidget* parent = nullptr);
  ~StockHandicapWidget() override;

  // The host's symbol; ignored while following the current symbol.
  void SetStock(const std::wstring& symbol);

  // Worker threads: copied and posted.
  void OnUpdate(const StockMarketItem& item) override;
  void OnUpdate(const StockMarketState& state) override;
  // GUI thread: the new current symbol becomes the quote key at once.
  void OnUpdate(const CurrentStockItem& item) override;

  // GUI thread, synchronously from the dispatcher.
  void OnOptionalStockMessage(OptionalStockMessage* message);

  int SymbolKind() const { return m_kind; }
  QString Symbol() const { return m_symbol; }
  LabelGrid* FieldLabel(Field field) const { return m_fields[field]; }
  LabelGrid* NameLabel() const { return m_name; }
  LabelGrid* PhaseLabel() const { return m_phase; }
  LabelGrid* PhaseTimeLabel() const { return m_phaseTime; }
  LabelGrid* TradeStateLabel() const { return m_tradeState; }
  LabelGrid* LastPriceLabel() const { return m_lastPrice; }
  LabelGrid* ArrowLabel() const { return m_arrow; }
  LabelGrid* ChangeAmountLabel() const { return m_changeAmount; }
  LabelGrid* ChangeRatioLabel() const { return m_changeRatio; }
  QPushButton* WatchButton() const { return m_button; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private slots:
  void ButtonSlots(bool flage);

 private:
  void InitializeUI();
  void OnQuoteData(const StockMarketItem& item);
  void OnStateData(const StockMarketState& state);
  void SetSymbolType(int kind);
  void UpdateQuote();
  void RefreshStyle();
  // The grid's values in the largest type, down to 3 px below the skin's,
  // with which every column fits the block whole.
  void FitValues();

  // Row `row` of the grid: three caption/value pairs (a null caption leaves
  // the pair out); the object name goes on the caption.
  struct Cell {
    const char* caption;
    const char* objectName;
    Field field;
  };
  void AddRow(int row, const std::array<Cell, 3>& cells, bool fixedWidth);
  void RemoveRow(int row);

  IStockMarketItemObserver* QuoteObserver() { return this; }
  IStockMarketStateObserver* StateObserver() { return this; }
  ICurrentStockObserver* CurrentObserver() { return this; }

  QGridLayout* m_grid = nullptr;
  LabelGrid* m_name = nullptr;
  LabelGrid* m_phase = nullptr;
  LabelGrid* m_tradeState = nullptr;
  LabelGrid* m_phaseTime = nullptr;
  QPushButton* m_button = nullptr;
  LabelGrid* m_lastPrice = nullptr;
  LabelGrid* m_arrow = nullptr;
  LabelGrid* m_changeAmount = nullptr;
  LabelGrid* m_changeRatio = nullptr;
  std::array<LabelGrid*, kFieldCount> m_fields{};
  int m_kind = 0;
  int m_valueShrink = 0;  // px below the skin's type the values are drawn in
  StockMarketItem m_item;
  QString m_symbol;
  const shell::Services m_services;
  const bool m_follow;
  // Taken on the GUI thread at construction: the context of every post.
  QPointer<QObject> m_guard;
};
