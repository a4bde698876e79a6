#pragma once
// The strip of information buttons under a stock's chart and the stacked
// area that shows the chosen page.  Which buttons a symbol may use follows
// the kind of the current stock.
#include <QList>
#include <QMap>
#include <QWidget>

#include "marketviews/Export.h"
#include "stockmarket/CurrentStock.h"

class DropDataControl;
class QBoxLayout;
class QButtonGroup;
class QPushButton;
class QStackedWidget;

namespace stock {
enum InfoType {
  kInfoNews = 1,         // 资讯
  kInfoF10 = 2,          // F10: a dialog, no page
  kInfoBillboard = 3,    // 龙虎榜
  kInfoAnnouncement = 4, // 公告
  kInfoPlate = 5,        // 板块
  kInfoUnusual = 6,      // 异动详情
  kInfoPlateStocks = 7,  // 股票
};
}  // namespace stock
Q_DECLARE_METATYPE(stock::InfoType)

class CHARVELLA_EXPORT ExtraneousInfoToolBar : public QWidget, public ICurrentStockObserver {
  Q_OBJECT

 public:
  // With the current-stock subject to follow (none: follows nothing).
  ExtraneousInfoToolBar(ICurrentStock* subject, QWidget* parent);
  ~ExtraneousInfoToolBar() override;

  QPushButton* AddButton(const QString& text, int type);
  void UpdateButtons();
  void ClickButton(int type);
  int CurrentType() const;
  void SetDisplayExpanded(bool shown);
  bool IsDisplayExpanded() const;
  // 1 stock, 2 an index with unusual events, 3 another index, 4 a plate.
  void SetSymbolKind(int kind);
  static int SymbolKind(const std::wstring& symbol);
  QPushButton* Button(int type) const;
  DropDataControl* DateControl() const { return m_date; }
  QPushButton* MinimizeButton() const { return m_minimize; }

  void OnUpdate(const CurrentStockItem& item) override;

 signals:
  void MinimizeDisplayWindow(bool shown);
  void ButtonClicked(stock::InfoType type);
  void DateClicked(ushort year, ushort month, ushort day);

 private:
  void OnInfoButtonClicked();
  void OnMinimizeClicked();
  void ApplyButtonTable(const QMap<int, bool>& table);

  ICurrentStock* m_subject = nullptr;
  bool m_displayShown = true;
  int m_kind = 0;
  QMap<QPushButton*, int> m_types;
  QList<QPushButton*> m_buttons;
  QPushButton* m_minimize = nullptr;
  QPushButton* m_lastClicked = nullptr;
  DropDataControl* m_date = nullptr;
  QBoxLayout* m_buttonLayout = nullptr;
  QButtonGroup* m_group = nullptr;
};

class CHARVELLA_EXPORT DisplayWindow : public QWidget {
  Q_OBJECT

 public:
  explicit DisplayWindow(QWidget* parent = nullptr);
  ~DisplayWindow() override;
  void AddWidget(QWidget* page, int type);
  QWidget* CurrentPage() const;

 public slots:
  void MinimizeWindow(bool shown);
  void ButtonClicked(stock::InfoType type);

 private:
  QMap<int, QWidget*> m_pages;
  QStackedWidget* m_stack = nullptr;
};
