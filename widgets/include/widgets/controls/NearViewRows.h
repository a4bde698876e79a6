#pragma once
// A scrolling column of rows whose widgets are made only near the view.
//
// The rows are placed by hand inside the scroll area's widget, which has no
// layout: showing a row lays out only that row, and a change moves only the
// rows below it.  A row far from the view is only its data (kept by the
// owner, index for index) and an estimated height; when it comes into view a
// widget is made for it, or one given back far from the view is re-filled,
// and measured.  The rows a screen above and below the view are made a few
// milliseconds at a time while the event loop is idle, so a scroll finds them
// ready.
#include <QFont>
#include <QHash>
#include <QObject>

#include <deque>
#include <functional>
#include <vector>

#include "widgets/Export.h"
#include "widgets/controls/IdleSlice.h"

class QLabel;
class QScrollArea;
class QString;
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
    // Row `index`'s widget, just placed and shown: parts that size
    // themselves by their shown width settle here, before the row is
    // measured again (with SetFollowsLayoutRequests).
    std::function<void(int index, QWidget* widget)> shown;
    // Row `index` was measured in `widget` at `height` (made, or its layout
    // asked again).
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
  // Gives the widget of row `index` back, as a scroll far away would.
  void GiveBackRow(int index);
  // The widget of row `index`, or null while it is far from the view.
  QWidget* WidgetAt(int index) const { return m_rows[index].widget; }
  // The widget of row `index`, made on the way (the rows below it settle).
  // Once the column scrolls it may be re-filled with another row.
  QWidget* Make(int index);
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

  // The height `row` takes at `width`, its nested layouts asked afresh.
  static int MeasureRow(QWidget* row, int width);

  // The scroll area's widget is at least as tall as the view (its background
  // fills it); otherwise as tall as the rows.
  void SetFillsView(bool on) { m_fillsView = on; }
  // While idle, rows beyond the screens around the view are made too, until
  // `rows` are made; that many are kept, and a row coming into view then
  // takes a far row's widget; made rows further than a screen from the view
  // wait hidden until they come near it.  0 (the default): the screens
  // around the view, and 150 kept.
  void SetRowsKeptAhead(int rows) { m_keptAhead = rows; }
  // A made row whose layout asks again (its parts changed size) is measured
  // again by its size hint, and the rows below it move.
  void SetFollowsLayoutRequests(bool on) { m_followsLayout = on; }
  // Gives back the widgets more than a screen from the view and deletes the
  // widgets given back (a hidden owner); the next scroll or Place makes the
  // rows around the view again.
  void KeepOnlyNearView();

  // The clock of the idle slices (null: the monotonic clock).
  void SetIdleClockForTest(IdleSlice::Clock clock) { m_idleClock = clock; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Row {
    int y = 0;
    int height = 0;
    QWidget* widget = nullptr;
    bool kept = false;  // the owner's widget
  };

  int Width() const;
  int ViewHeight() const;
  void Changed(int from);
  void MakeNearView();
  void MakeAhead();
  int MakeRowsIn(int top, int bottom, IdleSlice* slice);
  int KeptRows() const { return m_keptAhead > 0 ? m_keptAhead : 150; }
  void ReleaseFarRows();
  void ShowNearRows(bool hideFar);
  bool ReleaseOneFarRow();
  bool IsFar(const Row& row) const;
  bool TakePushedFar();
  QWidget* GiveBack(Row& row, bool keepShown = false);
  static void Park(QWidget* widget);
  static void Unpark(QWidget* widget);
  int RowAt(int y) const;
  void Remeasure(QWidget* widget);

  QScrollBar* m_scrollBar;
  QWidget* m_viewport;
  QWidget* m_host;
  Delegate m_delegate;
  // New flashes go in at the top: a deque moves only the rows before them.
  std::deque<Row> m_rows;
  int m_madeCount = 0;  // made widgets, the owner's kept ones left out
  // Widgets given back, to re-fill: hidden, but for a removed row's,
  // left shown above the rows until the next idle slice.
  std::vector<QWidget*> m_spare;
  // Shown rows the current placing took far from the view, moved to their
  // places once the rows in view are made, and hidden while idle.
  std::vector<int> m_pushedFar;
  QTimer* m_aheadTimer = nullptr;
  IdleSlice::Clock m_idleClock = nullptr;
  std::int64_t m_rowCostNs = 0;  // what the last row made while idle cost
  int m_placeFrom = -1;  // the first row whose place may be stale; -1 none
  int m_placedWidth = -1;
  bool m_placing = false;
  bool m_fillsView = false;
  bool m_makingForView = false;
  bool m_followsLayout = false;
  int m_keptAhead = 0;
};

// The width of a text outside its tags, summed a character at a time from
// the font's advances as met: enough to give a row not made yet its wrapped
// lines, and far cheaper than laying the text out.  Tags and the room that
// wrapping at word ends leaves are not counted, so the lines it gives are
// never more than the laid-out text's, and a column's height only grows as
// its rows are made.
class FENNIMOR_EXPORT TextAdvances {
 public:
  void SetFont(const QFont& font);
  const QFont& Font() const { return m_font; }
  int Of(const QString& text);
  // Lines of `advance` wrapped at `width`, at least one.
  static int Lines(int advance, int width);

 private:
  QFont m_font;
  QHash<ushort, int> m_advances;
};

// What a real row tells about rows not made yet: its height with one line of
// text and its text's font, with the width of `indent` in that font.  Taken
// from a row filled with a one-character text, polished on the way.
struct FENNIMOR_EXPORT OneLineRow {
  OneLineRow(QWidget* row, const QLabel* text, const QString& indent);
  int height = 0;
  int indent = 0;
  TextAdvances text;
};
