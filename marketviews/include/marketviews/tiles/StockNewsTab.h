/*
 * Shows news for the current stock or plate and loads more as the user scrolls. One list class
 * does nearly everything: it observes both the current stock and the news service, keeps the
 * entries and builds an item widget for each. A change of symbol starts the list afresh, while
 * further pages are asked for from a time cursor. News answers may come on another thread and are
 * applied through ApplyStockNews on the GUI thread.
 */
#pragma once
// The stock-detail page's news tab: the news of the current stock or plate,
// 20 entries a page, further pages as the list is scrolled to its end.
#include <QWidget>

#include <atomic>
#include <list>
#include <string>

#include "marketviews/Export.h"
#include "marketviews/tiles/InfoTabServices.h"
#include "newscenter/StockNews.h"
#include "qtservices/GuiThread.h"
#include "stockmarket/CurrentStock.h"

class QLabel;
class QScrollArea;
class QScrollBar;
class QStackedLayout;
class QVBoxLayout;

class CHARVELLA_EXPORT CStockNewsItem : public QWidget {
  Q_OBJECT

 public:
  CStockNewsItem(const stock::InfoServices& services, QWidget* parent = nullptr);

  void SetTime(unsigned long long ctime);
  void SetUrl(const std::wstring& url) { m_showUrl = url; }
  void SetIcon(int kind);
  void SetText(const std::wstring& text);
  // The entry's text as the label's markup: escaped, plain web links kept
  // (shown, not opened).
  static QString ContentMarkup(const std::wstring& text);

  // Stays -1 until SetIcon has been given a kind.
  int IconKind() const { return m_iconKind; }
  QLabel* DateLabel() const { return m_dateLabel; }
  QLabel* IconLabel() const { return m_iconLabel; }
  QLabel* ContentLabel() const { return m_contentLabel; }

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  stock::InfoServices m_services;
  std::wstring m_dateText;
  int m_iconKind = -1;
  std::wstring m_text;
  std::wstring m_showUrl;
  unsigned long long m_ctime = 0;
  QLabel* m_dateLabel = nullptr;
  QLabel* m_iconLabel = nullptr;
  QLabel* m_contentLabel = nullptr;
};

// Two observer interfaces meet here, told apart only by the argument type of OnUpdate. Both
// overloads must stay declared in this class, or one would hide the other.
class CHARVELLA_EXPORT CStockNewsList : public QWidget, public IStockNewsObserve, public ICurrentStockObserver {
  Q_OBJECT

 public:
  // With 45 entries, for example, the pages hold 20, 20 and 5.
  static constexpr int kPage = 20;
  static constexpr int kGuardMs = 4000;

  CStockNewsList(const stock::InfoServices& services, QWidget* parent = nullptr);
  ~CStockNewsList() override;

  // The current stock (GUI thread) and the news subject's pages (its thread).
  void OnUpdate(const CurrentStockItem& item) override;
  void OnUpdate(const StockNewsInfo& info) override;

  void SetSymbol(const std::wstring& symbol);
  void ApplyStockNews(const StockNewsInfo& info);
  // Takes no arguments: the rows are built from m_entries, so that list has to be up to date
  // first.
  void RefreshItems();

  int ItemCount() const;
  CStockNewsItem* ItemAt(int index) const;
  bool NoticeShown() const;
  QScrollBar* ScrollBar() const { return m_scrollBar; }
  bool RequestInFlight() const { return m_inFlight; }

 public slots:
  void OnScrollBarValueChanged(int value);

 protected:
  void timerEvent(QTimerEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  // Paints nothing for the list widget itself; the child widgets still paint themselves.
  void paintEvent(QPaintEvent* event) override { (void)event; }
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void ResetList();
  // Older entries are addressed by time, not by page number, so news that arrives at the top
  // meanwhile does not shift the next page.
  void AskNextPage();
  void Request(unsigned long long lastTime, int refreshType);

  stock::InfoServices m_services;
  IStockNews* m_news = nullptr;
  ICurrentStock* m_current = nullptr;
  lumisk::GuiGuard m_gui;
  // Atomic because it is shared between the GUI thread and the news subject's thread.
  std::atomic<bool> m_inFlight{false};
  // Here -1 stands for no timer, where the announcement list uses 0; keep to this class's own
  // value when testing it.
  int m_timerId = -1;
  int m_type = -1;
  std::wstring m_key;
  // The cursor of the last request for older entries.
  unsigned long long m_askedLastTime = 0;
  std::list<StockNewsEntry> m_entries;
  QScrollArea* m_scrollArea = nullptr;
  QScrollBar* m_scrollBar = nullptr;
  QWidget* m_listWidget = nullptr;
  QVBoxLayout* m_listLayout = nullptr;
  QStackedLayout* m_stack = nullptr;
  QLabel* m_notice = nullptr;
};

// Only a frame around the list. Unlike the announcement tab's outer widget it observes nothing,
// since the list follows the current stock itself.
class CHARVELLA_EXPORT CStockNewsWidget : public QWidget {
  Q_OBJECT

 public:
  explicit CStockNewsWidget(QWidget* parent,
                            const stock::InfoServices& services);
  CStockNewsList* List() const { return m_list; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  CStockNewsList* m_list = nullptr;
};
