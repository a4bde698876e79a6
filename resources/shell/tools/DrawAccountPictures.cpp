// Draws the account windows' flat pictures into resources/shell/Resources/
// personaldata/ and Authentication/.  The pictures are committed; run this
// again after changing them:
//   cmake --build build --target pontivar_draw_account_pictures
//   QT_QPA_PLATFORM=offscreen build/bin/pontivar_draw_account_pictures resources/shell
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <functional>

namespace {

// Set once in main before the first Save, which builds every output path from it.
QString g_root;

// A new QImage has undefined pixels, so the fill is what makes the untouched parts transparent.
QImage Canvas(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// Creates the target folder first, since QImage::save does not. The format follows from the file's
// suffix. A picture that cannot be written is reported on stderr and the run goes on with the next
// one.
void Save(const QString& name, const QImage& image) {
  const QString path = g_root + "/Resources/" + name;
  QDir().mkpath(QFileInfo(path).absolutePath());
  if (!image.save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// Gives each drawing a fresh transparent canvas with antialiasing on, so callers only supply
// shapes. The callback runs before Draw returns, which is why callers may capture loop variables
// and local colours by reference.
QImage Draw(int w, int h, const std::function<void(QPainter&)>& draw) {
  QImage image = Canvas(w, h);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  draw(painter);
  return image;
}

// The half-pixel inset leaves the outermost pixels half covered, which softens the edge: at 131 x
// 34 the shape runs from 0.5 to 130.5 and from 0.5 to 33.5. A radius of 0 gives square corners.
QImage Button(int w, int h, const QColor& fill, int radius) {
  return Draw(w, h, [&](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), radius, radius);
  });
}

QImage Cross(int size, const QColor& colour) {
  return Draw(size, size, [&](QPainter& p) {
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(size * 0.25, size * 0.25), QPointF(size * 0.75, size * 0.75));
    p.drawLine(QPointF(size * 0.75, size * 0.25), QPointF(size * 0.25, size * 0.75));
  });
}

QImage Head(const QColor& back, const QColor& person) {
  return Draw(120, 120, [&](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawRect(0, 0, 120, 120);
    p.setBrush(person);
    // With a centre point the last two arguments are radii, so the head spans 23 to 67 from top to
    // bottom.
    p.drawEllipse(QPointF(60, 45), 22, 22);
    // This ellipse reaches down to 144 on a canvas 120 high; the lower edge cuts it off, and what
    // remains reads as shoulders.
    p.drawEllipse(QRectF(22, 74, 76, 70));
  });
}

QImage Dot(int size, const QColor& colour, const QString& mark) {
  return Draw(size, size, [&](QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
    // Text is drawn with the pen, which was switched off for the disc and has to be set again
    // here.
    p.setPen(Qt::white);
    QFont font;
    // The letter scales with the disc: 11 pixels at size 16 and 14 at size 19. The size must stay
    // above 5, as a font needs a positive pixel size.
    font.setPixelSize(size - 5);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, mark);
  });
}

}  // namespace

