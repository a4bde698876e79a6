#pragma once
// An animation written again from the decoder's frames (ImageUtils.cpp's
// PictureForView is its one user): a GIF of our own making, which the web
// view's engine composes back to the same pixels, frame by frame.
#include <memory>

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>

namespace gifwriter {

class Animation {
 public:
  // Frames of `size`, ARGB32, each whole as a reader composes it; each
  // frame shown costs the engine about its pixels, which may come no
  // faster than `mostPixelsASecond`.
  Animation(const QSize& size, long long mostPixelsASecond);
  ~Animation();
  Animation(const Animation&) = delete;
  Animation& operator=(const Animation&) = delete;

  // Takes the next frame (read during the call only), which differs from
  // the one before only within `changed` (the first: all of it), shown
  // `delayMs` (as the engine shows a GIF's: 10 ms or less is 100 ms);
  // false, taking no more, once the animation cannot be written as it is: a
  // pixel neither opaque nor transparent, more colours where a frame
  // changes than its colour table holds, or a frame that changes the
  // picture sooner than the pixels a second allow.
  bool Add(const QImage& frame, const QRect& changed, int delayMs);
  // The GIF, playing `loops` times more (-1: for ever); empty where it
  // could not be written.
  QByteArray Finish(int loops);

  // The frames it holds: one that changes nothing adds its time to the one
  // before.
  long long Frames() const { return m_frames + (m_pending ? 1 : 0); }

 private:
  struct Gif;
  bool Fail();
  // `frame` waits, what shows now drawn over with it where it changes that.
  void Take(const QImage& frame, const QRect& change, int cs);
  // Writes the frame waiting, clearing `cleared` once it has shown (unless
  // empty).
  bool WritePending(const QRect& cleared);

  const QSize m_size;
  const long long m_mostPixelsASecond;
  std::unique_ptr<Gif> m_gif;
  bool m_failed = false;
  // The frame waiting, written once the next tells what must follow it:
  // what it changes and how long it shows; what shows under it there, and
  // what shows once it is drawn (all transparent before the first).
  bool m_pending = false;
  QRect m_pendingChange;
  int m_pendingCs = 0;
  QImage m_before;
  QImage m_shown;
  long long m_frames = 0;
};

}  // namespace gifwriter
