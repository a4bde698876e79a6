#pragma once
// The panorama's news-flash tile: the telegraph publisher's flashes grouped
// by day (China time), newest first, one row per flash id; older pages come
// when the list is scrolled to its end, and a newer flash arriving while the
// reader is further down raises a bar back to the top.
#include <QWidget>

#include <cstdint>
#include <deque>
#include <list>
#include <string>

#include <QDate>
#include <QFont>
#include <QString>

#include "marketviews/Export.h"
#include "marketviews/tiles/InfoTabServices.h"
#include "newscenter/Observer.h"
#include "newscenter/TelegraphTypes.h"
#include "qtservices/GuiThread.h"
#include "widgets/controls/FlashOrder.h"
#include "widgets/controls/FlashRow.h"

class NearViewRows;
class QLabel;
class QScrollArea;
class QScrollBar;
class QTimer;

// One flash of the tile: a date strip over the first flash of each day, the
// time laid over the first line of the text.
class CHARVELLA_EXPORT CPanoramaTelegraphItem : public FlashRow {
  Q_OBJECT

 public:
  CPanoramaTelegraphItem(const stock::InfoServices& services, QWidget* parent = nullptr);

  void SetHighlight(bool highlight);
  void SetTime(uint64_t score);
  void SetContent(const QString& text);
  void SetTelegraphId(int id) { m_id = id; }
  int GetTelegraphId() const { return m_id; }
  void SetSortScore(uint64_t score) { m_sortScore = score; }
  uint64_t GetSortScore() const { return m_sortScore; }
  void SetShowUrl(const std::wstring& url) { m_showUrl = url; }
  QDate GetDate() const { return m_date; }
  void SetDateVisible(bool visible);

  // The flash's text with every tag shown as text except links to http and
  // https addresses.
  static QString EscapeContent(const QString& text);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  stock::InfoServices m_services;
  uint64_t m_sortScore = 0;
  uint64_t m_time = 0;
  QDate m_date;
  int m_id = 0;
  std::wstring m_showUrl;
  bool m_highlight = false;
};

class CHARVELLA_EXPORT CPanoramaTelegraphList : public QWidget {
  Q_OBJECT

 public:
  CPanoramaTelegraphList(const stock::InfoServices& services, QWidget* parent = nullptr);
  ~CPanoramaTelegraphList() override;

  void ApplyTelegraphData(const ResponseTelegraphData& data);
  void OnEarlierTelegraph(int error, const std::list<TelegraphItem>& items);

  int ItemCount() const;
  // The row of the flash at `index` if it is made (rows are made only near
  // the view, and once the list scrolls one may be re-filled with another
  // flash), else null.
  CPanoramaTelegraphItem* MadeItemAt(int index) const;
  QWidget* BackBar() const { return m_backWidget; }
  QScrollBar* ScrollBar() const { return m_scrollBar; }
  QScrollArea* ScrollArea() const { return m_scrollArea; }
  bool EarlierRequestInFlight() const { return m_earlierInFlight; }

 public slots:
  void OnScrollBarValueChanged(int value);
  void BackToListTopSlots();
  void OnTimerOut();

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // A flash of the list; its row widget is the near-view rows' (index for
  // index).
  struct Row {
    int id = 0;
    uint64_t sortScore = 0;
    QDate date;
    QString content;
    std::wstring showUrl;
    bool highlight = false;
    bool timeHighlight = false;  // the time keeps the flag the flash came with
    bool showDate = false;
    FlashPlace Place() const { return FlashPlace{date, sortScore}; }
  };
  CPanoramaTelegraphItem* MakeItem(QWidget* parent);
  void FillItem(int index, CPanoramaTelegraphItem* item) const;
  int Estimate(const Row& row, int width);
  void InsertRow(const TelegraphItem& item);
  void RemoveRow(int index);
  void RefreshDateLabels();
  void ShowBackToTopBar();
  void HideBar();

  stock::InfoServices m_services;
  QScrollArea* m_scrollArea = nullptr;
  QScrollBar* m_scrollBar = nullptr;
  QWidget* m_itemsWidget = nullptr;
  QWidget* m_backWidget = nullptr;
  NearViewRows* m_view = nullptr;
  uint64_t m_oldestScore = UINT64_MAX;
  uint64_t m_newestScore = 0;
  bool m_firstUpdate = true;
  bool m_earlierInFlight = false;
  bool m_newFlash = false;
  QTimer* m_barTimer = nullptr;
  // In flash order (FlashOrder.h).  New flashes go in at the top: a deque
  // moves only the rows before them.
  std::deque<Row> m_rows;
  FlashPlaces m_places;
};

class CHARVELLA_EXPORT CPanoramaTelegraphWidget : public QWidget, public FlashSubscriber {
  Q_OBJECT

 public:
  explicit CPanoramaTelegraphWidget(QWidget* parent,
                                    const stock::InfoServices& services);
  ~CPanoramaTelegraphWidget() override;

  // The publisher's thread (or the subscribing one): copies and posts.
  void OnStartUpdate() override {}
  void OnUpdate(int error, const ResponseTelegraphData* data) override;
  void OnUpdateCountInfo(CountInfoMap counts) override { (void)counts; }
  virtual void OnUpdateCountInfoInMainThread(CountInfoMap counts) { (void)counts; }

  CPanoramaTelegraphList* List() const { return m_list; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void UpdateTLGData(const ResponseTelegraphData& data);

  stock::InfoServices m_services;
  CPanoramaTelegraphList* m_list = nullptr;
  ITelegraphPublisher* m_publisher = nullptr;
  lumisk::GuiGuard m_gui;
};
