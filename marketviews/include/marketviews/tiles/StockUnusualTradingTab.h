#pragma once
// The stock-detail page's dragon-tiger tab: for the current stock's listed
// days (picked in a date selector) one block per listing reason with the
// buying and selling seats, their amounts in units of ten thousand and their
// share of the day's turnover.
#include <QString>
#include <QWidget>

#include <list>
#include <string>
#include <vector>

#include "marketviews/Export.h"
#include "marketviews/tiles/InfoTabServices.h"
#include "newscenter/StockUnusualTrading.h"
#include "qtservices/GuiThread.h"
#include "stockmarket/CurrentStock.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

class CHARVELLA_EXPORT StockUnusualTradingItemWidget : public QWidget {
 public:
  explicit StockUnusualTradingItemWidget(QWidget* parent = nullptr);

  QGridLayout* BuyerGrid() const { return m_buyer; }
  QGridLayout* SellerGrid() const { return m_seller; }
  QLabel* TitleLabel() const { return m_title; }

 private:
  QGridLayout* m_buyer = nullptr;
  QGridLayout* m_seller = nullptr;
  QVBoxLayout* m_layout = nullptr;
  QLabel* m_title = nullptr;
};

class CHARVELLA_EXPORT CStockUnusualTradingWidget : public QWidget,
                                                    public IStockUnusualTradingObserve,
                                                    public ICurrentStockObserver {
  Q_OBJECT

 public:
  explicit CStockUnusualTradingWidget(QWidget* parent,
                                      const stock::InfoServices& services);
  ~CStockUnusualTradingWidget() override;

  void OnUpdate(const CurrentStockItem& item) override;
  void OnUpdate(const StockUnusualTradingInfo& info) override;
  void SetSymbol(const std::wstring& code);
  void ClearTradingInfo();
  void ApplyTradingInfo(const StockUnusualTradingInfo& info);
  void RefreshRows();

  // An amount in units of ten thousand, 2 decimals ("9876.54").
  static QString FormatWan(double amount);
  // amount's share of the day's total with 2 decimals and "%"; "--" without
  // a total.
  static QString FormatShare(double amount, double total);

  QComboBox* DateSelector() const { return m_dates; }
  const std::vector<StockUnusualTradingItemWidget*>& Blocks() const { return m_blocks; }
  bool NoticeShown() const;
  QWidget* LayoutWidget() const { return m_layoutWidget; }

 public slots:
  void SelectDate(int index);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void FillGrid(QGridLayout* grid, const std::vector<UnusualTradingSeat>& seats, bool buy);

  stock::InfoServices m_services;
  IStockUnusualTrading* m_subject = nullptr;
  ICurrentStock* m_current = nullptr;
  lumisk::GuiGuard m_gui;
  std::wstring m_code;
  std::vector<std::wstring> m_dateList;
  std::wstring m_selectedDate;
  double m_dayAmount = 0;
  std::list<UnusualTradingGroup> m_days;
  UnusualTradingGroup m_selectedDay;
  QVBoxLayout* m_layout = nullptr;
  QWidget* m_layoutWidget = nullptr;
  QScrollArea* m_scrollArea = nullptr;
  QStackedLayout* m_stack = nullptr;
  QLabel* m_notice = nullptr;
  QComboBox* m_dates = nullptr;
  std::vector<StockUnusualTradingItemWidget*> m_blocks;
};
