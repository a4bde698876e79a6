#include "widgets/controls/NearViewRows.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>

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
  } else if (event->type() == QEvent::LayoutRequest && watched != m_viewport) {
    Remeasure(static_cast<QWidget*>(watched));
  }
  return QObject::eventFilter(watched, event);
}

// The row whose place holds `y`, or -1: rows lie in order of their places.
int NearViewRows::RowAt(int y) const {
  auto it = std::upper_bound(m_rows.begin(), m_rows.end(), y, [](int at, const Row& row) { return at < row.y; });
  if (it == m_rows.begin()) return -1;
  return static_cast<int>(it - m_rows.begin()) - 1;
}

// A made row's layout asked again: by its size hint (asking afresh would
// post the request again), and the rows below move.
void NearViewRows::Remeasure(QWidget* widget) {
  if (m_placing || widget->isHidden()) return;
  int index = RowAt(widget->y());
  // Rows of no height share a place with the row after them.
  while (index >= 0 && index < Count() && m_rows[index].widget != widget && m_rows[index].y == widget->y()) ++index;
  if (index < 0 || index >= Count() || m_rows[index].widget != widget) return;
  const int height = qBound(widget->minimumHeight(), widget->sizeHint().height(), widget->maximumHeight());
  if (m_delegate.measured) m_delegate.measured(index, widget, height);
  if (height == m_rows[index].height) return;
  m_rows[index].height = height;
  Changed(index);
  Place();
}

int NearViewRows::Width() const { return m_viewport->width(); }

int NearViewRows::ViewHeight() const { return m_viewport->height(); }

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
  const bool shown = m_keptAhead > 0 && row.widget && !row.widget->isHidden();
  if (QWidget* spare = GiveBack(row, shown); spare && shown) {
    spare->move(0, -spare->height());
    m_aheadTimer->start();
  }
  m_rows.erase(m_rows.begin() + index);
  Changed(index);
}

void NearViewRows::GiveBackRow(int index) { GiveBack(m_rows[index]); }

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

// Hidden (unless `keepShown`), and kept to be re-filled for another row
// unless the owner lets it go; the owner's own widget is only hidden.
// Returns the widget when it went to the spares.
QWidget* NearViewRows::GiveBack(Row& row, bool keepShown) {
  QWidget* widget = row.widget;
  if (!widget) return nullptr;
  row.widget = nullptr;
  if (row.kept) {
    row.kept = false;
    Park(widget);
    return nullptr;
  }
  --m_madeCount;
  if (!m_delegate.giveBack || m_delegate.giveBack(widget)) {
    if (!keepShown) Park(widget);
    m_spare.push_back(widget);
    return widget;
  }
  Park(widget);
  widget->deleteLater();
  return nullptr;
}

// A hidden row also takes no updates: a grab or a paint of the column walks
// every descendant, hidden ones too, and one whose updates are on is turned
// off and on again on the way, a dozen parts a row.
void NearViewRows::Park(QWidget* widget) {
  widget->hide();
  widget->setUpdatesEnabled(false);
}

void NearViewRows::Unpark(QWidget* widget) {
  // Turning updates on walks every part, even when they are on.
  if (!widget->updatesEnabled()) widget->setUpdatesEnabled(true);
  widget->show();
}

int NearViewRows::MeasureRow(QWidget* widget, int width) {
  // A nested layout keeps the height its widget had until that widget's own
  // layout runs again, a turn of the event loop later; a text or margin just
  // changed would be measured at its old height.
  for (QWidget* child : widget->findChildren<QWidget*>()) child->updateGeometry();
  for (QLayout* layout : widget->findChildren<QLayout*>()) layout->invalidate();
  const int height = widget->heightForWidth(width);
  // A size hint knows nothing of the widget's own bounds (a fixed height).
  return qBound(widget->minimumHeight(), height > 0 ? height : widget->sizeHint().height(), widget->maximumHeight());
}

