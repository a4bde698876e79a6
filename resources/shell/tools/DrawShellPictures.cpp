// Draws the shell's flat pictures into resources/shell/Resources/.
// The pictures are committed; run this again after changing the table:
//   cmake --build build --target pontivar_draw_pictures
//   QT_QPA_PLATFORM=offscreen build/bin/pontivar_draw_pictures resources/shell
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Button and navigation pictures take one of these three through stateColor in main.
const QColor kNormal(0x8f, 0xa2, 0xad);
const QColor kHover(0xcc, 0xcc, 0xcc);
const QColor kPress(0xff, 0xcc, 0x33);
const QColor kRed(0xe0, 0x1f, 0x2e);
const QColor kOrange(0xfd, 0xa1, 0x00);

using Draw = std::function<void(QPainter&, const QRectF&, const QColor&)>;

// Round caps reach half the pen's width past each end point, so the icons keep their strokes clear
// of the canvas edge.
QPen Pen(const QColor& color, qreal width) {
  QPen pen(color, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// Icons on a 24 x 24 grid.
void Lightning(QPainter& p, const QRectF&, const QColor& c) {
  QPainterPath path;
  path.moveTo(14, 2);
  path.lineTo(5, 14);
  path.lineTo(11, 14);
  path.lineTo(9, 22);
  path.lineTo(19, 9);
  path.lineTo(13, 9);
  path.closeSubpath();
  p.fillPath(path, c);
}

// Places ten points 36 degrees apart, alternating between the outer and inner radius. The first is
// at -90 degrees, which is straight up because y grows downwards. In an 18-pixel square outer is 8
// and inner is 3.6; the pixel taken off the radius leaves room for the outline's 0.7.
void Star(QPainter& p, const QRectF& r, const QColor& c, bool filled) {
  QPainterPath path;
  const QPointF centre = r.center();
  const qreal outer = r.width() / 2 - 1, inner = outer * 0.45;
  for (int i = 0; i < 10; ++i) {
    const qreal radius = i % 2 ? inner : outer;
    const qreal angle = -M_PI / 2 + i * M_PI / 5;
    const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
    if (i == 0) path.moveTo(point); else path.lineTo(point);
  }
  path.closeSubpath();
  if (filled) p.fillPath(path, c);
  // Stroked in both cases, so the filled and the hollow star have the same outer size and can
  // replace each other without a jump.
  p.strokePath(path, Pen(c, 1.4));
}

// Gives Star the three-parameter shape that Draw expects.
void StarOutline(QPainter& p, const QRectF& r, const QColor& c) { Star(p, r, c, false); }

void LineChart(QPainter& p, const QRectF&, const QColor& c) {
  p.setPen(Pen(c, 2));
  p.drawPolyline(QPolygonF({{3, 18}, {9, 11}, {13, 15}, {21, 5}}));
  p.drawLine(QPointF(3, 21), QPointF(21, 21));
}

void Candles(QPainter& p, const QRectF&, const QColor& c) {
  p.setPen(Pen(c, 1.6));
  // Each candle is 7 further right and shorter than the last: the first has its wick from 3 to 21
  // and its body from 8 to 16, the third 7 to 19 and 12 to 18.
  for (int i = 0; i < 3; ++i) {
    const qreal x = 5 + i * 7;
    p.drawLine(QPointF(x, 3 + i * 2), QPointF(x, 21 - i));
    p.fillRect(QRectF(x - 2.5, 8 + i * 2, 5, 8 - i), c);
  }
}

void Document(QPainter& p, const QRectF&, const QColor& c) {
  p.setPen(Pen(c, 1.8));
  p.drawRoundedRect(QRectF(5, 3, 14, 18), 2, 2);
  for (int i = 0; i < 3; ++i) p.drawLine(QPointF(8, 8 + i * 4), QPointF(16, 8 + i * 4));
}

void Clock(QPainter& p, const QRectF&, const QColor& c) {
  p.setPen(Pen(c, 1.8));
  p.drawEllipse(QRectF(3, 3, 18, 18));
  p.drawLine(QPointF(12, 12), QPointF(12, 6));
  p.drawLine(QPointF(12, 12), QPointF(16, 14));
}

// Unlike most grid icons this one scales itself to r, so it also works at 14 x 12. The save and
// restore keep that scale from reaching the caller.
void Bubble(QPainter& p, const QRectF& r, const QColor& c) {
  const qreal sx = r.width() / 24, sy = r.height() / 24;
  p.save();
  p.scale(sx, sy);
  QPainterPath path;
  path.addRoundedRect(QRectF(3, 4, 18, 12), 3, 3);
  path.moveTo(8, 16);
  path.lineTo(7, 21);
  path.lineTo(13, 16);
  // The pen is scaled along with the shape, so its width is divided by the smaller factor to stay
  // about 1.44 pixels. At 14 x 12 that factor is 0.5 and the pen is 2.88, which comes out 1.44
  // thick one way and 1.68 the other.
  p.strokePath(path, Pen(c, 1.8 / std::min(sx, sy) * 0.8));
  p.restore();
}

void Gear(QPainter& p, const QRectF&, const QColor& c) {
  p.setPen(Pen(c, 2.2));
  for (int i = 0; i < 8; ++i) {
    const qreal a = i * M_PI / 4;
    // Eight teeth, 45 degrees apart, from radius 6 to 9. The ring below has radius 5.5 and a 1.8
    // pen, so it reaches 6.4 and joins the teeth without a gap.
    p.drawLine(QPointF(12 + 6 * std::cos(a), 12 + 6 * std::sin(a)), QPointF(12 + 9 * std::cos(a), 12 + 9 * std::sin(a)));
  }
  p.setPen(Pen(c, 1.8));
  p.drawEllipse(QRectF(6.5, 6.5, 11, 11));
  p.drawEllipse(QRectF(10, 10, 4, 4));
}

void Minimise(QPainter& p, const QRectF&, const QColor& c) {
  p.setPen(Pen(c, 1.6));
  p.drawLine(QPointF(7, 12), QPointF(17, 12));
}
void Maximise(QPainter& p, const QRectF&, const QColor& c) {
  p.setPen(Pen(c, 1.6));
  p.drawRect(QRectF(7, 7, 10, 10));
}
void Restore(QPainter& p, const QRectF&, const QColor& c) {
  p.setPen(Pen(c, 1.4));
  p.drawRect(QRectF(6, 9, 9, 9));
  // Only the visible edges of the rear window are drawn. The front square is not filled, so a full
  // rectangle would show through it.
  p.drawPolyline(QPolygonF({{9, 9}, {9, 6}, {18, 6}, {18, 15}, {15, 15}}));
}
void Close(QPainter& p, const QRectF&, const QColor& c) {
  p.setPen(Pen(c, 1.6));
  p.drawLine(QPointF(7, 7), QPointF(17, 17));
  p.drawLine(QPointF(17, 7), QPointF(7, 17));
}
void Mini(QPainter& p, const QRectF&, const QColor& c) {
  p.setPen(Pen(c, 1.4));
  p.drawRect(QRectF(5, 6, 14, 12));
  p.fillRect(QRectF(11, 12, 6, 4), c);
}

// Reports a failed write on stderr and carries on, so one bad path does not stop the remaining
// pictures.
void Save(const QString& root, const QString& path, const QImage& image) {
  const QString file = root + "/Resources/" + path;
  QDir().mkpath(QFileInfo(file).path());
  if (!image.save(file)) std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
}

// Passes the full picture as the rectangle but does not scale the painter. Only drawings that fit
// themselves to the rectangle (Star, Bubble) may be used at sizes other than 24 x 24; the rest
// have fixed coordinates and would be cut off.
QImage Icon(int w, int h, const Draw& draw, const QColor& color) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  if (w != 24 || h != 24) {
    draw(p, QRectF(0, 0, w, h), color);
  } else {
    draw(p, QRectF(0, 0, 24, 24), color);
  }
  return image;
}

QImage Text(int w, int h, const QString& text, const QColor& color, int pixels, bool bold) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::TextAntialiasing);
  QFont font("DejaVu Sans");
  // Sized in pixels, so the result does not depend on the screen's resolution setting.
  font.setPixelSize(pixels);
  font.setBold(bold);
  p.setFont(font);
  p.setPen(color);
  p.drawText(QRectF(0, 0, w, h), Qt::AlignLeft | Qt::AlignVCenter, text);
  return image;
}

