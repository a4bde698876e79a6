// Draws the installer's flat pictures into installer/resources/.
// The pictures are committed; run this again after changing them:
//   cmake --build build --target remvale_draw_pictures
//   QT_QPA_PLATFORM=offscreen build/bin/remvale_draw_pictures installer/resources
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

const QColor kRed(0xe8, 0x3c, 0x1e);
const QColor kDeep(0x14, 0x1c, 0x2b);

// Set once in main before the first Save, which puts it in front of each picture name. g_ok only
// ever goes from true to false, so one failed write is still reported by the exit code after the
// later pictures have been tried.
QString g_root;
bool g_ok = true;

// Paints one picture by handing `draw` a painter over a clear image, then writes it below g_root.
// `draw` runs before Save returns, so callers may capture their locals by reference.
void Save(const QString& name, int w, int h, const std::function<void(QPainter&)>& draw) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels; without the fill, whatever `draw` leaves uncovered
  // would be noise rather than transparent.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  draw(painter);
  // Painting has to be finished before the image is saved.
  painter.end();
  const QString path = g_root + "/" + name;
  // QImage::save does not create folders, so the picture's own folder is made first.
  QDir().mkpath(QFileInfo(path).path());
  if (!image.save(path)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    g_ok = false;
  }
}

QFont Font(int pixels, bool bold = false) {
  QFont font(QStringLiteral("微软雅黑"));
  // A size in pixels keeps the text the same height whatever resolution the screen reports; a
  // point size would vary with it.
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

void Text(QPainter& p, const QRect& r, const QString& text, int pixels, const QColor& color, bool bold = false) {
  p.setFont(Font(pixels, bold));
  p.setPen(color);
  p.drawText(r, Qt::AlignCenter, text);
}

void Background(const QString& name, const QColor& top, const QColor& bottom) {
  Save(name, 678, 518, [&](QPainter& p) {
    // The gradient runs over the same 518 pixels as the fill, so `top` and `bottom` land exactly
    // on the first and last rows.
    QLinearGradient g(0, 0, 0, 518);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(0, 0, 678, 518, g);
  });
}

void Button(const QString& name, int w, int h, const QColor& fill) {
  Save(name, w, h, [&](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // The half-pixel inset keeps the smoothed edge inside the image: at 122 by 50 the shape spans
    // 0.5 to 121.5 across and 0.5 to 49.5 down.
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 6, 6);
  });
}

