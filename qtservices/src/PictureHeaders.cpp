#include "PictureHeaders.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace pictureheaders {
namespace {

// The bytes a header is read from; every read is checked against the end.
struct Bytes {
  const uchar* data;
  qint64 size;
  bool Has(qint64 at, qint64 count) const { return at >= 0 && count >= 0 && at <= size && count <= size - at; }
  int Le16(qint64 at) const { return data[at] | (data[at + 1] << 8); }
  int Be16(qint64 at) const { return (data[at] << 8) | data[at + 1]; }
  quint32 Le32(qint64 at) const {
    return quint32(data[at]) | (quint32(data[at + 1]) << 8) | (quint32(data[at + 2]) << 16) |
           (quint32(data[at + 3]) << 24);
  }
  quint32 Be32(qint64 at) const {
    return (quint32(data[at]) << 24) | (quint32(data[at + 1]) << 16) | (quint32(data[at + 2]) << 8) |
           quint32(data[at + 3]);
  }
  bool Starts(qint64 at, const char* text, int length) const {
    return Has(at, length) && std::memcmp(data + at, text, static_cast<std::size_t>(length)) == 0;
  }
};

struct Signature {
  const char* magic;
  int length;
  Format format;
};
// The shortest beginnings that tell the formats apart; each reader below
// checks the rest of its signature.
constexpr Signature kSignatures[] = {
    {"\x89PNG", 4, Format::kPng},   {"\xFF\xD8", 2, Format::kJpeg},  {"GIF8", 4, Format::kGif},
    {"BM", 2, Format::kBmp},        {"\0\0\1\0", 4, Format::kIco},   {"\0\0\2\0", 4, Format::kCur},
};

Header Made(Header::Status status, Format format) {
  Header header;
  header.status = status;
  header.format = format;
  return header;
}

Header Known(Format format, qint64 width, qint64 height, long long frames = 1) {
  if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX) return Made(Header::kMalformed, format);
  Header header = Made(Header::kKnown, format);
  header.size = QSize(static_cast<int>(width), static_cast<int>(height));
  header.frames = frames;
  return header;
}

Header::Status Short(bool complete) { return complete ? Header::kMalformed : Header::kNeedMore; }

Header ReadPng(const Bytes& b, bool complete) {
  if (!b.Has(0, 8)) return Made(Short(complete), Format::kPng);
  if (!b.Starts(0, "\x89PNG\r\n\x1a\n", 8)) return Made(Header::kMalformed, Format::kPng);
  PngChunk first;
  if (!PngChunkAt(b.data, b.size, kPngFirstChunk, &first) || !b.Has(first.at + 8, 13)) {
    return Made(Short(complete), Format::kPng);
  }
  // libpng refuses a file whose first chunk is no header of 13 bytes.
  if (first.type != "IHDR" || first.length != 13) return Made(Header::kMalformed, Format::kPng);
  Header header = Known(Format::kPng, b.Be32(first.at + 8), b.Be32(first.at + 12));
  header.png = {0, b.size, b.data[first.at + 16], b.data[first.at + 17]};
  return header;
}

// Markers up to the first frame header, as the JPEG library reads them.
Header ReadJpeg(const Bytes& b, bool complete) {
  qint64 at = 2;
  while (b.Has(at, 2)) {
    if (b.data[at] != 0xFF) {
      ++at;
      continue;
    }
    const uchar marker = b.data[at + 1];
    if (marker == 0xFF) {  // a fill byte
      ++at;
      continue;
    }
    at += 2;
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    // The image's data or its end before any frame: there is none.
    if (marker == 0xD9 || marker == 0xDA) return Made(Header::kMalformed, Format::kJpeg);
    if (!b.Has(at, 2)) break;
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (!b.Has(at, 7)) break;
      return Known(Format::kJpeg, b.Be16(at + 5), b.Be16(at + 3));
    }
    const int length = b.Be16(at);
    if (length < 2) return Made(Header::kMalformed, Format::kJpeg);
    at += length;
  }
  return Made(Short(complete), Format::kJpeg);
}

// The bits of a colour mask, counted from its lowest set bit.
int MaskBits(quint32 mask) {
  if (mask == 0) return 0;
  while (!(mask & 1)) mask >>= 1;
  int bits = 0;
  for (; mask; mask >>= 1) ++bits;
  return bits;
}

