#pragma once
// The panorama's news-flash tile: the telegraph publisher's flashes grouped
// by day (China time), newest first, one row per flash id; older pages come
// when the list is scrolled to its end, and a newer flash arriving while the
// reader is further down raises a bar back to the top.
#include <QWidget>

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include <QDate>
#include <QFont>
#include <QString>

#include "marketviews/Export.h"
#include "marketviews/tiles/InfoTabServices.h"
#include "newscenter/Observer.h"
#include "newscenter/TelegraphTypes.h"
#include "qtservices/GuiThread.h"
#include "widgets/controls/FlashColumn.h"
#include "widgets/controls/FlashRow.h"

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
  // The time of a flash's score, and its date on the strip.
  void SetTime(uint64_t score);
  void SetContent(const QString& text);
  void SetTelegraphId(int id) { m_id = id; }
  int GetTelegraphId() const { return m_id; }
  void SetShowUrl(const std::wstring& url) { m_showUrl = url; }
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
  uint64_t m_time = 0;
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
    // Its own time, its score's low 32 bits, which it shows (ShownScore);
    // 32 bits keep the row as small as it was: rows are moved on inserts.
    uint32_t seconds = 0;
    FlashPlace place;
    QString content;
    std::wstring showUrl;
    bool highlight = false;
    bool timeHighlight = false;  // the time keeps the flag the flash came with
    bool showDate = false;
    FlashPlace Place() const { return place; }
  };
  CPanoramaTelegraphItem* MakeItem(QWidget* parent);
  void FillItem(int index, CPanoramaTelegraphItem* item) const;
  int Estimate(const Row& row, int width);
  void InsertRow(const TelegraphItem& item);
  void RefreshDateLabels();
  void ShowBackToTopBar();
  void HideBar();
  NearViewRows::Delegate Delegate();

  stock::InfoServices m_services;
  QScrollArea* m_scrollArea = nullptr;
  QScrollBar* m_scrollBar = nullptr;
  QWidget* m_itemsWidget = nullptr;
  QWidget* m_backWidget = nullptr;
  std::unique_ptr<FlashColumn<Row>> m_column;
  uint64_t m_newestScore = 0;
  bool m_firstUpdate = true;
  bool m_earlierInFlight = false;
  bool m_newFlash = false;
  QTimer* m_barTimer = nullptr;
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
