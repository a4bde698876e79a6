#include "WebNetwork.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QWebFrame>
#include <QWebSecurityOrigin>
#include <algorithm>
#include <cstring>

#include "WebReplies.h"
#include "WebTrust.h"
#include "base/ProgramLog.h"
#include "base/TaskManager.h"
#include "common/Singleton.h"
#include "network/Http.h"
#include "qtservices/GuiThread.h"
#include "qtservices/ImageUtils.h"
#include "qtservices/PictureAsk.h"
#include "qtservices/UrlHelper.h"

namespace web {
namespace {

void LogRequestRefused(const wchar_t* what, const QUrl& url) {
  WriteProgramLogNoMask(L"WebWidget::%s refused: %s", what, url.toString(QUrl::FullyEncoded).toStdWString().c_str());
}

// A request the view does not send: it fails at once (before the call
// returns, as a synchronous request of the engine expects).
class RefusedReply : public QNetworkReply {
 public:
  RefusedReply(QNetworkAccessManager::Operation op, const QNetworkRequest& request, QObject* parent)
      : QNetworkReply(parent) {
    setRequest(request);
    setUrl(request.url());
    setOperation(op);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    setError(ContentAccessDenied, QStringLiteral("Refused by the view"));
    setFinished(true);
    QMetaObject::invokeMethod(
        this,
        [this] {
          emit errorOccurred(ContentAccessDenied);
          emit finished();
        },
        Qt::QueuedConnection);
  }
  void abort() override {}

 protected:
  qint64 readData(char*, qint64) override { return -1; }
};

// A reply is first recognised once this many bytes have come (or it ended).
constexpr int kFirstLook = 64;

// Holds a reply back until web::RecogniseReply recognises it.  A picture
// goes on as ImageUtils::PictureForView makes it (decoded off the GUI
// thread, as a picture of its page), within what is left of its page's
// budget; a text goes on as it came but for its Content-Type; anything
// else, or anything past its kind's cap, fails with nothing (more) of it
// handed on, logged.  A redirect goes on without its body: the engine asks
// for its target anew.  A reply that failed before its first byte fails as
// it did.
class CheckedReply : public QNetworkReply {
 public:
  CheckedReply(QNetworkReply* inner, Asked asked, std::shared_ptr<ImageUtils::PicturePage> page, QObject* parent)
      : QNetworkReply(parent), m_inner(inner), m_asked(asked), m_page(std::move(page)) {
    setRequest(inner->request());
    setUrl(inner->url());
    setOperation(inner->operation());
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    connect(inner, &QNetworkReply::readyRead, this, [this] { ReadArrived(); });
    connect(inner, &QNetworkReply::finished, this, [this] { InnerFinished(); });
    connect(inner, &QNetworkReply::metaDataChanged, this, [this] {
      if (m_state == State::kWaiting && IsRedirect()) {
        PassRedirect();
      } else if (m_state == State::kPassing) {
        CopyMetaData();
        emit metaDataChanged();
      }
    });
    connect(inner, &QNetworkReply::downloadProgress, this, [this](qint64 done, qint64 total) {
      if (m_state == State::kPassing) emit downloadProgress(done, total);
    });
    connect(inner, &QNetworkReply::uploadProgress, this, &QNetworkReply::uploadProgress);
    // A synchronous request comes back finished.
    if (inner->isFinished()) InnerFinished();
  }

  // The inner reply stays the manager's child (the manager deletes all its
  // replies, children's children included, when it goes).
  ~CheckedReply() override {
    if (m_ask) m_ask->Cancel();
    if (m_inner) m_inner->deleteLater();
  }

  void abort() override {
    if (m_state == State::kDone) return;
    Stop(OperationCanceledError, QStringLiteral("Operation canceled"));
  }
  void ignoreSslErrors() override {
    if (m_inner) m_inner->ignoreSslErrors();
  }
  void setReadBufferSize(qint64 size) override {
    QNetworkReply::setReadBufferSize(size);
    if (m_inner) m_inner->setReadBufferSize(size);
  }
  qint64 bytesAvailable() const override {
    return (Handing() ? m_bytes.size() - m_read : 0) + QNetworkReply::bytesAvailable();
  }

 protected:
  qint64 readData(char* data, qint64 most) override {
    if (!Handing()) return 0;
    const qint64 count = std::min<qint64>(most, m_bytes.size() - m_read);
    if (count == 0) return isFinished() ? -1 : 0;
    std::memcpy(data, m_bytes.constData() + m_read, static_cast<size_t>(count));
    m_read += static_cast<int>(count);
    // What was read goes once it is most of what is held, not on every read
    // (a picture handed whole is read in many small pieces).
    if (m_read == m_bytes.size()) {
      m_bytes.clear();
      m_read = 0;
    } else if (m_read > m_bytes.size() / 2) {
      m_bytes.remove(0, m_read);
      m_read = 0;
    }
    return count;
  }

