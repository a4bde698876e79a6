// Gaussian blur kit, the fixed smoothing and the pixmap key order: QImage
// only, so these run without a GUI (and under the sanitizers).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include <QImage>

#include "qtservices/ImageUtils.h"
#include "qtservices/PixmapCache.h"

namespace {

// Divides the kernel that MakeGauss fills in by its own sum, so the weights add up to 1 whatever
// scale the kit uses. ReferenceBlur indexes the result as k[t + r] and needs 2 * radius + 1
// entries.
std::vector<double> NormalisedWeights(int radius) {
  ImageGaussian::filter_t filter;
  ImageGaussian::MakeGauss(filter, radius);
  std::vector<double> w(filter.data(), filter.data() + filter.count());
  double sum = 0;
  for (double v : w) sum += v;
  for (double& v : w) v /= sum;
  return w;
}

// Straight from the definition: clamped taps, horizontal then vertical,
// truncated and limited to 255.
QImage ReferenceBlur(const QImage& source, int r) {
  // Converting first gives three bytes a pixel, so the byte offsets below hold for 32-bit sources
  // too.
  const QImage img = source.convertToFormat(QImage::Format_RGB888);
  const int w = img.width(), h = img.height();
  const std::vector<double> k = NormalisedWeights(r);
  std::vector<double> acc(std::size_t(w) * h * 3, 0.0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int t = -r; t <= r; ++t) {
        // A tap past an edge reads the edge pixel: with w = 2, x = 1 and t = 3, column 4 becomes
        // column 1.
        const uchar* p = img.constScanLine(y) + std::clamp(x + t, 0, w - 1) * 3;
        for (int c = 0; c < 3; ++c) acc[(std::size_t(y) * w + x) * 3 + c] += k[t + r] * p[c];
      }
  QImage out = img.copy();
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y)
      for (int c = 0; c < 3; ++c) {
        double s = 0;
        for (int t = -r; t <= r; ++t) s += k[t + r] * acc[(std::size_t(std::clamp(y + t, 0, h - 1)) * w + x) * 3 + c];
        out.scanLine(y)[x * 3 + c] = uchar(std::min(s, 255.0));
      }
  return out;
}

// The seed fixes the number sequence, but C++ leaves open which qRgb argument draws first, so
// tests may compare results made from one picture but not expect particular colours.
QImage Noise(int w, int h, QImage::Format format, unsigned seed) {
  QImage img(w, h, format);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(rng() & 0xFF, rng() & 0xFF, rng() & 0xFF));
  return img;
}

// Compares width * 3 bytes a line, which leaves the padding out. Both pictures must be RGB888 and
// b at least as large as a, so the caller asserts format and size first.
int MaxDifference(const QImage& a, const QImage& b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width() * 3; ++x)
      worst = std::max(worst, std::abs(int(a.constScanLine(y)[x]) - int(b.constScanLine(y)[x])));
  return worst;
}

}  // namespace

TEST(GaussianKit, NormalisedWeightsForRadiusOneToThree) {
  const std::vector<std::vector<double>> expected = {
      {0.01087, 0.97826, 0.01087},
      {0.00665, 0.19423, 0.59826, 0.19423, 0.00665},
      {0.00443, 0.05401, 0.24204, 0.39905, 0.24204, 0.05401, 0.00443}};
  for (int radius = 1; radius <= 3; ++radius) {
    SCOPED_TRACE(radius);
    const std::vector<double> w = NormalisedWeights(radius);
    ASSERT_EQ(w.size(), expected[radius - 1].size());
    // The table is rounded to five decimals, off by up to 0.000005; the tolerance sits just above
    // that.
    for (std::size_t i = 0; i < w.size(); ++i) EXPECT_NEAR(w[i], expected[radius - 1][i], 0.000006);
  }
}

TEST(GaussianKit, FilterRefusesRadiusBelowOne) {
  unsigned char pixels[3 * 4] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 200, 210, 220};
  unsigned char before[sizeof pixels];
  std::copy(pixels, pixels + sizeof pixels, before);
  ImageGaussian::bitmap_t bmp;
  bmp.bits = pixels;
  bmp.width = 2;
  bmp.height = 2;
  // Radius 0 must fail and leave the pixels alone; the same call with radius 1 succeeds, so the
  // radius alone causes the refusal.
  EXPECT_FALSE(ImageGaussian::Filter(ImageGaussian::MakeGauss, ImageGaussian::RunSeparable, bmp, 0));
  EXPECT_TRUE(std::equal(pixels, pixels + sizeof pixels, before));
  EXPECT_TRUE(ImageGaussian::Filter(ImageGaussian::MakeGauss, ImageGaussian::RunSeparable, bmp, 1));
  EXPECT_EQ(bmp.size(), 4);
}

