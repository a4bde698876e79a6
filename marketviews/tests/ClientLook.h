#pragma once
// What the client gives its charts while the object lives: its skin and its
// type (微软雅黑 at 14 px, set in the program's main).  Both go back however
// the test ends.  The sizes are those of the client's default 1000 x 600
// window, measured on screen.
#include <QApplication>
#include <QFont>
#include <QSize>
#include <QString>

#include "ScopedSkin.h"

namespace charvellatest {

// The K-line page (top bar, chart and indicator row) on the detail page.
constexpr QSize kKLinePageInDefaultWindow(403, 286);
// The same page in the window maximised on a 1600 x 1000 screen.
constexpr QSize kKLinePageMaximised(1014, 693);

class ScopedClientLook {
 public:
  ScopedClientLook() : saved_(QApplication::font()) {
    QFont font(QString::fromUtf8("微软雅黑"));
    font.setPixelSize(14);
    QApplication::setFont(font);
  }
  ~ScopedClientLook() { QApplication::setFont(saved_); }
  ScopedClientLook(const ScopedClientLook&) = delete;
  ScopedClientLook& operator=(const ScopedClientLook&) = delete;
  bool Loaded() const { return skin_.Loaded(); }

 private:
  QFont saved_;
  ScopedSkin skin_;
};

}  // namespace charvellatest
