// The taskbar rule on its own: screen geometry and available geometry.
#include <gtest/gtest.h>

#include "../Taskbar.h"

namespace {

using FennimorUtil::detail::TaskbarOf;

TEST(TaskbarTest, TheWidestStripThatWindowsCannotUseIsTheTaskbar) {
  struct {
    const char* name;
    QRect geometry;
    QRect available;
    // 1 is the top edge, 2 right, 3 bottom and 4 left. The two cases without a strip also expect
    // 4, so the empty rectangle is what tells them from a bar on the left.
    int edge;
    // In the same coordinates as the geometry, not relative to the screen: the second screen's bar
    // starts at x 1920.
    QRect bar;
  } cases[] = {
      {"bottom", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 3, {0, 1040, 1920, 40}},
      {"top", {0, 0, 1920, 1080}, {0, 30, 1920, 1050}, 1, {0, 0, 1920, 30}},
      {"right", {0, 0, 1920, 1080}, {0, 0, 1860, 1080}, 2, {1860, 0, 60, 1080}},
      {"left", {0, 0, 1920, 1080}, {64, 0, 1856, 1080}, 4, {0, 0, 64, 1080}},
      {"panels_top_and_bottom", {0, 0, 1920, 1080}, {0, 20, 1920, 1020}, 3, {0, 1040, 1920, 40}},
      {"second_screen", {1920, 0, 1280, 1024}, {1920, 0, 1280, 984}, 3, {1920, 984, 1280, 40}},
      {"none", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 4, QRect()},
      {"no_screen", QRect(), QRect(), 4, QRect()},
  };
  for (const auto& c : cases) {
    // With panels at both ends the available area runs from y 20 to 1040 of 1080, which leaves
    // strips of 20 and 40 pixels; the wider one, at the bottom, wins.
    const auto bar = TaskbarOf(c.geometry, c.available);
    EXPECT_EQ(bar.edge, c.edge) << c.name;
    EXPECT_EQ(bar.rect, c.bar) << c.name;
    EXPECT_EQ(bar.rect.height(), c.bar.height()) << c.name;
  }
}

}  // namespace
