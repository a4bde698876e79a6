#pragma once
// A red picture on disk, named in markup as a server text might carry it,
// and whether a widget shows any of it.
#include <QColor>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include "testsupport/HostileMarkup.h"

namespace charvellatest {

inline QString RedPictureMarkup(const QTemporaryDir& dir) {
  const QString path = dir.filePath("red.png");
  QImage red(24, 24, QImage::Format_RGB32);
  red.fill(QColor(255, 0, 0));
  red.save(path);
  return QStringLiteral("<img src=\"%1\">").arg(path);
}

using testsupport::ShowsRed;  // the picture's red anywhere in the widget

}  // namespace charvellatest
