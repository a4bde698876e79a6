#pragma once
// The embedded view's network: who gets the user's token, where the local
// page may reach, and pictures refused by the size their header declares.
#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>
#include <functional>

class QWebFrame;

namespace web {

class ViewNetwork : public QNetworkAccessManager {
 public:
  ViewNetwork(std::function<QString()> token, QObject* parent);

  // The view is about to load `url` in `mainFrame` for the user (LoadUrl):
  // that request, and a redirect of it to a trusted page, carry the token
  // whatever page `mainFrame` shows.
  void ExpectUserLoad(QWebFrame* mainFrame, const QUrl& url);
  // A page sends `mainFrame` to `url` (a link, a form, a script).  The
  // engine names only the frame a request loads, not the frame that started
  // it: while a frame of another origin is inside the page, the navigation
  // may be that frame's, so it carries no token.
  void ExpectPageNavigation(QWebFrame* mainFrame, const QUrl& url);

 protected:
  // A request carries the token only when it goes to a trusted origin and
  // the frame that makes it shows a trusted page (or it is the user's own
  // load).  A local page's requests reach the web only at the API host's
  // origin.  Every reply that turns out to be a picture declaring more than
  // the picture limits is refused before the engine sees a byte of it.
  QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override;

 private:
  bool IsUserLoad(QWebFrame* frame, const QUrl& url);
  bool IsPageNavigation(QWebFrame* frame, const QUrl& url);
  void FollowRedirect(QNetworkReply* reply);

  std::function<QString()> m_token;
  QPointer<QWebFrame> m_userFrame;
  QUrl m_userUrl;
  QPointer<QWebFrame> m_navigationFrame;
  QUrl m_navigationUrl;
};

// The origin of the page a frame shows (scheme, host and port), from its
// security origin; an empty URL without a frame.
QUrl FrameOrigin(QWebFrame* frame);

}  // namespace web
