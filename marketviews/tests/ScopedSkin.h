#pragma once
// The client's skin on the whole application while the object lives; the
// application's style sheet is cleared however the test ends.
#include <QApplication>
#include <QFile>
#include <QString>

namespace charvellatest {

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

}  // namespace charvellatest
