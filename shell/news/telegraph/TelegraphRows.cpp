#include "shell/TelegraphRows.h"

#include <QScrollArea>
#include <QTextDocument>

#include <algorithm>

#include "base/ProgramLog.h"
#include "shell/TelegraphWidgetDay.h"
#include "widgets/controls/CLabelBrowser.h"
#include "widgets/controls/NearViewRows.h"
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

// Days are kept newest first.
auto DayAfter(QDate date) {
  return [date](const std::unique_ptr<TelegraphWidgetDay>& day) { return day->date > date; };
}

}  // namespace

FlashPlace TelegraphRows::Row::Place() const {
  // A day's header lies above its flashes.
  return FlashPlace{day->date, header ? ~0ull : static_cast<uint64_t>(seconds)};
}

TelegraphRows::TelegraphRows(const shell::Services& services, QScrollArea* area, int keptRows)
    : QObject(area), m_services(services), m_host(area->widget()) {
  NearViewRows::Delegate delegate;
  delegate.create = [this](QWidget* parent) { return MakeWidget(parent); };
  delegate.kept = [this](int row) -> QWidget* { return m_rows[row].header ? HeaderOf(m_rows[row].day) : nullptr; };
  delegate.fill = [this](int row, QWidget* widget) {
    if (!m_rows[row].header) Fill(row, static_cast<CTelegraphWidgetItem*>(widget));
  };
  delegate.estimate = [this](int row, int width) { return Estimate(row, width); };
  delegate.giveBack = [this](QWidget* widget) {
    KeepWhatTheRowLearnt(static_cast<CTelegraphWidgetItem*>(widget));
    return true;
  };
  delegate.measured = [this](int row, QWidget* widget, int height) {
    if (!m_rows[row].header) Measured(static_cast<CTelegraphWidgetItem*>(widget), height);
  };
  m_column = new NearViewRows(area, std::move(delegate));
  if (keptRows > 0) {
    m_column->SetRowsMadeAhead(keptRows);
    m_column->SetRowsKept(keptRows);
  }
}

TelegraphRows::~TelegraphRows() = default;

void TelegraphRows::Apply(const ResponseTelegraphData& data) {
  // Nothing paints between these changes (one GUI-thread task), and the
  // column places its rows once, after them.
  for (const TelegraphItem& item : data.added) Insert(item);
  for (unsigned long removed : data.removed) {
    const int id = static_cast<int>(removed);
    WriteProgramLogNoMask(L"移除电报条目ID：%d", id);
    const int row = m_places.Find(m_rows, id);
    if (row >= 0) TakeFlash(row);
  }
  for (const TelegraphItem& item : data.modified) Modify(item);
  m_column->Place();
}

void TelegraphRows::AppendEarlier(const std::list<TelegraphItem>& flashes) {
  for (const TelegraphItem& item : flashes) Insert(item);
  m_column->Place();
}

void TelegraphRows::Insert(const TelegraphItem& item) {
  const int64_t seconds = telegraph::FlashSeconds(item.sort_score);
  const FlashPlace place{telegraph::FlashTime(item.sort_score).date(), static_cast<uint64_t>(seconds)};
  if (m_places.KeepsItsRow(m_rows, item.id, place, [this](int row) { TakeFlash(row); })) {
    WriteProgramLogNoMask(L"新增电报条目ID：%d时，该条目已存在", item.id);
    return;
  }
  if (m_earliest > item.sort_score || m_earliest == 0) m_earliest = item.sort_score;
  TelegraphWidgetDay* day = Day(place.date);
  // Newest first; a flash goes after those of its time.
  const int at = FlashPlaces::InsertionRow(m_rows, place);
  Row fresh;
  fresh.day = day;
  fresh.id = item.id;
  fresh.seconds = seconds;
  m_rows.insert(m_rows.begin() + at, fresh);
  m_places.Insert(item.id, place);
  m_flashes.insert(item.id, item);
  m_column->Insert(at);
  ++day->count;
  // The row that was first of its day gets its line above.
  if (at + 1 < static_cast<int>(m_rows.size()) && m_rows[at + 1].day == day) SetTopStateOf(at + 1);
}

void TelegraphRows::TakeFlash(int at) {
  TelegraphWidgetDay* day = m_rows[at].day;
  const bool oldest = at + 1 == static_cast<int>(m_rows.size());
  m_places.Remove(m_rows[at].id);
  m_flashes.remove(m_rows[at].id);
  // The widget waits for the next row made (a new flash takes it), far
  // cheaper than making and styling a new one.
  m_rows.erase(m_rows.begin() + at);
  m_column->Remove(at);
  --day->count;
  if (at < static_cast<int>(m_rows.size()) && m_rows[at].day == day) SetTopStateOf(at);
  if (day->count == 0) RemoveDay(day);
  // The last row is the oldest flash's (a header lies above its day's).
  if (oldest) m_earliest = m_rows.empty() ? 0 : static_cast<uint64_t>(m_rows.back().seconds);
}

