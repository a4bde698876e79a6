#include "widgets/controls/NearViewRows.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>

#include "widgets/controls/PlaceWidget.h"

namespace {
// Making rows near the view corrects their heights; a few rounds settle it.
constexpr int kPlaceRounds = 4;
// What a slice of idle row making may take.
constexpr qint64 kSliceNs = 3'000'000;
}  // namespace

NearViewRows::NearViewRows(QScrollArea* area, Delegate delegate)
    : QObject(area),
      m_scrollBar(area->verticalScrollBar()),
      m_viewport(area->viewport()),
      m_host(area->widget()),
      m_delegate(std::move(delegate)) {
  area->setWidgetResizable(false);
  m_viewport->installEventFilter(this);
  m_aheadTimer = new QTimer(this);
  m_aheadTimer->setSingleShot(true);
  m_aheadTimer->setInterval(0);
  connect(m_aheadTimer, &QTimer::timeout, this, &NearViewRows::MakeAhead);
}

NearViewRows::~NearViewRows() = default;

bool NearViewRows::eventFilter(QObject* watched, QEvent* event) {
  // The area's own calls are not made here: its teardown, as a plain
  // QWidget, still sends events.
  if (watched == m_viewport && event->type() == QEvent::Resize && !m_placing) {
    // A new width measures every row again; a new height makes what it uncovers.
    Changed(0);
    Place();
  } else if (watched == m_viewport && event->type() == QEvent::Show && !m_placing) {
    MakeNearView();
    Place();
  }
  return QObject::eventFilter(watched, event);
}

int NearViewRows::Width() const { return m_viewport->width(); }

int NearViewRows::ViewHeight() const { return m_viewport->height(); }

NearViewRows::Band NearViewRows::View() const {
  const int value = m_scrollBar->value();
  return Band{value, value + ViewHeight()};
}

NearViewRows::Band NearViewRows::Near() const {
  const Band view = View();
  const int screen = ViewHeight();
  return Band{view.top - screen, view.bottom + screen};
}

bool NearViewRows::IsFar(const Row& row) const {
  const Band near = Near();
  const int screen = ViewHeight();
  return !Band{near.top - screen, near.bottom + screen}.Meets(row);
}

void NearViewRows::Insert(int index) {
  Row row;
  row.height = m_delegate.estimate(index, Width());
  m_rows.insert(m_rows.begin() + index, row);
  Changed(index);
}

void NearViewRows::Remove(int index) {
  Row& row = m_rows[index];
  // A shown row's widget moves above the rows and hides while idle: a hide
  // reaches every part of a row, a move only the row, and a row coming
  // into view may take it first.
  const bool shown = row.widget && row.stand != Stand::kWaiting;
  if (GiveBack(row, shown ? Stand::kLeaving : Stand::kWaiting) && shown) {
    QWidget* spare = m_spare.back().widget;
    spare->move(0, -spare->height());
    m_aheadTimer->start();
  }
  m_rows.erase(m_rows.begin() + index);
  Changed(index);
}

void NearViewRows::Update(int index) {
  Row& row = m_rows[index];
  if (row.widget) {
    m_delegate.fill(index, row.widget);
    row.height = MeasureRow(row.widget, Width());
  } else {
    row.height = m_delegate.estimate(index, Width());
  }
  // From the row itself: its own widget takes the new height too.
  Changed(index);
}

// To the spares, to be re-filled for another row, standing as `stand`
// (hidden unless leaving), unless the owner lets it go; the owner's own
// widget is only hidden.  True when it went to the spares.
bool NearViewRows::GiveBack(Row& row, Stand stand) {
  QWidget* widget = row.widget;
  if (!widget) return false;
  const bool shown = row.stand != Stand::kWaiting;
  row.widget = nullptr;
  row.stand = Stand::kWaiting;
  if (row.kept) {
    row.kept = false;
    if (shown) Park(widget);
    return false;
  }
  --m_madeCount;
  if (m_delegate.giveBack && !m_delegate.giveBack(widget)) {
    if (shown) Park(widget);
    widget->deleteLater();
    return false;
  }
  const bool leaving = shown && stand == Stand::kLeaving;
  if (shown && !leaving) Park(widget);
  m_spare.push_back(Spare{widget, leaving ? Stand::kLeaving : Stand::kWaiting});
  return true;
}

