// Draws the start-up dialog's flat pictures into resources/shell/Resources/startup/.
// The pictures are committed; run this again after changing the table:
//   cmake --build build --target pontivar_draw_startup_pictures
//   QT_QPA_PLATFORM=offscreen build/bin/pontivar_draw_startup_pictures resources/shell
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

using Draw = std::function<void(QPainter&, const QRectF&)>;

// Creates the image, hands the callback a painter and the full picture rectangle, then writes the
// result. A failed write is reported on stderr and returned as false, so the caller can go on with
// the other pictures.
bool Save(const QString& root, const QString& name, QSize size, const Draw& draw) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage of a given size has undefined pixels, so this clears them. Whatever the callback
  // leaves unpainted stays transparent in the file.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  draw(painter, QRectF(QPointF(0, 0), QSizeF(size)));
  // Painting has to be finished before the image is read for saving.
  painter.end();
  const QString path = root + "/Resources/startup/" + name;
  // The name may carry a subfolder, as in common/error.png, so the folder is taken from the whole
  // path. The result of mkpath is not checked; if the folder could not be made, the save below
  // fails and reports it.
  QDir().mkpath(QFileInfo(path).path());
  if (!image.save(path)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

Draw Button(const QColor& fill) {
  return [fill](QPainter& p, const QRectF& r) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // With no pen, the half pixel inset leaves the outermost pixels half covered, which softens
    // the edge.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  };
}

Draw Outline(const QColor& fill, const QColor& edge) {
  return [fill, edge](QPainter& p, const QRectF& r) {
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    // A 1 px pen is centred on its path. Half a pixel inside the picture it covers exactly the
    // outermost pixel row, neither blurred nor cut off.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
  };
}

Draw Glyph(bool close, const QColor& color) {
  return [close, color](QPainter& p, const QRectF& r) {
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    // In the 24 px pictures this leaves a square from 7 to 17 for the mark.
    const QRectF in = r.adjusted(7, 7, -7, -7);
    if (close) {
      p.drawLine(in.topLeft(), in.bottomRight());
      p.drawLine(in.topRight(), in.bottomLeft());
    } else {
      // For 24 px the line lies at y = 12 + 3 = 15, so the 2 px pen fills pixel rows 14 and 15
      // completely.
      p.drawLine(QPointF(in.left(), r.center().y() + 3), QPointF(in.right(), r.center().y() + 3));
    }
  };
}

Draw Person(const QColor& color) {
  return [color](QPainter& p, const QRectF& r) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x3a, 0x3f, 0x48));
    p.drawRect(r);
    p.setBrush(color);
    p.drawEllipse(QPointF(r.center().x(), r.height() * 0.38), r.width() * 0.18, r.width() * 0.18);
    // The shoulders run past the lower edge and are cut off there. At 72 px the ellipse spans y
    // from about 42.5 to 94.3, just below the head, which ends near 40.3.
    p.drawEllipse(QPointF(r.center().x(), r.height() * 0.95), r.width() * 0.34, r.height() * 0.36);
  };
}

}  // namespace

