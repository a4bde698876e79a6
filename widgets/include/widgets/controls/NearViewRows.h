#pragma once
// A scrolling column of rows whose widgets are made only near the view.
//
// The rows are placed by hand inside the scroll area's widget, which has no
// layout: showing a row lays out only that row, and a change moves only the
// rows below it.  A row far from the view is only its data (kept by the
// owner, index for index) and an estimated height; when it comes into view a
// widget is made for it, or one given back far from the view is re-filled,
// and measured.
//
// Near the view is the view and a screen above and below it: those rows are
// made (the view's at once, the rest a few milliseconds at a time while the
// event loop is idle, so a scroll finds them ready) and shown.  Far is past
// another screen on either side: a made row there gives its widget to a row
// coming into view once more rows are made than the column keeps, and in a
// column that makes rows ahead it hides while idle.  Between the two a row
// keeps what it has, so a row whose height changes as it shows does not go
// back and forth.
#include <QObject>

#include <deque>
#include <functional>
#include <vector>

#include "widgets/Export.h"
#include "widgets/controls/IdleSlice.h"

class QScrollArea;
class QScrollBar;
class QTimer;
class QWidget;

class FENNIMOR_EXPORT NearViewRows : public QObject {
  Q_OBJECT

 public:
  struct Delegate {
    // A new, empty row widget, a child of `parent`.
    std::function<QWidget*(QWidget* parent)> create;
    // Shows the data of row `index` in `widget`, new, re-filled or changed.
    std::function<void(int index, QWidget* widget)> fill;
    // A height for row `index`, without a widget, at the column's width.
    std::function<int(int index, int width)> estimate;
    // Readies a widget leaving the view for another row; false lets it go
    // instead.  Unset: every widget is re-filled.
    std::function<bool(QWidget* widget)> giveBack;
    // A widget the owner keeps for row `index` (a header), or null: the row
    // takes a made or given-back widget.  A kept widget is filled, placed
    // and shown as any other, and only hidden when it leaves.
    std::function<QWidget*(int index)> kept;
    // Row `index` was made in `widget`, `height` high, and shown.
    std::function<void(int index, QWidget* widget, int height)> measured;
  };

  // The rows live in `area`'s widget, which the column sizes.
  NearViewRows(QScrollArea* area, Delegate delegate);
  ~NearViewRows() override;

  int Count() const { return static_cast<int>(m_rows.size()); }
  // A row whose data the owner put at `index`.
  void Insert(int index);
  void Remove(int index);
  // The data of row `index` changed: its widget is re-filled and measured,
  // or its height estimated again.
  void Update(int index);
  // The widget of row `index`, or null while it is far from the view.
  QWidget* WidgetAt(int index) const { return m_rows[index].widget; }
  int MadeCount() const { return m_madeCount; }
  int Top(int index) const { return m_rows[index].y; }
  int Height(int index) const { return m_rows[index].height; }

  // Places the rows whose place may be stale and makes those in view.
  void Place();
  // The rows without a widget are estimated again (the owner's guesses
  // changed); made rows keep their measured heights.
  void Reestimate();
  // The owner's answer to a scroll: far rows are given back, those coming
  // into view made.  Ignored while the column moves the view itself.
  void Scrolled();

  // The height `row` takes at `width`, within its own bounds.
  static int MeasureRow(QWidget* row, int width);

  // The scroll area's widget is at least as tall as the view (its background
  // fills it); otherwise as tall as the rows.
  void SetFillsView(bool on) { m_fillsView = on; }
  // While idle, rows beyond those near the view are made too, until `rows`
  // are made (0, the default: only the rows near the view); made rows far
  // from the view then wait hidden until they come near it.
  void SetRowsMadeAhead(int rows) { m_madeAhead = rows; }
  // Past `rows` made widgets (150 by default), a row coming into view takes
  // a far row's widget, and a scroll gives back far rows' widgets.
  void SetRowsKept(int rows) { m_kept = rows; }
  // Gives back the widgets more than a screen from the view and deletes the
  // widgets given back (a hidden owner); the next scroll or Place makes the
  // rows around the view again.
  void KeepOnlyNearView();

  // The clock of the idle slices (null: the monotonic clock).
  void SetIdleClockForTest(IdleSlice::Clock clock) { m_idleClock = clock; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Where a made widget stands: shown at its row's place; waiting hidden
  // (it takes no updates and is placed as it shows); or leaving: still
  // shown, but a placing took its row far from the view, or its row went
  // (a spare's, moved above the rows).  A leaving widget may go to a row
  // coming into view as it is, with no hide and show; what is left hides
  // while the event loop is idle.
  enum class Stand { kShown, kWaiting, kLeaving };
  struct Row {
    int y = 0;
    int height = 0;
    QWidget* widget = nullptr;
    Stand stand = Stand::kWaiting;
    bool kept = false;  // the owner's widget
  };
  struct Spare {
    QWidget* widget = nullptr;
    Stand stand = Stand::kWaiting;
  };
  // A span of the column's coordinates, and whether a row meets it.
  struct Band {
    int top = 0;
    int bottom = 0;
    bool Meets(const Row& row) const { return row.y + row.height > top && row.y < bottom; }
  };

  int Width() const;
  int ViewHeight() const;
  Band View() const;
  // The view with a screen above and below it.
  Band Near() const;
  bool IsFar(const Row& row) const;
  void Changed(int from);
  // Makes or re-fills the widget of row `index` (coming near the view: it
  // may take a leaving or a far row's widget) and measures it; the rows
  // below it are left to the next Place.
  void MakeRow(int index);
  QWidget* TakeWidget();
  void MakeNearView();
  void MakeAhead();
  int MakeRowsIn(Band band, IdleSlice* slice);
  void ReleaseFarRows();
  void ShowNearRows(bool hideFar);
  bool ReleaseOneFarRow();
  bool TakeLeaving();
  bool GiveBack(Row& row, Stand stand = Stand::kWaiting);
  void Show(Row& row, int height);
  void Park(QWidget* widget);

  QScrollBar* m_scrollBar;
  QWidget* m_viewport;
  QWidget* m_host;
  Delegate m_delegate;
  // New flashes go in at the top: a deque moves only the rows before them.
  std::deque<Row> m_rows;
  int m_madeCount = 0;  // made widgets, the owner's kept ones left out
  // Widgets given back, to re-fill.
  std::vector<Spare> m_spare;
  // The rows the current placing took far from the view while shown.
  std::vector<int> m_leaving;
  QTimer* m_aheadTimer = nullptr;
  IdleSlice::Clock m_idleClock = nullptr;
  std::int64_t m_rowCostNs = 0;  // what the last row made while idle cost
  int m_placeFrom = -1;  // the first row whose place may be stale; -1 none
  int m_placedWidth = -1;
  bool m_placing = false;
  bool m_fillsView = false;
  int m_madeAhead = 0;
  int m_kept = 150;
};
