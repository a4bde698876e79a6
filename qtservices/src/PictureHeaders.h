#pragma once
// The one reader of a picture file's header: which of the decoder's formats
// the bytes are and what they declare. The client's checks (ImageUtils'
// walk and sniff, the decoder's client) and quorvane-decoder itself read
// every header here; the decoder compiles this file into its own program.
#include <QByteArray>
#include <QSize>
#include <QtGlobal>

namespace pictureheaders {

enum class Format { kNone, kPng, kJpeg, kGif, kBmp, kIco, kCur };

// Qt's name of a format's reader ("png", "jpeg", ...); "" for kNone.
const char* FormatName(Format format);

// The format whose signature the bytes start with. kNone when they start
// with none, or (not `complete`) end inside one: then `needMore` is set.
Format Recognise(const uchar* bytes, qint64 size, bool complete, bool* needMore = nullptr);

struct Header {
  enum Status {
    kOther,      // none of the formats
    kKnown,      // the fields below hold
    kNeedMore,   // the bytes (not complete) end before the header does
    kMalformed,  // a header decoders read two ways, or lengths past the end
  };
  Status status = kOther;
  Format format = Format::kNone;
  // The largest bitmap a decoder makes of it: a PNG's, JPEG's or BMP's
  // declared size, an icon's largest entry (each at the size its own data
  // declares), a GIF's screen or largest frame extent.
  QSize size;
  long long frames = 0;  // the frames a GIF shows; 1 for the others
  // The PNG whose pixels it shows, where it is one: the file itself, or an
  // icon's first entry (the one Qt's reader decodes) when that is a PNG.
  struct Png {
    qint64 at = -1;  // -1: none
    qint64 length = 0;
    int depth = 0;
    int colourType = 0;
  } png;
};

// Reads the header of `bytes` (the whole file when `complete`; a GIF is
// walked to its end).
Header Read(const uchar* bytes, qint64 size, bool complete);
inline Header Read(const QByteArray& bytes, bool complete) {
  return Read(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(), complete);
}

// The chunk of a PNG whose length field is at `at`.
struct PngChunk {
  qint64 at = 0;
  qint64 length = 0;   // of its data
  QByteArray type;
  bool whole = false;  // its data and CRC lie within the bytes
  qint64 end() const { return at + 12 + length; }
};
// False when the bytes end before its length and type, or the length is
// past what a PNG may declare.
bool PngChunkAt(const uchar* bytes, qint64 size, qint64 at, PngChunk* chunk);
// Where a PNG's first chunk after its signature starts.
constexpr qint64 kPngFirstChunk = 8;

}  // namespace pictureheaders