 private:
  // Waiting: its first bytes tell nothing yet; holding: a picture arriving;
  // decoding: a picture with the decoder; passing: a text going on.
  enum class State { kWaiting, kHolding, kDecoding, kPassing, kDone };

  bool Handing() const { return m_state == State::kPassing || m_state == State::kDone; }
  bool IsRedirect() const {
    return m_inner && m_inner->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl().isValid();
  }
  // The most bytes it may have in its state: past the cap of its kind, or
  // before it is recognised past the cap of a text.
  qint64 Cap() const { return m_state == State::kWaiting ? kTextCap : m_cap; }

  // Takes what arrived, recognised as soon as enough has come (or all of
  // it); false once the reply failed: refused, or past its cap.
  bool TakeArrived(bool complete) {
    const QByteArray arrived = m_inner->readAll();
    m_received += arrived.size();
    m_bytes += arrived;
    if (m_state == State::kWaiting && (complete || m_bytes.size() >= m_nextLook)) Recognise(complete);
    if (m_state == State::kDone) return false;
    if (m_received <= Cap()) return true;
    if (m_state == State::kHolding) {
      Refuse(L"Picture", "past the cap of a picture");
    } else if (m_state == State::kWaiting) {
      Refuse(L"Reply", "nothing recognised in its first bytes");
    } else {
      Refuse(L"Reply", "past the cap of its kind");
    }
    return false;
  }

  void ReadArrived() {
    if (!m_inner || m_state == State::kDone || m_state == State::kDecoding) return;
    if (m_state == State::kWaiting && IsRedirect()) {
      PassRedirect();
      return;
    }
    // A text recognised now has told the engine already.
    const bool passing = m_state == State::kPassing;
    if (TakeArrived(false) && passing) emit readyRead();
  }

  void InnerFinished() {
    if (!m_inner || m_state == State::kDone || m_state == State::kDecoding) return;
    if (m_state == State::kWaiting && IsRedirect()) {
      PassRedirect();
      return;
    }
    if (m_state == State::kWaiting && m_bytes.isEmpty() && m_inner->bytesAvailable() == 0 &&
        m_inner->error() != NoError) {
      // Nothing came to hand on: the engine sees the failure as it is.
      m_state = State::kPassing;
      CopyMetaData();
      Finish();
      return;
    }
    if (!TakeArrived(true)) return;
    if (m_state == State::kHolding) {
      if (m_inner->error() != NoError) {
        Stop(m_inner->error(), m_inner->errorString());
      } else {
        Decode();
      }
      return;
    }
    if (m_state != State::kPassing) return;
    CopyMetaData();
    Finish();
  }

  void Finish() {
    m_state = State::kDone;
    if (m_inner->error() != NoError) setError(m_inner->error(), m_inner->errorString());
    if (!m_bytes.isEmpty()) emit readyRead();
    setFinished(true);
    if (error() != NoError) emit errorOccurred(error());
    emit finished();
  }

  void Recognise(bool complete) {
    ReplyHead head;
    head.asked = m_asked;
    head.trusted = IsTrustedOrigin(url());
    head.contentType = m_inner->rawHeader("Content-Type");
    head.bytes = m_bytes;
    head.complete = complete;
    const Recognised recognised = RecogniseReply(head);
    switch (recognised.kind) {
      case Recognised::kNotYet:
        // Looked at again once twice as much has come.
        m_nextLook = std::max(kFirstLook, m_bytes.size() * 2);
        return;
      case Recognised::kPicture:
        m_state = State::kHolding;
        m_cap = recognised.cap;
        return;
      case Recognised::kRefused:
        Refuse(L"Reply", recognised.reason);
        return;
      case Recognised::kText:
        m_state = State::kPassing;
        m_cap = recognised.cap;
        m_contentType = recognised.contentType;
        CopyMetaData();
        emit metaDataChanged();
        if (!m_bytes.isEmpty()) emit readyRead();
        return;
    }
  }

  // The engine follows a redirect with a request of its own, which the view
  // checks anew; the body of this one is nothing it reads.
  void PassRedirect() {
    m_state = State::kPassing;
    m_bytes.clear();
    CopyMetaData();
    emit metaDataChanged();
    Finish();
    m_inner->disconnect(this);
    m_inner->abort();
  }

