// Animations for the web view's engine (ImageUtils::PictureForView): written
// again by the client from the frames the picture decoder composed, so that
// the engine composes them back to the same pixels, within the bounds of a
// frame's pixels and of pixels a second; past them, or where a frame cannot
// be written as it is, the first frame alone, as a still.
#include <gtest/gtest.h>

#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "DecoderDriver.h"
#include "base/ProgramLog.h"
#include "qtservices/ImageUtils.h"
#include "qtservices/PictureAsk.h"
#include "testsupport/AllocationWatch.h"
#include "testsupport/AnimatedGif.h"
#include "testsupport/TestEnv.h"

namespace {

using testsupport::GifFrame;

// A colour for each `n` below 65 536, another for each `blue`.
QRgb Tone(int n, int blue = 100) { return qRgb(n & 0xFF, (n >> 8) & 0xFF, blue); }

QVector<QRgb> Tones(int count, int first = 0, int blue = 100) {
  QVector<QRgb> colours;
  for (int i = 0; i < count; ++i) colours.append(Tone(first + i, blue));
  return colours;
}

// A frame of `size` of indices `index(x, y)` over `colours` (at most 256).
template <typename Index>
QImage Indexed(const QSize& size, const QVector<QRgb>& colours, Index index) {
  QImage image(size, QImage::Format_Indexed8);
  image.setColorTable(colours);
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) image.setPixel(x, y, static_cast<uint>(index(x, y)));
  }
  return image;
}

GifFrame Frame(const QImage& pixels, const QPoint& at = QPoint(), int delayCs = 10, int transparent = -1,
               int disposal = DISPOSE_DO_NOT) {
  return GifFrame{pixels, at, delayCs, transparent, disposal};
}

// Every frame of a GIF as the decoder composes it (Qt's reader, what it
// leaves unwritten transparent), asked of a decoder of its own.
std::vector<QImage> ReadFrames(const QByteArray& bytes) {
  decoderdriver::DecoderProcess decoder(testsupport::BinDir() + "/" + decoderprotocol::kProgramName, {},
                                        testsupport::WaitLimit());
  const decoderdriver::DecoderAnswer answer =
      decoder.Decode(bytes, QSize(), true, ImageUtils::kMaxPicturePixels);
  std::vector<QImage> frames;
  if (answer.image.isNull()) return frames;
  frames.push_back(answer.image.convertToFormat(QImage::Format_ARGB32));
  frames.insert(frames.end(), answer.later.begin(), answer.later.end());
  return frames;
}

// `count` frames of `size`, each of its own tones all over, `delayCs` apart.
QByteArray Frames(const QSize& size, int count, int delayCs, int tones = 4) {
  std::vector<GifFrame> frames;
  for (int i = 0; i < count; ++i) {
    frames.push_back(
        Frame(Indexed(size, Tones(tones, tones * i), [tones](int x, int y) { return (x / 3 + y) % tones; }), QPoint(),
              delayCs));
  }
  return testsupport::AnimatedGif(size, frames);
}

}  // namespace