// A hidden row also takes no updates: a grab or a paint of the column walks
// every descendant, hidden ones too, and one whose updates are on is turned
// off and on again on the way, a dozen parts a row.
void NearViewRows::Park(QWidget* widget) {
  widget->hide();
  widget->setUpdatesEnabled(false);
}

// A waiting row shows at its place, `height` high: placed while hidden, it
// would take its move and resize events in the next paint or grab.
void NearViewRows::Show(Row& row, int height) {
  QWidget* widget = row.widget;
  PlaceWidget(widget, QRect(0, row.y, Width(), height));
  // Turning updates on walks every part, even when they are on.
  if (!widget->updatesEnabled()) widget->setUpdatesEnabled(true);
  widget->show();
  row.stand = Stand::kShown;
}

int NearViewRows::MeasureRow(QWidget* widget, int width) {
  const int height = widget->heightForWidth(width);
  // A size hint knows nothing of the widget's own bounds (a fixed height).
  return qBound(widget->minimumHeight(), height > 0 ? height : widget->sizeHint().height(), widget->maximumHeight());
}

// A widget for a row coming near the view: one a placing just took far from
// the view, as it is; else a spare (past the rows kept, a far row's), else a
// new one.
QWidget* NearViewRows::TakeWidget() {
  const bool leaving = TakeLeaving();
  if (!leaving && m_spare.empty() && m_madeCount >= m_kept) ReleaseOneFarRow();
  if (m_spare.empty()) return m_delegate.create(m_host);
  QWidget* widget = m_spare.back().widget;
  m_spare.pop_back();
  return widget;
}

void NearViewRows::MakeRow(int index) {
  QWidget* widget = m_delegate.kept ? m_delegate.kept(index) : nullptr;
  const bool kept = widget != nullptr;
  if (kept) {
    if (widget->parentWidget() != m_host) widget->setParent(m_host);
  } else {
    widget = TakeWidget();
    ++m_madeCount;
  }
  Row& row = m_rows[index];
  row.widget = widget;
  row.kept = kept;
  row.stand = Stand::kWaiting;
  m_delegate.fill(index, widget);
  widget->ensurePolished();
  const int height = MeasureRow(widget, Width());
  Show(row, height);
  if (m_delegate.measured) m_delegate.measured(index, widget, height);
  if (height != row.height) {
    row.height = height;
    Changed(index + 1);
  }
}

void NearViewRows::Changed(int from) {
  if (m_placeFrom < 0 || from < m_placeFrom) m_placeFrom = from;
}

void NearViewRows::Reestimate() {
  const int width = Width();
  for (int i = 0; i < Count(); ++i) {
    if (!m_rows[i].widget) m_rows[i].height = m_delegate.estimate(i, width);
  }
  Changed(0);
  Place();
}

