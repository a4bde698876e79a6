// The progress indicators: the curve, the count-up, the turning arc and what
// the line indicator paints.
#include <gtest/gtest.h>

#include <QImage>

#include "Progress.h"

using installer::CircularProgress;
using installer::CurvePoint;
using installer::LineProgress;

// x grows evenly by 6.4 pixels per percent: 15 gives 96, 50 gives 320 and 100 gives 640. y follows
// a curve, falling from 218 at the start to 0 at the top edge.
TEST(CurvePointTest, FollowsTheCurveAndEndsAtTheTopEdge) {
  const struct {
    int value;
    QPoint point;
  } cases[] = {{0, {0, 218}}, {15, {96, 155}}, {50, {320, 103}}, {60, {384, 100}}, {25, {160, 148}}, {100, {640, 0}}};
  for (const auto& c : cases) EXPECT_EQ(CurvePoint(c.value), c.point) << c.value;
}

TEST(LineProgressTest, CountsUpInStepsAndShowsALowerTargetAtOnce) {
  LineProgress progress;
  progress.SetValue(100);
  int steps = 0;
  // The limit of 200 keeps a count that gets stuck from hanging the test.
  while (progress.Shown() < 100 && steps < 200) {
    progress.onTimer();
    ++steps;
  }
  EXPECT_EQ(steps, 51);

  // A lower target isn't counted down to: the next step goes from 100 straight to 42.
  progress.SetValue(42);
  EXPECT_EQ(progress.Shown(), 100);  // nothing moves before the next step
  progress.onTimer();
  EXPECT_EQ(progress.Shown(), 42);

  const struct {
    int from;
    std::vector<int> shown;
  } endings[] = {{99, {100}}, {97, {99, 100}}};
  for (const auto& e : endings) {
    LineProgress p;
    p.SetValue(e.from);
    while (p.Shown() < e.from) p.onTimer();
    p.SetValue(100);
    // Recorded only after the starting value has been reached. From 97 the count shows 99 and then
    // 100, and from 99 only 100, so it never passes the target.
    std::vector<int> seen;
    while (p.Shown() < 100) {
      p.onTimer();
      seen.push_back(p.Shown());
    }
    EXPECT_EQ(seen, e.shown) << e.from;
  }
}

TEST(LineProgressTest, PaintsTheDotOnTheCurveAndUncoversThePictureUpToIt) {
  LineProgress progress;
  // At this size the points of CurvePoint are pixels of the widget, so (0, 218) and (320, 103) can
  // be sampled directly.
  progress.setFixedSize(640, 222);
  QImage at0 = progress.grab().toImage();
  EXPECT_EQ(QColor(at0.pixel(0, 218)), QColor(234, 46, 17));

  progress.SetValue(50);
  while (progress.Shown() < 50) progress.onTimer();
  QImage at50 = progress.grab().toImage();
  EXPECT_EQ(QColor(at50.pixel(320, 103)), QColor(234, 46, 17));
  // At 50 the dot stands at x = 320, so the samples at 300 and 400 lie on either side of it.
  EXPECT_NE(at50.pixel(300, 215), at0.pixel(300, 215)) << "the picture shows left of the dot";
  EXPECT_EQ(at50.pixel(400, 215), at0.pixel(400, 215)) << "and not right of it";
  EXPECT_EQ(at0.pixel(20, 215), at0.pixel(400, 215)) << "at 0 only the column at x = 0 shows";
  EXPECT_NE(at50.pixel(20, 215), at0.pixel(20, 215));
}

TEST(CircularProgressTest, TurnsSixDegreesAStepAlsoAtRestAndShowsThePercentage) {
  CircularProgress progress;
  progress.SetValue(3);
  for (int i = 0; i < 3; ++i) progress.onTimer();
  EXPECT_EQ(progress.Shown(), 3);
  // Three steps of 6 degrees make 18. The fourth step adds 6 more although the value has already
  // arrived at 3.
  EXPECT_EQ(progress.Angle(), 18);
  progress.onTimer();
  EXPECT_EQ(progress.Shown(), 3);
  EXPECT_EQ(progress.Angle(), 24);
  EXPECT_EQ(progress.text(), QStringLiteral("3%"));
}
