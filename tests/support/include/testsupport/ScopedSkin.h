#pragma once
// The client's skin on the whole application while the object lives, as the
// client loads it at start; the application's style sheet is cleared however
// the test ends.  Geometry measured without it is not what the user sees.
#include <QApplication>
#include <QFile>
#include <QString>

namespace testsupport {

class ScopedSkin {
 public:
  ScopedSkin() {
    QFile skin(QStringLiteral(":/skins/Resources/classic_skin.qss"));
    loaded_ = skin.open(QIODevice::ReadOnly);
    if (loaded_) qApp->setStyleSheet(QString::fromUtf8(skin.readAll()));
  }
  ~ScopedSkin() { qApp->setStyleSheet(QString()); }
  ScopedSkin(const ScopedSkin&) = delete;
  ScopedSkin& operator=(const ScopedSkin&) = delete;
  bool Loaded() const { return loaded_; }

 private:
  bool loaded_ = false;
};

}  // namespace testsupport