void TitleButton(const QString& prefix, bool close) {
  // Names and colours are paired by index, so both arrays must keep the same order and length as
  // the loop's count.
  const char* states[] = {"normal", "hover", "press"};
  const QColor colors[] = {QColor(0xd9, 0xd9, 0xd9), QColor(0xff, 0xff, 0xff), QColor(0xa0, 0xa0, 0xa0)};
  for (int i = 0; i < 3; ++i) {
    Save(QStringLiteral("Resources/%1_%2.png").arg(prefix, states[i]), 24, 24, [&](QPainter& p) {
      p.setPen(QPen(colors[i], 2));
      if (close) {
        p.drawLine(QPointF(7, 7), QPointF(17, 17));
        p.drawLine(QPointF(17, 7), QPointF(7, 17));
      } else {
        p.drawLine(QPointF(6, 15), QPointF(18, 15));
      }
    });
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Qt needs the application object before fonts can be used, so it comes before any drawing.
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <installer/resources>\n", argv[0]);
    return 2;
  }
  g_root = QString::fromLocal8Bit(argv[1]);

  Save("Remvale.png", 64, 64, [](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
    Text(p, QRect(0, 0, 64, 64), "Q", 44, Qt::white, true);
  });
  TitleButton("setup_minimum", false);
  TitleButton("setup_close", true);
  Save("Resources/setup_check.png", 16, 16, [](QPainter& p) {
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(kRed);
    // A one-pixel pen centred on 0.5 and 15.5 covers exactly the outermost pixels of the 16-pixel
    // square, which keeps the border sharp.
    p.drawRect(QRectF(0.5, 0.5, 15, 15));
    p.setPen(QPen(Qt::white, 2));
    p.drawPolyline(QPolygonF({QPointF(3.5, 8), QPointF(7, 11.5), QPointF(12.5, 4.5)}));
  });
  Save("Resources/setup_uncheck.png", 16, 16, [](QPainter& p) {
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(0.5, 0.5, 15, 15));
  });

  Background("Resources/install/bk.png", QColor(0x1e, 0x2a, 0x40), kDeep);
  Background("Resources/install/install_bk.png", QColor(0x22, 0x30, 0x48), kDeep);
  Background("Resources/uninstall/bk.png", QColor(0x2a, 0x2a, 0x36), QColor(0x12, 0x12, 0x1a));
  Save("Resources/install/progress.png", 640, 222, [](QPainter& p) {
    const QPointF curve[] = {{0, 218}, {92, 156}, {186, 145}, {330, 100}, {438, 100}, {542, 74}, {640, 18}};
    QPainterPath area;
    // The area starts and ends on the bottom edge, so the closed shape is everything below the
    // curve; the fill fades downwards from alpha 170 to 20.
    area.moveTo(0, 222);
    for (const QPointF& point : curve) area.lineTo(point);
    area.lineTo(640, 222);
    area.closeSubpath();
    QLinearGradient g(0, 0, 0, 222);
    g.setColorAt(0, QColor(0xe8, 0x3c, 0x1e, 170));
    g.setColorAt(1, QColor(0xe8, 0x3c, 0x1e, 20));
    p.fillPath(area, g);
    p.setPen(QPen(QColor(0xff, 0x8a, 0x60), 3));
    // The 7 is the number of points in `curve` and must change with it.
    p.drawPolyline(curve, 7);
  });
  Save("Resources/install/quorvane_desc.png", 526, 67, [](QPainter& p) {
    // The two text rows, 40 and 27 pixels high, together fill the picture's 67.
    Text(p, QRect(0, 0, 526, 40), "Quorvane", 34, Qt::white, true);
    Text(p, QRect(0, 40, 526, 27), "财经快讯 · 深度资讯 · 沪深行情", 18, QColor(0xd9, 0xd9, 0xd9));
  });
  Save("Resources/install/input_label_bk.png", 539, 50, [](QPainter& p) {
    p.setPen(QPen(QColor(0xd9, 0xd9, 0xd9, 160), 1));
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawRoundedRect(QRectF(0.5, 0.5, 538, 49), 4, 4);
  });
  Button("Resources/install/select_path_button_normal.png", 122, 50, QColor(0x3a, 0x46, 0x5c));
  Button("Resources/install/select_path_button_hover.png", 122, 50, QColor(0x4a, 0x58, 0x72));
  Button("Resources/install/select_path_button_press.png", 122, 50, QColor(0x2c, 0x36, 0x48));
  // Each prefix carries its folder, so "install/install_button" gives
  // Resources/install/install_button_normal.png and its hover and press companions.
  for (const char* prefix : {"install/install_button", "uninstall/uninstall_button", "uninstall/complete_button"}) {
    Button(QStringLiteral("Resources/%1_normal.png").arg(prefix), 190, 47, kRed);
    Button(QStringLiteral("Resources/%1_hover.png").arg(prefix), 190, 47, QColor(0xff, 0x55, 0x33));
    Button(QStringLiteral("Resources/%1_press.png").arg(prefix), 190, 47, QColor(0xb8, 0x2c, 0x14));
  }
  Button("Resources/install/install_button_disable.png", 190, 47, QColor(0x6a, 0x6a, 0x6a));
  Save("Resources/uninstall/progress_desc.png", 516, 38, [](QPainter& p) {
    Text(p, QRect(0, 0, 516, 38), "正在卸载 Quorvane，请稍候……", 24, Qt::white);
  });
  Save("Resources/uninstall/uninstall_question.png", 418, 38, [](QPainter& p) {
    Text(p, QRect(0, 0, 418, 38), "确定要卸载 Quorvane 吗？", 26, Qt::white);
  });
  Save("Resources/uninstall/complete_desc.png", 291, 54, [](QPainter& p) {
    Text(p, QRect(0, 0, 291, 54), "卸载完成", 36, Qt::white, true);
  });
  Save("Resources/uninstall/complete_line1.png", 536, 1, [](QPainter& p) { p.fillRect(0, 0, 536, 1, QColor(0xff, 0xff, 0xff, 90)); });
  Save("Resources/uninstall/complete_line2.png", 536, 1, [](QPainter& p) { p.fillRect(0, 0, 536, 1, QColor(0xd9, 0xd9, 0xd9)); });
  return g_ok ? 0 : 1;
}