QWidget* NearViewRows::Make(int index) {
  if (!m_rows[index].widget) {
    QWidget* widget = m_delegate.kept ? m_delegate.kept(index) : nullptr;
    const bool kept = widget != nullptr;
    if (kept) {
      if (widget->parentWidget() != m_host) widget->setParent(m_host);
    } else {
      // A widget given back far from the view is re-filled: far cheaper
      // than making and styling a new one.  Past the rows kept, a row made
      // for the view takes a far row's; one a caller asks for stays its
      // row's until the column moves.
      // A shown widget that an insert or removal took far from the view is
      // re-filled where it is, without the hide and show.
      const bool pushed = m_makingForView && TakePushedFar();
      if (!pushed && m_spare.empty() && m_makingForView && m_madeCount >= KeptRows()) ReleaseOneFarRow();
      if (!m_spare.empty()) {
        widget = m_spare.back();
        m_spare.pop_back();
      } else {
        widget = m_delegate.create(m_host);
        if (m_followsLayout) widget->installEventFilter(this);
      }
      ++m_madeCount;
    }
    Row& row = m_rows[index];
    row.widget = widget;
    row.kept = kept;
    if (kept && m_followsLayout) widget->installEventFilter(this);
    m_delegate.fill(index, widget);
    widget->ensurePolished();
    // A row whose parts size themselves by their shown width is measured
    // once shown, at the row's width.
    int height = m_followsLayout ? row.height : MeasureRow(widget, Width());
    widget->setGeometry(0, row.y, Width(), height);
    Unpark(widget);
    if (m_delegate.shown) m_delegate.shown(index, widget);
    if (m_followsLayout) {
      height = MeasureRow(widget, Width());
      if (height != widget->height()) widget->resize(Width(), height);
    }
    if (m_delegate.measured) m_delegate.measured(index, widget, height);
    if (height != row.height) {
      row.height = height;
      Changed(index + 1);
    }
  }
  Place();
  return m_rows[index].widget;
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
// their places and only made rows are moved.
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
  // Making rows near the view corrects their heights; a few rounds settle it.
  for (int round = 0; round < 4 && m_placeFrom >= 0; ++round) {
    const int n = Count();
    const int from = std::min(m_placeFrom, n);
    m_placeFrom = -1;
    int y = from > 0 ? m_rows[from - 1].y + m_rows[from - 1].height : 0;
    for (int i = from; i < n; ++i) {
      Row& row = m_rows[i];
      row.y = y;
      // A hidden row is placed as it shows: moved while hidden, it would
      // take its move and resize events in the next paint or grab.  A shown
      // row going far from the view is left to the end of the round, when
      // a row coming into view may take its widget, shown as it is.
      if (row.widget && !row.widget->isHidden()) {
        if (m_keptAhead > 0 && IsFar(row)) {
          if (!row.kept) {
            m_pushedFar.push_back(i);
          } else {
            Park(row.widget);
          }
        } else if (row.widget->geometry() != QRect(0, y, width, row.height)) {
          row.widget->setGeometry(0, y, width, row.height);
        }
      }
      y += row.height;
    }
    const QSize size(width, m_fillsView ? std::max(y, ViewHeight()) : y);
    if (m_host->size() != size) m_host->resize(size);
    MakeNearView();
    // The rest move to their places, shown, and hide while the event loop
    // is idle, as rows a scroll takes far do: a hide reaches every part of
    // a row, a move only the row.
    for (int i : m_pushedFar) {
      Row& row = m_rows[i];
      const QRect place(0, row.y, width, row.height);
      if (row.widget && !row.widget->isHidden() && row.widget->geometry() != place) row.widget->setGeometry(place);
    }
    m_pushedFar.clear();
  }
  ShowNearRows(false);
  m_placing = false;
}

// Rows made ahead further than a screen from the view wait hidden: a shown
// widget costs each move of the rows above it.  Those a scroll took far
// from the view hide while the event loop is idle (`hideFar`): out of the
// view, shown or hidden looks the same, and a scroll moves none of them.
void NearViewRows::ShowNearRows(bool hideFar) {
  if (m_keptAhead <= 0) return;
  // Shown within a screen of the view, hidden past two: a row whose height
  // changes as it shows or hides does not go back and forth.
  const int view = ViewHeight();
  const int value = m_scrollBar->value();
  for (Row& row : m_rows) {
    if (!row.widget) continue;
    const bool hidden = row.widget->isHidden();
    if (hidden && row.y + row.height > value - view && row.y < value + 2 * view) {
      const QRect place(0, row.y, Width(), row.height);
      if (row.widget->geometry() != place) row.widget->setGeometry(place);
      Unpark(row.widget);
    } else if (hideFar && !hidden && IsFar(row)) {
      Park(row.widget);
    }
  }
}

// Makes the rows in [top, bottom) not made yet, while `slice` (when given)
// lets another start; returns how many it made.
int NearViewRows::MakeRowsIn(int top, int bottom, IdleSlice* slice) {
  auto first = std::lower_bound(m_rows.begin(), m_rows.end(), top,
                                [](const Row& row, int at) { return row.y + row.height <= at; });
  int made = 0;
  for (int i = static_cast<int>(first - m_rows.begin()); i < Count() && m_rows[i].y < bottom; ++i) {
    if (m_rows[i].widget) continue;
    if (slice && !slice->TryStartStep()) break;
    const auto make = [&] {
      const bool placing = m_placing, forView = m_makingForView;
      // Placing waits for the caller's round.
      m_placing = true;
      m_makingForView = true;
      Make(i);
      m_placing = placing;
      m_makingForView = forView;
      return 1;
    };
    made += slice ? slice->Step(make) : make();
  }
  return made;
}

// Makes the rows in view at once and, a slice at a time while the event
// loop is idle, those within a screen of it.
void NearViewRows::MakeNearView() {
  // Out of sight no row is in view; showing makes them.
  if (!m_viewport->isVisible()) return;
  const int value = m_scrollBar->value();
  MakeRowsIn(value, value + ViewHeight(), nullptr);
  m_aheadTimer->start();
}

