#pragma once
// The embedded view's network: who gets the user's token, where the local
// page may reach, and what the engine gets of a reply: only what the view
// recognised (a picture only as the picture decoder made it, within a
// budget for the page).
#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QWebFrame;

namespace ImageUtils {
class PicturePage;
}

namespace web {

namespace pictureBytes {
// What a page's pictures not yet decoded hold.
struct Count {
  std::atomic<qint64> held{0};
  std::atomic<qint64> decoding{0};  // of `held`, the bytes handed to decodes
};
}  // namespace pictureBytes
// The most bytes of pictures not yet decoded that the replies of a page
// hold, and those of all pages together; past them the rest wait unread.
constexpr qint64 kPicturePageBytes = 64 << 20;
constexpr qint64 kPictureAllBytes = 128 << 20;
// For tests: what they hold now, and the most they held since the last call
// (which starts the count again from now).
qint64 PictureBytesHeldForTest();
qint64 TakeMostPictureBytesHeldForTest();
// The pictures arriving, and of them those that wait for room.
int PicturesArrivingForTest(int* waitingForRoom);

class ViewNetwork : public QNetworkAccessManager {
 public:
  ViewNetwork(std::function<QString()> token, QObject* parent);
  // Its page's pictures still waiting for the decoder are dropped.
  ~ViewNetwork() override;

  // The view lets `frame` load the document at `url` (a page the view may
  // show): that request is the frame's own navigation, its reply the
  // frame's document, and the local page may make it to any such page.
  // Expected until it is made or the frame's load that began after it ends.
  void ExpectNavigation(QWebFrame* frame, const QUrl& url);
  // A load began in `frame`: the navigations expected by then are its own
  // (a load the view lets start ends the one under way first).
  void LoadStarted(QWebFrame* frame);
  // The load under way in `frame` ended: what it had not asked for by then
  // it never will.
  void LoadEnded(QWebFrame* frame);
  // `frame` holds a new document (its window object was cleared): the old
  // document's loads are stopped, so none of its redirects is followed
  // after this, however long its replies live on.
  void DocumentReplaced(QWebFrame* frame);

 protected:
  // A request carries the token only when it goes to a trusted origin from
  // a frame showing a trusted page (the view shows no other) or as the
  // frame's expected navigation, and, after a redirect, only while every
  // address before it was of a trusted origin.  A local page's requests
  // reach the web only at the API host's origin.  A reply reaches the
  // engine only as web::RecogniseReply recognises it (WebReplies.h; the
  // frame's expected navigation, asked for as a document, is a document,
  // any other request what its Accept names): a picture asked for as one
  // as ImageUtils::PictureForView makes it, while the pixels of its page's
  // pictures stay within kPagePixels and the bytes of the pictures not yet
  // decoded within a bound for the page and one for all pages (the rest
  // wait unread); a page of the service's hosts as it came, and a style
  // sheet, script or JSON reply of theirs as the view read it, re-encoded
  // as UTF-8, each typed as recognised and with the view's script policy
  // (web::ScriptPolicy); within the cap of its kind, of which an inner
  // reply holds a read buffer's worth more at most.
  // Anything else fails with nothing of it handed on (logged "WebWidget::
  // Reply refused" or "WebWidget::Picture refused").  A picture waits for
  // the decoder as its page's (behind the client's own, in turn with the
  // pages of other views), and goes undecoded once its page or reply is
  // gone.
  QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override;

 private:
  // A request the view expects `frame` to make for `url`.
  struct Expected {
    QPointer<QWebFrame> frame;
    QUrl url;
    bool loadStarted = false;  // the frame's load began after it was expected
  };
  // Whether such a request was expected; the expectation goes either way
  // on a match.
  static bool Take(std::vector<Expected>* expected, QWebFrame* frame, const QUrl& url);
  // Marks the redirect of `reply` as one that follows an untrusted address
  // when `untrusted` (or its own address is untrusted).
  void WatchRedirect(QNetworkReply* reply, QWebFrame* frame, bool untrusted);

  std::function<QString()> m_token;
  // The decoded pixels a page's pictures hold together.
  static constexpr long long kPagePixels = 40000000;
  // The pictures of the page the main frame shows, and the bytes they hold
  // before they are decoded.
  std::shared_ptr<ImageUtils::PicturePage> m_pictures;
  std::shared_ptr<pictureBytes::Count> m_pictureBytes;
  std::vector<Expected> m_navigations;
  // Redirect targets reached through an address of another origin, until
  // the engine asks for them or the reply that redirected goes.
  std::vector<Expected> m_untrustedRedirects;
};

// The network of a window a page opens, which never shows a page of its
// own: it sends nothing (logged "WebWidget::Request refused"), so nothing a
// page writes into the window reaches the engine from outside.
class NoNetwork : public QNetworkAccessManager {
 public:
  using QNetworkAccessManager::QNetworkAccessManager;

 protected:
  QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override;
};

// The origin of the page a frame shows (scheme, host and port), from its
// security origin; an empty URL without a frame.
QUrl FrameOrigin(QWebFrame* frame);

}  // namespace web
