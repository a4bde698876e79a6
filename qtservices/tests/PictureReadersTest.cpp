// Qt's picture readers in a process that links lumisk: its raster readers,
// never its SVG reader, whoever asks Qt (the web view's engine asks by
// content with any picture it does not decode itself).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLibraryInfo>

#include "testsupport/HugePicture.h"

namespace {

QByteArray MappedFiles() {
  QFile maps("/proc/self/maps");
  return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

}  // namespace

TEST(PictureReaders, QtReadsNoSvgInAProcessOfOurs) {
  const QString systemReader =
      QLibraryInfo::location(QLibraryInfo::PluginsPath) + QStringLiteral("/imageformats/libqsvg.so");
  if (!QFile::exists(systemReader)) GTEST_SKIP() << "no SVG reader of Qt's here: " << systemReader.toStdString();
  const QByteArray svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"20\"><rect width=\"30\" height=\"20\"/></svg>";
  struct Case {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"svg", svg},
      {"svg with a declaration", "<?xml version=\"1.0\"?>\n" + svg},
      {"svgz", testsupport::Gzipped(svg)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray bytes = c.bytes;
    QBuffer device(&bytes);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    // As the engine asks: by content.
    QImageReader reader(&device);
    EXPECT_TRUE(reader.read().isNull());
    EXPECT_TRUE(QImage::fromData(c.bytes).isNull());
    EXPECT_TRUE(QImage::fromData(c.bytes, "svg").isNull());
  }
  const QList<QByteArray> formats = QImageReader::supportedImageFormats();
  EXPECT_FALSE(formats.contains("svg"));
  EXPECT_FALSE(formats.contains("svgz"));
  const QByteArray mapped = MappedFiles();
  ASSERT_FALSE(mapped.isEmpty());
  EXPECT_FALSE(mapped.contains("libqsvg.so"));
  EXPECT_FALSE(mapped.contains("libQt5Svg.so"));
  // The raster readers stay.
  QImage picture(3, 2, QImage::Format_RGB32);
  picture.fill(Qt::red);
  QByteArray png;
  QBuffer out(&png);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  ASSERT_TRUE(picture.save(&out, "PNG"));
  EXPECT_EQ(QImage::fromData(png).size(), QSize(3, 2));
}
