#pragma once
// The client's look on the whole application while the object lives, as the
// client sets it at start: its font and its skin.  Both go back to what they
// were however the test ends.  Geometry measured without them is not what
// the user sees.
#include <QApplication>
#include <QFile>
#include <QFont>
#include <QString>

namespace testsupport {

class ScopedSkin {
 public:
  ScopedSkin() : font_(QApplication::font()) {
    QFont font(QString::fromUtf8("微软雅黑"));
    font.setPixelSize(14);
    QApplication::setFont(font);
    QFile skin(QStringLiteral(":/skins/Resources/classic_skin.qss"));
    loaded_ = skin.open(QIODevice::ReadOnly);
    if (loaded_) qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));
  }
  ~ScopedSkin() {
    qApp->setStyleSheet(QString());
    QApplication::setFont(font_);
  }
  ScopedSkin(const ScopedSkin&) = delete;
  ScopedSkin& operator=(const ScopedSkin&) = delete;
  bool Loaded() const { return loaded_; }

 private:
  QFont font_;
  bool loaded_ = false;
};

}  // namespace testsupport