// Words in the client's UI font (fontconfig draws "微软雅黑" with the
// installed CJK font), so pictures read like the text around them.
QFont UiFont(int pixels, bool bold) {
  QFont font(QString::fromUtf8("微软雅黑"));
  font.setPixelSize(pixels);
  font.setBold(bold);
  // Full hinting fits the strokes to the pixel grid, which keeps small text crisp.
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

// The product logo: the lightning mark and the word mark.
QImage ProductLogo(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.save();
  // Fits the 24-unit grid to the picture's height: at height 16 the factor is 2/3. The scale is
  // undone before the text, whose coordinates are in pixels.
  p.scale(h / 24.0, h / 24.0);
  Lightning(p, QRectF(0, 0, 24, 24), kOrange);
  p.restore();
  const QRectF words(h * 0.7, 0, w - h * 0.7, h);
  // Starts at the largest size and shrinks until the word fits beside the mark. For 64 x 16 the
  // words get 52.8 pixels from x = 11.2, and sizes 12 down to 9 are tried. At 8 the loop stops,
  // whether the word fits or not.
  int pixels = h - 4;
  while (pixels > 8 && QFontMetrics(UiFont(pixels, true)).horizontalAdvance("Quorvane") > words.width()) --pixels;
  p.setFont(UiFont(pixels, true));
  p.setPen(Qt::white);
  p.drawText(words, Qt::AlignLeft | Qt::AlignVCenter, "Quorvane");
  return image;
}

// The network-error banner's notice: the warning mark and its words.
QImage ErrorPrompt() {
  QImage image(303, 32, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xe8, 0xa3, 0x00));
  p.drawEllipse(QRectF(4, 4, 24, 24));
  p.setPen(QColor(0x23, 0x27, 0x2d));
  p.setFont(UiFont(18, true));
  p.drawText(QRectF(4, 4, 24, 24), Qt::AlignCenter, "!");
  p.setPen(QColor(0xf9, 0xf9, 0xf9));
  p.setFont(UiFont(14, false));
  // The 15 full-width characters at 14 pixels take about 210 of the 265 pixels available; a longer
  // text or larger font has to stay within that.
  p.drawText(QRectF(38, 0, 265, 32), Qt::AlignLeft | Qt::AlignVCenter,
             QString::fromUtf8("网络连接失败，请检查网络后重试"));
  return image;
}

