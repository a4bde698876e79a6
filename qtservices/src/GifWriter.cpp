#include "GifWriter.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace gifwriter {
namespace {

bool Transparent(QRgb pixel) { return qAlpha(pixel) == 0; }
// Two pixels the engine shows alike: a transparent one's colour is nobody's.
bool Same(QRgb a, QRgb b) { return a == b || (Transparent(a) && Transparent(b)); }

// The colours of one frame's table and each one's index, found by an open
// hash over the 24 bits of a colour.
class Palette {
 public:
  // Index 0 kept, when `transparent`, for the pixels left as they are.
  explicit Palette(bool transparent) : m_first(transparent ? 1 : 0) {
    std::fill(std::begin(m_keys), std::end(m_keys), kFree);
  }
  // The index of `rgb`, added where new; -1 once the table is full.
  int IndexOf(quint32 rgb) {
    std::size_t slot = (rgb * 2654435761u) >> (32 - kBits);
    for (;; slot = (slot + 1) & (kSlots - 1)) {
      if (m_keys[slot] == rgb) return m_indices[slot];
      if (m_keys[slot] != kFree) continue;
      if (m_count + m_first >= 256) return -1;
      m_keys[slot] = rgb;
      m_indices[slot] = static_cast<quint8>(m_count + m_first);
      m_colours[m_count++] = rgb;
      return m_indices[slot];
    }
  }
  // The table for giflib: a power of two of entries, at least two.
  ColorMapObject* Map() const {
    int entries = 2;
    while (entries < m_count + m_first) entries *= 2;
    std::vector<GifColorType> colours(static_cast<std::size_t>(entries), GifColorType{0, 0, 0});
    for (int i = 0; i < m_count; ++i) {
      colours[static_cast<std::size_t>(i + m_first)] =
          GifColorType{static_cast<GifByteType>(qRed(m_colours[i])), static_cast<GifByteType>(qGreen(m_colours[i])),
                       static_cast<GifByteType>(qBlue(m_colours[i]))};
    }
    return GifMakeMapObject(entries, colours.data());
  }