  void Decode() {
    m_state = State::kDecoding;
    auto done = lumisk::OnGui(this, [this](const ImageUtils::ViewPicture& picture) { Decoded(picture); });
    const QString name = url().toString(QUrl::FullyEncoded);
    // Dropped before it is decoded once this reply, or its page, is gone.
    m_ask = std::make_shared<ImageUtils::PictureAsk>(m_page, this);
    const unsigned long task = base::TaskManagerInstance().AddTask(
        [done, bytes = std::move(m_bytes), name, ask = std::shared_ptr<const ImageUtils::PictureAsk>(m_ask)]() mutable {
          done(ImageUtils::PictureForView(bytes, name, ask));
        });
    m_bytes.clear();
    // No worker to decode it (the client is ending): nothing is shown.
    if (task == base::TaskManager::kRefused) Refuse(L"Picture", "no worker to decode it");
  }

  void Decoded(const ImageUtils::ViewPicture& picture) {
    if (m_state != State::kDecoding || !m_inner) return;
    if (picture.bytes.isEmpty() || !m_page->Charge(picture.pixels)) {
      Refuse(L"Picture", "past what the view shows");
      return;
    }
    m_state = State::kPassing;
    m_bytes = picture.bytes;
    m_contentType = picture.mimeType;
    CopyMetaData();
    setHeader(QNetworkRequest::ContentLengthHeader, m_bytes.size());
    emit metaDataChanged();
    Finish();
  }

  // Logged "WebWidget::<what> refused: <address> (<reason>)".
  void Refuse(const wchar_t* what, const char* reason) {
    WriteProgramLogNoMask(L"WebWidget::%s refused: %s (%s)", what,
                          url().toString(QUrl::FullyEncoded).toStdWString().c_str(),
                          QString::fromLatin1(reason).toStdWString().c_str());
    Stop(ContentAccessDenied, QStringLiteral("Refused by the view: ") + QString::fromLatin1(reason));
  }

  void Stop(NetworkError code, const QString& text) {
    if (m_ask) m_ask->Cancel();
    m_state = State::kDone;
    m_bytes.clear();
    m_read = 0;
    if (m_inner) {
      m_inner->disconnect(this);
      m_inner->abort();
    }
    setError(code, text);
    setFinished(true);
    emit errorOccurred(code);
    emit finished();
  }

  // The inner reply's headers and attributes, but for the Content-Type: the
  // one the view recognised it as, or none (a redirect, a failure).
  void CopyMetaData() {
    if (!m_inner) return;
    setUrl(m_inner->url());
    for (const RawHeaderPair& header : m_inner->rawHeaderPairs()) setRawHeader(header.first, header.second);
    setRawHeader("Content-Type", m_contentType);
    for (int i = 0; i < QNetworkRequest::User; ++i) {
      const auto attribute = static_cast<QNetworkRequest::Attribute>(i);
      const QVariant value = m_inner->attribute(attribute);
      if (value.isValid()) setAttribute(attribute, value);
    }
  }

