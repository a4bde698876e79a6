// The rubber band is internal to the library: tested on its objects.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

#include "widgets/framework/WidgetResizeHandler.h"

namespace {

TEST(RubberBandTest, DrawsAFourPixelGreyFrameOnATransparentWindow) {
  CRubberBand band;
  EXPECT_TRUE(band.isWindow());
  EXPECT_TRUE(band.testAttribute(Qt::WA_TranslucentBackground));
  band.resize(40, 30);
  const QImage image = band.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(image.size(), QSize(40, 30));
  const QRgb grey = qRgba(102, 102, 102, 255);
  // The frame runs 2 px inside the left and top edges and 3 px inside the
  // right and bottom ones, 4 px wide.
  for (QPoint p : {QPoint(2, 15), QPoint(0, 15), QPoint(20, 2), QPoint(37, 15), QPoint(20, 27)}) {
    EXPECT_EQ(image.pixel(p), grey) << p.x() << "," << p.y();
  }
  for (QPoint p : {QPoint(20, 15), QPoint(5, 15), QPoint(20, 5), QPoint(39, 29)}) {
    EXPECT_EQ(qAlpha(image.pixel(p)), 0) << p.x() << "," << p.y();
  }
}

}  // namespace