// Places the rows from the first changed one down; the rows above it keep
// their places and only shown rows are moved.
void NearViewRows::Place() {
  if (m_placing) return;
  m_placing = true;
  const int width = Width();
  if (width != m_placedWidth) {
    // Every height depends on the width.
    m_placedWidth = width;
    m_placeFrom = 0;
    for (int i = 0; i < Count(); ++i) {
      Row& row = m_rows[i];
      row.height = row.widget ? MeasureRow(row.widget, Width()) : m_delegate.estimate(i, width);
    }
  }
  for (int round = 0; round < kPlaceRounds && m_placeFrom >= 0; ++round) {
    const int n = Count();
    const int from = std::min(m_placeFrom, n);
    m_placeFrom = -1;
    int y = from > 0 ? m_rows[from - 1].y + m_rows[from - 1].height : 0;
    for (int i = from; i < n; ++i) {
      Row& row = m_rows[i];
      row.y = y;
      y += row.height;
      // A waiting row is placed as it shows.  A shown row going far from
      // the view is left to the end of the round, when a row coming into
      // view may take its widget, shown as it is.
      if (!row.widget || row.stand == Stand::kWaiting) continue;
      if (IsFar(row)) {
        if (row.kept) {
          Park(row.widget);
          row.stand = Stand::kWaiting;
        } else {
          row.stand = Stand::kLeaving;
          m_leaving.push_back(i);
        }
      } else {
        PlaceWidget(row.widget, QRect(0, row.y, width, row.height));
      }
    }
    const QSize size(width, m_fillsView ? std::max(y, ViewHeight()) : y);
    if (m_host->size() != size) m_host->resize(size);
    MakeNearView();
    // The rest move to their places, shown, and hide while the event loop
    // is idle, as rows a scroll takes far do: a hide reaches every part of
    // a row, a move only the row.
    for (int i : m_leaving) {
      Row& row = m_rows[i];
      if (row.stand == Stand::kLeaving) PlaceWidget(row.widget, QRect(0, row.y, width, row.height));
    }
    m_leaving.clear();
  }
  ShowNearRows(false);
  m_placing = false;
}

// Made rows far from the view wait hidden: a shown widget costs each move of
// the rows above it.  Those a scroll or a placing took far hide while the
// event loop is idle (`hideFar`): out of the view, shown or hidden looks the
// same, and a scroll moves none of them.  A waiting row near the view shows.
void NearViewRows::ShowNearRows(bool hideFar) {
  const Band near = Near();
  // Without hiding, only the rows near the view have anything to do.
  auto it = hideFar ? m_rows.begin()
                    : std::lower_bound(m_rows.begin(), m_rows.end(), near.top,
                                       [](const Row& row, int at) { return row.y + row.height <= at; });
  for (; it != m_rows.end() && (hideFar || it->y < near.bottom); ++it) {
    Row& row = *it;
    if (!row.widget) continue;
    if (row.stand == Stand::kWaiting) {
      if (near.Meets(row)) Show(row, row.height);
    } else if (hideFar && IsFar(row)) {
      Park(row.widget);
      row.stand = Stand::kWaiting;
    } else if (row.stand == Stand::kLeaving && !IsFar(row)) {
      row.stand = Stand::kShown;
    }
  }
}

// Makes the rows in `band` not made yet, while `slice` (when given) lets
// another start; returns how many it made.
int NearViewRows::MakeRowsIn(Band band, IdleSlice* slice) {
  auto first = std::lower_bound(m_rows.begin(), m_rows.end(), band.top,
                                [](const Row& row, int at) { return row.y + row.height <= at; });
  int made = 0;
  for (int i = static_cast<int>(first - m_rows.begin()); i < Count() && m_rows[i].y < band.bottom; ++i) {
    if (m_rows[i].widget) continue;
    if (slice && !slice->TryStartStep()) break;
    const auto make = [&] {
      MakeRow(i);
      return 1;
    };
    made += slice ? slice->Step(make) : make();
  }
  return made;
}

// Makes the rows in view at once and, a slice at a time while the event
// loop is idle, the rest near it.
void NearViewRows::MakeNearView() {
  // Out of sight no row is in view; showing makes them.
  if (!m_viewport->isVisible()) return;
  MakeRowsIn(View(), nullptr);
  m_aheadTimer->start();
}