// What Qt's reader reads of a BMP: the sizes of the information headers it
// knows, its masks and palette after that header, then the rows from the
// pixel offset or, where that points inside them, right after them.
// Other decoders read the rows from the offset: such a file is read two
// ways, and so is refused. So is one whose colour masks are wider than 8
// bits: Qt's reader scales such a channel to nothing.
Header ReadBmp(const Bytes& b, bool complete) {
  constexpr qint64 kFileHeader = 14;
  if (!b.Has(0, kFileHeader + 4)) return Made(Short(complete), Format::kBmp);
  const qint64 infoSize = b.Le32(kFileHeader);
  if (infoSize != 12 && infoSize != 40 && infoSize != 64 && infoSize != 108 && infoSize != 124) {
    return Made(Header::kMalformed, Format::kBmp);
  }
  if (!b.Has(kFileHeader, infoSize)) return Made(Short(complete), Format::kBmp);
  qint64 width = 0;
  qint64 height = 0;
  int bits = 0;
  quint32 compression = 0;
  quint32 colours = 0;
  if (infoSize == 12) {
    width = static_cast<qint16>(b.Le16(18));
    height = static_cast<qint16>(b.Le16(20));
    bits = b.Le16(24);
  } else {
    width = static_cast<qint32>(b.Le32(18));
    height = static_cast<qint32>(b.Le32(22));
    bits = b.Le16(28);
    compression = b.Le32(30);
    colours = b.Le32(46);
  }
  // A negative height is a picture stored top row first.
  if (height == INT_MIN) return Made(Header::kMalformed, Format::kBmp);
  qint64 tables = 0;
  if (bits <= 8) {
    tables = (colours ? qint64(colours) : (qint64(1) << bits)) * (infoSize == 12 ? 3 : 4);
  } else if (compression == 3 && infoSize < 108) {
    tables = 12;  // the red, green and blue masks
  }
  const qint64 offset = b.Le32(10);
  if (offset != 0 && offset < kFileHeader + infoSize + tables) return Made(Header::kMalformed, Format::kBmp);
  // The red, green and blue masks follow a header of 40 bytes and are the
  // next fields of a longer one, its alpha mask after them.
  if (compression == 3 && (bits == 16 || bits == 32) && infoSize != 64) {
    constexpr qint64 kMasks = kFileHeader + 40;
    const int masks = infoSize >= 108 ? 4 : 3;
    if (!b.Has(kMasks, 4 * masks)) return Made(Short(complete), Format::kBmp);
    for (int i = 0; i < masks; ++i) {
      if (MaskBits(b.Le32(kMasks + 4 * i)) > 8) return Made(Header::kMalformed, Format::kBmp);
    }
  }
  return Known(Format::kBmp, width, std::llabs(height));
}

// Both Qt's decoder and the web view's make a GIF's bitmap the size of its
// screen, or of a frame's extent where that is larger (Qt where the screen
// is zero or far larger than the frame, the engine for the first frame), so
// the largest of all of them bounds it. Blocks whose length bytes the
// decoders read differently (a control or application extension of an odd
// length) are refused, since the two would then see other frames.
Header ReadGif(const Bytes& b, bool complete) {
  if (!b.Has(0, 6)) return Made(Short(complete), Format::kGif);
  if (!b.Starts(0, "GIF87a", 6) && !b.Starts(0, "GIF89a", 6)) return Made(Header::kMalformed, Format::kGif);
  if (!b.Has(0, 13)) return Made(Short(complete), Format::kGif);
  int width = b.Le16(6);
  int height = b.Le16(8);
  long long frames = 0;
  qint64 at = 13;
  if (b.data[10] & 0x80) at += 3 * (2 << (b.data[10] & 7));
  // The bytes end: a whole file is decoded as far as it goes.
  auto ended = [&] {
    return complete ? Known(Format::kGif, width, height, frames) : Made(Header::kNeedMore, Format::kGif);
  };
  // Data sub-blocks up to their empty terminator.
  auto skipBlocks = [&]() -> bool {
    for (;;) {
      if (!b.Has(at, 1)) return false;
      const int length = b.data[at++];
      if (length == 0) return true;
      at += length;
    }
  };
  for (;;) {
    if (!b.Has(at, 1)) return ended();
    const uchar introducer = b.data[at++];
    if (introducer == 0x2C) {
      if (!b.Has(at, 9)) return ended();
      width = std::max(width, b.Le16(at) + b.Le16(at + 4));
      height = std::max(height, b.Le16(at + 2) + b.Le16(at + 6));
      ++frames;
      const uchar flags = b.data[at + 8];
      at += 9;
      if (flags & 0x80) at += 3 * (2 << (flags & 7));
      ++at;  // the LZW code size
      if (!skipBlocks()) return ended();
    } else if (introducer == 0x21) {
      if (!b.Has(at, 2)) return ended();
      const uchar label = b.data[at];
      const uchar first = b.data[at + 1];
      if ((label == 0xF9 && first != 4) || (label == 0xFF && first != 11)) {
        return Made(Header::kMalformed, Format::kGif);
      }
      ++at;
      if (!skipBlocks()) return ended();
    } else {
      // The trailer, or anything else: both decoders stop there.
      return Known(Format::kGif, width, height, frames);
    }
  }
}

