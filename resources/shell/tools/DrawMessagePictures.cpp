// Draws the message centre's flat pictures into resources/shell/Resources/im/.
// The pictures are committed; run this again after changing them:
//   cmake --build build --target pontivar_draw_message_pictures
//   QT_QPA_PLATFORM=offscreen build/bin/pontivar_draw_message_pictures resources/shell
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

// Plain colour values, so they can be built before the QGuiApplication exists.
const QColor kRed(0xe0, 0x1f, 0x2e);
const QColor kIcon(0x8f, 0xa2, 0xad);
// Shared by the header, the footer and the comment bubble.
const QColor kBubble(0x23, 0x27, 0x2d);

// Draws one picture and writes it below Resources/im/, returning whether the write worked. The
// result of mkpath is not looked at: if the folder cannot be made, the save fails and reports it.
bool Save(const QString& root, const QString& name, int w, int h, const std::function<void(QPainter&)>& draw) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  draw(painter);
  // Ends painting so that the image is complete and free before it is saved.
  painter.end();
  const QString path = root + "/Resources/im/" + name;
  QDir().mkpath(QFileInfo(path).path());
  return image.save(path);
}

// A radius of half the height gives semicircular ends: a 16 x 16 rectangle becomes a circle, while
// 15 x 13 keeps 2 pixels of straight edge. Leaves NoPen set, which callers that draw on top rely
// on.
void Pill(QPainter& p, const QRectF& r) {
  p.setPen(Qt::NoPen);
  p.setBrush(kRed);
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

void SpeechBubble(QPainter& p, const QRectF& r, const QColor& c) {
  QPainterPath path;
  // The body takes the upper three quarters of r. The tail starts 30% above the bottom and so
  // reaches into the body: for QRectF(2, 3, 20, 19) the body ends at 17.25 and the tail starts at
  // 16.3, with its tip at (6, 22).
  path.addRoundedRect(r.adjusted(0, 0, 0, -r.height() * 0.25), r.width() * 0.18, r.width() * 0.18);
  path.moveTo(r.left() + r.width() * 0.25, r.bottom() - r.height() * 0.3);
  path.lineTo(r.left() + r.width() * 0.2, r.bottom());
  path.lineTo(r.left() + r.width() * 0.5, r.bottom() - r.height() * 0.3);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  // A path fills by the odd-even rule, so the strip where body and tail overlap would become a
  // hole; simplified() merges them into one outline.
  p.drawPath(path.simplified());
}

// All points are fractions of r, mirrored about the middle (0.2 and 0.8, 0.08 and 0.92), so change
// them in pairs. The clapper is drawn separately and starts at 0.76 of the height, just above the
// rim at 0.78, so no gap shows.
void Bell(QPainter& p, const QRectF& r, const QColor& c) {
  QPainterPath path;
  const qreal x = r.left(), y = r.top(), w = r.width(), h = r.height();
  path.moveTo(x + w * 0.5, y + h * 0.08);
  path.cubicTo(x + w * 0.8, y + h * 0.1, x + w * 0.78, y + h * 0.45, x + w * 0.8, y + h * 0.62);
  path.lineTo(x + w * 0.92, y + h * 0.78);
  path.lineTo(x + w * 0.08, y + h * 0.78);
  path.lineTo(x + w * 0.2, y + h * 0.62);
  path.cubicTo(x + w * 0.22, y + h * 0.45, x + w * 0.2, y + h * 0.1, x + w * 0.5, y + h * 0.08);
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawPath(path);
  p.drawEllipse(QPointF(x + w * 0.5, y + h * 0.86), w * 0.1, h * 0.1);
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <resources/shell>\n", argv[0]);
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  bool ok = true;
  // &= does not short-circuit: after a failed picture the rest are still drawn, and the exit code
  // is 1.
  ok &= Save(root, "messageIcon_normal.png", 16, 16, [](QPainter& p) { Pill(p, QRectF(0, 0, 16, 16)); });
  for (const char* folder : {"comment/", "system_notificatioon/"}) {
    const QString f = QString::fromLatin1(folder);
    // One digit's pill is 15 wide and starts at 4, which centres it on the 23-pixel canvas that
    // all three badges share.
    ok &= Save(root, f + "icon_x.png", 23, 13, [](QPainter& p) { Pill(p, QRectF(4, 0, 15, 13)); });
    ok &= Save(root, f + "icon_xx.png", 23, 13, [](QPainter& p) { Pill(p, QRectF(0, 0, 23, 13)); });
    ok &= Save(root, f + "icon_dot.png", 23, 13, [](QPainter& p) {
      Pill(p, QRectF(0, 0, 23, 13));
      p.setBrush(Qt::white);
      // The dots sit at 6.5, 11.5 and 16.5, so the second is in the middle of the 23 pixels.
      for (int i = 0; i < 3; ++i) p.drawEllipse(QPointF(6.5 + i * 5, 6.5), 1.5, 1.5);
    });
  }
  ok &= Save(root, "comment/icopic.png", 24, 24, [](QPainter& p) { SpeechBubble(p, QRectF(2, 3, 20, 19), kIcon); });
  ok &= Save(root, "system_notificatioon/icopic.png", 24, 24, [](QPainter& p) { Bell(p, QRectF(2, 2, 20, 20), kIcon); });
  ok &= Save(root, "comment/commontMe_normal.png", 54, 54,
             [](QPainter& p) { SpeechBubble(p, QRectF(14, 15, 26, 24), QColor(0x74, 0x8c, 0xaa)); });
  ok &= Save(root, "system_notificatioon/systemMessage_normal.png", 54, 54,
             [](QPainter& p) { Bell(p, QRectF(14, 14, 26, 26), QColor(0xff, 0xcc, 0x33)); });
  ok &= Save(root, "system_notificatioon/icon_message.png", 36, 36, [](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2d, 0x33, 0x3a));
    p.drawEllipse(QRectF(0, 0, 36, 36));
    Bell(p, QRectF(8, 8, 20, 20), QColor(0xff, 0xcc, 0x33));
  });
  // The bubble: rounded top and bottom around a body of the text's colour.
  ok &= Save(root, "system_notificatioon/bubble_header.png", 560, 10, [](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kBubble);
    // The shape is 20 high on a canvas of 10, so the lower half is cut off and only the top
    // corners come out round.
    p.drawRoundedRect(QRectF(6, 0, 554, 20), 8, 8);
  });
  ok &= Save(root, "system_notificatioon/bubble_footer.png", 560, 10, [](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kBubble);
    // The same shape moved up by 10, which leaves its lower half and the round bottom corners.
    p.drawRoundedRect(QRectF(6, -10, 554, 20), 8, 8);
  });
  ok &= Save(root, "comment/BubbleBorder.png", 60, 50, [](QPainter& p) {
    QPainterPath path;
    path.addRoundedRect(QRectF(8, 0, 52, 50), 8, 8);
    // The arrow's base is at 9, one pixel inside the body that starts at 8, so the two overlap and
    // merge into one outline. Its tip touches the left edge at (0, 20).
    path.moveTo(9, 14);
    path.lineTo(0, 20);
    path.lineTo(9, 26);
    p.setPen(Qt::NoPen);
    p.setBrush(kBubble);
    p.drawPath(path.simplified());
  });
  return ok ? 0 : 1;
}
