#pragma once
// GIF animations as a host serves them, written with giflib (link GIF::GIF),
// and what an engine shows of one: its frames composed as GIF's rules
// compose them (a frame drawn over what shows, its transparent index left
// as it is, a frame disposed of "to background" cleared to transparent).
#include <gif_lib.h>

#include <algorithm>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QRect>

namespace testsupport {

namespace animatedgif {

inline int Append(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
  return length;
}

inline int ReadFrom(GifFileType* gif, GifByteType* data, int length) {
  auto* from = static_cast<QByteArray*>(gif->UserData);
  const int count = std::min(length, from->size());
  std::copy(from->constData(), from->constData() + count, data);
  from->remove(0, count);
  return count;
}

}  // namespace animatedgif

// One frame as the file holds it: indexed pixels of `pixels`' colour table
// (at most 256 colours) at `at`, shown `delayCs`, its index `transparent`
// (-1: none) left as it is, disposed of as `disposal` (GIF's values).
struct GifFrame {
  QImage pixels;  // Format_Indexed8
  QPoint at;
  int delayCs = 10;
  int transparent = -1;
  int disposal = DISPOSE_DO_NOT;
};

// The frames on a screen of `screen`, each with its own colour table,
// playing `loops` times more (-1: for ever; 0: no loop block, once).
inline QByteArray AnimatedGif(const QSize& screen, const std::vector<GifFrame>& frames, int loops = -1) {
  QByteArray bytes;
  int error = 0;
  GifFileType* gif = EGifOpen(&bytes, animatedgif::Append, &error);
  if (!gif) return QByteArray();
  EGifSetGifVersion(gif, true);
  bool ok = EGifPutScreenDesc(gif, screen.width(), screen.height(), 8, 0, nullptr) == GIF_OK;
  if (ok && loops != 0) {
    const int count = loops < 0 ? 0 : loops;
    const GifByteType block[3] = {1, static_cast<GifByteType>(count & 0xFF), static_cast<GifByteType>(count >> 8)};
    ok = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(gif, 3, block) == GIF_OK &&
         EGifPutExtensionTrailer(gif) == GIF_OK;
  }
  for (const GifFrame& frame : frames) {
    if (!ok) break;
    GraphicsControlBlock control{};
    control.DisposalMode = frame.disposal;
    control.DelayTime = frame.delayCs;
    control.TransparentColor = frame.transparent < 0 ? NO_TRANSPARENT_COLOR : frame.transparent;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    std::vector<GifColorType> colours(256, GifColorType{0, 0, 0});
    for (int i = 0; i < frame.pixels.colorCount() && i < 256; ++i) {
      const QRgb colour = frame.pixels.color(i);
      colours[static_cast<std::size_t>(i)] = GifColorType{static_cast<GifByteType>(qRed(colour)),
                                                           static_cast<GifByteType>(qGreen(colour)),
                                                           static_cast<GifByteType>(qBlue(colour))};
    }
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    ok = map && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
         EGifPutImageDesc(gif, frame.at.x(), frame.at.y(), frame.pixels.width(), frame.pixels.height(), false, map) ==
             GIF_OK;
    for (int y = 0; ok && y < frame.pixels.height(); ++y) {
      ok = EGifPutLine(gif, const_cast<GifByteType*>(frame.pixels.constScanLine(y)), frame.pixels.width()) == GIF_OK;
    }
    GifFreeMapObject(map);
  }
  if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
  return ok ? bytes : QByteArray();
}

// The hostile GIFs of an outside host, each harmless once written again:

// Two frames of 1 x 1 to a reader that takes its loop block's first
// sub-block by its length (1), whereas one that takes its three bytes
// whatever that length reads a frame of 4096 x 65535 next.
inline QByteArray SplitLoopBlockGif() {
  QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13);
  gif += QByteArray("\x00\x00\x00\xff\xff\xff", 6);  // two colours
  gif += QByteArray("\x21\xff\x0bNETSCAPE2.0", 14);
  // The loop block's sub-block of 1 and its end; then, to a length-true
  // reader, an extension of label 0 whose first sub-block of 44 bytes is,
  // to the other, a frame's descriptor and data.
  gif += QByteArray("\x01\x01\x00\x21\x00\x2c", 6);
  gif += QByteArray("\x00\x00\x00\x00\x00\x10\xff\xff\x00\x02", 10);
  gif += QByteArray(1, '\x20') + QByteArray(32, '\xff') + QByteArray(1, '\0');
  gif += QByteArray(1, '\0');
  // Each 2 cs: the first colour, then the second (LZW: clear, the index, end).
  for (const char* data : {"\x44\x01", "\x4c\x01"}) {
    gif += QByteArray("\x21\xf9\x04\x00\x02\x00\x00\x00", 8);
    gif += QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02", 12) + QByteArray(data, 2) + '\0';
  }
  return gif + ';';
}

