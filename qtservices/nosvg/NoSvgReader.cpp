// The SVG formats' place among Qt's picture readers, which reads nothing.
// Qt takes a format's reader from the first plug-in folder that names the
// format, so with this folder first (liblumisk puts it there as it loads:
// PictureReaders.cpp) Qt's own SVG reader is never loaded into the process:
// a picture reader that asks Qt's readers by content (the web view's
// engine, QImage) draws no SVG.
#include <QImageIOPlugin>

class NoSvgReader : public QImageIOPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "NoSvgReader.json")

 public:
  Capabilities capabilities(QIODevice*, const QByteArray&) const override { return {}; }
  QImageIOHandler* create(QIODevice*, const QByteArray&) const override { return nullptr; }
};

#include "NoSvgReader.moc"
