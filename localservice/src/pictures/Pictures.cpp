// Generated pictures of a requested size, for the clients' picture caches.
//
//   GET /pic/gen/<W>x<H>.<png|jpg|bmp|gif>   (unsigned; W, H from 1 to 4096)
//   GET /pic/<name>.png                       (unsigned; the news world's pictures,
//                                              240x160, colours from the name)
//
// The picture's red channel runs from 0 at the left column to 255 at the
// right one and its green channel from 0 at the top row to 255 at the bottom
// one (blue 128), so a test can tell which part of a picture a cropped copy
// kept.  A GIF holds the same picture reduced to 8 levels of red and green.
// Anything after the extension (a query, a further path) does not change
// the picture.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <string>

#include "Service.h"

namespace localservice {
namespace {

QImage Gradient(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int r = w > 1 ? x * 255 / (w - 1) : 0;
      const int g = h > 1 ? y * 255 / (h - 1) : 0;
      image.setPixel(x, y, qRgb(r, g, 128));
    }
  }
  return image;
}

// A GIF of 64 colours (8 red × 8 green levels) without compression: a clear
// code before every run of 60 pixels keeps the code width at 7 bits.
std::string Gif(const QImage& image) {
  std::string gif("GIF89a");
  auto word = [&gif](int v) {
    gif.push_back(char(v & 0xff));
    gif.push_back(char((v >> 8) & 0xff));
  };
  word(image.width());
  word(image.height());
  gif.push_back(char(0xf5));  // global table of 64 colours
  gif.push_back(0);
  gif.push_back(0);
  for (int i = 0; i < 64; ++i) {
    gif.push_back(char((i % 8) * 255 / 7));
    gif.push_back(char((i / 8) * 255 / 7));
    gif.push_back(char(128));
  }
  gif.push_back(char(0x2c));
  word(0);
  word(0);
  word(image.width());
  word(image.height());
  gif.push_back(0);
  gif.push_back(6);  // minimum code size: clear 64, end 65, codes of 7 bits
  std::string bits;
  unsigned acc = 0;
  int count = 0;
  auto put = [&](int code) {
    acc |= unsigned(code) << count;
    count += 7;
    while (count >= 8) {
      bits.push_back(char(acc & 0xff));
      acc >>= 8;
      count -= 8;
    }
  };
  int run = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (run % 60 == 0) put(64);
      const QRgb p = image.pixel(x, y);
      put((qGreen(p) * 7 / 255) * 8 + qRed(p) * 7 / 255);
      ++run;
    }
  }
  put(65);
  if (count > 0) bits.push_back(char(acc & 0xff));
  for (std::size_t i = 0; i < bits.size(); i += 255) {
    const std::size_t n = std::min<std::size_t>(255, bits.size() - i);
    gif.push_back(char(n));
    gif.append(bits, i, n);
  }
  gif.push_back(0);
  gif.push_back(char(0x3b));
  return gif;
}

// The named pictures of the news world: a calm two-tone picture whose
// colours come from the name, with a lighter band so it reads as a picture.
QImage Named(const std::string& name) {
  uint32_t h = 2166136261u;
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  const QColor base = QColor::fromHsv(static_cast<int>(h % 360), 110, 150);
  const QColor light = base.lighter(150);
  QImage image(240, 160, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const bool band = (x + y) % 120 < 40;
      image.setPixel(x, y, (band ? light : base).rgb());
    }
  }
  return image;
}

}  // namespace

void RegisterPictures(Service& service) {
  // The pictures the news world names (articles, banners, columns).
  service.Get(
      R"(/pic/([A-Za-z0-9_]{1,64})\.png)",
      [](const Call& call, httplib::Response& res) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        Named(call.http->matches[1].str()).save(&buffer, "PNG");
        res.set_content(bytes.toStdString(), "image/png");
      },
      Sign::None);

  service.Get(
      R"(/pic/gen/(\d{1,4})x(\d{1,4})\.(png|jpg|bmp|gif)(/.*)?)",
      [](const Call& call, httplib::Response& res) {
        const int w = std::stoi(call.http->matches[1].str());
        const int h = std::stoi(call.http->matches[2].str());
        const std::string kind = call.http->matches[3].str();
        if (w < 1 || h < 1 || w > 4096 || h > 4096) {
          res.status = 404;
          return;
        }
        const QImage image = Gradient(w, h);
        if (kind == "gif") {
          res.set_content(Gif(image), "image/gif");
          return;
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        const char* format = kind == "png" ? "PNG" : kind == "jpg" ? "JPG" : "BMP";
        image.save(&buffer, format, kind == "jpg" ? 100 : -1);
        const std::string type = kind == "jpg" ? "image/jpeg" : "image/" + kind;
        res.set_content(bytes.toStdString(), type.c_str());
      },
      Sign::None);
}

}  // namespace localservice
