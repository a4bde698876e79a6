#pragma once
// A red picture on disk, named in markup as a server text might carry it,
// and whether a widget shows any of it.
#include <QColor>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

namespace charvellatest {

inline QString RedPictureMarkup(const QTemporaryDir& dir) {
  const QString path = dir.filePath("red.png");
  QImage red(24, 24, QImage::Format_RGB32);
  red.fill(QColor(255, 0, 0));
  red.save(path);
  return QStringLiteral("<img src=\"%1\">").arg(path);
}

inline bool ShowsRed(QWidget* widget) {
  const QImage image = widget->grab().toImage();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 200 && c.green() < 60 && c.blue() < 60) return true;
    }
  return false;
}

}  // namespace charvellatest