void TelegraphRows::Modify(const TelegraphItem& item) {
  WriteProgramLogNoMask(L"修改电报条目ID：%d", item.id);
  const int at = m_places.Find(m_rows, item.id);
  if (at < 0) return;
  // Its place does not change, whatever its time now.
  m_flashes[item.id] = item;
  m_column->Update(at);
}

void TelegraphRows::SetCounts(const CountInfoMap& counts) {
  for (const auto& entry : counts) {
    const int id = static_cast<int>(entry.first);
    const int at = m_places.Find(m_rows, id);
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
  const int at = m_places.Find(m_rows, id);
  if (at < 0) return false;
  m_flashes[id].collection = status != 0;
  if (CTelegraphWidgetItem* widget = WidgetOf(at)) widget->SetCollected(status);
  return true;
}

// ---- days ----

const TelegraphWidgetDay* TelegraphRows::DayAt(int index) const {
  return index >= 0 && index < DayCount() ? m_days[index].get() : nullptr;
}

int TelegraphRows::IndexOfDay(const TelegraphWidgetDay* day) const {
  const auto it = std::partition_point(m_days.begin(), m_days.end(), DayAfter(day->date));
  return it != m_days.end() && it->get() == day ? static_cast<int>(it - m_days.begin()) : -1;
}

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
  if (DayCount() > 1) AddHeaderRow(first ? m_days[1].get() : day);
  return day;
}

void TelegraphRows::RemoveDay(TelegraphWidgetDay* day) {
  const int at = IndexOfDay(day);
  // The row of the day's header goes (for the first day: the next day's,
  // which becomes first and shows no header of its own).
  if (DayCount() > 1) RemoveHeaderRow(at == 0 ? m_days[1].get() : day);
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

int TelegraphRows::FirstRow(const TelegraphWidgetDay* day) const {
  const QDate date = day->date;
  const auto it =
      std::partition_point(m_rows.begin(), m_rows.end(), [date](const Row& row) { return row.day->date > date; });
  return static_cast<int>(it - m_rows.begin());
}

bool TelegraphRows::HasHeaderRow(const TelegraphWidgetDay* day) const {
  const int first = FirstRow(day);
  return first < static_cast<int>(m_rows.size()) && m_rows[first].header && m_rows[first].day == day;
}

void TelegraphRows::AddHeaderRow(TelegraphWidgetDay* day) {
  Row row;
  row.day = day;
  row.header = true;
  const int at = FirstRow(day);
  m_rows.insert(m_rows.begin() + at, std::move(row));
  m_column->Insert(at);
  // Its first flash is no longer the column's first row.
  if (at + 1 < static_cast<int>(m_rows.size())) SetTopStateOf(at + 1);
}

void TelegraphRows::RemoveHeaderRow(TelegraphWidgetDay* day) {
  if (!HasHeaderRow(day)) return;
  const int at = FirstRow(day);
  m_rows.erase(m_rows.begin() + at);
  m_column->Remove(at);
}

QRect TelegraphRows::DayArea(int index) const {
  const TelegraphWidgetDay* day = DayAt(index);
  if (!day) return QRect();
  const int first = FirstRow(day);
  const int last = first + (HasHeaderRow(day) ? 1 : 0) + day->count - 1;
  if (last < first) return QRect();
  const int top = m_column->Top(first);
  return QRect(0, top, m_host->width(), m_column->Top(last) + m_column->Height(last) - top);
}

int TelegraphRows::DaysAbove(int y) const {
  // Their rows lie in the days' order.
  const auto it = std::partition_point(m_days.begin(), m_days.end(), [this, y](const auto& day) {
    const int first = FirstRow(day.get());
    return (first < m_column->Count() ? m_column->Top(first) : 0) <= y;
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
  return m_rows[row].header ? nullptr : static_cast<CTelegraphWidgetItem*>(m_column->WidgetAt(row));
}

bool TelegraphRows::IsFirstOfDay(int row) const { return row == 0 || m_rows[row - 1].header; }

void TelegraphRows::SetTopStateOf(int row) {
  if (CTelegraphWidgetItem* widget = WidgetOf(row)) widget->SetTopState(!IsFirstOfDay(row));
}

void TelegraphRows::Fill(int row, CTelegraphWidgetItem* widget) {
  widget->SetTelegraphData(FlashOf(row));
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
  m_column->Reestimate();
}

int TelegraphRows::Estimate(int row, int width) const {
  if (m_rows[row].header) return kDayHeaderHeight;
  RowEstimate& estimate = PageEstimates();
  if (width - estimate.Inset() <= 0) return kGuessedFlashHeight;
  return estimate.Height(QString::fromStdWString(FlashOf(row).content), width, kGuessedFlashHeight);
}
