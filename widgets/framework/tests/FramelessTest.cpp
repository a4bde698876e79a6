/*
 * Drives two ways of moving and resizing a window that has no frame: a WidgetResizeHandler
 * attached to a plain QWidget, and a ResizableFramelessWidget that does the work itself. The
 * fixtures show a window of known geometry, Mouse turns global positions into events for it, and
 * the tests compare the geometry or cursor shape afterwards. The expected numbers therefore follow
 * from the geometry set in SetUp. A drag is a Press, one or more Moves and a Release in that
 * order, because Mouse carries the held button from one event to the next.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <memory>

#include "widgets/framework/ResizableFramelessWidget.h"
#include "widgets/framework/WidgetResizeHandler.h"

namespace {

// Mouse events as the platform delivers them, at global positions.
class Mouse {
 public:
  explicit Mouse(QWidget* target) : target_(target) {}
  void Press(QPoint global, Qt::MouseButton button = Qt::LeftButton) { Send(QEvent::MouseButtonPress, global, button, button); }
  void Move(QPoint global) { Send(QEvent::MouseMove, global, Qt::NoButton, held_); }
  void Release(QPoint global, Qt::MouseButton button = Qt::LeftButton) { Send(QEvent::MouseButtonRelease, global, button, Qt::NoButton); }
  // Passes the same point as new and old position. It leaves held_ alone, so hovering does not
  // change which buttons a later Move reports.
  void Hover(QPoint global) {
    QHoverEvent event(QEvent::HoverMove, target_->mapFromGlobal(global), target_->mapFromGlobal(global));
    QApplication::sendEvent(target_, &event);
  }
  // Sends one event to `via` first; the same event object then travels on.
  void Send(QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons, QWidget* via = nullptr) {
    // A press stores its buttons so that later Moves report them, and a release clears them. Press
    // then Move sends a move with the button held, while a Move after Release is a plain one.
    if (type == QEvent::MouseButtonPress) held_ = buttons;
    if (type == QEvent::MouseButtonRelease) held_ = Qt::NoButton;
    QWidget* receiver = via ? via : target_;
    // The local position is worked out afresh for each event, because the window may have moved
    // since the last one. With the window at x 200, global x 400 is local 200; once the window is
    // at 230, global x 430 is local 200 again.
    QMouseEvent event(type, receiver->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    // Gives each event a timestamp of its own, so two events at the same position can still be
    // told apart. The counter is static and goes on rising across Mouse objects and tests.
    event.setTimestamp(++stamp_);
    QApplication::sendEvent(receiver, &event);
  }

 private:
  // Not owned. The fixtures declare their window before their Mouse, so the window is built first
  // and destroyed last.
  QWidget* target_;
  Qt::MouseButtons held_ = Qt::NoButton;
  static inline ulong stamp_ = 1000;
};

// A handled window at (100, 100), 300 x 200, at least 100 x 80.
class ResizeHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The border width is common to all handlers, so it is set here rather than left at whatever
    // an earlier test used.
    handler_.setBorderWidth(5);
    window_.setGeometry(100, 100, 300, 200);
    window_.setMinimumSize(100, 80);
    // The handled window carries the frameless flag, and Qt hides a visible widget when its window
    // flags change, so attach first and show afterwards.
    handler_.activateOn(&window_);
    window_.show();
  }

  // Declared before handler_, so the handler is destroyed while its window still exists.
  QWidget window_;
  WidgetResizeHandler handler_;
  Mouse mouse_{&window_};
};

// One drag with the left button: press, a single move by `delta`, release at the same point. The
// press offset decides which edges follow the pointer.
struct DragCase {
  const char* name;
  QPoint press;  // relative to the window's top-left corner
  QPoint delta;
  QRect expected;
};

class ResizeHandlerDrag : public ResizeHandlerTest, public ::testing::WithParamInterface<DragCase> {};

// A resize puts the dragged edge on the pointer's pixel, while a move shifts the window by the
// delta. Press at x 105 and drag to 85: the left edge becomes 85 and the right one stays at 399,
// so the width is 399 - 85 + 1 = 315. One pixel further in, at 106, the same drag moves the window
// to x 80.
TEST_P(ResizeHandlerDrag, ResizesAtTheBorderAndMovesInside) {
  const DragCase& c = GetParam();
  const QPoint start = QPoint(100, 100) + c.press;
  mouse_.Press(start);
  mouse_.Move(start + c.delta);
  mouse_.Release(start + c.delta);
  EXPECT_EQ(window_.geometry(), c.expected);
}

// For the right edge, 398 + 30 = 428 gives a width of 428 - 100 + 1 = 329, and the vertical 7 is
// dropped. In the minimum width case the left edge would land on 355 and leave 45 pixels where 100
// is the least, so nothing changes. The names become part of the test names, so they must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ResizeHandlerDrag,
    ::testing::Values(
        DragCase{"left_edge_5px_inside_resizes", {5, 100}, {-20, 0}, QRect(85, 100, 315, 200)},
        DragCase{"6px_inside_moves", {6, 100}, {-20, 0}, QRect(80, 100, 300, 200)},
        DragCase{"right_edge", {298, 100}, {30, 7}, QRect(100, 100, 329, 200)},
        DragCase{"bottom_edge", {150, 197}, {0, 25}, QRect(100, 100, 300, 223)},
        DragCase{"top_edge", {150, 0}, {9, -10}, QRect(100, 90, 300, 210)},
        DragCase{"bottom_right_corner", {299, 199}, {10, 20}, QRect(100, 100, 310, 220)},
        DragCase{"top_left_corner", {2, 2}, {-10, -10}, QRect(92, 92, 308, 208)},
        DragCase{"below_minimum_width_keeps_left", {5, 100}, {250, 0}, QRect(100, 100, 300, 200)},
        DragCase{"below_minimum_height_keeps_top", {150, 1}, {0, 150}, QRect(100, 100, 300, 200)}),
    [](const ::testing::TestParamInfo<DragCase>& info) { return std::string(info.param.name); });

// The window spans x 100 to 199, already the minimum. With the left edge at 130 only 70 pixels
// would remain, and the drag must not push the window to the right instead.
TEST_F(ResizeHandlerTest, AtMinimumWidthTheLeftEdgeDraggedRightKeepsEdgeAndWidth) {
  window_.resize(100, 200);
  mouse_.Press({102, 150});
  mouse_.Move({130, 150});
  mouse_.Release({130, 150});
  EXPECT_EQ(window_.geometry(), QRect(100, 100, 100, 200));
}

// A left edge at 50 would need 350 pixels, over the 320 allowed, so the step is refused as a whole
// and not cut to 320. On the right, 500 asks for 401 pixels and the window ends at 320 with its
// left edge in place.
TEST_F(ResizeHandlerTest, LeftEdgeBeyondMaximumWidthChangesNothingRightEdgeOnlyWindowLimits) {
  window_.setMaximumWidth(320);
  mouse_.Press({101, 150});
  mouse_.Move({50, 150});
  mouse_.Release({50, 150});
  EXPECT_EQ(window_.geometry(), QRect(100, 100, 300, 200));

  mouse_.Press({399, 150});
  mouse_.Move({500, 150});
  mouse_.Release({500, 150});
  EXPECT_EQ(window_.geometry(), QRect(100, 100, 320, 200));  // the window's own limit
}

TEST_F(ResizeHandlerTest, OnlyTheLeftButtonDrags) {
  mouse_.Press({200, 150}, Qt::RightButton);
  mouse_.Move({260, 150});
  mouse_.Release({260, 150}, Qt::RightButton);
  EXPECT_EQ(window_.geometry(), QRect(100, 100, 300, 200));
}

TEST_F(ResizeHandlerTest, SettingsTurnMovingAndResizingOff) {
  handler_.setWidgetMovable(false);
  mouse_.Press({200, 150});
  mouse_.Move({260, 150});
  mouse_.Release({260, 150});
  EXPECT_EQ(window_.pos(), QPoint(100, 100));

  handler_.setWidgetMovable(true);
  handler_.setWidgetResizable(false);
  mouse_.Press({101, 150});  // on the border, but not resizable: moves
  mouse_.Move({91, 150});
  mouse_.Release({91, 150});
  // The numbers tell a move from a resize: moving by -10 gives x 90 and width 300, whereas a
  // resize would put the edge at 91 with width 309.
  EXPECT_EQ(window_.geometry(), QRect(90, 100, 300, 200));
}

struct CursorCase {
  QPoint at;  // relative to the window
  Qt::CursorShape shape;
};

TEST_F(ResizeHandlerTest, CursorFollowsTheBorderAndMaximizedWindowsShowNone) {
  // Points near two sides ask for a diagonal cursor, points near one side for a straight one.
  // Offset 5 still belongs to the border, as it does for drags.
  const CursorCase cases[] = {{{1, 1}, Qt::SizeFDiagCursor},   {{298, 198}, Qt::SizeFDiagCursor},
                              {{298, 2}, Qt::SizeBDiagCursor}, {{3, 197}, Qt::SizeBDiagCursor},
                              {{4, 100}, Qt::SizeHorCursor},   {{296, 100}, Qt::SizeHorCursor},
                              {{150, 5}, Qt::SizeVerCursor},   {{150, 196}, Qt::SizeVerCursor},
                              {{150, 100}, Qt::ArrowCursor}};
  for (const CursorCase& c : cases) {
    mouse_.Hover(QPoint(100, 100) + c.at);
    EXPECT_EQ(handler_.CursorShape(&window_), c.shape) << c.at.x() << "," << c.at.y();
  }
  mouse_.Move({101, 150});  // plain mouse moves update it too
  EXPECT_EQ(handler_.CursorShape(&window_), Qt::SizeHorCursor);

  window_.showMaximized();
  // One pixel inside the corner would give a diagonal cursor on a normal window. The point is
  // taken from the actual geometry because the screen size is not known here.
  const QRect max = window_.frameGeometry();
  mouse_.Hover(max.topLeft() + QPoint(1, 1));
  EXPECT_EQ(handler_.CursorShape(&window_), Qt::ArrowCursor);
  // A widget the handler was never activated on reads as an arrow too.
  QWidget stranger;
  EXPECT_EQ(handler_.CursorShape(&stranger), Qt::ArrowCursor);
}

TEST_F(ResizeHandlerTest, LocalMoveOnlyMovesFromTheTitleBarAndStillResizesAtTheBorder) {
  QWidget title(&window_);
  title.setGeometry(0, 0, 300, 30);
  title.show();
  handler_.useLocalMoveabled(true);
  handler_.addLocalWidget(&title);

  mouse_.Press({200, 220});  // page body
  mouse_.Move({240, 260});
  mouse_.Release({240, 260});
  EXPECT_EQ(window_.geometry(), QRect(100, 100, 300, 200));

  // The event still goes to window_, not to the title widget, so the handler has to go by
  // position: y 115 is 15 pixels down in a strip 30 pixels high.
  mouse_.Press({200, 115});  // title bar
  mouse_.Move({240, 135});
  mouse_.Release({240, 135});
  EXPECT_EQ(window_.geometry(), QRect(140, 120, 300, 200));

  // The window now spans x 140 to 439, so 438 is on its right border. Ending at 458 makes 458 -
  // 140 + 1 = 319 pixels.
  mouse_.Press({438, 250});  // right border
  mouse_.Move({458, 250});
  mouse_.Release({458, 250});
  EXPECT_EQ(window_.geometry(), QRect(140, 120, 319, 200));
}

TEST_F(ResizeHandlerTest, RubberBandMoveLeavesTheWindowUntilReleaseThenTakesTheBandsPlace) {
  handler_.useRubberBandOnMove(true);
  EXPECT_TRUE(handler_.isUsingRubberBandOnMove());
  mouse_.Press({200, 150});
  mouse_.Move({230, 170});
  mouse_.Move({250, 190});
  EXPECT_EQ(window_.geometry(), QRect(100, 100, 300, 200));
  // The release applies the whole way from the press, (50, 40), and not just the last step of (20,
  // 20).
  mouse_.Release({250, 190});
  EXPECT_EQ(window_.geometry(), QRect(150, 140, 300, 200));
}

TEST_F(ResizeHandlerTest, RubberBandResizeTakesTheBandsGeometryOnRelease) {
  handler_.useRubberBandOnResize(true);
  mouse_.Press({399, 299});
  mouse_.Move({420, 330});
  EXPECT_EQ(window_.geometry(), QRect(100, 100, 300, 200));
  mouse_.Release({420, 330});
  // The corner pixel lands on the pointer: 420 - 100 + 1 = 321 wide and 330 - 100 + 1 = 231 high.
  EXPECT_EQ(window_.geometry(), QRect(100, 100, 321, 231));
  handler_.useRubberBandOnResize(false);
  mouse_.Press({420, 330});
  mouse_.Move({430, 330});
  mouse_.Release({430, 330});
  EXPECT_EQ(window_.geometry(), QRect(100, 100, 331, 231));
}

// A width set through one handler counts for the other as well, and -1 is ignored rather than
// taken as 0. With 8 in force a press at x 108 grabs the left edge; with the usual 5 it would move
// the window.
TEST_F(ResizeHandlerTest, BorderWidthIsSharedAndIgnoresNegativeValues) {
  WidgetResizeHandler other;
  other.setBorderWidth(8);
  EXPECT_EQ(handler_.borderWidth(), 8);
  other.setBorderWidth(-1);
  EXPECT_EQ(handler_.borderWidth(), 8);
  mouse_.Press({108, 150});  // 8 px inside: now the border
  mouse_.Move({92, 150});
  mouse_.Release({92, 150});
  EXPECT_EQ(window_.geometry(), QRect(92, 100, 308, 200));
  // Puts the shared width back, so that handlers used later in this process do not start with 8.
  other.setBorderWidth(5);
}

TEST_F(ResizeHandlerTest, RemovedOrDestroyedWindowsAreForgotten) {
  handler_.removeFrom(&window_);
  mouse_.Press({200, 150});
  mouse_.Move({260, 150});
  mouse_.Release({260, 150});
  EXPECT_EQ(window_.pos(), QPoint(100, 100));
  // After removal mouse tracking is off, but the window stays frameless.
  EXPECT_FALSE(window_.hasMouseTracking());
  EXPECT_TRUE(window_.windowFlags().testFlag(Qt::FramelessWindowHint));

  auto gone = std::make_unique<QWidget>();
  handler_.activateOn(gone.get());
  handler_.useRubberBandOnMove(true);
  gone.reset();  // before its handler; the handler must not touch it later
}

TEST(ReleaseEventHelperTest, ForwardsReleasesToTheTopMostAncestor) {
  struct Top : QWidget {
    int releases = 0;
    void mouseReleaseEvent(QMouseEvent* e) override {
      ++releases;
      e->accept();
    }
  } top;
  // Declared from parent to child, so destruction runs from child to parent. The other way round a
  // parent would delete children that live on the stack.
  QWidget middle(&top);
  QWidget child(&middle);
  ReleaseEventHelper::activateOn(&child);
  QMouseEvent release(QEvent::MouseButtonRelease, QPoint(1, 1), QPoint(1, 1), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&child, &release);
  // At least one, not exactly one: a plain QWidget ignores a release, so ordinary propagation can
  // bring it to the top as well as the helper.
  EXPECT_GE(top.releases, 1);
  const int before = top.releases;
  QMouseEvent press(QEvent::MouseButtonPress, QPoint(1, 1), QPoint(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&child, &press);
  EXPECT_EQ(top.releases, before);
}

// A frameless window at (200, 200), 400 x 300, at least 200 x 150.
class FramelessWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.setGeometry(200, 200, 400, 300);
    window_.setMinimumSize(200, 150);
    window_.show();
  }
  ResizableFramelessWidget window_;
  Mouse mouse_{&window_};
};

struct ZoneCase {
  QPoint at;  // relative to the window
  Qt::CursorShape shape;
};

// The border covers offsets 0 to 6 from an edge, and along it the first 14 pixels count as corner.
// So (13, 3) is a corner, (14, 3) is the top edge and (7, 150) is already inside. On the far side,
// x 393 is the first of the last seven columns of 400.
TEST_F(FramelessWidgetTest, SevenPixelBorderWithCornersReachingFourteen) {
  EXPECT_TRUE(window_.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(window_.isWindow());
  const ZoneCase cases[] = {{{13, 3}, Qt::SizeFDiagCursor}, {{14, 3}, Qt::SizeVerCursor},
                            {{3, 13}, Qt::SizeFDiagCursor}, {{3, 14}, Qt::SizeHorCursor},
                            {{6, 150}, Qt::SizeHorCursor},  {{7, 150}, Qt::ArrowCursor},
                            {{393, 296}, Qt::SizeFDiagCursor}, {{393, 5}, Qt::SizeBDiagCursor},
                            {{200, 294}, Qt::SizeVerCursor}, {{200, 150}, Qt::ArrowCursor}};
  for (const ZoneCase& c : cases) {
    mouse_.Move(QPoint(200, 200) + c.at);
    EXPECT_EQ(window_.cursor().shape(), c.shape) << c.at.x() << "," << c.at.y();
  }
}

// Distances count from the press at x 202: 199 and 197 are 3 and 5 pixels away and do nothing, 196
// is 6 away and applies all six at once, 200 - 6 = 194. The edge shifts by the distance moved,
// unlike with WidgetResizeHandler, where it goes to the pointer.
TEST_F(FramelessWidgetTest, SmallMovementsDuringAResizeWaitUntilTheyExceedFivePixels) {
  mouse_.Move({202, 350});  // left edge
  mouse_.Press({202, 350});
  mouse_.Move({199, 350});
  mouse_.Move({197, 350});
  EXPECT_EQ(window_.geometry(), QRect(200, 200, 400, 300));
  mouse_.Move({196, 350});  // 6 px from the press
  EXPECT_EQ(window_.geometry(), QRect(194, 200, 406, 300));
  mouse_.Release({196, 350});
}

TEST_F(FramelessWidgetTest, DragInsideMovesAndFlagsTurnItOff) {
  mouse_.Move({400, 350});
  mouse_.Press({400, 350});
  mouse_.Move({430, 370});
  mouse_.Release({430, 370});
  EXPECT_EQ(window_.geometry(), QRect(230, 220, 400, 300));

  window_.SetMovable(false);
  mouse_.Press({400, 350});
  mouse_.Move({450, 350});
  mouse_.Release({450, 350});
  EXPECT_EQ(window_.pos(), QPoint(230, 220));

  // Moving and resizing are both off from here. x 232 is two pixels inside the left edge at 230,
  // and a press there must neither resize the window nor fall back to moving it.
  window_.SetResizable(false);
  mouse_.Move({232, 350});
  mouse_.Press({232, 350});
  mouse_.Move({200, 350});
  mouse_.Release({200, 350});
  EXPECT_EQ(window_.geometry(), QRect(230, 220, 400, 300));
}

TEST_F(FramelessWidgetTest, EventThroughAChildsFilterAndByPropagationIsHandledOnce) {
  QWidget child(&window_);
  child.setGeometry(50, 50, 100, 100);
  child.show();
  ResizableFramelessWidget::SetEventFilterToTopParent(&child);
  // Without tracking, Qt sends a widget no mouse moves while no button is down.
  EXPECT_TRUE(child.hasMouseTracking());

  // Each event goes to the child: the window's filter sees it, the child
  // ignores it and it propagates to the window as well.
  mouse_.Send(QEvent::MouseMove, {300, 300}, Qt::NoButton, Qt::NoButton, &child);
  mouse_.Send(QEvent::MouseButtonPress, {300, 300}, Qt::LeftButton, Qt::LeftButton, &child);
  mouse_.Send(QEvent::MouseMove, {320, 310}, Qt::NoButton, Qt::LeftButton, &child);
  mouse_.Send(QEvent::MouseButtonRelease, {320, 310}, Qt::LeftButton, Qt::NoButton, &child);
  // The window meets each event twice, yet the drag must come to exactly (20, 10).
  EXPECT_EQ(window_.pos(), QPoint(220, 210));
}

// x 206 is offset 6. After -3 it still lies in the border of 7, so the negative value was dropped;
// with a border of 2 the same point is inside.
TEST_F(FramelessWidgetTest, BorderWidthCanChangeButNotBelowZero) {
  window_.SetResizableBorderWidth(-3);
  mouse_.Move({206, 350});
  EXPECT_EQ(window_.cursor().shape(), Qt::SizeHorCursor);
  window_.SetResizableBorderWidth(2);
  mouse_.Move({206, 350});
  EXPECT_EQ(window_.cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
