#pragma once
// The bar along the bottom of the main window: the three main indexes, each
// with a direction arrow, its name and a ticker in which new values roll in
// from below, and a button that opens the stock search.
#include <deque>
#include <functional>
#include <map>
#include <string>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "stockmarket/IndexMarket.h"
#include "widgets/framework/ShellServices.h"
#include "widgets/framework/UIPlugin.h"
#include "qtservices/GuiThread.h"
#include "widgets/framework/FennimorUtil.h"

class QParallelAnimationGroup;

// One line of the ticker: the value with its change, in the change's colour.
class IndexPanel : public QWidget {
 public:
  explicit IndexPanel(QWidget* parent = nullptr);
  void SetData(float last, float change, unsigned short flags);
  void SetArrowVisible(bool visible) { m_arrow->setVisible(visible); }
  QLabel* TextLabel() const { return m_text; }

  static QString Text(float last, float change, unsigned short flags);

 private:
  QLabel* m_text;
  QLabel* m_arrow;
};

// Two panels placed by position: a new value slides up from below while the
// shown one slides out at the top.  Values arriving during a roll wait.
class RollIndexWidget : public QWidget {
 public:
  explicit RollIndexWidget(QWidget* parent = nullptr);
  void SetData(float last, float change, unsigned short flags);
  void UpdateData(float last, float change, unsigned short flags);
  void SetArrowsVisible(bool visible);
  // The width the panels' texts take, and who is told when a text changes.
  int FiguresWidth() const;
  void SetFiguresChanged(std::function<void()> changed) { m_figuresChanged = std::move(changed); }

  bool IsRolling() const { return m_rolling; }
  int VisibleIndex() const { return m_visible; }
  int Pending() const { return static_cast<int>(m_queue.size()); }
  IndexPanel* Panel(int index) const { return m_panels.at(index); }

 private:
  struct Value {
    float last;
    float change;
    unsigned short flags;
  };
  void Roll();

  void FiguresChanged() const;

  bool m_rolling = false;
  int m_duration;
  std::function<void()> m_figuresChanged;
  int m_visible = 0;
  std::deque<Value> m_queue;
  std::map<int, IndexPanel*> m_panels;
};

class CBarItem : public QWidget {
  Q_OBJECT

 public:
  explicit CBarItem(QWidget* parent = nullptr);
  void SetCode(const QString& code) { m_code = code; }
  const QString& Code() const { return m_code; }
  void SetIndexName(const QString& name);
  void SetIndexValue(float last, float change, unsigned short flags);
  void UpdateIndexValue(float last, float change, unsigned short flags);
  void SetRollArrowsVisible(bool visible) { m_roll->SetArrowsVisible(visible); }

  // What the item needs beside its name and ticker (the arrow and the gaps
  // after it and after the name), its name whole, and its figures.
  int PartsWidth() const;
  int NameWidth() const;
  int LeastNameWidth() const;
  int FiguresWidth() const { return m_roll->FiguresWidth(); }
  // The name elided to `nameWidth` where it has less than it needs, the
  // ticker `tickerWidth` wide.
  void Fit(int nameWidth, int tickerWidth);

  QLabel* ArrowLabel() const { return m_arrow; }
  QLabel* NameLabel() const { return m_name; }
  RollIndexWidget* Ticker() const { return m_roll; }

 private:
  void SetArrow(float change, unsigned short flags);

  QString m_code;
  QString m_fullName;
  QLabel* m_arrow;
  QLabel* m_name;
  RollIndexWidget* m_roll;
};

class CWindowStateBar : public QWidget, public IIndexMarketObserver, public quorvane::UIPluginBase {
  Q_OBJECT

 public:
  explicit CWindowStateBar(const shell::Services& services, QWidget* parent = nullptr);
  ~CWindowStateBar() override;

  quorvane::EModuleCommand GetDescriptor() override { return quorvane::MODULE_STATE_BAR; }
  QWidget* PluginWidget() override { return this; }
  void InitializePlugin() override;

  // Index subject's worker thread.
  void OnUpdate(const IndexMarketSummaries& summaries) override;

  CBarItem* Item(const QString& code) const;
  QPushButton* SearchButton() const { return m_search; }

 signals:
  void LanuchGlobalSearch();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void initializeUI();
  void OnIndexMarkets(const IndexMarketSummaries& summaries);
  // Shares the bar's width among the items: see the source.
  void FitItems();

  QHBoxLayout* m_itemsLayout = nullptr;
  QPushButton* m_search = nullptr;
  std::map<std::wstring, CBarItem*> m_items;
  shell::Services m_services;
  IIndexMarket* m_market = nullptr;
  // Taken on the GUI thread when the object is made; the service's
  // threads post their answers against it.
  const lumisk::GuiGuard m_gui{this};
};
