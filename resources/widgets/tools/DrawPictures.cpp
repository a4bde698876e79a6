// Draws the library's flat pictures into resources/widgets/Resources/.
// The pictures are committed; run this again after changing the table:
//   cmake --build build --target fennimor_draw_pictures
//   QT_QPA_PLATFORM=offscreen build/bin/fennimor_draw_pictures resources/widgets
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cmath>

#include <cstdio>
#include <functional>
#include <vector>

namespace {

const QColor kYellow(0xff, 0xcc, 0x33);
const QColor kText(0xcc, 0xcc, 0xcc);
const QColor kMuted(0x8f, 0xa2, 0xad);
const QColor kWhite(0xff, 0xff, 0xff);
const QColor kBlue(0x1d, 0x6f, 0xf2);
const QColor kRed(0xff, 0x37, 0x58);
const QColor kGreen(0x08, 0xf3, 0xb3);
const QColor kPanel(0x1c, 0x1e, 0x22);
const QColor kDark(0x14, 0x16, 0x17);
const QColor kHover(0x53, 0x54, 0x57);

using Draw = std::function<void(QPainter&, const QRectF&)>;

// One row of the table: where the picture goes, its size in pixels, and the function that paints
// it. The function is given a rectangle of that size with its corner at 0, 0.
struct Picture {
  QString path;  // below Resources/
  int width;
  int height;
  Draw draw;
  QColor background = Qt::transparent;
};

// Round caps reach half the pen width past each end of a line, so marks drawn with this pen are
// slightly larger than their coordinates. Callers that need flush ends build a QPen with flat caps
// instead.
QPen Pen(const QColor& color, qreal width) {
  QPen pen(color, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// The inset is a fraction of each side, so the cross scales with the picture. At 18 px the default
// 0.3 puts its corners at 5.4 and 12.6.
Draw Cross(const QColor& color, qreal inset = 0.3, qreal width = 1.6) {
  // Colours and sizes are captured by value because the returned function runs much later, when
  // the arguments, often temporaries in the table, are gone.
  return [=](QPainter& p, const QRectF& r) {
    const QRectF box = r.adjusted(r.width() * inset, r.height() * inset, -r.width() * inset, -r.height() * inset);
    p.setPen(Pen(color, width));
    p.drawLine(box.topLeft(), box.bottomRight());
    p.drawLine(box.topRight(), box.bottomLeft());
  };
}

Draw CrossOn(const QColor& disc, const QColor& color) {
  return [=](QPainter& p, const QRectF& r) {
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 2, 2);
    // Uses the default inset and width, so the cross sits exactly where the plain Cross of the
    // same size has it and does not jump when the pictures are swapped. Cross sets its own pen,
    // replacing the NoPen above.
    Cross(color)(p, r);
  };
}

// The product's mark: a rounded square with a ring and a tail.
Draw Logo(const QColor& fill, const QColor& mark) {
  // All measures derive from the shorter side, and the square is centred, so the mark keeps its
  // shape in a rectangle that is not square and at each icon size.
  return [=](QPainter& p, const QRectF& r) {
    const qreal s = std::min(r.width(), r.height());
    const QRectF sq(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(sq.adjusted(s * 0.04, s * 0.04, -s * 0.04, -s * 0.04), s * 0.22, s * 0.22);
    p.setBrush(Qt::NoBrush);
    // The stroke grows with the mark, 3.96 px at 36 px. The lower limit of 1.2 takes over only
    // below about 11 px, where the stroke would get too faint.
    p.setPen(Pen(mark, std::max<qreal>(1.2, s * 0.11)));
    // The horizontal insets add up to 0.48 and so do the vertical ones, so the ring is a true
    // circle of 0.52 of the side. The larger bottom inset moves it up a little and leaves room for
    // the tail.
    const QRectF ring = sq.adjusted(s * 0.24, s * 0.22, -s * 0.24, -s * 0.26);
    p.drawEllipse(ring);
    // The tail starts inside the ring's lower right part and ends short of the square's corner, so
    // it crosses the ring's stroke.
    p.drawLine(QPointF(ring.center().x() + s * 0.08, ring.bottom() - s * 0.1), QPointF(sq.right() - s * 0.2, sq.bottom() - s * 0.16));
  };
}

Draw Box(bool checked, const QColor& frame, const QColor& tick) {
  return [=](QPainter& p, const QRectF& r) {
    p.setPen(Pen(frame, 1));
    // A checked box is filled with its frame colour, so the tick colour has to contrast with the
    // frame. An unchecked box lets the background through and ignores the tick colour.
    p.setBrush(checked ? frame : Qt::transparent);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    if (!checked) return;
    p.setPen(Pen(tick, 1.6));
    QPainterPath path;
    path.moveTo(r.left() + r.width() * 0.22, r.top() + r.height() * 0.52);
    path.lineTo(r.left() + r.width() * 0.42, r.top() + r.height() * 0.72);
    path.lineTo(r.left() + r.width() * 0.78, r.top() + r.height() * 0.3);
    // The brush is still the frame colour, so the area the open path encloses is filled in the
    // same colour as the box. Only the stroke shows; a different brush here would make a triangle
    // visible.
    p.drawPath(path);
  };
}

// Both states draw the same ring, and the checked one adds a dot inside it. At 12 px the dot runs
// from 3.36 to 8.64, which leaves a clear gap to the ring.
Draw Radio(bool checked, const QColor& color) {
  return [=](QPainter& p, const QRectF& r) {
    p.setPen(Pen(color, 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
    if (!checked) return;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(r.adjusted(r.width() * 0.28, r.height() * 0.28, -r.width() * 0.28, -r.height() * 0.28));
  };
}

// The scale is the dot's diameter as a share of the shorter side: 0.75 of 8 px gives a 6 px dot,
// and 1.0 makes it touch the edges.
Draw Dot(const QColor& color, qreal scale) {
  return [=](QPainter& p, const QRectF& r) {
    const qreal d = std::min(r.width(), r.height()) * scale;
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(r.center().x() - d / 2, r.center().y() - d / 2, d, d));
  };
}

Draw Button(const QColor& fill, const QColor& frame) {
  return [=](QPainter& p, const QRectF& r) {
    p.setPen(Pen(frame, 1));
    p.setBrush(fill);
    // The half pixel inset centres the 1 px frame on the outermost pixels, which keeps its
    // straight sides sharp and inside the picture.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
  };
}

Draw Avatar(const QColor& back, const QColor& figure) {
  return [=](QPainter& p, const QRectF& r) {
    p.setPen(Qt::NoPen);
    p.setBrush(back);
    p.drawEllipse(r);
    p.setBrush(figure);
    const qreal w = r.width(), h = r.height();
    p.drawEllipse(QRectF(r.left() + w * 0.34, r.top() + h * 0.2, w * 0.32, h * 0.32));
    QPainterPath body;
    body.addEllipse(QRectF(r.left() + w * 0.18, r.top() + h * 0.58, w * 0.64, h * 0.6));
    QPainterPath clip;
    clip.addEllipse(r);
    // The body ellipse reaches 1.18 times the height, so it is cut to the round background.
    // Without the intersection the shoulders would spill into the corners, which have to stay
    // transparent.
    p.drawPath(body.intersected(clip));
  };
}

// With a badge the colour fills a disc and the letter is white; without one the letter itself
// takes the colour on a transparent background.
Draw LetterV(const QColor& color, bool badge) {
  return [=](QPainter& p, const QRectF& r) {
    if (badge) {
      p.setPen(Qt::NoPen);
      p.setBrush(color);
      p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    // The stroke is 14 percent of the height but at least 1.4 px: 2.66 px for a 19 px badge, and
    // just the minimum for the 10 px high picture.
    p.setPen(Pen(badge ? kWhite : color, std::max<qreal>(1.4, r.height() * 0.14)));
    QPainterPath v;
    v.moveTo(r.left() + r.width() * 0.28, r.top() + r.height() * 0.3);
    v.lineTo(r.center().x(), r.top() + r.height() * 0.74);
    v.lineTo(r.right() - r.width() * 0.28, r.top() + r.height() * 0.3);
    // In a badge the brush still holds the disc's colour, so the filling between the legs blends
    // into the disc. Without a badge no brush has been set and nothing is filled.
    p.drawPath(v);
  };
}

Draw Pin(const QColor& color) {
  return [=](QPainter& p, const QRectF& r) {
    const qreal w = r.width(), h = r.height();
    QPainterPath pin;
    // Starts at the tip, curves up the left side to the top and comes back down the right. The
    // control points of the second curve mirror those of the first in reverse order, so a change
    // to one side must be made to the other as well.
    pin.moveTo(r.center().x(), r.bottom() - h * 0.05);
    pin.cubicTo(r.left() + w * 0.05, r.top() + h * 0.5, r.left() + w * 0.1, r.top(), r.center().x(), r.top() + h * 0.05);
    pin.cubicTo(r.right() - w * 0.1, r.top(), r.right() - w * 0.05, r.top() + h * 0.5, r.center().x(), r.bottom() - h * 0.05);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(pin);
    p.setBrush(kDark);
    // The hole is painted in the dark colour, not cut out, so it stays dark on whatever background
    // the picture is shown.
    p.drawEllipse(QPointF(r.center().x(), r.top() + h * 0.36), w * 0.16, w * 0.16);
  };
}

// An outlined tag pointing right with a word in it.
Draw Tag(const QColor& color, const QString& word) {
  return [=](QPainter& p, const QRectF& r) {
    QPainterPath tag;
    const QRectF b = r.adjusted(0.5, 0.5, -0.5, -0.5);
    tag.moveTo(b.topLeft());
    // The last 5 px form the point. The text rectangle below leaves out the same 5 px, so the two
    // numbers have to change together.
    tag.lineTo(b.right() - 5, b.top());
    tag.lineTo(b.right(), b.center().y());
    tag.lineTo(b.right() - 5, b.bottom());
    tag.lineTo(b.bottomLeft());
    tag.closeSubpath();
    p.setPen(Pen(color, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tag);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    // A 15 px high tag gets 11 px text. The height must stay above 4, since a font's pixel size
    // has to be greater than zero.
    font.setPixelSize(int(r.height()) - 4);
    p.setFont(font);
    // The text takes the colour of the pen set for the outline and is centred in the body without
    // the point.
    p.drawText(r.adjusted(0, 0, -5, 0), Qt::AlignCenter, word);
  };
}

Draw Placeholder(const QColor& back, const QColor& mark) {
  return [=](QPainter& p, const QRectF& r) {
    p.fillRect(r, back);
    const qreal s = r.height() * 0.5;
    // The background colour is passed as the mark's colour, so the ring and tail look cut out of
    // the square. In a 90 x 60 picture the logo is 30 px wide and starts at 30, 15.
    Logo(mark, back)(p, QRectF(r.center().x() - s / 2, r.center().y() - s / 2, s, s));
  };
}

// A round sign: a check mark, an exclamation mark or an arrow.
enum class Sign { kCheck, kBang, kArrow, kBar };
// The sign is white on a disc that stays 1 px away from the edges. The switch has no default, so a
// new Sign value needs its own case or the disc comes out empty.
Draw Round(const QColor& color, Sign sign) {
  return [=](QPainter& p, const QRectF& r) {
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(r.adjusted(1, 1, -1, -1));
    const qreal w = r.width(), h = r.height();
    // At 35 px the stroke is 3.15 px wide. The minimum of 1.6 only matters below about 18 px.
    p.setPen(Pen(kWhite, std::max<qreal>(1.6, w * 0.09)));
    QPainterPath path;
    switch (sign) {
      case Sign::kCheck:
        path.moveTo(r.left() + w * 0.28, r.top() + h * 0.52);
        path.lineTo(r.left() + w * 0.44, r.top() + h * 0.68);
        path.lineTo(r.left() + w * 0.73, r.top() + h * 0.36);
        break;
      case Sign::kBang:
        path.moveTo(r.center().x(), r.top() + h * 0.25);
        path.lineTo(r.center().x(), r.top() + h * 0.58);
        // The dot is a very short line, 2 percent of the height; the pen's round caps turn it into
        // a dot as wide as the stem.
        path.moveTo(r.center().x(), r.top() + h * 0.72);
        path.lineTo(r.center().x(), r.top() + h * 0.74);
        break;
      case Sign::kArrow:
        path.moveTo(r.left() + w * 0.28, r.center().y());
        path.lineTo(r.right() - w * 0.28, r.center().y());
        path.moveTo(r.right() - w * 0.42, r.top() + h * 0.36);
        path.lineTo(r.right() - w * 0.28, r.center().y());
        path.lineTo(r.right() - w * 0.42, r.bottom() - h * 0.36);
        break;
      case Sign::kBar:
        path.moveTo(r.left() + w * 0.3, r.center().y());
        path.lineTo(r.right() - w * 0.3, r.center().y());
        break;
    }
    // The brush is still the disc's colour, so the area inside the check mark or the arrow head is
    // filled invisibly and only the white strokes show.
    p.drawPath(path);
  };
}

// Simple menu glyphs for the tray entries.
enum class Glyph { kPen, kWindow, kMini, kPeople, kPower };
// The strokes keep one width of 1.4 px while the positions scale with the picture, so much larger
// pictures would look thinner.
Draw MenuGlyph(Glyph glyph, const QColor& color) {
  return [=](QPainter& p, const QRectF& r) {
    const qreal w = r.width(), h = r.height();
    p.setPen(Pen(color, 1.4));
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
      case Glyph::kPen:
        p.drawLine(QPointF(r.left() + w * 0.25, r.bottom() - h * 0.25), QPointF(r.right() - w * 0.25, r.top() + h * 0.25));
        p.drawLine(QPointF(r.left() + w * 0.2, r.bottom() - h * 0.15), QPointF(r.right() - w * 0.2, r.bottom() - h * 0.15));
        break;
      case Glyph::kWindow:
        p.drawRect(r.adjusted(w * 0.18, h * 0.22, -w * 0.18, -h * 0.22));
        p.drawLine(QPointF(r.left() + w * 0.18, r.top() + h * 0.36), QPointF(r.right() - w * 0.18, r.top() + h * 0.36));
        break;
      case Glyph::kMini:
        p.drawRect(r.adjusted(w * 0.3, h * 0.3, -w * 0.3, -h * 0.3));
        break;
      case Glyph::kPeople:
        p.drawEllipse(QRectF(r.left() + w * 0.36, r.top() + h * 0.18, w * 0.28, h * 0.28));
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock.
        // From 0 to 180 degrees is the upper half of the ellipse, which forms the shoulders under
        // the head.
        p.drawArc(QRectF(r.left() + w * 0.22, r.top() + h * 0.52, w * 0.56, h * 0.5), 0, 180 * 16);
        break;
      case Glyph::kPower:
        // Starts at 120 degrees and runs 300 counterclockwise, ending at 420, the same as 60. That
        // leaves a 60 degree gap around the top, where the upright line passes through.
        p.drawArc(r.adjusted(w * 0.22, h * 0.24, -w * 0.22, -h * 0.2), 120 * 16, 300 * 16);
        p.drawLine(QPointF(r.center().x(), r.top() + h * 0.15), QPointF(r.center().x(), r.center().y()));
        break;
    }
  };
}

Draw Bubble(const QColor& fill, const QColor& frame) {
  return [=](QPainter& p, const QRectF& r) {
    p.setPen(Pen(frame, 1));
    p.setBrush(fill);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  };
}

// The colour changes only from top to bottom, so all columns are alike and a picture a few pixels
// wide is enough for a strip stretched sideways.
Draw Gradient(const QColor& top, const QColor& bottom) {
  return [=](QPainter& p, const QRectF& r) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
  };
}

// A clock face with two hands.
Draw Clock(const QColor& color) {
  return [=](QPainter& p, const QRectF& r) {
    const QRectF face = r.adjusted(1, 1, -1, -1);
    p.setPen(Pen(color, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(face);
    const QPointF c = face.center();
    // The upright hand is slightly longer than the one pointing right, so the face reads three
    // o'clock. At 13 px the centre is 6.5 and the hands are about 3.1 and 2.75 px long.
    p.drawLine(c, QPointF(c.x(), face.top() + face.height() * 0.22));
    p.drawLine(c, QPointF(face.right() - face.width() * 0.25, c.y()));
  };
}

// A small arrow head pointing left, right, down or up, optionally on a disc.
enum class Towards { kLeft, kRight, kDown, kUp };
Draw Chevron(Towards towards, const QColor& color, const QColor& disc = Qt::transparent) {
  return [=](QPainter& p, const QRectF& r) {
    // The default disc is fully transparent and means no disc at all; the plain states leave the
    // argument out.
    if (disc.alpha() > 0) {
      p.setPen(Qt::NoPen);
      p.setBrush(disc);
      p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 2, 2);
    }
    const QPointF c = r.center();
    // The head spans 2 s across its direction and 1.2 s along it. At 20 px s is 3.6, so the left
    // chevron has its tip at x = 7.84 and its two ends at x = 12.16.
    const qreal s = std::min(r.width(), r.height()) * 0.18;
    QPainterPath path;
    switch (towards) {
      case Towards::kLeft:
        path.moveTo(c.x() + s * 0.6, c.y() - s);
        path.lineTo(c.x() - s * 0.6, c.y());
        path.lineTo(c.x() + s * 0.6, c.y() + s);
        break;
      case Towards::kRight:
        path.moveTo(c.x() - s * 0.6, c.y() - s);
        path.lineTo(c.x() + s * 0.6, c.y());
        path.lineTo(c.x() - s * 0.6, c.y() + s);
        break;
      case Towards::kDown:
        path.moveTo(c.x() - s, c.y() - s * 0.6);
        path.lineTo(c.x(), c.y() + s * 0.6);
        path.lineTo(c.x() + s, c.y() - s * 0.6);
        break;
      case Towards::kUp:
        path.moveTo(c.x() - s, c.y() + s * 0.6);
        path.lineTo(c.x(), c.y() - s * 0.6);
        path.lineTo(c.x() + s, c.y() + s * 0.6);
        break;
    }
    // Clears the brush left over from the disc, so the chevron stays an open line and its inside
    // is not filled.
    p.setBrush(Qt::NoBrush);
    p.setPen(Pen(color, 1.5));
    p.drawPath(path);
  };
}

// A filled triangle pointing down: the date field's drop button.
Draw DropTriangle(const QColor& color) {
  return [=](QPainter& p, const QRectF& r) {
    const QPointF c = r.center();
    const qreal s = std::min(r.width(), r.height()) * 0.2;
    QPainterPath path;
    // The triangle reaches 0.5 s above the centre and 0.7 s below it. Its weight lies in the wide
    // top edge, so the longer tip makes it look centred.
    path.moveTo(c.x() - s, c.y() - s * 0.5);
    path.lineTo(c.x() + s, c.y() - s * 0.5);
    path.lineTo(c.x(), c.y() + s * 0.7);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path);
  };
}

// A panel edge with an arrow: the K-line page's switches for the stock list
// (left) and the right panel. The strip is filled while the panel is shown,
// and the arrow points the way a click moves the edge.
Draw PanelSwitch(bool left, bool shown, const QColor& color, const QColor& strip) {
  return [=](QPainter& p, const QRectF& r) {
    // At 20 px the frame runs from 2.5 to 17.5 and from 3.5 to 16.5. The half pixel positions let
    // the 1 px pen fill whole pixels.
    const QRectF frame = r.adjusted(2.5, 3.5, -2.5, -3.5);
    const qreal w = frame.width() * 0.32;
    const QRectF band = left ? QRectF(frame.left(), frame.top(), w, frame.height())
                             : QRectF(frame.right() - w, frame.top(), w, frame.height());
    p.setPen(Qt::NoPen);
    p.setBrush(shown ? strip : Qt::transparent);
    p.drawRect(band);
    p.setPen(Pen(color, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, 1.5, 1.5);
    // Draws the strip's inner edge, so the division stays visible when the strip is not filled.
    p.drawLine(left ? band.topRight() : band.topLeft(), left ? band.bottomRight() : band.bottomLeft());
    // Towards the strip hides it, away from it shows it.
    const bool towards_left = left == shown;
    // The part of the frame beside the strip; the arrow is centred in it and not in the whole
    // picture. For the left panel at 20 px it runs from 7.3 to 17.5, so the arrow's centre is at x
    // = 12.4.
    const QRectF rest = left ? QRectF(band.right(), frame.top(), frame.right() - band.right(), frame.height())
                             : QRectF(frame.left(), frame.top(), band.left() - frame.left(), frame.height());
    const QPointF c = rest.center();
    const qreal s = 2.2;
    QPainterPath arrow;
    // The sign of the x offsets mirrors the arrow. A shown left panel or a hidden right one gives
    // an arrow to the left; a hidden left panel or a shown right one gives an arrow to the right.
    arrow.moveTo(c.x() + (towards_left ? s * 0.6 : -s * 0.6), c.y() - s);
    arrow.lineTo(c.x() + (towards_left ? -s * 0.6 : s * 0.6), c.y());
    arrow.lineTo(c.x() + (towards_left ? s * 0.6 : -s * 0.6), c.y() + s);
    p.setPen(Pen(color, 1.4));
    p.drawPath(arrow);
  };
}

// A window frame with a heavy top edge: maximise the chart.
Draw MaxFrame(const QColor& color, const QColor& disc = Qt::transparent) {
  return [=](QPainter& p, const QRectF& r) {
    if (disc.alpha() > 0) {
      p.setPen(Qt::NoPen);
      p.setBrush(disc);
      p.drawRoundedRect(r, 2, 2);
    }
    const QRectF frame = r.adjusted(2.5, 2.5, -2.5, -2.5);
    p.setPen(Pen(color, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(frame);
    // Flat caps keep the heavy edge flush with the frame. At 12 px the 2 px pen at y = 3 fills
    // rows 2 and 3, and the line runs from 2 to 10, the frame's outer width; round caps would
    // stick out at both sides.
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(frame.left() - 0.5, frame.top() + 0.5), QPointF(frame.right() + 0.5, frame.top() + 0.5));
  };
}

// The chart zoom buttons: plus, minus and a circular arrow back to the
// whole range.
enum class Zoom { kPlus, kMinus, kRefresh };
Draw ZoomGlyph(Zoom zoom, const QColor& color) {
  return [=](QPainter& p, const QRectF& r) {
    const QPointF c = r.center();
    const qreal s = std::min(r.width(), r.height());
    p.setBrush(Qt::NoBrush);
    if (zoom != Zoom::kRefresh) {
      // Two pixels wide on the pixel grid so the glyph stays sharp.
      p.setPen(QPen(color, 2, Qt::SolidLine, Qt::FlatCap));
      // At 14 px the arm is round(4.2) = 4, so the bar runs from 3 to 11 and fills rows 6 and 7.
      // This needs an even picture size: with an odd one the centre falls on half a pixel and the
      // bar blurs.
      const qreal h = std::round(s * 0.3);
      p.drawLine(QPointF(c.x() - h, c.y()), QPointF(c.x() + h, c.y()));
      if (zoom == Zoom::kPlus) p.drawLine(QPointF(c.x(), c.y() - h), QPointF(c.x(), c.y() + h));
      return;
    }
    const qreal radius = s * 0.3;
    p.setPen(Pen(color, 1.5));
    // Runs from 45 degrees counterclockwise through 270 to 315, which leaves the gap on the right
    // side. The arrow head sits at the 45 degree start and points into that gap.
    p.drawArc(QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius), 45 * 16, 270 * 16);
    // The head sits on the arc's end at 45 degrees and points on clockwise.
    const qreal k = 0.7071;
    // With y growing downwards, the point at 45 degrees lies right of the centre and above it,
    // hence plus for x and minus for y. At 14 px this is about 9.97, 4.03.
    const QPointF end(c.x() + radius * k, c.y() - radius * k);
    // Unit vectors along the circle in clockwise direction, right and down at this point, and at
    // right angles to it. The factors below are therefore plain pixels: a head 3.4 px long and 4.8
    // px wide that does not scale with the picture.
    const QPointF along(k, k), across(k, -k);
    QPainterPath head;
    head.moveTo(end + along * 2.6);
    head.lineTo(end - along * 0.8 + across * 2.4);
    head.lineTo(end - along * 0.8 - across * 2.4);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(head);
  };
}

// Builds the whole list of pictures without drawing any; the drawing functions run later in
// Render. The states of one control share size and shape and differ mainly in colour, so they can
// replace each other in place.
std::vector<Picture> Table() {
  std::vector<Picture> t;
  auto add = [&t](const QString& path, int w, int h, Draw draw) { t.push_back({path, w, h, std::move(draw)}); };

  // Confirm dialog frame.
  add("Dialog/close_normal.png", 18, 18, Cross(kMuted));
  add("Dialog/close_hover.png", 18, 18, CrossOn(kHover, kWhite));
  add("Dialog/close_pressed.png", 18, 18, CrossOn(kBlue, kWhite));
  add("Dialog/title_background.png", 4, 30, Gradient(QColor(0x2a, 0x2f, 0x36), kPanel));

  // The last colour value is the alpha: 0xe6 is 230 of 255, so the bubble is about 90 percent
  // opaque.
  add("prompt.png", 131, 37, Bubble(QColor(0x10, 0x28, 0x48, 0xe6), kBlue));

  // Tray menu entries (normal and hover).
  const std::pair<const char*, Glyph> tray[] = {{"feedback", Glyph::kPen},
                                                {"openMain", Glyph::kWindow},
                                                {"openMini", Glyph::kMini},
                                                {"switchAccount", Glyph::kPeople},
                                                {"quit", Glyph::kPower}};
  for (const auto& [name, glyph] : tray) {
    // The name becomes part of the path, so the first entry gives trayIcon/feedback_normal.png and
    // trayIcon/feedback_hover.png.
    add(QString("trayIcon/%1_normal.png").arg(name), 16, 16, MenuGlyph(glyph, kMuted));
    add(QString("trayIcon/%1_hover.png").arg(name), 16, 16, MenuGlyph(glyph, kWhite));
  }

  // The two points differ in size as well as colour: 6 px when selected, 4 px when not.
  add("MenuCombox/point_select.png", 8, 8, Dot(kYellow, 0.75));
  add("MenuCombox/point_unselect.png", 8, 8, Dot(kMuted, 0.5));

  // Personal centre.
  add("PersonalCenter/default_boy.png", 72, 72, Avatar(QColor(0x2d, 0x5b, 0x8c), kText));
  add("PersonalCenter/default_girl.png", 72, 72, Avatar(QColor(0x8c, 0x2d, 0x5b), kText));
  add("PersonalCenter/default_unknown.png", 72, 72, Avatar(QColor(0x40, 0x42, 0x45), kText));
  // A disc over the full picture at a quarter of full opacity, so what lies behind it shows
  // through.
  add("PersonalCenter/head_background.png", 72, 72, Dot(QColor(0x1d, 0x6f, 0xf2, 0x40), 1.0));
  add("PersonalCenter/LogV.png", 19, 19, LetterV(QColor(0xff, 0x8a, 0x00), true));
  // The only picture here that draws the letter without a badge; it is 13 x 10, too small for a
  // disc around it.
  add("PersonalCenter/SmallLogV.png", 13, 10, LetterV(QColor(0xff, 0x8a, 0x00), false));
  add("PersonalCenter/NotLogV.png", 19, 19, LetterV(kMuted, true));
  add("PersonalCenter/Location.png", 9, 11, Pin(kMuted));
  add("PersonalCenter/Close.png", 18, 18, Cross(kMuted));
  add("PersonalCenter/Close_Hover.png", 18, 18, CrossOn(kHover, kWhite));
  add("PersonalCenter/Close_Click.png", 18, 18, CrossOn(kBlue, kWhite));
  add("PersonalCenter/TelegraphIco.png", 34, 15, Tag(QColor(0xff, 0x38, 0x24), QString::fromUtf8("电报")));
  add("PersonalCenter/DepthIco.png", 34, 15, Tag(QColor(0x00, 0xb7, 0xee), QString::fromUtf8("深度")));
  add("PersonalCenter/ReferenceIco.png", 34, 15, Tag(QColor(0xfd, 0xd0, 0x1d), QString::fromUtf8("内参")));
  add("PersonalCenter/DethDefault.png", 90, 60, Placeholder(QColor(0xea, 0xea, 0xea), kWhite));

  // Settings dialog.
  add("setting/close_normal.png", 20, 20, Cross(kMuted));
  add("setting/close_hover.png", 20, 20, CrossOn(kHover, kWhite));
  add("setting/close_press.png", 20, 20, CrossOn(kBlue, kWhite));
  add("setting/single_choose_no.png", 12, 12, Box(false, kMuted, kDark));
  add("setting/single_choose_yes.png", 12, 12, Box(true, kYellow, kDark));
  add("setting/multi_choose_no.png", 12, 12, Radio(false, kMuted));
  add("setting/multi_choose_yes.png", 12, 12, Radio(true, kYellow));
  add("setting/logo.png", 20, 20, Logo(kYellow, kDark));
  add("setting/short_setting_normal.png", 50, 20, Button(kPanel, QColor(0x40, 0x42, 0x45)));
  add("setting/short_setting_hover.png", 50, 20, Button(QColor(0x10, 0x28, 0x48), kBlue));
  add("setting/short_setting_press.png", 50, 20, Button(kBlue, kBlue));
  add("logo.png", 36, 36, Logo(kYellow, kDark));

  // Confirm dialog and send prompt (the send prompt's kinds are 30 px).
  add("PromptMessage/Delete_Logo.png", 18, 18, Logo(kYellow, kDark));
  add("PromptMessage/Delete_Ico.png", 35, 35, Round(kYellow, Sign::kBang));
  add("PromptMessage/Delete_check.png", 14, 14, Box(true, kYellow, kDark));
  add("PromptMessage/Delete_uncheck.png", 14, 14, Box(false, kMuted, kDark));
  add("PromptMessage/Delete_Close_Normal.png", 18, 18, Cross(kMuted));
  add("PromptMessage/Delete_Close_Hover.png", 18, 18, CrossOn(kHover, kWhite));
  add("PromptMessage/Delete_Close_Press.png", 18, 18, CrossOn(kBlue, kWhite));
  add("PromptMessage/Delete_normal.png", 54, 20, Button(QColor(0x10, 0x28, 0x48), kBlue));
  add("PromptMessage/Delete_Honver.png", 54, 20, Button(QColor(0x16, 0x3a, 0x6a), kBlue));
  add("PromptMessage/Delete_Press.png", 54, 20, Button(kBlue, kBlue));
  add("PromptMessage/Cancel.png", 54, 20, Button(kPanel, QColor(0x40, 0x42, 0x45)));
  add("PromptMessage/picture_background.png", 131, 37, Bubble(QColor(0x14, 0x16, 0x17, 0xe6), QColor(0x40, 0x42, 0x45)));
  add("PromptMessage/error.png", 30, 30, Round(kRed, Sign::kBang));
  add("PromptMessage/succes.png", 30, 30, Round(QColor(0x1a, 0xad, 0x6b), Sign::kCheck));
  add("PromptMessage/send.png", 30, 30, Round(kBlue, Sign::kArrow));
  add("PromptMessage/cancel_sign.png", 18, 18, Round(kMuted, Sign::kBar));

  // Article window title bar.
  add("webcomment/res/Clock.png", 13, 13, Clock(kMuted));
  add("webcomment/res/TitleBack.png", 4, 32, Gradient(QColor(0x2a, 0x2f, 0x36), kPanel));

  // Tab buttons of the local F10 page.
  add("webpage/F10/res/btn-bg-normal.png", 69, 24, Button(kPanel, QColor(0x40, 0x42, 0x45)));
  add("webpage/F10/res/btn-bg-hover.png", 69, 24, Button(QColor(0x10, 0x28, 0x48), kBlue));
  add("webpage/F10/res/btn-bg-active.png", 69, 24, Button(kBlue, kBlue));
  // Chart-side widgets: the calendar's month arrows, the date field's drop
  // button, the information bar's display switch.
  add("chartside/date_left_normal.png", 20, 20, Chevron(Towards::kLeft, kMuted));
  add("chartside/date_left_hover.png", 20, 20, Chevron(Towards::kLeft, kWhite, kHover));
  add("chartside/date_left_pressed.png", 20, 20, Chevron(Towards::kLeft, kWhite, kBlue));
  add("chartside/date_right_normal.png", 20, 20, Chevron(Towards::kRight, kMuted));
  add("chartside/date_right_hover.png", 20, 20, Chevron(Towards::kRight, kWhite, kHover));
  add("chartside/date_right_pressed.png", 20, 20, Chevron(Towards::kRight, kWhite, kBlue));
  add("chartside/date_drop.png", 18, 18, DropTriangle(kYellow));
  add("chartside/display_shown_normal.png", 20, 20, Chevron(Towards::kDown, kMuted));
  add("chartside/display_shown_hover.png", 20, 20, Chevron(Towards::kDown, kWhite, kHover));
  add("chartside/display_hidden_normal.png", 20, 20, Chevron(Towards::kUp, kMuted));
  add("chartside/display_hidden_hover.png", 20, 20, Chevron(Towards::kUp, kWhite, kHover));
  // The K-line page's panel switches and maximise button, the charts' zoom
  // buttons.
  for (const auto& [name, left] : {std::pair<const char*, bool>{"left_spread", true}, {"right_spread", false}}) {
    // The second argument of PanelSwitch says whether the panel is shown, so the plain names are
    // the hidden state and the checked names the shown one. Hovering changes only the line colour,
    // not the strip.
    add(QString("chartbuttons/%1_normal.png").arg(name), 20, 20, PanelSwitch(left, false, kMuted, kBlue));
    add(QString("chartbuttons/%1_hover.png").arg(name), 20, 20, PanelSwitch(left, false, kWhite, kBlue));
    add(QString("chartbuttons/%1_checked.png").arg(name), 20, 20, PanelSwitch(left, true, kMuted, kBlue));
    add(QString("chartbuttons/%1_checked_hover.png").arg(name), 20, 20, PanelSwitch(left, true, kWhite, kBlue));
  }
  add("chartbuttons/kmax_normal.png", 12, 12, MaxFrame(kMuted));
  add("chartbuttons/kmax_hover.png", 12, 12, MaxFrame(kWhite));
  // Only the pressed state passes a disc, which fills the whole picture behind the frame.
  add("chartbuttons/kmax_pressed.png", 12, 12, MaxFrame(kWhite, kBlue));
  for (const auto& [name, zoom] : {std::pair<const char*, Zoom>{"plus", Zoom::kPlus}, {"minus", Zoom::kMinus},
                                   {"refresh", Zoom::kRefresh}}) {
    add(QString("chartbuttons/%1_normal.png").arg(name), 14, 14, ZoomGlyph(zoom, kMuted));
    add(QString("chartbuttons/%1_hover.png").arg(name), 14, 14, ZoomGlyph(zoom, kWhite));
  }
  // The close cross of an indicator pane's bar.
  add("chartbuttons/quota_close_normal.png", 10, 10, Cross(kMuted, 0.2, 1.4));
  add("chartbuttons/quota_close_hover.png", 10, 10, Cross(kWhite, 0.2, 1.4));
  (void)kGreen;
  return t;
}

// Makes the missing folders first. The result of that is not checked, because a folder that could
// not be made shows up as a failed save, which is reported and returned as false.
bool Save(const QImage& image, const QString& file) {
  QDir().mkpath(QFileInfo(file).absolutePath());
  // Qt chooses the file format from the name's suffix, so the same function writes both the .png
  // pictures and the .ico file.
  if (image.save(file)) return true;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
  return false;
}

QImage Render(int w, int h, const Draw& draw) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  // The pixels of a new QImage are undefined until filled. The drawing functions rely on a
  // transparent start, since most of them leave the corners or more unpainted.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  draw(painter, QRectF(0, 0, w, h));
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  // The tags draw text, and fonts need the application object, so it has to exist before Render
  // runs. It also takes Qt's own options out of argc before the check below.
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <resources/widgets folder>\n", argv[0]);
    return 2;
  }
  // Ends in a slash because the table's paths start without one.
  const QString root = QString::fromLocal8Bit(argv[1]) + "/Resources/";
  bool ok = true;
  for (const Picture& picture : Table()) {
    // Save stands left of the && so that it runs even when an earlier picture failed. The other
    // way round, the first failure would skip all later pictures.
    ok = Save(Render(picture.width, picture.height, picture.draw), root + picture.path) && ok;
  }
  // The application icon: the mark at the usual icon sizes in one file is
  // more than Qt writes; one 64 px picture serves every place it is shown.
  ok = Save(Render(64, 64, Logo(kYellow, kDark)), root + "quorvane.ico") && ok;
  // The same mark at the icon theme's sizes, for the desktop's launchers.
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    // One arg call replaces both %1 marks, so 16 gives hicolor/16x16/quorvane.png.
    const QString file = QStringLiteral("hicolor/%1x%1/quorvane.png").arg(size);
    // The logo is drawn anew at each size instead of scaled from one image, so its edges stay
    // sharp and its stroke follows the size, from 1.76 px at 16 to 28.16 px at 256.
    ok = Save(Render(size, size, Logo(kYellow, kDark)), root + file) && ok;
  }
  // 0 means that all files were written and 1 that at least one failed; wrong usage returned 2
  // above.
  return ok ? 0 : 1;
}
