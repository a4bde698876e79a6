#pragma once
// What the decoder makes right of what Qt's readers on this system read
// otherwise than libpng and the other decoders do.
#include <QByteArray>
#include <QImage>
#include <QRgba64>

namespace decoderfixes {

// The transparent colour of a 16-bit RGB PNG (colour type 2): Qt's reader
// reads a tRNS chunk into 8 bytes a pixel, fills 6 and drops the
// transparency. `png` with every tRNS chunk before its image data taken
// out (read right by Qt then) when it is such a PNG, and `key` set as
// libpng sets it: from the first such chunk of 6 bytes whose CRC holds
// (libpng ignores one of another length or with a bad CRC, and every one
// after it has taken one); else `png` itself.
struct Rgb16Key {
  bool set = false;
  quint16 red = 0, green = 0, blue = 0;
};
QByteArray WithoutRgb16Key(const QByteArray& png, Rgb16Key* key);

// Makes every pixel of `image` (as Qt read the PNG WithoutRgb16Key gave)
// whose 16-bit colour is the key transparent.
void ApplyRgb16Key(const Rgb16Key& key, QImage* image);

// A picture as a reader handed it over, in a format whose fourth channel
// says opaque (Qt's RGB32 and its kin): a pixel whose channel is not
// opaque there was never written (the heap here is zeroed: ZeroedHeap.cpp)
// or named no colour (a GIF's index past its colour table). Such a
// picture is made the same format with alpha, those pixels transparent.
void ShowUnwrittenAsTransparent(QImage* image);

}  // namespace decoderfixes
