#pragma once

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <vector>

#include "newscenter/NewsTypes.h"
#include "newscenter/TelegraphTypes.h"
#include "widgets/framework/ShellServices.h"
#include "shell/Export.h"
#include "usercenter/UserTypes.h"
#include "widgets/controls/FlashOrder.h"
#include "widgets/controls/FlashRow.h"

class QLabel;
class QPushButton;
class CLabelBrowser;
class LabelLink;
class CollectionStatusUpdateMsg;
class NearViewRows;
class QScrollArea;
class TelegraphWidgetDay;

namespace telegraph {
// A flash's time: the low 32 bits of a seconds field, in China time.
QDateTime FlashTime(uint64_t seconds);
// The same time as seconds since 1970: what ordering and comparing need.
int64_t FlashSeconds(uint64_t sortScore);
}  // namespace telegraph

// The 30-pixel day header: date and weekday; with the title shown (the
// page's fixed header) also the product title and the refresh rhythm.
class CTelegraphSeparateItem : public QWidget {
  Q_OBJECT

 public:
  CTelegraphSeparateItem(QWidget* parent, int showTitle);

  // An invalid date is ignored.
  void SetDate(QDate date);
  QDate GetDate() const { return m_date; }
  QString DateText() const;
  void SetFirst(bool first);

 private:
  QDate m_date;
  int m_showTitle;
  QLabel* m_dateLabel = nullptr;
};

// One flash: time, rich text, and in its footer the read and comment
// counts, collect and comments.
class CTelegraphWidgetItem : public FlashRow {
  Q_OBJECT

 public:
  explicit CTelegraphWidgetItem(const shell::Services& services, QWidget* parent = nullptr);
  ~CTelegraphWidgetItem() override;

  void SetTelegraphData(const TelegraphItem& item);
  int GetTelegraphId() const { return m_item.id; }
  QDateTime GetTelegraphTime() const;
  const TelegraphItem& Data() const { return m_item; }
  void SetReadNumber(int number);
  void SetCommentNumber(int number);
  void SetCollected(int status);
  bool IsCollected() const { return m_collected; }
  void SetTopState(bool notTop);

  // Children by role, for the page's owners and tests.
  CLabelBrowser* Text() const { return m_text; }
  QLabel* ReadNumber() const { return m_readNumber; }
  LabelLink* CommentNumber() const { return m_commentNumber; }
  LabelLink* CollectLabel() const { return m_collectLabel; }
  QPushButton* CollectButton() const { return m_collectButton; }
  QWidget* Frame() const { return Background(); }
  // The day whose rows hold this widget now (the one of the flash it shows).
  TelegraphWidgetDay* OwningDay() const;

 protected:
  int TextHeight(int width) const override;
  int FooterHeight() const override;
  void ArrangeFooter(int top) override;
  void enterEvent(QEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private slots:
  void ShowCommentWidget();
  void CollectionSlots();
  void RemoveCollection();
  void SetCollectionStyle(bool value);

 private:
  const shell::Services m_services;

  void ToggleCollection();
  // Asks the collection service to add (or remove) the shown flash.
  void AskCollection(bool add);
  void OnAddCollectionResult(AccessError error);
  void OnRemoveCollectionResult(AccessError error);
  void ShowFailure(const QString& text);
  int FooterPartsHeight() const;

  friend class TelegraphRows;
  QPointer<TelegraphWidgetDay> m_day;  // the day of the flash the row shows
  TelegraphItem m_item;
  QLabel* m_readLabel = nullptr;
  QLabel* m_readNumber = nullptr;
  LabelLink* m_commentNumber = nullptr;
  QPushButton* m_commentButton = nullptr;
  CLabelBrowser* m_text = nullptr;
  QColor m_background{"#1c1e22"};
  QWidget* m_collectBox = nullptr;
  LabelLink* m_collectLabel = nullptr;
  QPushButton* m_collectButton = nullptr;
  bool m_collected = false;
  bool m_textSet = false;  // the text shows m_item's content
};

class TelegraphRows;

// One day of the page: its date, its header (made on first use, a row of
// the page's column above the day's flashes but for the first day's) and
// what the page asks of its flashes.  The flashes themselves are rows of the
// page's `TelegraphRows`, which makes and deletes its days.
class TelegraphWidgetDay : public QObject {
  Q_OBJECT

 public:
  TelegraphWidgetDay(TelegraphRows* rows, QDate date);
  ~TelegraphWidgetDay() override;

