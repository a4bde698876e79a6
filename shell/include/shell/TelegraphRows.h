#pragma once
// The telegraph page's rows as one list, newest first: each day's header
// (but the first day's, which the page's fixed header stands in for) above
// the day's flashes.  The rows take the publisher's records whole and keep
// all that follows from them: the days, which day is first, the earliest
// flash for the next page of earlier ones.  A flash is kept as data and
// found by its id and time; its row's widget is one of those a
// `NearViewRows` column makes near its view.
#include <QDate>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <vector>

#include "newscenter/NewsTypes.h"
#include "newscenter/TelegraphTypes.h"
#include "widgets/controls/FlashOrder.h"
#include "widgets/framework/ShellServices.h"

class CTelegraphSeparateItem;
class CTelegraphWidgetItem;
class NearViewRows;
class QScrollArea;

// One day of the page: its date, how many flashes it shows, and its header,
// made when its row first is (the first day's has no row).
struct TelegraphWidgetDay {
  QDate date;
  int count = 0;
  QPointer<CTelegraphSeparateItem> header;
};

class TelegraphRows : public QObject {
  Q_OBJECT

 public:
  // The rows live in `area`'s widget; past `keptRows` widgets a row coming
  // into view takes a far row's (0: the column's default, none made ahead).
  TelegraphRows(const shell::Services& services, QScrollArea* area, int keptRows);
  ~TelegraphRows() override;

  NearViewRows* Column() const { return m_column; }

  // A refresh: its added, removed and modified flashes, in that order; then
  // the rows are placed once.
  void Apply(const ResponseTelegraphData& data);
  // A page of earlier flashes.
  void AppendEarlier(const std::list<TelegraphItem>& flashes);
  void SetCounts(const CountInfoMap& counts);
  // False when the flash is not shown.
  bool SetCollected(int id, int status);

  // The smallest sort score shown, which earlier flashes are asked below:
  // all bits set before the first flash, 0 once the last has gone.
  uint64_t EarliestSortScore() const { return m_earliest; }
  int DayCount() const { return static_cast<int>(m_days.size()); }
  // Newest first; null past the end.
  const TelegraphWidgetDay* DayAt(int index) const;
  // The rows of day `index`, its header's included, in the column's widget.
  QRect DayArea(int index) const;
  // How many days' headers (the first day's: its first row) lie at or
  // above `y`.
  int DaysAbove(int y) const;

 private:
  struct Row {
    TelegraphWidgetDay* day = nullptr;
    bool header = false;
    int id = 0;           // the flash's; 0 for a header
    int64_t seconds = 0;  // the time the flash is ordered by
    FlashPlace Place() const;
  };

  void Insert(const TelegraphItem& item);
  void Modify(const TelegraphItem& item);
  // Takes the flash of `row` out, and its day with its last flash.
  void TakeFlash(int row);
  const TelegraphItem& FlashOf(int row) const { return m_flashes.constFind(m_rows[row].id).value(); }
  // The day of `date`, made when there is none.
  TelegraphWidgetDay* Day(QDate date);
  void RemoveDay(TelegraphWidgetDay* day);
  int IndexOfDay(const TelegraphWidgetDay* day) const;
  CTelegraphSeparateItem* HeaderOf(TelegraphWidgetDay* day);
  // The first row of `day` (its header's when it has one), and whether the
  // day has a header's row.
  int FirstRow(const TelegraphWidgetDay* day) const;
  bool HasHeaderRow(const TelegraphWidgetDay* day) const;
  void AddHeaderRow(TelegraphWidgetDay* day);
  void RemoveHeaderRow(TelegraphWidgetDay* day);
  bool IsFirstOfDay(int row) const;
  void SetTopStateOf(int row);
  CTelegraphWidgetItem* WidgetOf(int row) const;
  CTelegraphWidgetItem* MakeWidget(QWidget* parent);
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
  std::vector<std::unique_ptr<TelegraphWidgetDay>> m_days;  // newest first
  uint64_t m_earliest = ~0ull;
  int m_estimatedFor = 0;  // the estimates' generation the rows' heights use
};