// A valid animation that is also a script: its screen's width reads as the
// start of a comment (GIF89a/*), `script` after its trailer.
inline QByteArray ScriptGif(const QByteArray& script) {
  const QSize screen(0x2A2F, 1);
  std::vector<GifFrame> frames(2);
  for (int i = 0; i < 2; ++i) {
    frames[i].pixels = QImage(screen, QImage::Format_Indexed8);
    frames[i].pixels.setColorTable({qRgb(200, 10 * i, 30), qRgb(20, 40, 200)});
    frames[i].pixels.fill(static_cast<uint>(i));
  }
  return AnimatedGif(screen, frames) + "*/" + script;
}

// A legal animation at the bounds an engine keeps: two frames of
// 4000 x 5000, 2 cs apart, looping for ever.
inline QByteArray LargeFastGif() {
  const QSize screen(4000, 5000);
  std::vector<GifFrame> frames(2);
  for (int i = 0; i < 2; ++i) {
    frames[i].pixels = QImage(screen, QImage::Format_Indexed8);
    frames[i].pixels.setColorTable({qRgb(250, 250, 10), qRgb(10, 90, 250)});
    frames[i].pixels.fill(static_cast<uint>(i));
    frames[i].delayCs = 2;
  }
  return AnimatedGif(screen, frames);
}

// What an engine shows of a GIF: each frame composed whole (ARGB32), its
// delay in hundredths of a second, and the loop count its block holds
// (-1: no such block). Empty where giflib cannot read it.
struct ShownGif {
  std::vector<QImage> frames;
  std::vector<int> delaysCs;
  int loops = -1;
};
inline ShownGif ShowGif(const QByteArray& bytes) {
  ShownGif shown;
  QByteArray left = bytes;
  int error = 0;
  GifFileType* gif = DGifOpen(&left, animatedgif::ReadFrom, &error);
  if (!gif) return shown;
  if (DGifSlurp(gif) != GIF_OK) {
    DGifCloseFile(gif, &error);
    return shown;
  }
  QImage canvas(gif->SWidth, gif->SHeight, QImage::Format_ARGB32);
  canvas.fill(Qt::transparent);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    for (int e = 0; e < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = image.ExtensionBlocks[e];
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::equal(block.Bytes, block.Bytes + 11, "NETSCAPE2.0") && e + 1 < image.ExtensionBlockCount &&
          image.ExtensionBlocks[e + 1].ByteCount >= 3) {
        const GifByteType* loop = image.ExtensionBlocks[e + 1].Bytes;
        shown.loops = loop[1] | (loop[2] << 8);
      }
    }
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(gif, i, &control);
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    const GifImageDesc& desc = image.ImageDesc;
    for (int y = 0; y < desc.Height; ++y) {
      for (int x = 0; x < desc.Width; ++x) {
        const int index = image.RasterBits[y * desc.Width + x];
        if (index == control.TransparentColor || !map || index >= map->ColorCount) continue;
        const GifColorType colour = map->Colors[index];
        if (canvas.rect().contains(desc.Left + x, desc.Top + y)) {
          canvas.setPixel(desc.Left + x, desc.Top + y, qRgb(colour.Red, colour.Green, colour.Blue));
        }
      }
    }
    shown.frames.push_back(canvas.copy());
    shown.delaysCs.push_back(control.DelayTime);
    if (control.DisposalMode == DISPOSE_BACKGROUND) {
      for (int y = desc.Top; y < desc.Top + desc.Height; ++y) {
        for (int x = desc.Left; x < desc.Left + desc.Width; ++x) {
          if (canvas.rect().contains(x, y)) canvas.setPixel(x, y, 0);
        }
      }
    }
  }
  DGifCloseFile(gif, &error);
  return shown;
}

// The same pixels, a transparent one's colour aside (nobody sees it).
inline bool ShowsAlike(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return false;
  const QImage x = a.convertToFormat(QImage::Format_ARGB32);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32);
  for (int row = 0; row < x.height(); ++row) {
    for (int column = 0; column < x.width(); ++column) {
      const QRgb p = x.pixel(column, row), q = y.pixel(column, row);
      if (qAlpha(p) != qAlpha(q) || (qAlpha(p) != 0 && p != q)) return false;
    }
  }
  return true;
}

}  // namespace testsupport
