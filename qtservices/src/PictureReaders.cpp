// The picture readers a process of ours may reach through Qt: its raster
// readers, never its SVG reader.  Every picture from outside is decoded by
// the picture decoder; but a reader that asks Qt's readers by content (the
// web view's engine with any picture it does not decode itself, QImage)
// would draw an SVG with Qt's SVG reader, outside every limit of the
// decoder.  The folder `plugins/` beside this library holds a reader of
// the SVG formats that reads nothing (qtservices/nosvg/), and it comes
// first among Qt's plug-in folders from the moment the library loads,
// before any application object or reader exists: Qt takes a format's
// reader from the first folder that names it, so its own SVG reader (the
// system's libqsvg) is never loaded.
#include <dlfcn.h>

#include <QCoreApplication>
#include <QString>

namespace {

QString PictureReadersFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&PictureReadersFolder), &info) == 0 || !info.dli_fname) return QString();
  const QString library = QString::fromLocal8Bit(info.dli_fname);
  return library.left(library.lastIndexOf('/') + 1) + QStringLiteral("plugins");
}

// Prepended, so it comes before the system's folder and QT_PLUGIN_PATH's;
// an application object made later keeps it first.
[[maybe_unused]] const bool g_pictureReadersFirst = [] {
  const QString folder = PictureReadersFolder();
  if (!folder.isEmpty()) QCoreApplication::addLibraryPath(folder);
  return true;
}();

}  // namespace