int main(int argc, char** argv) {
  // Fonts need the application object, so it comes before any drawing. It takes argc by reference
  // and removes Qt's own options, so the count below sees only what is left.
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s RESOURCE_FOLDER\n", argv[0]);
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  const QColor red(0xdf, 0x04, 0x24);
  bool ok = true;
  // The &= operator does not short-circuit, so each Save runs even after an earlier one failed,
  // and one failure is enough to make the exit code 1.
  ok &= Save(root, "background.png", QSize(519, 398), [](QPainter& p, const QRectF& r) {
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    fill.setColorAt(0, QColor(0x24, 0x28, 0x30));
    fill.setColorAt(1, QColor(0x14, 0x16, 0x1a));
    p.setPen(QPen(QColor(0x40, 0x44, 0x4c), 1));
    p.setBrush(fill);
    p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    p.setPen(QColor(0xdf, 0x04, 0x24));
    QFont font("WenQuanYi Micro Hei");
    // A size in pixels keeps the text independent of the screen's resolution. If the family is not
    // installed Qt substitutes another, and the picture then differs.
    font.setPixelSize(26);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(20, 40, r.width() - 40, 50), Qt::AlignCenter, "Quorvane");
  });
  const struct {
    const char* state;
    int shade;
  } states[] = {{"default", 0xa8}, {"hover", 0xff}, {"pressed", 0x70}};
  for (const auto& s : states) {
    const QColor glyph(s.shade, s.shade, s.shade);
    ok &= Save(root, QString("minimize_%1.png").arg(s.state), QSize(24, 24), Glyph(false, glyph));
    ok &= Save(root, QString("close_%1.png").arg(s.state), QSize(24, 24), Glyph(true, glyph));
  }
  ok &= Save(root, "common/next_default.png", QSize(143, 35), Button(red));
  // Raising the red's brightness by 1.2 takes 223 past 255, so Qt caps it and lowers the
  // saturation instead.
  ok &= Save(root, "common/next_hover.png", QSize(143, 35), Button(red.lighter(120)));
  ok &= Save(root, "common/next_clicked.png", QSize(143, 35), Button(red.darker(130)));
  ok &= Save(root, "login/cancel_default.png", QSize(143, 35), Button(QColor(0x50, 0x55, 0x5e)));
  ok &= Save(root, "login/cancel_hover.png", QSize(143, 35), Button(QColor(0x62, 0x68, 0x72)));
  ok &= Save(root, "login/cancel_pressed.png", QSize(143, 35), Button(QColor(0x3c, 0x40, 0x47)));
  ok &= Save(root, "common/error.png", QSize(38, 38), [red](QPainter& p, const QRectF& r) {
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    p.drawEllipse(r.adjusted(1, 1, -1, -1));
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    // The round caps add 2 px at each end, so the stem covers y from 7 to 25. The point below
    // covers 27 to 31, which leaves a 2 px gap between them.
    p.drawLine(QPointF(r.center().x(), 9), QPointF(r.center().x(), 23));
    p.drawPoint(QPointF(r.center().x(), 29));
  });
  const QColor field(0x1c, 0x1f, 0x25), edge(0x55, 0x5a, 0x63);
  ok &= Save(root, "login/input.png", QSize(236, 35), Outline(field, edge));
  ok &= Save(root, "createaccounts/input_phoneNumber.png", QSize(236, 35), Outline(field, edge));
  ok &= Save(root, "createaccounts/input_verificationCode.png", QSize(140, 34), Outline(field, edge));
  ok &= Save(root, "createaccounts/input_others.png", QSize(231, 35), Outline(field, edge));
  ok &= Save(root, "login/arrow.png", QSize(10, 6), [](QPainter& p, const QRectF& r) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xcc, 0xcc, 0xcc));
    p.drawPolygon(QPolygonF({r.topLeft(), r.topRight(), QPointF(r.center().x(), r.bottom())}));
  });
  ok &= Save(root, "login/check.png", QSize(14, 14), Outline(Qt::transparent, QColor(0xa8, 0xa8, 0xa8)));
  ok &= Save(root, "login/checked.png", QSize(14, 14), [red](QPainter& p, const QRectF& r) {
    // Reuses the unchecked box's shape, so the two states line up when one replaces the other.
    Outline(red, red)(p, r);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // These are absolute pixels meant for 14 x 14; a change of picture size needs new points.
    p.drawPolyline(QPolygonF({QPointF(3, 7), QPointF(6, 10), QPointF(11, 4)}));
  });
  ok &= Save(root, "login/portrait_default.png", QSize(72, 72), Person(QColor(0xb0, 0xb4, 0xba)));
  ok &= Save(root, "login/portrait_default_male.png", QSize(72, 72), Person(QColor(0x4a, 0x90, 0xe2)));
  ok &= Save(root, "login/portrait_default_female.png", QSize(72, 72), Person(QColor(0xe2, 0x6a, 0x9a)));
  // Opaque outside the circle: the picture shows where the mask is clear.
  ok &= Save(root, "login/portrait_mask.png", QSize(72, 72), [](QPainter& p, const QRectF& r) {
    QPainterPath outside;
    outside.addRect(r);
    QPainterPath circle;
    circle.addEllipse(r);
    p.fillPath(outside.subtracted(circle), QColor(0, 0, 0));
  });
  return ok ? 0 : 1;
}