int main(int argc, char** argv) {
  // Fonts need a QGuiApplication, so it is created before anything is drawn. It also takes Qt's
  // own options out of argc and argv, so the check below counts only what is left.
  QGuiApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <resources/shell>\n", argv[0]);
    return 2;
  }
  g_root = QString::fromLocal8Bit(argv[1]);
  const QString pd = "personaldata/";
  // These three are always used in the order normal, hover, press; the arrays below are indexed to
  // match.
  const QColor normal(0x8f, 0xa2, 0xad), hover(0xcc, 0xcc, 0xcc), press(0xff, 0xcc, 0x33);
  const QColor red(0xdf, 0x06, 0x23), darkRed(0xb0, 0x05, 0x1c), grey(0x55, 0x5b, 0x63);

  Save(pd + "default_header_man.png", Head(QColor(0x2f, 0x5d, 0x8a), QColor(0xc8, 0xd8, 0xe8)));
  Save(pd + "default_header_woman.png", Head(QColor(0x8a, 0x2f, 0x5d), QColor(0xe8, 0xc8, 0xd8)));
  Save(pd + "default_header_other.png", Head(QColor(0x4a, 0x4f, 0x56), QColor(0xcc, 0xcc, 0xcc)));
  Save(pd + "authentication_background_normal.png", Draw(246, 168, [](QPainter& p) {
         p.setPen(QPen(QColor(0, 0, 0, 60), 1));
         // The .5 offsets centre the 1-pixel border on whole pixels, so it stays sharp. It covers
         // 4 to 242 across and 4 to 164 down, leaving a transparent margin of 4 pixels on every
         // side.
         p.setBrush(QColor(0x1c, 0x1e, 0x22));
         p.drawRoundedRect(QRectF(4.5, 4.5, 237, 159), 4, 4);
       }));
  // The four 16-pixel states share shape and letter and differ only in colour.
  Save(pd + "authentication_no.png", Dot(16, red, "V"));
  Save(pd + "authentication_between.png", Dot(16, QColor(0xff, 0xcc, 0x33), "V"));
  Save(pd + "authentication_yes.png", Dot(16, QColor(0x31, 0xb5, 0x1d), "V"));
  Save(pd + "authentication_fail.png", Dot(16, grey, "V"));
  Save(pd + "authenticationuuser_normal.png", Dot(19, QColor(0xff, 0xcc, 0x33), "V"));
  // Colour and name are paired by index, so the two arrays must keep the same order.
  const QColor pencil[] = {normal, hover, press};
  const char* pencilNames[] = {"normal", "hover", "pressed"};
  for (int i = 0; i < 3; ++i) {
    Save(pd + QString("authentication_button_%1.png").arg(pencilNames[i]), Draw(12, 12, [&](QPainter& p) {
           p.setPen(QPen(pencil[i], 2, Qt::SolidLine, Qt::RoundCap));
           p.drawLine(QPointF(2, 10), QPointF(10, 2));
         }));
    Save(pd + QString("close_%1.png").arg(pencilNames[i]), Cross(20, pencil[i]));
  }
  Save(pd + "personal_background_normal.png", Draw(358, 559, [](QPainter& p) {
         p.setPen(Qt::NoPen);
         p.setBrush(QColor(0x1c, 0x1e, 0x22));
         p.drawRect(0, 0, 358, 559);
         // Painted after the full page colour, so the lighter band covers its top 160 rows; the
         // other way round it would vanish.
         p.setBrush(QColor(0x23, 0x27, 0x2d));
         p.drawRect(0, 0, 358, 160);
       }));
  Save(pd + "main_ok_normal.png", Button(131, 34, red, 3));
  Save(pd + "main_ok_hover.png", Button(131, 34, QColor(0xf0, 0x1a, 0x36), 3));
  Save(pd + "main_ok_pressed.png", Button(131, 34, darkRed, 3));
  Save(pd + "main_ok_disabled.png", Button(131, 34, grey, 3));
  Save(pd + "radiobutton_normal.png", Draw(12, 12, [&](QPainter& p) {
         p.setPen(QPen(normal, 1));
         // No brush is set, so the ring stays hollow. With the pen's half pixel it spans 0.5 to
         // 11.5 and just fits into 12.
         p.drawEllipse(QRectF(1, 1, 10, 10));
       }));
  Save(pd + "radiobutton_checked.png", Draw(12, 12, [&](QPainter& p) {
         p.setPen(QPen(red, 1));
         p.drawEllipse(QRectF(1, 1, 10, 10));
         p.setBrush(red);
         // Shares its centre (6, 6) with the ring. The pen is still on, so the dot comes out 6
         // pixels wide, not 5.
         p.drawEllipse(QRectF(3.5, 3.5, 5, 5));
       }));
  Save(pd + "checkbox_unchecked.png", Draw(12, 12, [&](QPainter& p) {
         p.setPen(QPen(normal, 1));
         p.drawRect(QRectF(1.5, 1.5, 9, 9));
       }));
  // QImage::save goes by the last suffix, so the doubled one still gives a PNG.
  Save(pd + "checkbox_checked.png.png", Draw(12, 12, [&](QPainter& p) {
         p.setPen(Qt::NoPen);
         p.setBrush(red);
         p.drawRect(QRectF(1, 1, 10, 10));
         p.setPen(QPen(Qt::white, 1.5));
         p.drawPolyline(QPolygonF({QPointF(3, 6), QPointF(5, 8.5), QPointF(9, 3.5)}));
       }));
  Save(pd + "combobox_downarrow.png", Draw(10, 6, [&](QPainter& p) {
         p.setPen(Qt::NoPen);
         p.setBrush(normal);
         p.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(10, 0), QPointF(5, 6)}));
       }));
  Save(pd + "combobox_uparrow.png", Draw(10, 6, [&](QPainter& p) {
         p.setPen(Qt::NoPen);
         p.setBrush(normal);
         // The down arrow mirrored top to bottom: each y becomes 6 - y.
         p.drawPolygon(QPolygonF({QPointF(0, 6), QPointF(10, 6), QPointF(5, 0)}));
       }));
  Save(pd + "uploadpicture_title_background.png", Button(600, 32, QColor(0x14, 0x16, 0x17), 0));
  const char* states[] = {"normal", "hover", "pressed", "disabled"};
  // Both fill tables follow the order of states and end in the same grey for disabled. The first
  // three entries also serve the pictures that have no disabled state.
  const QColor okFill[] = {red, QColor(0xf0, 0x1a, 0x36), darkRed, grey};
  const QColor plainFill[] = {QColor(0x33, 0x38, 0x40), QColor(0x3d, 0x43, 0x4c), QColor(0x2a, 0x2e, 0x34), grey};
  for (int i = 0; i < 4; ++i) {
    Save(pd + QString("uploadpicture_ok_%1.png").arg(states[i]), Button(68, 24, okFill[i], 2));
    Save(pd + QString("uploadpicture_cancel_%1.png").arg(states[i]), Button(68, 24, plainFill[i], 2));
    // The normal reselect picture's name is spelt so by the style sheet.
    Save(pd + QString("reselected_%1.png").arg(i == 0 ? "noamrl" : states[i]), Button(68, 24, plainFill[i], 2));
    // The guard skips index 3, so no disabled picture is made for this button.
    if (i < 3) Save(pd + QString("selected_%1.png").arg(states[i]), Button(84, 20, okFill[i], 2));
  }
  const QColor frame[] = {QColor(0x55, 0x5b, 0x63), hover, press};
  const char* frameNames[] = {"Quorva_Pthoto_Boder.png", "Quorva_Pthoto_Boder_Hover.png", "Quorva_Pthoto_Boder_Click.png"};
  for (int i = 0; i < 3; ++i) {
    Save(pd + frameNames[i], Draw(208, 118, [&](QPainter& p) {
           QPen pen(frame[i], 1, Qt::DashLine);
           p.setPen(pen);
           p.drawRect(QRectF(0.5, 0.5, 207, 117));
           // A new solid pen, otherwise the plus sign would be dashed like the frame.
           p.setPen(QPen(frame[i], 2));
           // The two strokes cross at (104, 54) and are each 32 long, centred across the 208-pixel
           // width.
           p.drawLine(QPointF(104, 38), QPointF(104, 70));
           p.drawLine(QPointF(88, 54), QPointF(120, 54));
         }));
  }

  const QString au = "Authentication/";
  Save(au + "Quorva_Picture.png", Draw(321, 188, [&](QPainter& p) {
         QLinearGradient gradient(0, 0, 321, 188);
         gradient.setColorAt(0, QColor(0x3a, 0x12, 0x18));
         gradient.setColorAt(1, QColor(0x23, 0x27, 0x2d));
         p.fillRect(QRect(0, 0, 321, 188), gradient);
         p.setPen(Qt::NoPen);
         p.setBrush(red);
         // The disc covers 116 to 204 across and 40 to 128 down, exactly the rectangle the letter
         // is centred in below. Move or resize both together.
         p.drawEllipse(QPointF(160, 84), 44, 44);
         p.setPen(Qt::white);
         QFont font;
         font.setPixelSize(48);
         font.setBold(true);
         p.setFont(font);
         p.drawText(QRectF(116, 40, 88, 88), Qt::AlignCenter, "V");
       }));
  for (int i = 0; i < 3; ++i) {
    // In the same order as pencil and the first three entries of okFill, which are indexed
    // alongside it.
    const char* suffix[] = {"", "_hover", "_click"};
    Save(au + QString("quorva_minimize%1.png").arg(suffix[i]), Draw(18, 18, [&](QPainter& p) {
           p.setPen(QPen(pencil[i], 2));
           p.drawLine(QPointF(4, 9), QPointF(14, 9));
         }));
    Save(au + QString("quorva_close%1.png").arg(suffix[i]), Cross(18, pencil[i]));
    Save(au + QString("quorva_comit%1.png").arg(suffix[i]), Button(190, 41, okFill[i], 4));
  }
  return 0;
}