// An exclusive column's mark: a rounded square in the column's colour with
// the column's key word, so it cannot be taken for an unread count.
QImage ColumnMark(const QColor& colour, const QString& word) {
  QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawRoundedRect(QRectF(1, 1, 22, 22), 5, 5);
  p.setPen(Qt::white);
  p.setFont(UiFont(16, true));
  // Centred in the whole picture, which has the same centre as the square.
  p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, word);
  return image;
}

// The main window's frame: a 5 px shadow around the dark page colour.
QImage Frame() {
  QImage image(30, 30, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 30; ++x) {
      // The distance to the nearest border, from 0 at the rim to 14 in the middle.
      const int edge = std::min(std::min(x, y), std::min(29 - x, 29 - y));
      if (edge >= 5) {
        image.setPixel(x, y, qRgba(0x1d, 0x1e, 0x22, 0xff));
      } else {
        // The shadow darkens inwards, with alpha 8, 18, 28, 38 and 48 for distances 0 to 4; from 5
        // on the page colour is opaque. The image format holds premultiplied pixels, so setPixel
        // must be given one.
        const int a = 8 + edge * 10;
        image.setPixel(x, y, qPremultiply(qRgba(0, 0, 0, a)));
      }
    }
  }
  return image;
}

// An animated GIF of a turning arc (8 frames, 28 x 28, colour 1 on
// transparent), stored without compression: a clear code before every two
// pixels keeps the code width at three bits.
QByteArray RefreshGif() {
  const int size = 28, frames = 8;
  QByteArray gif("GIF89a");
  // GIF stores 16-bit numbers low byte first: 28 becomes 1C 00.
  auto word = [&gif](int v) {
    gif.append(char(v & 0xff));
    gif.append(char((v >> 8) & 0xff));
  };
  word(size);
  word(size);
  // These flags announce a global table of four colours, so the palette below must stay at exactly
  // four entries (12 bytes).
  gif.append(char(0xf1));
  gif.append(char(0));
  gif.append(char(0));
  const unsigned char palette[] = {0x00, 0x00, 0x00, 0xcc, 0xcc, 0xcc, 0x6e, 0x70, 0x75, 0xff, 0xcc, 0x33};
  gif.append(reinterpret_cast<const char*>(palette), sizeof palette);
  // The block that makes the animation loop without end. Its length is given explicitly because it
  // contains zero bytes, at which a plain append would stop.
  gif.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
  for (int frame = 0; frame < frames; ++frame) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
      // The inner scope ends the painter before the pixels are read below.
      QPainter p(&image);
      p.setPen(Pen(QColor(0xcc, 0xcc, 0xcc), 2.5));
      // Qt counts angles in sixteenths of a degree, counter-clockwise, so the negative start turns
      // the arc clockwise. Eight steps of 45 degrees make a full turn, and the last frame leads
      // smoothly into the first.
      p.drawArc(QRectF(6, 6, 16, 16), -frame * 45 * 16, 270 * 16);
    }
    // Without the restore, the previous arc would show through the transparent pixels of the next
    // frame.
    gif.append("\x21\xf9\x04\x09", 4);  // restore to background, colour 0 transparent
    // The delay is in hundredths of a second: 80 ms a frame, 0.64 s a turn.
    word(8);
    gif.append(char(0));
    gif.append(char(0));
    gif.append(char(0x2c));
    word(0);
    word(0);
    word(size);
    word(size);
    gif.append(char(0));
    // The minimum code size. With 2, codes 0 to 3 are colours, 4 is clear and 5 is end, and codes
    // start out three bits wide, as put assumes.
    gif.append(char(2));
    QByteArray bits;
    quint32 acc = 0;
    int count = 0;
    // Packs codes from the lowest bit up. For 4, 1, 0 the accumulator holds 12 in nine bits, so
    // the byte 0C goes out and one bit stays for the next code.
    auto put = [&](int code) {
      acc |= quint32(code) << count;
      count += 3;
      while (count >= 8) {
        bits.append(char(acc & 0xff));
        acc >>= 8;
        count -= 8;
      }
    };
    for (int pixel = 0; pixel < size * size; ++pixel) {
      // After a clear, the first pixel adds nothing to the decoder's table and the second adds
      // entry 6. Clearing again here keeps the table from growing past what three bits can
      // address.
      if (pixel % 2 == 0) put(4);
      const QRgb rgb = image.pixel(pixel % size, pixel / size);
      // A GIF pixel is either opaque or transparent, so the soft edge of the arc is cut at this
      // alpha.
      put(qAlpha(rgb) > 96 ? 1 : 0);
    }
    put(5);
    // Writes out the bits that did not fill a whole byte, which may include part of the end code.
    if (count > 0) bits.append(char(acc & 0xff));
    // A data block's length is a single byte, hence at most 255. Each frame has 784 pixel, 392
    // clear and one end code, which is 3531 bits or 442 bytes, so it is stored as blocks of 255
    // and 187.
    for (int offset = 0; offset < bits.size(); offset += 255) {
      const QByteArray block = bits.mid(offset, 255);
      gif.append(char(block.size()));
      gif.append(block);
    }
    // A block of length zero ends the frame's data.
    gif.append(char(0));
  }
  gif.append(char(0x3b));
  return gif;
}

}  // namespace

