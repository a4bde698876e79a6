#pragma once

#include <QRect>

namespace FennimorUtil {
namespace detail {

// The taskbar as the strip of the screen's geometry that is not in its
// available geometry; the widest strip wins.  Without a strip: edge 4 and
// an empty rectangle.
struct Taskbar {
  int edge = 4;  // 1 top, 2 right, 3 bottom, 4 left
  QRect rect;
};
Taskbar TaskbarOf(const QRect& geometry, const QRect& available);

}  // namespace detail
}  // namespace FennimorUtil
