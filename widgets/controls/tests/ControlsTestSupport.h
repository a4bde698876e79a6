#pragma once
// Shared pieces of the controls' tests.
#include <QColor>

namespace controlstest {

// A colour of the skin's style sheets ("#rrggbb") as a pixel.
inline QRgb Rgb(const char* hex) { return QColor(hex).rgb(); }

}  // namespace controlstest