int main(int argc, char** argv) {
  // Must exist before any font is used, and the text pictures below need fonts.
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <resources/shell>\n", argv[0]);
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);

  // Title bar.
  const QColor logo[] = {kHover, QColor(0xff, 0xff, 0xff), kPress};
  const char* logoNames[] = {"logo.png", "logo_hover.png", "logo_click.png"};
  for (int i = 0; i < 3; ++i) Save(root, QString("title/") + logoNames[i], Text(143, 15, "QUORVANE", logo[i], 13, true));
  Save(root, "title/logo_words.png", Text(44, 16, QString::fromUtf8("快讯"), kOrange, 12, true));
  struct Button {
    const char* base;
    Draw draw;
    // Listed for each button because not all have the same set: close has no press picture.
    std::vector<const char*> states;
  } buttons[] = {
      {"telegraph", Mini, {"normal", "hover", "press"}},
      {"maximum", Maximise, {"normal", "hover", "press"}},
      {"normal", Restore, {"normal", "hover", "press"}},
      {"close", Close, {"normal", "hover"}},
  };
  // Any state other than normal and hover gets the press colour.
  const auto stateColor = [](const QString& state) {
    return state == "normal" ? kNormal : state == "hover" ? kHover : kPress;
  };
  for (const Button& b : buttons) {
    for (const char* state : b.states) {
      Save(root, QString("title/%1_%2.png").arg(b.base, state), Icon(24, 24, b.draw, stateColor(state)));
    }
  }
  // Written out singly because the table builds its names from one base, and these two differ in
  // theirs.
  Save(root, "title/minmum_normal.png", Icon(24, 24, Minimise, kNormal));
  Save(root, "title/minimum_hover.png", Icon(24, 24, Minimise, kHover));

  // Navigation column.
  const struct {
    const char* base;
    // The star is drawn 2 pixels further in on every side, which gives it an outer radius of 9
    // instead of 11.
    Draw draw;
  } nav[] = {{"telegraph", Lightning}, {"optional", [](QPainter& p, const QRectF& r, const QColor& c) { StarOutline(p, r.adjusted(2, 2, -2, -2), c); }},
             {"market", LineChart},   {"depth", Candles},
             {"reference", Document}, {"timeaxis", Clock},
             {"message", Bubble},     {"setting", Gear}};
  for (const auto& n : nav) {
    for (const char* state : {"normal", "hover", "press"}) {
      Save(root, QString("navigation/%1_%2.png").arg(n.base, state), Icon(24, 24, n.draw, stateColor(state)));
    }
  }
  Save(root, "navigation/main_background_normal.png", Frame());

  // Telegraph rows.
  Save(root, "telegraph/CollectionNo.png", Icon(18, 18, StarOutline, QColor(0x81, 0x81, 0x81)));
  // Star takes a fourth argument, so the lambda supplies the fill and fits it to Draw. At the same
  // 18 x 18 size it covers the hollow star exactly.
  Save(root, "telegraph/Collection.png", Icon(18, 18, [](QPainter& p, const QRectF& r, const QColor& c) { Star(p, r, c, true); }, kPress));
  Save(root, "telegraph/Comment.png", Icon(14, 12, Bubble, QColor(0x81, 0x81, 0x81)));
  // The new-flash toast's title logo and the network-error banner's notice.
  Save(root, "telegraph/TelegraphPopLoGo.png", ProductLogo(64, 16));
  Save(root, "network/error_prompt.png", ErrorPrompt());

  // The exclusive columns' marks, one key word each: 早报, 涨停分析,
  // 环球市场, 涨停预测, 每日首评, 明日猜想, 大咖看盘, 热点板块, 盘后公告,
  // 新闻联播, 证监发布.
  const char* colours[] = {"#2d5aa0", "#a0462d", "#2d8a5a", "#8a2d7a", "#a08a2d", "#2d7a8a",
                           "#5a2da0", "#7a8a2d", "#a02d4a", "#2d4aa0", "#6a6a6a"};
  // Paired with colours by index, and the index also names the file, so a column's place here must
  // not change. For a new column extend both arrays and the loop's limit.
  const char* words[] = {"早", "停", "球", "测", "评", "猜", "咖", "热", "告", "闻", "监"};
  for (int i = 0; i < 11; ++i) {
    Save(root, QString("internalreference/column_%1.png").arg(i), ColumnMark(QColor(colours[i]), QString::fromUtf8(words[i])));
  }

  // Written as raw bytes, since Qt can read GIF but not write it. QFile does not create folders;
  // telegraph/ exists by now because the pictures saved above went there.
  QFile gif(root + "/Resources/telegraph/frush.gif");
  if (gif.open(QIODevice::WriteOnly)) gif.write(RefreshGif());
  return 0;
}