// However its frames change what shows (each with a colour table of its
// own and each of GIF's disposals, a corner of an opaque picture, a shape
// moving over transparency, a frame all transparent, a frame that changes
// nothing, 256 colours at once), an animation from outside reaches the
// engine as a GIF of the client's own writing: none of its bytes (nor the
// script after its trailer), each frame as the decoder composed it (Qt's
// reader) for its time (10 ms or less shows as 100 ms), looping as it did,
// charged by all its frames.
TEST(PictureForView, AnAnimationIsWrittenAgainFromTheFramesItsDecoderComposed) {
  InitLog(L"Hollorin", L"Quorvane", L"animation_test");
  const QSize screen(60, 40);
  std::vector<GifFrame> everyDisposal;
  for (int i = 0; i < 4; ++i) {
    everyDisposal.push_back(
        Frame(Indexed(QSize(20, 16), Tones(8, 16 * i), [i](int x, int y) { return (x + y + i) % 8; }),
              QPoint(10 * i, 5 + 4 * (i % 2)), 5 + 5 * i, 3,
              i == 1 ? DISPOSE_BACKGROUND : (i == 2 ? DISPOSE_PREVIOUS : DISPOSE_DO_NOT)));
  }
  const QImage whole = Indexed(screen, Tones(64), [](int x, int y) { return (x / 8) * 8 + y / 5; });
  const QImage square = Indexed(QSize(6, 6), Tones(2, 500), [](int x, int) { return x % 2; });
  const QImage clear = Indexed(screen, Tones(2), [](int, int) { return 1; });
  const QImage rich = Indexed(QSize(16, 16), Tones(256, 1000), [](int x, int y) { return y * 16 + x; });
  const struct {
    const char* name;
    std::vector<GifFrame> frames;
    int loops;
    std::vector<int> shown;        // the composed frames the engine shows, by their index
    std::vector<int> shownDelays;  // each one's, in hundredths of a second
  } cases[] = {
      {"a_colour_table_each_and_every_disposal", everyDisposal, 2, {0, 1, 2, 3}, {5, 10, 15, 20}},
      {"a_corner_of_an_opaque_picture",
       {Frame(whole, QPoint(), 10), Frame(square, QPoint(54, 34), 20), Frame(whole, QPoint(), 30)},
       -1,
       {0, 1, 2},
       {10, 20, 30}},
      {"a_shape_moving_over_transparency",
       {Frame(square, QPoint(0, 10), 5, -1, DISPOSE_BACKGROUND),
        Frame(square, QPoint(10, 10), 5, -1, DISPOSE_BACKGROUND),
        Frame(square, QPoint(30, 20), 5, -1, DISPOSE_BACKGROUND)},
       -1,
       {0, 1, 2},
       {5, 5, 5}},
      {"a_frame_all_transparent",
       {Frame(whole, QPoint(), 10, -1, DISPOSE_BACKGROUND), Frame(clear, QPoint(), 10, 1), Frame(whole)},
       -1,
       {0, 1, 2},
       {10, 10, 10}},
      {"a_frame_that_changes_nothing_shows_longer",
       {Frame(whole, QPoint(), 10), Frame(whole, QPoint(), 7), Frame(square, QPoint(3, 3), 10)},
       -1,
       {0, 2},
       {17, 10}},
      {"delays_shown_as_100_ms", {Frame(whole, QPoint(), 0), Frame(square, QPoint(), 1)}, -1, {0, 1}, {10, 10}},
      {"256_colours_where_a_frame_changes", {Frame(whole), Frame(rich, QPoint(20, 10))}, -1, {0, 1}, {10, 10}},
      {"played_once", {Frame(whole), Frame(square)}, 0, {0, 1}, {10, 10}},
  };
  const QByteArray script = "*/ window.ran = 'yes';";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray outside = testsupport::AnimatedGif(screen, c.frames, c.loops) + script;
    const std::vector<QImage> composed = ReadFrames(outside);
    ASSERT_EQ(composed.size(), c.frames.size());
    const ImageUtils::ViewPicture view = ImageUtils::PictureForView(outside, c.name, nullptr);
    EXPECT_EQ(view.mimeType, "image/gif");
    EXPECT_FALSE(view.bytes.contains(script));
    const testsupport::ShownGif shown = testsupport::ShowGif(view.bytes);
    ASSERT_EQ(shown.frames.size(), c.shown.size());
    for (std::size_t i = 0; i < c.shown.size(); ++i) {
      EXPECT_TRUE(testsupport::ShowsAlike(shown.frames[i], composed[static_cast<std::size_t>(c.shown[i])])) << i;
    }
    EXPECT_EQ(shown.delaysCs, c.shownDelays);
    // Its loops' block as the file's: none where it plays once.
    EXPECT_EQ(shown.loops, c.loops < 0 ? 0 : (c.loops == 0 ? -1 : c.loops));
    EXPECT_EQ(view.pixels, static_cast<long long>(c.shown.size()) * screen.width() * screen.height());
  }
  CloseProgramLog();
}