// A few milliseconds' worth of rows per turn: the screen below the view
// (where scrolling goes) first, then the one above.  Only a round that finds
// nothing to make ends the work; a slice that ran out leaves it to the next.
void NearViewRows::MakeAhead() {
  IdleSlice slice(kSliceNs, m_rowCostNs, m_idleClock);
  // Removed rows' widgets left shown for the turn that removed them.
  for (Spare& spare : m_spare) {
    if (spare.stand == Stand::kLeaving) {
      Park(spare.widget);
      spare.stand = Stand::kWaiting;
    }
  }
  const int screen = ViewHeight();
  bool left = true;
  if (screen <= 0) return;  // the viewport's resize places again
  for (int round = 0; round < kPlaceRounds && !slice.Spent(); ++round) {
    const int before = slice.Made();
    const Band view = View(), near = Near();
    MakeRowsIn(Band{view.bottom, near.bottom}, &slice);
    MakeRowsIn(Band{near.top, view.top}, &slice);
    // Then screens further out, while fewer rows are made than asked: a
    // scroll re-fills widgets made while idle instead of making new ones in
    // its frame.
    const int end = Count() > 0 ? m_rows.back().y + m_rows.back().height : 0;
    Band below{near.bottom, near.bottom + screen}, above{near.top - screen, near.top};
    while (m_madeCount < m_madeAhead && !slice.Spent() && (below.top < end || above.bottom > 0)) {
      MakeRowsIn(below, &slice);
      if (m_madeCount < m_madeAhead) MakeRowsIn(above, &slice);
      below = Band{below.bottom, below.bottom + screen};
      above = Band{above.top - screen, above.top};
    }
    if (slice.Made() == before && !slice.Spent()) {
      left = false;
      break;
    }
    // Measured heights move the rows below; a round more makes what that
    // brought near.
    Place();
  }
  m_rowCostNs = slice.StepNs();
  // Rows made ahead are far from the view: they, and those a scroll takes
  // far, wait hidden.  Without them far rows stay shown and move with the
  // rows above them.
  ShowNearRows(m_madeAhead > 0);
  if (left) m_aheadTimer->start();
}

// Past the rows kept, far rows' widgets are given back, hidden, for the rows
// scrolling into the view: as many as go over the mark, so each scroll gives
// back about what it makes.
void NearViewRows::ReleaseFarRows() {
  for (Row& row : m_rows) {
    if (m_madeCount <= m_kept) break;
    if (row.widget && !row.kept && IsFar(row)) GiveBack(row);
  }
}

// A row this placing took far from the view, still shown, gives its widget
// to the spares' end as it is; false when there is none.
bool NearViewRows::TakeLeaving() {
  while (!m_leaving.empty()) {
    Row& row = m_rows[m_leaving.back()];
    m_leaving.pop_back();
    if (row.stand != Stand::kLeaving || row.kept || !IsFar(row)) continue;
    GiveBack(row, Stand::kLeaving);
    if (!m_spare.empty() && m_spare.back().stand == Stand::kLeaving) return true;
  }
  return false;
}

// The made row farthest from the view, of those far from it, gives its
// widget back; false when there is none.
bool NearViewRows::ReleaseOneFarRow() {
  auto far = [this](const Row& row) { return row.widget && !row.kept && IsFar(row); };
  auto first = std::find_if(m_rows.begin(), m_rows.end(), far);
  auto last = std::find_if(m_rows.rbegin(), m_rows.rend(), far);
  if (first == m_rows.end()) return false;
  // Of the two ends, the one farther from the view.
  const Band view = View();
  Row& row = (view.top - first->y >= last->y - view.bottom) ? *first : *last;
  GiveBack(row);
  return true;
}

void NearViewRows::KeepOnlyNearView() {
  const Band near = Near();
  for (Row& row : m_rows) {
    if (row.widget && !row.kept && !near.Meets(row)) GiveBack(row);
  }
  for (const Spare& spare : m_spare) delete spare.widget;
  m_spare.clear();
  m_aheadTimer->stop();
}

void NearViewRows::Scrolled() {
  if (m_placing) return;
  // Only a scroll gives all far widgets past the rows kept back; a placing
  // takes one only for a row it makes.
  ReleaseFarRows();
  MakeNearView();
  Place();
}
