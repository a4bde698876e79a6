// The decoder's fixes of what Qt's readers read otherwise than libpng,
// compiled here from the decoder's own sources.
#include <gtest/gtest.h>

#include <QtEndian>

#include "FileFixes.h"
#include "testsupport/HugePicture.h"

namespace {

QByteArray Be16(quint16 value) {
  QByteArray out(2, '\0');
  qToBigEndian<quint16>(value, out.data());
  return out;
}

}  // namespace

// The transparent colour is taken, and the tRNS chunks out, only from a
// 16-bit RGB PNG it rewrites: one whose chunks before its data are all
// there. A chunk cut short after the tRNS leaves the file as it is and no
// key set.
TEST(FileFixes, TheKeyIsSetOnlyForAFileItRewrites) {
  using testsupport::hugepicture::Chunk;
  const QByteArray head = QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", testsupport::PngHeader(4, 2, 16, 2));
  const QByteArray trns = Chunk("tRNS", Be16(0x1111) + Be16(0x2222) + Be16(0x3333));
  const QByteArray data = Chunk("IDAT", testsupport::PngRows(4 * 6, 2)) + Chunk("IEND", QByteArray());
  const QByteArray text = Chunk("tEXt", QByteArray("Comment\0a note", 14));
  const struct {
    const char* name;
    QByteArray png;
    QByteArray rewritten;  // empty: handed back as it is
    bool keyed;
  } cases[] = {
      {"a_trns_before_the_data", head + trns + data, head + data, true},
      {"a_trns_and_a_chunk_cut_short_after_it", head + trns + text.left(text.size() - 3), QByteArray(), false},
      {"no_trns", head + text + data, QByteArray(), false},
      {"an_8_bit_png", QByteArray("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", testsupport::PngHeader(4, 2, 8, 2)) + trns +
                           data,
       QByteArray(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    decoderfixes::Rgb16Key key;
    key.set = true;  // whatever the caller's held before
    const QByteArray out = decoderfixes::WithoutRgb16Key(c.png, &key);
    EXPECT_EQ(out, c.rewritten.isEmpty() ? c.png : c.rewritten);
    EXPECT_EQ(key.set, c.keyed);
    if (c.keyed) {
      EXPECT_EQ(key.red, 0x1111);
      EXPECT_EQ(key.green, 0x2222);
      EXPECT_EQ(key.blue, 0x3333);
    }
  }
}