// Past a frame's pixels (by its header), past the pixels a second (at the
// bound it animates), more colours where a frame changes than a colour
// table holds, more frames than its page has left, one frame only: the
// engine gets the first frame as the decoder's still PNG, charged as one.
TEST(PictureForView, AnAnimationPastItsBoundsIsShownAsItsFirstFrame) {
  InitLog(L"Hollorin", L"Quorvane", L"animation_test");
  const QSize small(30, 20);
  // 800 000 pixels, the most a frame may have: at 10 cs a frame, the
  // bound's 8 million a second.
  const QSize bound(1000, 800);
  static_assert(ImageUtils::kMostAnimationFramePixels == 800000 && ImageUtils::kMostAnimationPixelsASecond == 8000000,
                "the rows below are at the bounds");
  // 256 colours, covered by 256 others and shown again (the cover disposed
  // of to what was before it) beside two more: 258 colours where the third
  // frame changes what shows.
  const auto all = [](int x, int y) { return y * 16 + x; };
  const QImage first = Indexed(QSize(16, 16), Tones(256), all);
  const QImage cover = Indexed(QSize(16, 16), Tones(256, 256), all);
  const QImage beside = Indexed(QSize(4, 16), Tones(2, 600), [](int x, int) { return x % 2; });
  const long long frame = static_cast<long long>(small.width()) * small.height();
  const struct {
    const char* name;
    QByteArray bytes;
    long long pageBudget;  // 0: none
    bool animated;
  } cases[] = {
      {"frames_larger_than_a_frame_may_be", Frames(QSize(1001, 800), 2, 50), 0, false},
      {"faster_than_the_pixels_a_second", Frames(bound, 2, 9), 0, false},
      {"at_the_pixels_a_second", Frames(bound, 2, 10), 0, true},
      {"more_colours_where_a_frame_changes_than_a_table_holds",
       testsupport::AnimatedGif(QSize(20, 16), {Frame(first), Frame(cover, QPoint(), 10, -1, DISPOSE_PREVIOUS),
                                                Frame(beside, QPoint(16, 0))}),
       0, false},
      {"more_frames_than_its_page_has_left", Frames(small, 3, 10), frame * 5 / 2, false},
      {"one_frame", Frames(small, 1, 10), 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.isEmpty());
    const std::vector<QImage> composed = ReadFrames(c.bytes);
    ASSERT_FALSE(composed.empty());
    const auto page = c.pageBudget ? std::make_shared<ImageUtils::PicturePage>(c.pageBudget) : nullptr;
    const auto ask = std::make_shared<const ImageUtils::PictureAsk>(page, nullptr);
    const ImageUtils::ViewPicture view = ImageUtils::PictureForView(c.bytes, c.name, ask);
    const long long pixels = static_cast<long long>(composed.front().width()) * composed.front().height();
    if (c.animated) {
      EXPECT_EQ(view.mimeType, "image/gif");
      EXPECT_EQ(testsupport::ShowGif(view.bytes).frames.size(), composed.size());
      EXPECT_EQ(view.pixels, static_cast<long long>(composed.size()) * pixels);
      continue;
    }
    EXPECT_EQ(view.mimeType, "image/png");
    EXPECT_TRUE(testsupport::ShowsAlike(QImage::fromData(view.bytes, "PNG"), composed.front()));
    EXPECT_EQ(view.pixels, pixels);
  }
  CloseProgramLog();
}

// The hostile GIFs of an outside host (a loop block a reader may split two
// ways, an animation that is also a script, two frames of 4000 x 5000 2 cs
// apart) reach the engine only as the client wrote them: none of their own
// bytes, their frames as the decoder composed them, the large one as its
// first frame; the client holding no more than that frame meanwhile.
TEST(PictureForView, HostileGifsReachTheEngineOnlyAsWrittenAgain) {
  InitLog(L"Hollorin", L"Quorvane", L"animation_test");
  const QByteArray script = "window.ranAsScript = 'yes';";
  const struct {
    const char* name;
    QByteArray bytes;
    const char* mimeType;
    std::size_t mostHeld;  // by the client while it is made
  } cases[] = {
      {"split_loop_block", testsupport::SplitLoopBlockGif(), "image/gif", std::size_t(1) << 20},
      {"also_a_script", testsupport::ScriptGif(script), "image/gif", std::size_t(4) << 20},
      // Its first frame, read from the decoder (80 MB), and its PNG.
      {"large_and_fast", testsupport::LargeFastGif(), "image/png", std::size_t(96) << 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.isEmpty());
    const std::vector<QImage> composed = ReadFrames(c.bytes);
    ASSERT_GE(composed.size(), 2u);
    testsupport::LargestAllocation watch;
    const ImageUtils::ViewPicture view = ImageUtils::PictureForView(c.bytes, c.name, nullptr);
    EXPECT_LT(watch.PeakBytes(), c.mostHeld);
    EXPECT_EQ(view.mimeType, c.mimeType);
    EXPECT_NE(view.bytes, c.bytes);
    EXPECT_FALSE(view.bytes.contains(script));
    if (view.mimeType == "image/png") {
      EXPECT_TRUE(testsupport::ShowsAlike(QImage::fromData(view.bytes, "PNG"), composed.front()));
      continue;
    }
    const testsupport::ShownGif shown = testsupport::ShowGif(view.bytes);
    ASSERT_EQ(shown.frames.size(), composed.size());
    for (std::size_t i = 0; i < composed.size(); ++i) {
      EXPECT_TRUE(testsupport::ShowsAlike(shown.frames[i], composed[i])) << i;
    }
  }
  CloseProgramLog();
}
