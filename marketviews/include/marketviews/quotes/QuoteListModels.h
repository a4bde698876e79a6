#pragma once
// The paged quote lists: one A-share segment (HSStockMarketModel) and the
// industry or concept plates (PlateStockMarketModel).  The list has a row for
// every entry of the segment, but only the rows the view shows are asked for,
// sorted by the server, and what arrives is cached by absolute row.
//
// A reply is placed by the key it was delivered for: the observer reads its
// key when the subject calls it and posts it with the rows; the GUI thread
// drops the reply unless that key is still the model's, so a reply queued
// before a scroll, a segment or a sort change never fills the new window.
#include <map>
#include <utility>
#include <vector>

#include "marketviews/quotes/StockModel.h"
#include "stockmarket/RankedMarket.h"

// What a column of a quote list shows.
enum class QuoteColumn {
  kSeq, kCode, kPlateCode, kName, kLast, kChange, kDiff, kTr, kAmt, kVol, kBuy, kSell, kPe, kHigh, kLow,
  kOpen, kPreClose, kAmp, kMarketValue, kVolumeRatio, kCommissionRatio,
};

class CHARVELLA_EXPORT QuoteListModel : public StockModel, public IStockMarketItemsObserver {
  Q_OBJECT

 public:
  ~QuoteListModel() override;

  int GetCurrentSortKey() const { return sortKey_; }
  // kind 0 the row's symbol, 1 its name.  A row not loaded yet answers empty
  // and is remembered: the reply that loads it emits ResetClickRow.
  QString GetRowSymbol(int row, int kind);
  // Rows held in the cache.
  int CachedRows() const { return static_cast<int>(rows_.size()); }

  void UpdateSectionModel(int first, int last) override;
  void UpdateSortOrderModel(int column, Qt::SortOrder order) override;
  // A cell's change mark, reported once: reading it clears it.
  int GetItmeChangeColor(int row, int column) override;

  // On the subject's worker thread: copies and posts.
  void OnUpdate(const StockMarketItems& items) override;

 protected:
  // The subject key of both lists: list type, sort, rows [start, end).
  struct ListKey {
    int type = 0;
    int sortKey = 0;
    int sortType = 2;
    int start = 0;
    int end = 0;
    bool operator==(const ListKey& o) const {
      return type == o.type && sortKey == o.sortKey && sortType == o.sortType && start == o.start && end == o.end;
    }
  };
  // The program log's four lines, each followed by " %d 至 %d".
  struct LogTexts {
    const wchar_t* request;
    const wchar_t* switched;
    const wchar_t* sorted;
    const wchar_t* reply;
  };

  QuoteListModel(const shell::Services& services, std::vector<std::pair<QString, QuoteColumn>> columns,
                 LogTexts texts, bool refreshWhenPaused, QObject* parent);

  void SetListType(int type);
  int ListType() const { return type_; }

  // The subject, from the GUI thread (ReadKey from the worker too).
  virtual int ListSize(int type) = 0;
  virtual bool ReadKey(ListKey* key) = 0;
  virtual void WriteKey(const ListKey& key) = 0;
  virtual bool Paused() = 0;
  virtual void Refresh() = 0;

  QString GetItemText(int row, int column) const override;
  QColor GetItemColor(int row, int column) const override;

 private:
  void Rekey(int start, int end, const wchar_t* logText, bool onlyWhenActive);
  void ApplyReply(const ListKey& key, const StockMarketItems& items);

  std::vector<QuoteColumn> columns_;
  LogTexts texts_;
  bool refreshWhenPaused_;
  int type_ = 0;
  int sortKey_ = 4;
  std::map<int, StockMarketItem> rows_;
  bool hasKey_ = false;
  ListKey key_;
  bool initFirstRowPending_ = false;
  bool resetClickRowPending_ = false;
  bool pendingRowWanted_ = false;
  int pendingRow_ = 0;
  bool changeMarksEnabled_ = true;
};

// One A-share segment (stock::StockType 1 to 5), 20 columns.
class CHARVELLA_EXPORT HSStockMarketModel : public QuoteListModel {
  Q_OBJECT

 public:
  explicit HSStockMarketModel(const shell::Services& services, QObject* parent = nullptr);
  ~HSStockMarketModel() override;

  // 0 is ignored.  Empties the cache, moves the window to the top and asks.
  void SetStockType(int stockType);
  int GetStockType() const { return ListType(); }

 protected:
  int ListSize(int type) override;
  bool ReadKey(ListKey* key) override;
  void WriteKey(const ListKey& key) override;
  bool Paused() override;
  void Refresh() override;
};

// The industry (1) or concept (2) plates, 18 columns.
class CHARVELLA_EXPORT PlateStockMarketModel : public QuoteListModel {
  Q_OBJECT

 public:
  explicit PlateStockMarketModel(const shell::Services& services, QObject* parent = nullptr);
  ~PlateStockMarketModel() override;

  void SetPlateType(int plateType);
  int GetPlateType() const { return ListType(); }

 protected:
  int ListSize(int type) override;
  bool ReadKey(ListKey* key) override;
  void WriteKey(const ListKey& key) override;
  bool Paused() override;
  void Refresh() override;
};