// A few milliseconds' worth of rows per turn: the screen below the view
// (where scrolling goes) first, then the one above.  Only a round that finds
// nothing to make ends the work; a slice that ran out leaves it to the next.
void NearViewRows::MakeAhead() {
  constexpr qint64 kSliceNs = 3'000'000;
  IdleSlice slice(kSliceNs, m_rowCostNs, m_idleClock);
  // Removed rows' widgets left shown for the turn that removed them.
  for (QWidget* widget : m_spare) {
    if (!widget->isHidden()) Park(widget);
  }
  const int view = ViewHeight();
  const int value = m_scrollBar->value();
  bool left = true;
  if (view <= 0) return;  // the viewport's resize places again
  for (int round = 0; round < 4 && !slice.Spent(); ++round) {
    const int before = slice.Made();
    MakeRowsIn(value + view, value + 2 * view, &slice);
    MakeRowsIn(value - view, value, &slice);
    // Then screens further out, while fewer rows are made than are kept: a
    // scroll re-fills widgets made while idle instead of making new ones in
    // its frame.
    const int end = Count() > 0 ? m_rows.back().y + m_rows.back().height : 0;
    for (int k = 2; m_keptAhead > 0 && m_madeCount < m_keptAhead && !slice.Spent(); ++k) {
      const int below = value + k * view, above = value - (k - 1) * view;
      if (below >= end && above <= 0) break;
      MakeRowsIn(below, below + view, &slice);
      if (m_madeCount < m_keptAhead) MakeRowsIn(above - view, above, &slice);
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
  ShowNearRows(true);
  if (left) m_aheadTimer->start();
}

// Past a few screens' worth of made rows, widgets more than two screens from
// the view are given back, hidden, for the rows scrolling into it: as many as
// go over the mark, so each scroll gives back about what it makes.
void NearViewRows::ReleaseFarRows() {
  if (m_madeCount <= KeptRows()) return;
  for (Row& row : m_rows) {
    if (m_madeCount <= KeptRows()) break;
    if (row.widget && !row.kept && IsFar(row)) GiveBack(row);
  }
}

// More than two screens above the view or three below it: where made rows
// give their widgets back and hide.
bool NearViewRows::IsFar(const Row& row) const {
  const int view = ViewHeight();
  const int value = m_scrollBar->value();
  return row.y + row.height <= value - 2 * view || row.y >= value + 3 * view;
}

// A row this placing took far from the view, still shown, gives its widget
// to the spares' end as it is; false when there is none.
bool NearViewRows::TakePushedFar() {
  while (!m_pushedFar.empty()) {
    Row& row = m_rows[m_pushedFar.back()];
    m_pushedFar.pop_back();
    if (!row.widget || row.kept || row.widget->isHidden() || !IsFar(row)) continue;
    if (GiveBack(row, true)) return true;
  }
  return false;
}

// The made row farthest from the view, outside the screens around it, gives
// its widget back; false when there is none.
bool NearViewRows::ReleaseOneFarRow() {
  const int view = ViewHeight();
  const int top = m_scrollBar->value() - 2 * view;
  const int bottom = m_scrollBar->value() + 3 * view;
  auto far = [this](const Row& row) { return row.widget && !row.kept && IsFar(row); };
  auto first = std::find_if(m_rows.begin(), m_rows.end(), far);
  auto last = std::find_if(m_rows.rbegin(), m_rows.rend(), far);
  if (first == m_rows.end()) return false;
  // Of the two ends, the one farther from the view.
  Row& row = (top - first->y >= last->y - bottom) ? *first : *last;
  GiveBack(row);
  return true;
}

void NearViewRows::KeepOnlyNearView() {
  const int view = ViewHeight();
  const int top = m_scrollBar->value() - view;
  const int bottom = m_scrollBar->value() + 2 * view;
  for (Row& row : m_rows) {
    if (row.widget && !row.kept && (row.y + row.height <= top || row.y >= bottom)) GiveBack(row);
  }
  for (QWidget* widget : m_spare) delete widget;
  m_spare.clear();
  m_aheadTimer->stop();
}

void NearViewRows::Scrolled() {
  if (m_placing) return;
  // Only a scroll gives widgets back: one a caller just asked for stays its
  // row's until the column moves.
  ReleaseFarRows();
  MakeNearView();
  Place();
}

void TextAdvances::SetFont(const QFont& font) {
  if (font == m_font) return;
  m_font = font;
  m_advances.clear();
}

int TextAdvances::Of(const QString& text) {
  const QFontMetrics metrics(m_font);
  int advance = 0;
  bool inTag = false;
  for (QChar c : text) {
    if (c == '<') inTag = true;
    if (!inTag) {
      auto it = m_advances.find(c.unicode());
      if (it == m_advances.end()) it = m_advances.insert(c.unicode(), metrics.horizontalAdvance(c));
      advance += it.value();
    }
    if (c == '>') inTag = false;
  }
  return advance;
}

int TextAdvances::Lines(int advance, int width) {
  if (width <= 0) return 1;
  return std::max(1, (advance + width - 1) / width);
}

OneLineRow::OneLineRow(QWidget* row, const QLabel* label, const QString& indentText) {
  row->ensurePolished();
  const int measured = row->heightForWidth(1000);
  height = measured > 0 ? measured : row->sizeHint().height();
  text.SetFont(label->font());
  indent = text.Of(indentText);
}
