/*
 * Follows the current stock and shows its announcements page by page. The outer widget observes
 * the stock, and the list holds the code set through SetSymbol, the entries shown and a per-stock
 * cache. Ask sends a request; the answer comes to the list's OnUpdate, perhaps on another thread,
 * and is posted on to ApplyAnnouncements. Rows are laid out singly or in pairs depending on the
 * width. A double click travels as a hash id from the row to the list, which owns the announcement
 * window.
 */
#pragma once
// The stock-detail page's announcement tab: the current stock's
// announcements two to a row (one where two leave a title too little room),
// 20 a page in both directions, remembered for the last 20 stocks; a double
// click opens the announcement window.
#include <QWidget>

#include <atomic>
#include <list>
#include <memory>
#include <string>
#include <utility>

#include "marketviews/Export.h"
#include "marketviews/tiles/InfoTabServices.h"
#include "newscenter/StockAnnouncement.h"
#include "qtservices/GuiThread.h"
#include "stockmarket/CurrentStock.h"

class QLabel;
class QScrollArea;
class QScrollBar;
class QStackedLayout;
class QVBoxLayout;
class CStockAnnouncementDetailWidget;

class CHARVELLA_EXPORT CStockAnnouncementItem : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kDateWidth = 80;

  explicit CStockAnnouncementItem(QWidget* parent = nullptr);

  // One announcement in the whole row: the right half and the split go.
  void SetSingle(bool single);
  bool Single() const { return m_single; }
  // The width a title label gets in a row of that width, one or two a row.
  int TitleRoom(int rowWidth, bool single) const;

  void SetLeftHashId(const std::wstring& id) { m_left.hashId = id; }
  void SetLeftTitle(const std::wstring& title);
  void SetLeftUrl(const std::wstring& url) { m_left.url = url; }
  void SetLeftTime(unsigned long long time);
  void SetRightHashId(const std::wstring& id) { m_right.hashId = id; }
  void SetRightTitle(const std::wstring& title);
  void SetRightUrl(const std::wstring& url) { m_right.url = url; }
  void SetRightTime(unsigned long long time);

  std::wstring LeftHashId() const { return m_left.hashId; }
  std::wstring RightHashId() const { return m_right.hashId; }
  QLabel* LeftTitleLabel() const { return m_left.title; }
  QLabel* RightTitleLabel() const { return m_right.title; }
  QLabel* LeftDateLabel() const { return m_left.date; }
  QLabel* RightDateLabel() const { return m_right.date; }

 signals:
  // Carries only the hash id, so the receiver need not know which half was clicked, but has to
  // find the entry itself.
  void StockAnnouncementItemDoubleClicked(std::wstring hashId);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Both sides of a row share this shape, so MakeHalf, SetTitle and SetTime serve either one.
  // titleText holds the whole title while the label may show a shortened one.
  struct Half {
    std::wstring hashId, titleText, dateText, url;
    unsigned long long time = 0;
    QWidget* widget = nullptr;
    QLabel* title = nullptr;
    QLabel* date = nullptr;
  };
  QWidget* MakeHalf(Half& half, const char* name);
  void SetTitle(Half& half, const std::wstring& title, int width);
  void SetTime(Half& half, unsigned long long time);
  // Has to start from titleText: a label already cut for a narrow row could not grow back when the
  // row widens.
  void Reelide();

  Half m_left;
  Half m_right;
  QLabel* m_split = nullptr;
  bool m_single = false;
};

class CHARVELLA_EXPORT CStockAnnouncementList : public QWidget, public IStockAnnouncementObserve {
  Q_OBJECT

 public:
  static constexpr int kPage = 20;
  static constexpr int kCacheSize = 20;
  static constexpr int kEvicted = 11;
  // In milliseconds, so 4 seconds.
  static constexpr int kGuardMs = 4000;
  // Two a row while each title has room for this many Han characters.
  static constexpr int kTitleChars = 20;