  QPointer<QNetworkReply> m_inner;
  const Asked m_asked;
  const std::shared_ptr<ImageUtils::PicturePage> m_page;
  std::shared_ptr<ImageUtils::PictureAsk> m_ask;
  QByteArray m_bytes;
  QByteArray m_contentType;
  int m_read = 0;         // bytes of m_bytes the engine has read
  qint64 m_received = 0;  // bytes the inner reply gave
  qint64 m_cap = 0;       // the most bytes it may have, once recognised
  int m_nextLook = kFirstLook;
  State m_state = State::kWaiting;
};

// The fragment never reaches the network.
bool SameAddress(const QUrl& a, const QUrl& b) {
  const auto form = QUrl::NormalizePathSegments | QUrl::RemoveFragment;
  return a.adjusted(form).toString(QUrl::FullyEncoded) == b.adjusted(form).toString(QUrl::FullyEncoded);
}

}  // namespace

QUrl FrameOrigin(QWebFrame* frame) {
  if (!frame) return QUrl();
  const QWebSecurityOrigin origin = frame->securityOrigin();
  QUrl url;
  url.setScheme(origin.scheme());
  url.setHost(origin.host());
  if (origin.port() > 0) url.setPort(origin.port());
  return url;
}

QNetworkReply* NoNetwork::createRequest(Operation op, const QNetworkRequest& request, QIODevice*) {
  LogRequestRefused(L"Request", request.url());
  return new RefusedReply(op, request, this);
}

ViewNetwork::ViewNetwork(std::function<QString()> token, QObject* parent)
    : QNetworkAccessManager(parent),
      m_token(std::move(token)),
      m_pictures(std::make_shared<ImageUtils::PicturePage>(kPagePixels)) {}

ViewNetwork::~ViewNetwork() {
  m_pictures->Close();
  // The replies still alive go while this network is whole: a redirect's
  // end takes its entry out of m_untrustedRedirects.
  qDeleteAll(findChildren<QNetworkReply*>(QString(), Qt::FindDirectChildrenOnly));
}

bool ViewNetwork::Take(std::vector<Expected>* expected, QWebFrame* frame, const QUrl& url) {
  expected->erase(std::remove_if(expected->begin(), expected->end(), [](const Expected& e) { return !e.frame; }),
                  expected->end());
  if (!frame) return false;
  const auto match = std::find_if(expected->begin(), expected->end(), [&](const Expected& e) {
    return e.frame == frame && SameAddress(e.url, url);
  });
  if (match == expected->end()) return false;
  expected->erase(match);
  return true;
}

void ViewNetwork::ExpectNavigation(QWebFrame* frame, const QUrl& url) {
  if (!frame) return;
  // A new page in the main frame: the last one's pictures go, and a new
  // budget for its own.
  if (!frame->parentFrame()) {
    m_pictures->Close();
    m_pictures = std::make_shared<ImageUtils::PicturePage>(kPagePixels);
  }
  Take(&m_navigations, frame, url);
  m_navigations.push_back({frame, url});
}

void ViewNetwork::LoadStarted(QWebFrame* frame) {
  for (Expected& e : m_navigations) {
    if (e.frame == frame) e.loadStarted = true;
  }
}

void ViewNetwork::LoadEnded(QWebFrame* frame) {
  m_navigations.erase(std::remove_if(m_navigations.begin(), m_navigations.end(),
                                     [frame](const Expected& e) { return !e.frame || (e.frame == frame && e.loadStarted); }),
                      m_navigations.end());
}

void ViewNetwork::DocumentReplaced(QWebFrame* frame) {
  m_untrustedRedirects.erase(std::remove_if(m_untrustedRedirects.begin(), m_untrustedRedirects.end(),
                                            [frame](const Expected& e) { return !e.frame || e.frame == frame; }),
                             m_untrustedRedirects.end());
}

void ViewNetwork::WatchRedirect(QNetworkReply* reply, QWebFrame* frame, bool untrusted) {
  QPointer<QWebFrame> source = frame;
  connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply, source, untrusted] {
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!target.isValid() || !source || !(untrusted || !IsTrustedOrigin(reply->url()))) return;
    const QUrl next = reply->url().resolved(target);
    m_untrustedRedirects.push_back({source, next});
    // The engine asks for the target while it handles this reply, or never
    // (and not once the frame holds another document).
    connect(reply, &QObject::destroyed, this, [this, source, next] { Take(&m_untrustedRedirects, source, next); });
  });
}

QNetworkReply* ViewNetwork::createRequest(Operation op, const QNetworkRequest& original, QIODevice* data) {
  const QUrl url = original.url();
  const QString scheme = url.scheme().toLower();
  const bool remote = scheme == "http" || scheme == "https";
  auto* frame = qobject_cast<QWebFrame*>(original.originatingObject());
  const QUrl from = FrameOrigin(frame);
  const bool navigation = Take(&m_navigations, frame, url);
  const bool afterUntrusted = Take(&m_untrustedRedirects, frame, url);

  // The local page's origin-access entry names the API host without a port;
  // here its requests reach that host at the API's own port only.
  if (remote && !navigation && from.scheme() == "qrc" &&
      !IsSameOrigin(url, QUrl(QString::fromStdWString(pattern::CSingleton<UrlHelper>::GetInstance()->GetHost())))) {
    LogRequestRefused(L"Request", url);
    return new RefusedReply(op, original, this);
  }

  // A frame shows only trusted pages, or the empty page before its first.
  const bool trustedSource = IsTrustedOrigin(from) || navigation;
  QNetworkRequest request(original);
  if (remote && IsTrustedOrigin(url) && trustedSource && !afterUntrusted) {
    const QString token = m_token();
    if (!token.isEmpty()) request.setRawHeader(kTokenHeader, token.toUtf8());
  }
  QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, data);
  if (scheme == "qrc") return reply;
  WatchRedirect(reply, frame, afterUntrusted);
  // A frame's document: the navigation the view let through, asked for as
  // the engine asks for a document (an SVG document for <use>, a style
  // sheet, an XSLT sheet are asked for with their own Accept).
  const bool document = navigation && original.rawHeader("Accept").startsWith("text/html");
  return new CheckedReply(reply, document ? Asked::kDocument : Asked::kResource, m_pictures, this);
}

}  // namespace web