  void AddTelegraph(const TelegraphItem& item);
  bool RemoveTelegraph(int id);
  bool ModifyTelegraph(const TelegraphItem& item);
  bool UpdateCountInfo(unsigned long id, const CountInfo& counts);
  bool UpdateCollectionStatus(CollectionStatusUpdateMsg* message);
  // The shown flash with this id, or null (its row is made on the way).
  CTelegraphWidgetItem* FindTelegraph(int id);
  QDate GetDate() const { return m_date; }
  unsigned int GetEarliestTime() const;
  bool IsLastRemoved() const { return m_lastRemoved; }
  void SetHeaderVisible(bool visible);
  void SetFirst(bool first);
  // Made on first use.
  CTelegraphSeparateItem* GetSeparateItem();
  int Count() const { return m_count; }
  // The row of the flash at `index`, made on the way.
  CTelegraphWidgetItem* ItemAt(int index);

 signals:
  void MessageEmpty();

 private:
  friend class TelegraphRows;

  TelegraphRows* const m_rows;
  const QDate m_date;
  int m_count = 0;
  bool m_lastRemoved = false;
  int64_t m_earliest = -1;  // the earliest flash's seconds, -1 with none
  QPointer<CTelegraphSeparateItem> m_header;
};

// The page's rows as one list, newest first: each day's header (but the
// first day's, which the page's fixed header stands in for) above the day's
// flashes.  A flash is kept as data and found by its id and time; its row's
// widget is one of those a `NearViewRows` column makes near its view.
class TelegraphRows : public QObject {
  Q_OBJECT

 public:
  // The rows live in `area`'s widget; past `keptRows` widgets a row coming
  // into view takes a far row's (0: the column's default, none made ahead).
  TelegraphRows(const shell::Services& services, QScrollArea* area, int keptRows);
  ~TelegraphRows() override;

  NearViewRows* Column() const { return m_column; }
  int DayCount() const { return static_cast<int>(m_days.size()); }
  TelegraphWidgetDay* DayAt(int index) const;
  int IndexOfDay(const TelegraphWidgetDay* day) const;
  // The day of `date`, made when there is none.
  TelegraphWidgetDay* Day(QDate date);
  // Takes a day that has no flash left away.
  void RemoveDay(TelegraphWidgetDay* day);
  // The rows of day `index`, its header's included, in the column's widget.
  QRect DayArea(int index) const;
  // How many days' headers (the first day's: its first row) lie at or
  // above `y`.
  int DaysAbove(int y) const;

  // The flash with this id, as last set, and its day; null when not shown.
  const TelegraphItem* FindFlash(int id) const;
  TelegraphWidgetDay* DayOfFlash(int id) const;
  // The row of the flash with this id, made on the way, or null.
  CTelegraphWidgetItem* FlashWidget(int id);
  // The day the flash was taken from, or null when it is not shown.
  TelegraphWidgetDay* RemoveFlash(int id);
  bool ModifyFlash(const TelegraphItem& item);
  bool SetCounts(int id, const CountInfo& counts);
  bool SetCollected(int id, int status);

 private:
  friend class TelegraphWidgetDay;
  struct Row {
    TelegraphWidgetDay* day = nullptr;
    bool header = false;
    int id = 0;              // the flash's; 0 for a header
    int64_t seconds = 0;     // the time the flash is ordered by
    FlashPlace Place() const;
  };

  void AddFlash(TelegraphWidgetDay* day, const TelegraphItem& item);
  const TelegraphItem& FlashOf(int row) const { return m_flashes.constFind(m_rows[row].id).value(); }
  // The first row of `day` (its header's when it has one), and whether the
  // day has a header's row.
  int FirstRow(const TelegraphWidgetDay* day) const;
  bool HasHeaderRow(const TelegraphWidgetDay* day) const;
  void AddHeaderRow(TelegraphWidgetDay* day);
  void RemoveHeaderRow(TelegraphWidgetDay* day);
  bool IsFirstOfDay(int row) const;
  void SetTopStateOf(int row);
  CTelegraphWidgetItem* WidgetOf(int row) const;
  void Fill(int row, CTelegraphWidgetItem* widget);
  int Estimate(int row, int width) const;
  void Measured(CTelegraphWidgetItem* widget, int height);
  void KeepWhatTheRowLearnt(const CTelegraphWidgetItem* widget);

  const shell::Services m_services;
  QWidget* m_host = nullptr;
  NearViewRows* m_column = nullptr;
  // New flashes go in at the top: a deque moves only the rows before them.
  std::deque<Row> m_rows;
  FlashPlaces m_places;
  // The flashes' records by id, apart from the rows: a flash put in moves
  // the small rows before or after it.
  QHash<int, TelegraphItem> m_flashes;
  std::vector<TelegraphWidgetDay*> m_days;  // newest first
  int m_estimatedFor = 0;  // the estimates' generation the rows' heights use
};
