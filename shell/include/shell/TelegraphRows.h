#pragma once
// The telegraph page's rows as one list, newest first: each day's header
// (but the first day's, which the page's fixed header stands in for) above
// the day's flashes.  The rows take the publisher's records whole and keep
// all that follows from them: the days, which day is first, the earliest
// flash for the next page of earlier ones.  They are a flash column
// (`FlashColumn.h`, as the mini window's and the tile's): a flash is kept as
// data and found by its id and place, and its row's widget is one of those
// the column makes near its view.
#include <QDate>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "newscenter/NewsTypes.h"
#include "newscenter/TelegraphTypes.h"
#include "widgets/controls/FlashColumn.h"
#include "widgets/controls/NearViewRows.h"
#include "widgets/framework/ShellServices.h"

class CTelegraphSeparateItem;
class CTelegraphWidgetItem;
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
  // The rows live in `area`'s widget.
  TelegraphRows(const shell::Services& services, QScrollArea* area);
  ~TelegraphRows() override;

  NearViewRows* Column() const { return m_column.View(); }

  // A refresh: its added, removed and modified flashes, in that order; then
  // the rows are placed once.
  void Apply(const ResponseTelegraphData& data);
  // A page of earlier flashes.
  void AppendEarlier(const std::list<TelegraphItem>& flashes);
  void SetCounts(const CountInfoMap& counts);
  // False when the flash is not shown.
  bool SetCollected(int id, int status);

  // The smallest sort score shown, which earlier flashes are asked below;
  // 0 with none shown.
  uint64_t EarliestSortScore() const { return m_column.EarliestScore(); }
  int DayCount() const { return static_cast<int>(m_days.size()); }
  // Newest first; null past the end.
  const TelegraphWidgetDay* DayAt(int index) const;
  // How many days' headers (the first day's: its first row) lie at or
  // above `y`.
  int DaysAbove(int y) const;

 private:
  // A day's header or a flash, of the day of `date`.
  struct Row {
    QDate date;
    uint64_t score = 0;  // the sort score the flash was placed by
    int id = 0;          // the flash's; 0 for a header
    bool header = false;
    FlashPlace Place() const;
  };

  void Insert(const TelegraphItem& item);
  void Modify(const TelegraphItem& item);
  // Takes the row of a flash out, and its day with its last flash; its
  // record stays.
  void TakeRow(int row);
  const TelegraphItem& FlashOf(int row) const { return m_flashes.constFind(m_column[row].id).value(); }
  // The day of `date`, made when there is none.
  TelegraphWidgetDay* Day(QDate date);
  TelegraphWidgetDay* ShownDay(QDate date) const;
  void RemoveDay(TelegraphWidgetDay* day);
  int IndexOfDay(QDate date) const;
  CTelegraphSeparateItem* HeaderOf(TelegraphWidgetDay* day);
  // The first row of the day of `date` (its header's when it has one), and
  // whether the day has a header's row.
  int FirstRow(QDate date) const;
  bool HasHeaderRow(QDate date) const;
  void AddHeaderRow(QDate date);
  void RemoveHeaderRow(QDate date);
  bool IsFirstOfDay(int row) const;
  void SetTopStateOf(int row);
  CTelegraphWidgetItem* WidgetOf(int row) const;
  CTelegraphWidgetItem* MakeWidget(QWidget* parent);
  void Fill(int row, CTelegraphWidgetItem* widget);
  int Estimate(int row, int width) const;
  void Measured(CTelegraphWidgetItem* widget, int height);
  void KeepWhatTheRowLearnt(const CTelegraphWidgetItem* widget);
  static NearViewRows::Delegate Delegate(TelegraphRows* rows);

  const shell::Services m_services;
  QWidget* m_host = nullptr;
  FlashColumn<Row> m_column;
  // The flashes' records by id, apart from the rows: a flash put in moves
  // the small rows before or after it.
  QHash<int, TelegraphItem> m_flashes;
  std::vector<std::unique_ptr<TelegraphWidgetDay>> m_days;  // newest first
  int m_estimatedFor = 0;  // the estimates' generation the rows' heights use
};
