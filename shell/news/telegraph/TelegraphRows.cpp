#include "shell/TelegraphRows.h"

#include <QScrollArea>
#include <QTextDocument>

#include <algorithm>

#include "base/ProgramLog.h"
#include "shell/TelegraphItems.h"
#include "widgets/controls/CLabelBrowser.h"
#include "widgets/controls/RowEstimate.h"

namespace {

// What a shown row tells about all rows: the width it leaves for its text,
// the height it adds to the text's lines and the text's font.  Rows not made
// yet are given a height from these; a made row measures itself.
RowEstimate& PageEstimates() {
  static RowEstimate estimate;
  return estimate;
}

constexpr int kPageLineHeight = 23;  // the text's line-height
constexpr int kGuessedFlashHeight = 78;
constexpr int kDayHeaderHeight = 30;
// The row widgets the page keeps: about a dozen screens' worth, made while
// idle.  Past it a row far from the view gives its widget to a row coming
// into it: a re-fill costs a fraction of a new widget, which must be styled
// part by part.
constexpr int kKeptRows = 120;

// Days are kept newest first.
auto DayAfter(QDate date) {
  return [date](const std::unique_ptr<TelegraphWidgetDay>& day) { return day->date > date; };
}

}  // namespace

FlashPlace TelegraphRows::Row::Place() const {
  // A day's header lies above its flashes.
  return FlashPlace{date, header ? ~0ull : score};
}

NearViewRows::Delegate TelegraphRows::Delegate(TelegraphRows* rows) {
  NearViewRows::Delegate delegate;
  delegate.create = [rows](QWidget* parent) { return rows->MakeWidget(parent); };
  delegate.kept = [rows](int row) -> QWidget* {
    const Row& kept = rows->m_column[row];
    return kept.header ? rows->HeaderOf(rows->ShownDay(kept.date)) : nullptr;
  };
  delegate.fill = [rows](int row, QWidget* widget) {
    if (!rows->m_column[row].header) rows->Fill(row, static_cast<CTelegraphWidgetItem*>(widget));
  };
  delegate.estimate = [rows](int row, int width) { return rows->Estimate(row, width); };
  delegate.giveBack = [rows](QWidget* widget) {
    rows->KeepWhatTheRowLearnt(static_cast<CTelegraphWidgetItem*>(widget));
    return true;
  };
  delegate.measured = [rows](int row, QWidget* widget, int height) {
    if (!rows->m_column[row].header) rows->Measured(static_cast<CTelegraphWidgetItem*>(widget), height);
  };
  return delegate;
}

TelegraphRows::TelegraphRows(const shell::Services& services, QScrollArea* area)
    : QObject(area), m_services(services), m_host(area->widget()), m_column(area, Delegate(this)) {
  m_column.View()->SetRowsMadeAhead(kKeptRows);
  m_column.View()->SetRowsKept(kKeptRows);
}

TelegraphRows::~TelegraphRows() = default;

void TelegraphRows::Apply(const ResponseTelegraphData& data) {
  // Nothing paints between these changes (one GUI-thread task), and the
  // column places its rows once, after them.
  for (const TelegraphItem& item : data.added) Insert(item);
  for (unsigned long removed : data.removed) {
    const int id = static_cast<int>(removed);
    WriteProgramLogNoMask(L"移除电报条目ID：%d", id);
    const int row = m_column.Find(id);
    if (row < 0) continue;
    TakeRow(row);
    m_flashes.remove(id);
  }
  for (const TelegraphItem& item : data.modified) Modify(item);
  m_column.Place();
}

void TelegraphRows::AppendEarlier(const std::list<TelegraphItem>& flashes) {
  for (const TelegraphItem& item : flashes) Insert(item);
  m_column.Place();
}