  CStockAnnouncementList(const stock::InfoServices& services, QWidget* parent = nullptr);
  // Defined out of line: the unique_ptr to the detail window needs that class complete when it is
  // destroyed.
  ~CStockAnnouncementList() override;

  void SetSymbol(const std::wstring& code);
  // The subject's thread (or inside Attach): posts, clears the request flag.
  void OnUpdate(const StockAnnouncement& record) override;
  void ApplyAnnouncements(const StockAnnouncement& record);
  void RefreshItems();
  void CacheAnnouncements(const std::wstring& code, const std::list<StockAnnouncementEntry>& list);
  // Returns whether the code was found and hands the entries out through the second argument. As a
  // const method it cannot move a hit within the cache, so looking a stock up does not by itself
  // make it more recent.
  bool FindCachedAnnouncements(const std::wstring& code, std::list<StockAnnouncementEntry>& list) const;

  // Counts rows, not announcements: a page of 20 makes 10 rows in pairs and 20 rows singly, and 5
  // announcements in pairs take 3 rows.
  int RowCount() const;
  CStockAnnouncementItem* RowAt(int index) const;
  bool NoticeShown() const;
  bool OnePerRow() const { return m_single; }
  QScrollBar* ScrollBar() const { return m_scrollBar; }
  // OnUpdate clears the flag on the subject's thread while the page is only posted, so false does
  // not mean that the answer is already in the rows.
  bool RequestInFlight() const { return m_inFlight; }
  bool HeadRefresh() const { return m_headRefresh; }
  // A reference to the live cache, not a copy: it changes as stocks are added or dropped.
  const std::list<std::pair<std::wstring, std::list<StockAnnouncementEntry>>>& Cache() const { return m_cache; }
  // Null while no window has been made; the list keeps ownership.
  CStockAnnouncementDetailWidget* DetailWindow() const { return m_detail.get(); }

 public slots:
  void OnStockAnnouncementItemDoubleClicked(std::wstring hashId);

 private slots:
  void OnScrollBarValueChanged(int value);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void ResetList();
  void AddRow();
  // Decides from the room a paired title would get. With Han characters 15 pixels wide, for
  // example, 20 of them need 300 pixels, and less room than that means one a row.
  bool SingleAt(int rowWidth);
  void Ask(bool head);
  void StartGuard();

  stock::InfoServices m_services;
  IStockAnnouncement* m_subject = nullptr;
  lumisk::GuiGuard m_gui;
  std::list<std::pair<std::wstring, std::list<StockAnnouncementEntry>>> m_cache;
  std::wstring m_code;
  std::list<StockAnnouncementEntry> m_shown;
  // Atomic because the GUI thread sets and reads it while OnUpdate clears it on the subject's
  // thread.
  std::atomic<bool> m_inFlight{false};
  bool m_headRefresh = false;
  bool m_single = false;
  std::unique_ptr<CStockAnnouncementDetailWidget> m_detail;
  // Zero means no timer: Qt gives no running timer that id.
  int m_timerId = 0;
  QWidget* m_itemsWidget = nullptr;
  QVBoxLayout* m_itemsLayout = nullptr;
  QScrollArea* m_scrollArea = nullptr;
  QScrollBar* m_scrollBar = nullptr;
  // Shows one of its pages at a time, so the rows and the notice never appear together.
  QStackedLayout* m_stack = nullptr;
  QLabel* m_notice = nullptr;
};

class CHARVELLA_EXPORT CStockAnnouncementWidget : public QWidget, public ICurrentStockObserver {
  Q_OBJECT

 public:
  explicit CStockAnnouncementWidget(QWidget* parent,
                                    const stock::InfoServices& services);
  ~CStockAnnouncementWidget() override;

  void OnUpdate(const CurrentStockItem& item) override;
  CStockAnnouncementList* List() const { return m_list; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  stock::InfoServices m_services;
  // Borrowed from the services, like the list's own subject; neither is deleted here.
  ICurrentStock* m_current = nullptr;
  lumisk::GuiGuard m_gui;
  CStockAnnouncementList* m_list = nullptr;
};