 private:
  static constexpr int kBits = 10;
  static constexpr std::size_t kSlots = std::size_t(1) << kBits;
  static constexpr quint32 kFree = 0xFFFFFFFFu;  // no 24-bit colour
  quint32 m_keys[kSlots];
  quint8 m_indices[kSlots] = {};
  quint32 m_colours[256] = {};
  int m_count = 0;
  const int m_first;
};

// The rectangle of the pixels, within `within`, where `frame` differs from
// `shown`.
QRect Changed(const QImage& frame, const QImage& shown, const QRect& within) {
  int top = -1, bottom = -1, left = within.right() + 1, right = -1;
  const std::size_t rowBytes = static_cast<std::size_t>(within.width()) * 4;
  for (int y = within.top(); y <= within.bottom(); ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
    if (std::memcmp(a + within.left(), b + within.left(), rowBytes) == 0) continue;
    int x = within.left();
    while (x <= within.right() && Same(a[x], b[x])) ++x;
    if (x > within.right()) continue;
    int last = within.right();
    while (Same(a[last], b[last])) --last;
    if (top < 0) top = y;
    bottom = y;
    left = std::min(left, x);
    right = std::max(right, last);
  }
  return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The rectangle of the pixels of `frame`, within `within`, that are
// transparent where `shown` is not: only a rectangle cleared shows them.
QRect ToClear(const QImage& frame, const QImage& shown, const QRect& within) {
  int top = -1, bottom = -1, left = within.right() + 1, right = -1;
  for (int y = within.top(); y <= within.bottom(); ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
    for (int x = within.left(); x <= within.right(); ++x) {
      if (!Transparent(a[x]) || Transparent(b[x])) continue;
      if (top < 0) top = y;
      bottom = y;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  return top < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// `from`'s pixels of `rect` over `into`'s.
void Draw(const QImage& from, const QRect& rect, QImage* into) {
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    std::memcpy(into->scanLine(y) + rect.left() * 4, from.constScanLine(y) + rect.left() * 4,
                static_cast<std::size_t>(rect.width()) * 4);
  }
}

int OutputTo(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
  return length;
}

// A GIF's delay, in hundredths of a second, as the engine shows it: 10 ms
// or less is 100 ms.
int Centiseconds(int delayMs) {
  const int cs = std::min((std::max(delayMs, 0) + 5) / 10, 65535);
  return cs <= 1 ? 10 : cs;
}

}  // namespace

struct Animation::Gif {
  ~Gif() {
    int error = 0;
    if (file) EGifCloseFile(file, &error);
  }
  QByteArray bytes;
  GifFileType* file = nullptr;
  // Where the blocks of the animation's loops go: after the screen.
  int afterScreen = 0;
};

Animation::Animation(const QSize& size, long long mostPixelsASecond)
    : m_size(size), m_mostPixelsASecond(mostPixelsASecond), m_gif(std::make_unique<Gif>()) {
  int error = 0;
  m_gif->file = EGifOpen(&m_gif->bytes, OutputTo, &error);
  if (!m_gif->file || size.isEmpty() || size.width() > 65535 || size.height() > 65535) {
    Fail();
    return;
  }
  m_shown = QImage(size, QImage::Format_ARGB32);
  if (m_shown.isNull()) {
    Fail();
    return;
  }
  m_shown.fill(Qt::transparent);
  EGifSetGifVersion(m_gif->file, true);
  if (EGifPutScreenDesc(m_gif->file, size.width(), size.height(), 8, 0, nullptr) != GIF_OK) Fail();
  m_gif->afterScreen = m_gif->bytes.size();
}

Animation::~Animation() = default;

bool Animation::Fail() {
  m_failed = true;
  m_pending = false;
  m_shown = m_before = QImage();
  return false;
}

bool Animation::Add(const QImage& frame, const QRect& changed, int delayMs) {
  if (m_failed) return false;
  if (frame.size() != m_size || frame.format() != QImage::Format_ARGB32 ||
      (!changed.isEmpty() && !frame.rect().contains(changed)) || (!m_pending && changed != frame.rect())) {
    return Fail();
  }
  const int cs = Centiseconds(delayMs);
  const QRect change = changed.isEmpty() ? QRect() : Changed(frame, m_shown, changed);
  if (!m_pending) {
    m_pending = true;
    Take(frame, change, cs);
    return !m_failed;
  }
  // Nothing new: the frame waiting shows longer.
  if (change.isEmpty() && m_pendingCs + cs <= 65535) {
    m_pendingCs += cs;
    return true;
  }
  // A pixel turning transparent: the frame waiting clears what it spans once shown.
  const QRect clear = change.isEmpty() ? QRect() : ToClear(frame, m_shown, change);
  const QRect cleared = clear.isEmpty() ? QRect() : clear.united(m_pendingChange);
  if (!WritePending(cleared)) return false;
  if (cleared.isEmpty()) {
    Take(frame, change, cs);
    return !m_failed;
  }
  for (int y = cleared.top(); y <= cleared.bottom(); ++y) {
    std::memset(m_shown.scanLine(y) + cleared.left() * 4, 0, static_cast<std::size_t>(cleared.width()) * 4);
  }
  Take(frame, Changed(frame, m_shown, change.united(cleared)), cs);
  return !m_failed;
}

void Animation::Take(const QImage& frame, const QRect& change, int cs) {
  m_pendingChange = change;
  m_pendingCs = cs;
  m_before = change.isEmpty() ? QImage() : m_shown.copy(change);
  if (!change.isEmpty() && m_before.isNull()) {
    Fail();
    return;
  }
  Draw(frame, change, &m_shown);
}

bool Animation::WritePending(const QRect& cleared) {
  // What it shows costs the engine its pixels each time it comes.
  if (static_cast<long long>(m_size.width()) * m_size.height() * 100 > m_mostPixelsASecond * m_pendingCs) {
    return Fail();
  }
  // It covers what it changes and what it clears after; a frame that
  // changes nothing (a first one all transparent), one pixel left as it is.
  QRect rect = m_pendingChange.united(cleared);
  if (rect.isEmpty()) rect = QRect(0, 0, 1, 1);
  // Which pixels of a row of the rectangle show as before: those outside
  // what it changes, and those that are what showed under it.
  const QRect& change = m_pendingChange;
  std::vector<quint8> same(static_cast<std::size_t>(rect.width()));
  const auto sameIn = [&](int y) {
    const auto* row = reinterpret_cast<const QRgb*>(m_shown.constScanLine(y));
    const bool changing = y >= change.top() && y <= change.bottom();
    const auto* under = changing && !m_before.isNull()
                            ? reinterpret_cast<const QRgb*>(m_before.constScanLine(y - change.top()))
                            : nullptr;
    for (int x = rect.left(); x <= rect.right(); ++x) {
      const bool inside = changing && x >= change.left() && x <= change.right();
      same[static_cast<std::size_t>(x - rect.left())] = !inside || Same(row[x], under ? under[x - change.left()] : 0);
    }
    return row;
  };
  bool unchanged = false;
  for (int y = rect.top(); y <= rect.bottom() && !unchanged; ++y) {
    sameIn(y);
    unchanged = std::find(same.begin(), same.end(), 1) != same.end();
  }
  Palette palette(unchanged);
  std::vector<GifByteType> indices(static_cast<std::size_t>(rect.width()) * rect.height());
  std::size_t at = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    const QRgb* row = sameIn(y);
    for (int x = rect.left(); x <= rect.right(); ++x, ++at) {
      if (same[static_cast<std::size_t>(x - rect.left())]) {
        indices[at] = 0;
        continue;
      }
      // A GIF draws opaque pixels only: a pixel half transparent cannot be written.
      if (qAlpha(row[x]) != 255) return Fail();
      const int index = palette.IndexOf(row[x] & 0xFFFFFFu);
      if (index < 0) return Fail();
      indices[at] = static_cast<GifByteType>(index);
    }
  }
  GraphicsControlBlock control{};
  control.DisposalMode = cleared.isEmpty() ? DISPOSE_DO_NOT : DISPOSE_BACKGROUND;
  control.UserInputFlag = false;
  control.DelayTime = m_pendingCs;
  control.TransparentColor = unchanged ? 0 : NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  ColorMapObject* map = palette.Map();
  bool written = map && EGifPutExtension(m_gif->file, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
                 EGifPutImageDesc(m_gif->file, rect.left(), rect.top(), rect.width(), rect.height(), false, map) ==
                     GIF_OK;
  for (int row = 0; written && row < rect.height(); ++row) {
    written = EGifPutLine(m_gif->file, &indices[static_cast<std::size_t>(row) * rect.width()], rect.width()) == GIF_OK;
  }
  GifFreeMapObject(map);
  if (!written) return Fail();
  ++m_frames;
  return true;
}

QByteArray Animation::Finish(int loops) {
  if (m_failed || !m_pending || !WritePending(QRect())) return QByteArray();
  m_pending = false;
  m_shown = m_before = QImage();
  int error = 0;
  const bool closed = EGifCloseFile(m_gif->file, &error) == GIF_OK;
  m_gif->file = nullptr;
  if (!closed) return QByteArray();
  // Played more than once: the loops' block, right after the screen.
  if (loops != 0) {
    const int count = loops < 0 ? 0 : std::min(loops, 65535);
    QByteArray block("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
    block.append(static_cast<char>(count & 0xFF));
    block.append(static_cast<char>((count >> 8) & 0xFF));
    block.append('\0');
    m_gif->bytes.insert(m_gif->afterScreen, block);
  }
  return m_gif->bytes;
}

}  // namespace gifwriter
