#pragma once
// What the decoder reads from a file itself, where Qt's readers on this
// system would hand back memory they never wrote.
#include <QByteArray>
#include <QImage>
#include <QRgba64>

namespace decoderfixes {

// The transparent colour of a 16-bit RGB PNG (colour type 2 with a tRNS
// chunk): Qt's reader allocates 8 bytes a pixel for it, fills 6 and drops
// the transparency. `png` without that chunk (which Qt reads right) when
// it is such a PNG, `key` set; else `png` itself.
struct Rgb16Key {
  bool set = false;
  quint16 red = 0, green = 0, blue = 0;
};
QByteArray WithoutRgb16Key(const QByteArray& png, Rgb16Key* key);

// Makes every pixel of `image` (as Qt read the PNG WithoutRgb16Key gave)
// whose 16-bit colour is the key transparent.
void ApplyRgb16Key(const Rgb16Key& key, QImage* image);

// False for an uncompressed BMP shorter than the rows it declares: Qt's
// reader stops at the end and leaves the missing rows as the memory held.
bool BmpHoldsItsRows(const QByteArray& bmp);

}  // namespace decoderfixes