// Widths whose RGB888 lines are padded (5*3 = 15 bytes in 16) and tiny
// pictures whose taps reach past both edges.
TEST(GaussFilter, MatchesTheDefinitionWhateverTheLinePadding) {
  struct Case { int w, h, radius; QImage::Format format; };
  const Case cases[] = {{5, 7, 1, QImage::Format_RGB32},  {5, 7, 3, QImage::Format_RGB888},
                        {13, 4, 2, QImage::Format_ARGB32}, {1, 1, 4, QImage::Format_RGB32},
                        {2, 9, 10, QImage::Format_RGB888}, {31, 17, 5, QImage::Format_RGB32}};
  unsigned seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " r" << c.radius);
    const QImage source = Noise(c.w, c.h, c.format, seed++);
    const QImage blurred = ImageUtils::GaussFilter(source, c.radius);
    ASSERT_EQ(blurred.format(), QImage::Format_RGB888);
    ASSERT_EQ(blurred.size(), source.size());
    // The reference truncates, so a sum a hair under a whole number, 199.9999 say, lands one lower
    // than the same sum computed slightly differently; hence the unit of slack.
    EXPECT_LE(MaxDifference(blurred, ReferenceBlur(source, c.radius)), 1);
  }
}

TEST(GaussFilter, SingleColourStaysWithinOneUnitUpToTheEdges) {
  QImage image(40, 30, QImage::Format_ARGB32);
  // Alpha is 128, yet the colour is expected back as 200, 17, 99: alpha is dropped, not multiplied
  // in.
  image.fill(qRgba(200, 17, 99, 128));
  // Radius 40 is no smaller than either side, so every pixel's taps run past all four edges, and
  // the weights must still add up to 1 there.
  for (int radius : {1, 4, 10, 40}) {
    const QImage blurred = ImageUtils::GaussFilter(image, radius);
    for (int y = 0; y < blurred.height(); ++y)
      for (int x = 0; x < blurred.width(); ++x) {
        const QRgb p = blurred.pixel(x, y);
        ASSERT_LE(std::abs(qRed(p) - 200), 1) << radius << " " << x << "," << y;
        ASSERT_LE(std::abs(qGreen(p) - 17), 1);
        ASSERT_LE(std::abs(qBlue(p) - 99), 1);
      }
  }
}

TEST(GaussFilter, NullAndRadiusZero) {
  EXPECT_TRUE(ImageUtils::GaussFilter(QImage(), 3).isNull());
  const QImage source = Noise(6, 5, QImage::Format_ARGB32, 7);
  const QImage same = ImageUtils::GaussFilter(source, 0);
  EXPECT_EQ(same.format(), QImage::Format_RGB888);
  EXPECT_EQ(same, source.convertToFormat(QImage::Format_RGB888));
}

TEST(ImageGaussianFiltering, SmallImageUnchangedAndKernelAppliedInside) {
  // No pixel of a 4x4 picture has two neighbours on each side, so nothing is filtered, and the
  // call still returns true.
  QImage tiny = Noise(4, 4, QImage::Format_RGB888, 3);
  const QImage before = tiny.copy();
  EXPECT_TRUE(ImageUtils::ImageGaussianFiltering(tiny));
  EXPECT_EQ(tiny, before);

  // A single red dot at the centre of 5x5: only the centre is inside the
  // border; it gets 7*255/79 as grey.
  QImage dot(5, 5, QImage::Format_RGB888);
  dot.fill(Qt::black);
  // Green and blue of 40 would give 7 * 40 / 79 = 3, so 22 in all three channels shows that red
  // alone feeds the grey.
  dot.setPixel(2, 2, qRgb(255, 40, 40));
  dot.setPixel(0, 0, qRgb(1, 2, 3));
  EXPECT_TRUE(ImageUtils::ImageGaussianFiltering(dot));
  EXPECT_EQ(dot.pixel(2, 2), qRgb(22, 22, 22));  // 7 * 255 / 79
  EXPECT_EQ(dot.pixel(0, 0), qRgb(1, 2, 3));
}

TEST(PixmapKey, OrdersByWidthHeightThenTheThreeValues) {
  struct Case { PixmapKey a, b; bool less; };
  // Width decides before height, so 39x100 sorts before 40x1. Equal keys must compare false, as an
  // ordered container needs.
  const Case cases[] = {
      {PixmapKey(QSize(40, 40), 0, 0, 0), PixmapKey(QSize(40, 41), 0, 0, 0), true},
      {PixmapKey(QSize(39, 100), 0, 0, 0), PixmapKey(QSize(40, 1), 0, 0, 0), true},
      {PixmapKey(QSize(40, 1), 0, 0, 0), PixmapKey(QSize(39, 100), 0, 0, 0), false},
      {PixmapKey(QSize(-1, 5), 0, 0, 0), PixmapKey(QSize(0, 0), 0, 0, 0), true},
      {PixmapKey(QSize(4, 4), -3, 9, 9), PixmapKey(QSize(4, 4), 0, 0, 0), true},
      {PixmapKey(QSize(4, 4), 1, 2, 3), PixmapKey(QSize(4, 4), 1, 2, 4), true},
      {PixmapKey(QSize(4, 4), 1, 2, 3), PixmapKey(QSize(4, 4), 1, 2, 3), false},
      {PixmapKey(), PixmapKey(QSize(0, 0), 0, 0, 0), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.a < c.b, c.less) << c.a.size.width() << "x" << c.a.size.height();
  // A default QSize is -1x-1, so this tells a key set to 0x0 from one left at that default.
  EXPECT_EQ(PixmapKey().size, QSize(0, 0));
}