// An icon's entries are each decoded at the size their own data declares:
// Qt reads an entry's PNG at the PNG's size and a bitmap entry of a zero
// directory size at its info header's, and first reads the number of bytes
// the entry claims, so every entry must lie within the file.
Header ReadIcon(const Bytes& b, bool complete, Format format) {
  if (!b.Has(0, 6)) return Made(Short(complete), format);
  const int count = b.Le16(4);
  if (count == 0) return Made(Header::kMalformed, format);
  if (!b.Has(6, qint64(count) * 16)) return Made(Short(complete), format);
  int width = 0;
  int height = 0;
  Header::Png first;
  for (int i = 0; i < count; ++i) {
    const qint64 entry = 6 + qint64(i) * 16;
    const qint64 length = b.Le32(entry + 8);
    const qint64 offset = b.Le32(entry + 12);
    if (!b.Has(offset, length)) return Made(Short(complete), format);
    const int listedWidth = b.data[entry] ? b.data[entry] : 256;
    const int listedHeight = b.data[entry + 1] ? b.data[entry + 1] : 256;
    qint64 ownWidth = 0;
    qint64 ownHeight = 0;
    const Bytes data{b.data + offset, length};
    if (Recognise(data.data, data.size, true) == Format::kPng) {
      const Header png = ReadPng(data, true);
      if (png.status != Header::kKnown) return Made(Header::kMalformed, format);
      ownWidth = png.size.width();
      ownHeight = png.size.height();
      if (i == 0) first = {offset, length, png.png.depth, png.png.colourType};
    } else {
      if (length < 40 || data.Le32(0) < 40) return Made(Header::kMalformed, format);
      // A negative (top-down) size is no icon's; a bitmap's height counts its mask too.
      if (data.Le32(4) > quint32(INT_MAX) || data.Le32(8) > quint32(INT_MAX)) {
        return Made(Header::kMalformed, format);
      }
      ownWidth = data.Le32(4);
      ownHeight = data.Le32(8) / 2;
    }
    width = std::max({width, listedWidth, int(ownWidth)});
    height = std::max({height, listedHeight, int(ownHeight)});
  }
  Header header = Known(format, width, height);
  header.png = first;
  return header;
}

}  // namespace

const char* FormatName(Format format) {
  // In the order of Format.
  static const char* const kNames[] = {"", "png", "jpeg", "gif", "bmp", "ico", "cur"};
  return kNames[static_cast<int>(format)];
}

Format Recognise(const uchar* bytes, qint64 size, bool complete, bool* needMore) {
  const Bytes b{bytes, bytes ? std::max<qint64>(size, 0) : 0};
  bool more = false;
  for (const Signature& s : kSignatures) {
    if (b.Starts(0, s.magic, s.length)) {
      if (needMore) *needMore = false;
      return s.format;
    }
    // The bytes so far are the signature's beginning.
    if (!complete && b.size < s.length &&
        (b.size == 0 || std::memcmp(b.data, s.magic, static_cast<std::size_t>(b.size)) == 0)) {
      more = true;
    }
  }
  if (needMore) *needMore = more;
  return Format::kNone;
}

Header Read(const uchar* bytes, qint64 size, bool complete) {
  const Bytes b{bytes, bytes ? std::max<qint64>(size, 0) : 0};
  bool needMore = false;
  const Format format = Recognise(b.data, b.size, complete, &needMore);
  switch (format) {
    case Format::kPng:
      return ReadPng(b, complete);
    case Format::kJpeg:
      return ReadJpeg(b, complete);
    case Format::kGif:
      return ReadGif(b, complete);
    case Format::kBmp:
      return ReadBmp(b, complete);
    case Format::kIco:
    case Format::kCur:
      return ReadIcon(b, complete, format);
    case Format::kNone:
      break;
  }
  return Made(needMore ? Header::kNeedMore : Header::kOther, Format::kNone);
}

bool PngChunkAt(const uchar* bytes, qint64 size, qint64 at, PngChunk* chunk) {
  const Bytes b{bytes, bytes ? std::max<qint64>(size, 0) : 0};
  if (!b.Has(at, 8)) return false;
  const quint32 length = b.Be32(at);
  // libpng refuses a length past 2^31 - 1.
  if (length > 0x7fffffffu) return false;
  chunk->at = at;
  chunk->length = length;
  chunk->type = QByteArray(reinterpret_cast<const char*>(b.data + at + 4), 4);
  chunk->whole = b.Has(at + 8, qint64(length) + 4);
  return true;
}

}  // namespace pictureheaders
