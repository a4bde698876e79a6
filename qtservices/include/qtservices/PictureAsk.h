#pragma once
// Whom a picture is decoded for, as the picture decoder's queue sees it: the
// client's own pictures go first, then the pages' in turn, one picture of
// each page with pictures waiting, whichever view shows it; a picture whose
// asker, reply or page is gone is dropped before its decoding begins.
#include <atomic>
#include <memory>

#include <QByteArray>
#include <QPointer>
#include <QString>

#include "qtservices/Export.h"
#include "qtservices/ImageUtils.h"

namespace ImageUtils {

// One web page's pictures and their budget of decoded pixels.  Thread-safe.
class LUMISK_EXPORT PicturePage {
 public:
  explicit PicturePage(long long budgetPixels);
  ~PicturePage();
  PicturePage(const PicturePage&) = delete;
  PicturePage& operator=(const PicturePage&) = delete;

  // The page is gone: its pictures that wait for a decoder are dropped at
  // once, and none of them begins.
  void Close();
  bool IsClosed() const { return m_closed.load(); }
  // Takes a picture's decoded pixels from the budget; false, taking
  // nothing, when the page is closed or they do not fit.
  bool Charge(long long pixels);
  long long PixelsLeft() const { return m_left.load(); }

 private:
  std::atomic<bool> m_closed{false};
  std::atomic<long long> m_left;
};

// One picture asked for: of a page (null: one of the client's own) by an
// asker (a page's reply, a place showing it) made on the GUI thread.  It is
// dropped once the asker is destroyed, Cancel is called or its page closes.
class LUMISK_EXPORT PictureAsk {
 public:
  PictureAsk(std::shared_ptr<PicturePage> page, QObject* asker);
  // Any thread.
  void Cancel();
  bool IsDropped() const;
  PicturePage* Page() const { return m_page.get(); }

 private:
  const std::shared_ptr<PicturePage> m_page;
  const QPointer<QObject> m_asker;
  const bool m_hasAsker;
  std::atomic<bool> m_cancelled{false};
};

// What a web view's engine may be handed of a picture (ViewPicture), never
// its own bytes: an animated GIF as a GIF written again from the frames the
// decoder composed, within kMostAnimationFramePixels a frame and
// kMostAnimationPixelsASecond (past them, or where it cannot be written as
// it came, its first frame as a still); any other picture as the decoder's
// single-frame 8-bit PNG; nothing (empty bytes) when it is refused.
// `pixels` counts what the engine will hold of it decoded (every frame).
// The picture waits for a decoder as `ask`'s page's (null: one of the
// client's own), is dropped with the ask, and is refused undecoded when it
// declares more pixels than its page has left. Blocks like ReadPicture.
LUMISK_EXPORT ViewPicture PictureForView(const QByteArray& bytes, const QString& name,
                                         const std::shared_ptr<const PictureAsk>& ask);

}  // namespace ImageUtils