void TelegraphRows::Insert(const TelegraphItem& item) {
  Row fresh;
  fresh.date = FlashPlace::Of(item.sort_score).date;
  fresh.score = item.sort_score;
  fresh.id = item.id;
  // The record goes in before the row, whose estimate reads it; a flash
  // that moves brings its record once its old row is out (that row's
  // widget leaves what it learnt with the old one).
  if (!m_flashes.contains(item.id)) m_flashes.insert(item.id, item);
  const int at = m_column.Put(fresh, [this, &item](int shown) {
    TakeRow(shown);
    m_flashes[item.id] = item;
  });
  if (at < 0) {
    WriteProgramLogNoMask(L"新增电报条目ID：%d时，该条目已存在", item.id);
    return;
  }
  // A flash of its day below it was the day's first and gets its line
  // above; a new day has none (and makes its header's row here).
  const bool dayBelow = at + 1 < m_column.Count() && m_column[at + 1].date == fresh.date;
  ++Day(fresh.date)->count;
  if (dayBelow) SetTopStateOf(at + 1);
}

void TelegraphRows::TakeRow(int at) {
  const QDate date = m_column[at].date;
  // The widget waits for the next row made (a new flash takes it), far
  // cheaper than making and styling a new one.
  m_column.Take(at);
  TelegraphWidgetDay* day = ShownDay(date);
  --day->count;
  if (at < m_column.Count() && m_column[at].date == date) SetTopStateOf(at);
  if (day->count == 0) RemoveDay(day);
}

void TelegraphRows::Modify(const TelegraphItem& item) {
  WriteProgramLogNoMask(L"修改电报条目ID：%d", item.id);
  const int at = m_column.Find(item.id);
  if (at < 0) return;
  // Its place does not change, whatever its time now.
  m_flashes[item.id] = item;
  m_column.Update(at);
}

void TelegraphRows::SetCounts(const CountInfoMap& counts) {
  for (const auto& entry : counts) {
    const int id = static_cast<int>(entry.first);
    const int at = m_column.Find(id);
    if (at < 0) continue;
    TelegraphItem& flash = m_flashes[id];
    flash.reading_num = entry.second.reading_num;
    flash.comment_num = entry.second.comment_num;
    if (CTelegraphWidgetItem* widget = WidgetOf(at)) {
      widget->SetReadNumber(flash.reading_num);
      widget->SetCommentNumber(flash.comment_num);
    }
  }
}

bool TelegraphRows::SetCollected(int id, int status) {
  const int at = m_column.Find(id);
  if (at < 0) return false;
  m_flashes[id].collection = status != 0;
  if (CTelegraphWidgetItem* widget = WidgetOf(at)) widget->SetCollected(status);
  return true;
}

// ---- days ----

const TelegraphWidgetDay* TelegraphRows::DayAt(int index) const {
  return index >= 0 && index < DayCount() ? m_days[index].get() : nullptr;
}

int TelegraphRows::IndexOfDay(QDate date) const {
  const auto it = std::partition_point(m_days.begin(), m_days.end(), DayAfter(date));
  return it != m_days.end() && (*it)->date == date ? static_cast<int>(it - m_days.begin()) : -1;
}

TelegraphWidgetDay* TelegraphRows::ShownDay(QDate date) const { return m_days[IndexOfDay(date)].get(); }

TelegraphWidgetDay* TelegraphRows::Day(QDate date) {
  const auto it = std::partition_point(m_days.begin(), m_days.end(), DayAfter(date));
  if (it != m_days.end() && (*it)->date == date) return it->get();
  const bool first = it == m_days.begin();
  auto made = std::make_unique<TelegraphWidgetDay>();
  made->date = date;
  TelegraphWidgetDay* day = made.get();
  m_days.insert(it, std::move(made));
  // Every day but the first has its header's row: the new one's, or, for a
  // new first day, the old first day's.
  if (DayCount() > 1) AddHeaderRow(first ? m_days[1]->date : date);
  return day;
}

void TelegraphRows::RemoveDay(TelegraphWidgetDay* day) {
  const int at = IndexOfDay(day->date);
  // The row of the day's header goes (for the first day: the next day's,
  // which becomes first and shows no header of its own).
  if (DayCount() > 1) RemoveHeaderRow(at == 0 ? m_days[1]->date : day->date);
  // A row of the column's widget, which would keep it to the page's end.
  if (day->header) day->header->deleteLater();
  m_days.erase(m_days.begin() + at);
}

CTelegraphSeparateItem* TelegraphRows::HeaderOf(TelegraphWidgetDay* day) {
  if (!day->header) {
    // Made in the column's widget when its row is first made: a header made
    // and styled for each new day was most of taking in a new day's flashes.
    day->header = new CTelegraphSeparateItem(m_host, 0);
    day->header->SetDate(day->date);
    // Shown by the column only, as its row.
    day->header->hide();
  }
  return day->header;
}

