#pragma once

#include <QDate>
#include <QWidget>

#include <QHash>

#include <cstdint>
#include <list>
#include <vector>

#include "newscenter/NewsTypes.h"
#include "newscenter/TelegraphTypes.h"
#include "widgets/framework/ShellServices.h"

class QLabel;
class QScrollArea;
class QScrollBar;
class QVBoxLayout;

// One flash of the mini window's column: an optional date strip, the time
// laid over the first line of the text, and the read count.
class MiniTelegraphItem : public QWidget {
  Q_OBJECT

 public:
  explicit MiniTelegraphItem(QWidget* parent);
  ~MiniTelegraphItem() override;

  void SetTime(unsigned long long seconds);
  void SetContent(const QString& text);
  void SetReadCount(int count);
  void SetId(int id) { m_id = id; }
  int GetId() const { return m_id; }
  void SetSortScore(unsigned long long score) { m_sortScore = score; }
  unsigned long long GetSortScore() const { return m_sortScore; }
  void SetRed(bool on);
  void ShowDate(bool on);
  void SetBroad(bool on);
  QDate GetDate() const { return m_date; }

  QLabel* DateLabel() const { return m_dateLabel; }
  QLabel* TimeLabel() const { return m_timeLabel; }
  QLabel* ContentLabel() const { return m_contentLabel; }
  QLabel* ReadCountLabel() const { return m_readCountLabel; }

  static bool IsFontInstalled(const QString& family);
  // Non-breaking spaces before the text: at least as wide as the time.
  static int IndentSpaces();

 protected:
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void InitializeUI();
  void LoadStyle();

  QLabel* m_contentLabel = nullptr;
  QVBoxLayout* m_contentLayout = nullptr;
  QLabel* m_dateLabel = nullptr;
  QLabel* m_timeLabel = nullptr;
  QLabel* m_readCountLabel = nullptr;
  QWidget* m_background = nullptr;
  bool m_broad = true;
  unsigned long long m_sortScore = 0;
  unsigned long long m_time = 0;
  QDate m_date;
  int m_id = 0;
};

// The mini window's scrolling column of flashes, newest first and grouped by
// day; loads older flashes at the end and decides on the new-flash toast.
class MiniTelegraphList : public QWidget {
  Q_OBJECT

 public:
  MiniTelegraphList(const shell::Services& services, QWidget* parent);
  ~MiniTelegraphList() override;

  void UpdateData(const ResponseTelegraphData* data);
  void UpdateCountInfo(const CountInfoMap* counts);

  int ItemCount() const;
  MiniTelegraphItem* ItemAt(int index) const;
  QScrollArea* ScrollArea() const { return m_scrollArea; }
  bool IsLoadingEarlier() const { return m_loadingEarlier; }
  uint64_t OldestSortScore() const { return m_oldest; }

 signals:
  void ShowMiniTelegraph();

 public slots:
  void OnScrollBarValueChanged(int value);
  void TelegraphPopNewClick(bool checked);

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  const shell::Services m_services;

  void InitializeUI();
  void LoadStyle();
  void ShowPopNew(const ResponseTelegraphData& data, bool markedOnly);
  MiniTelegraphItem* MakeItem(const TelegraphItem& flash);
  void InsertItem(MiniTelegraphItem* item);
  MiniTelegraphItem* FindItem(int id) const;
  void PutItem(int index, MiniTelegraphItem* item);
  void TakeItem(MiniTelegraphItem* item);
  void UpdateDateLabels();
  void OnEarlierTelegraph(int error, const std::list<TelegraphItem>& flashes);

  // The items, top to bottom, in blocks of a few dozen, each with its own
  // layout: a change lays out its block and the list of blocks, not every
  // item of the column.
  QVBoxLayout* m_itemsLayout = nullptr;
  std::vector<QWidget*> m_blocks;
  std::vector<MiniTelegraphItem*> m_items;
  QHash<int, MiniTelegraphItem*> m_byId;
  QScrollArea* m_scrollArea = nullptr;
  QScrollBar* m_scrollBar = nullptr;
  QWidget* m_itemsWidget = nullptr;
  uint64_t m_oldest = ~0ull;
  bool m_firstUpdate = true;
  uint64_t m_newest = 0;
  bool m_loadingEarlier = false;
};
