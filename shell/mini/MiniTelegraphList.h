#pragma once

#include <QDate>
#include <QFont>
#include <QWidget>

#include <QHash>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <vector>

#include "newscenter/NewsTypes.h"
#include "newscenter/TelegraphTypes.h"
#include "widgets/controls/FlashColumn.h"
#include "widgets/controls/FlashRow.h"
#include "widgets/framework/ShellServices.h"

class QLabel;
class QScrollArea;
class QScrollBar;
class QTimer;

// One flash of the mini window's column: an optional date strip, the time
// laid over the first line of the text, and the read count below the text.
class MiniTelegraphItem : public FlashRow {
  Q_OBJECT

 public:
  explicit MiniTelegraphItem(QWidget* parent);
  ~MiniTelegraphItem() override;

  // The time of a flash's score, and its date on the strip.
  void SetTime(uint64_t score);
  void SetContent(const QString& text);
  void SetReadCount(int count);
  void SetId(int id) { m_id = id; }
  int GetId() const { return m_id; }
  void SetRed(bool on);
  void ShowDate(bool on);
  // The strip's form for a flash, whatever the item showed before: while
  // the flash never topped the column, the wide form a new item has (no
  // "broad" property); after that, wide (`broad`) or narrow, its "broad"
  // property saying which.
  void SetStripForm(bool everNarrow, bool broad);
  // The text's hover colour, as the mouse entering and leaving sets it.
  void SetHovered(bool on);

  QLabel* ReadCountLabel() const { return m_readCountLabel; }

  // The items' style sheet.
  static QString StyleSheet();
  static bool IsFontInstalled(const QString& family);
  // Non-breaking spaces before the text: at least as wide as the time.
  static int IndentSpaces();

 protected:
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;
  int FooterHeight() const override;
  void ArrangeFooter(int top) override;

 private:
  void InitializeUI();
  void LoadStyle();
  // The height of the read count's single line, which its digits never
  // change: asked once per font.
  int ReadCountHeight() const;

  QLabel* m_readCountLabel = nullptr;
  mutable QFont m_readCountFont;
  mutable int m_readCountHeight = -1;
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
  QScrollArea* ScrollArea() const { return m_scrollArea; }
  bool IsLoadingEarlier() const { return m_loadingEarlier; }

 signals:
  void ShowMiniTelegraph();

 public slots:
  void OnScrollBarValueChanged(int value);
  void TelegraphPopNewClick(bool checked);

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  const shell::Services m_services;

  void InitializeUI();
  void LoadStyle();
  void ShowPopNew(const ResponseTelegraphData& data, bool markedOnly);
  // A flash of the column; its widget, once it comes near the view, is the
  // rows' (index for index).
  struct Row {
    int id = 0;
    // Its own time, its score's low 32 bits, which it shows (ShownScore);
    // 32 bits keep the row as small as it was: rows are moved on inserts.
    uint32_t seconds = 0;
    FlashPlace place;
    QString content;
    int readCount = 0;
    bool red = false;
    bool showDate = false;
    bool broad = true;
    // The strip was once the narrow one (the flash topped the column): its
    // wide form is then the one the "broad" property gives.
    bool narrowed = false;
    FlashPlace Place() const { return place; }
  };
  // The rows whose strips may have changed, [from, to], kept across the
  // inserts and removals of one update.
  struct Touched {
    int from = -1;
    int to = -1;
    void Inserted(int at);
    void Removed(int at);
  };
  void InsertRow(const TelegraphItem& flash, Touched* touched);
  void RemoveRow(int index, Touched* touched);
  MiniTelegraphItem* MakeItem(QWidget* parent);
  void FillItem(int index, MiniTelegraphItem* item) const;
  int Estimate(const Row& row, int width);
  void UpdateDateLabels(const Touched& touched);
  void OnEarlierTelegraph(int error, const std::list<TelegraphItem>& flashes);
  NearViewRows::Delegate Delegate();

  QScrollArea* m_scrollArea = nullptr;
  QScrollBar* m_scrollBar = nullptr;
  QWidget* m_itemsWidget = nullptr;
  std::unique_ptr<FlashColumn<Row>> m_column;
  bool m_firstUpdate = true;
  uint64_t m_newest = 0;
  bool m_loadingEarlier = false;
};