int TelegraphRows::FirstRow(QDate date) const {
  const auto it =
      std::partition_point(m_column.begin(), m_column.end(), [date](const Row& row) { return row.date > date; });
  return static_cast<int>(it - m_column.begin());
}

bool TelegraphRows::HasHeaderRow(QDate date) const {
  const int first = FirstRow(date);
  return first < m_column.Count() && m_column[first].header && m_column[first].date == date;
}

void TelegraphRows::AddHeaderRow(QDate date) {
  Row row;
  row.date = date;
  row.header = true;
  const int at = FirstRow(date);
  m_column.InsertOther(at, row);
  // Its first flash is no longer the column's first row.
  if (at + 1 < m_column.Count()) SetTopStateOf(at + 1);
}

void TelegraphRows::RemoveHeaderRow(QDate date) {
  if (HasHeaderRow(date)) m_column.TakeOther(FirstRow(date));
}

int TelegraphRows::DaysAbove(int y) const {
  // Their rows lie in the days' order.
  const NearViewRows* column = m_column.View();
  const auto it = std::partition_point(m_days.begin(), m_days.end(), [this, column, y](const auto& day) {
    const int first = FirstRow(day->date);
    return (first < column->Count() ? column->Top(first) : 0) <= y;
  });
  return static_cast<int>(it - m_days.begin());
}

// ---- row widgets ----

CTelegraphWidgetItem* TelegraphRows::MakeWidget(QWidget* parent) {
  auto* widget = new CTelegraphWidgetItem(m_services, parent);
  widget->SetAnswerKeeper([rows = QPointer<TelegraphRows>(this)](int id, int status) {
    if (rows) rows->SetCollected(id, status);
  });
  return widget;
}

CTelegraphWidgetItem* TelegraphRows::WidgetOf(int row) const {
  return m_column[row].header ? nullptr : static_cast<CTelegraphWidgetItem*>(m_column.View()->WidgetAt(row));
}

bool TelegraphRows::IsFirstOfDay(int row) const { return row == 0 || m_column[row - 1].header; }

void TelegraphRows::SetTopStateOf(int row) {
  if (CTelegraphWidgetItem* widget = WidgetOf(row)) widget->SetTopState(!IsFirstOfDay(row));
}

void TelegraphRows::Fill(int row, CTelegraphWidgetItem* widget) {
  const TelegraphItem& flash = FlashOf(row);
  widget->SetTelegraphData(flash, ShownScore(m_column[row].Place(), flash.sort_score));
  widget->SetTopState(!IsFirstOfDay(row));
}

void TelegraphRows::KeepWhatTheRowLearnt(const CTelegraphWidgetItem* widget) {
  // A collect click answered while the row showed the flash.
  const auto flash = m_flashes.find(widget->GetTelegraphId());
  if (flash != m_flashes.end()) flash->collection = widget->IsCollected();
}

void TelegraphRows::Measured(CTelegraphWidgetItem* widget, int height) {
  const int width = widget->width();
  if (!widget->isVisible() || width <= 0) return;
  RowEstimate& estimate = PageEstimates();
  const int inset = width - widget->Text()->viewport()->width();
  if (estimate.Generation() == 0 || estimate.Inset() != inset) {
    // A pixel less: an empty text's line lays out a pixel shorter, and a
    // guess above a row's height would shrink the page as it scrolls.
    estimate.Calibrate(height - 1, std::max(1, widget->Text()->document()->lineCount()), kPageLineHeight, inset, 0,
                       widget->Text()->document()->defaultFont());
  }
  // A first shown row (or a new width of its text) calibrates the guesses
  // of every row not made yet.
  if (estimate.Generation() == m_estimatedFor) return;
  m_estimatedFor = estimate.Generation();
  m_column.View()->Reestimate();
}

int TelegraphRows::Estimate(int row, int width) const {
  if (m_column[row].header) return kDayHeaderHeight;
  RowEstimate& estimate = PageEstimates();
  if (width - estimate.Inset() <= 0) return kGuessedFlashHeight;
  return estimate.Height(QString::fromStdWString(FlashOf(row).content), width, kGuessedFlashHeight);
}
