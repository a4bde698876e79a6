#include "WebNetwork.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QWebFrame>
#include <QWebSecurityOrigin>
#include <algorithm>
#include <cstring>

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

// A picture is held whole, up to the cap of a downloaded picture, and the
// engine gets only what the decoder made of it.
constexpr qint64 kHeldBytes = static_cast<qint64>(network::kPictureLimitBytes);
// A reply is first looked at once this many bytes have come (or it ended).
constexpr int kFirstLook = 64;

// The media type a reply declares, in lower case, without its parameters.
QByteArray MediaType(const QNetworkReply& reply) {
  return reply.rawHeader("Content-Type").split(';').front().trimmed().toLower();
}

// The charset a reply's Content-Type names, if any.
QByteArray Charset(const QNetworkReply& reply) {
  for (const QByteArray& parameter : reply.rawHeader("Content-Type").split(';').mid(1)) {
    const QByteArray p = parameter.trimmed();
    if (p.toLower().startsWith("charset=")) return p.mid(8).replace('"', "").replace('\'', "").trimmed();
  }
  return QByteArray();
}

// What the engine would draw with its own SVG renderer by its name or
// type alone, whatever its bytes: a reply declaring an SVG type, or one
// whose address ends as an SVG file does (the type the engine takes when
// none is declared).
bool NamedVector(const QNetworkReply& reply) {
  const QString path = reply.url().path().toLower();
  return MediaType(reply).contains("svg") || path.endsWith(".svg") || path.endsWith(".svgz");
}

// Holds a reply back until its first bytes show whether it is a picture.
// Any other reply goes on unchanged (headers, attributes, bytes, error); a
// picture goes on as ImageUtils::PictureForView makes it (decoded off the
// GUI thread, as a picture of its page), within what is left of its page's
// budget, or fails with nothing of it handed on.  An SVG (told by its bytes,
// its type or its name) never goes on: the engine would draw it itself, as a
// picture (<img>, a CSS background) or as a document (<object>, <embed>, a
// frame), with no bound on its work.
class CheckedReply : public QNetworkReply {
 public:
  CheckedReply(QNetworkReply* inner, std::shared_ptr<ImageUtils::PicturePage> page, QObject* parent)
      : QNetworkReply(parent), m_inner(inner), m_page(std::move(page)) {
    setRequest(inner->request());
    setUrl(inner->url());
    setOperation(inner->operation());
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    connect(inner, &QNetworkReply::readyRead, this, [this] { Arrived(); });
    connect(inner, &QNetworkReply::finished, this, [this] { Ended(); });
    connect(inner, &QNetworkReply::metaDataChanged, this, [this] {
      if (m_state != State::kPassing) return;
      CopyMetaData();
      emit metaDataChanged();
    });
    connect(inner, &QNetworkReply::downloadProgress, this, [this](qint64 done, qint64 total) {
      if (m_state == State::kPassing) emit downloadProgress(done, total);
    });
    connect(inner, &QNetworkReply::uploadProgress, this, &QNetworkReply::uploadProgress);
    // A synchronous request comes back finished.
    if (inner->isFinished()) Ended();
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
  // Judging: the first bytes tell nothing yet; holding: a picture arriving;
  // decoding: a picture with the decoder.
  enum class State { kJudging, kHolding, kDecoding, kPassing, kDone };

  bool Handing() const { return m_state == State::kPassing || m_state == State::kDone; }

  void Arrived() {
    if (!m_inner || m_state == State::kDone || m_state == State::kDecoding) return;
    m_bytes += m_inner->readAll();
    if (m_state == State::kPassing) {
      emit readyRead();
    } else if (m_bytes.size() > kHeldBytes) {
      // A picture, or text whose first element has not come by then.
      Refuse();
    } else if (m_state == State::kJudging && m_bytes.size() >= m_nextLook) {
      Look(false);
    }
  }

  void Ended() {
    if (!m_inner || m_state == State::kDone || m_state == State::kDecoding) return;
    m_bytes += m_inner->readAll();
    if (m_state == State::kJudging) Look(true);
    if (m_state == State::kHolding) {
      if (m_inner->error() != NoError) {
        Stop(m_inner->error(), m_inner->errorString());
      } else if (m_bytes.size() > kHeldBytes) {
        Refuse();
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

  void Look(bool complete) {
    if (NamedVector(*m_inner)) {
      Refuse();
      return;
    }
    switch (ImageUtils::SniffPicture(m_bytes, complete, Charset(*m_inner))) {
      case ImageUtils::PictureBytes::kNeedMore:
        // Looked at again once twice as much has come.
        m_nextLook = std::max(kFirstLook, m_bytes.size() * 2);
        return;
      case ImageUtils::PictureBytes::kPicture:
        m_state = State::kHolding;
        return;
      case ImageUtils::PictureBytes::kVector:
        Refuse();
        return;
      case ImageUtils::PictureBytes::kOther:
        m_state = State::kPassing;
        CopyMetaData();
        emit metaDataChanged();
        if (!m_bytes.isEmpty()) emit readyRead();
        return;
    }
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
    if (task == base::TaskManager::kRefused) Refuse();
  }

  void Decoded(const ImageUtils::ViewPicture& picture) {
    if (m_state != State::kDecoding || !m_inner) return;
    if (picture.bytes.isEmpty() || !m_page->Charge(picture.pixels)) {
      Refuse();
      return;
    }
    m_state = State::kPassing;
    m_bytes = picture.bytes;
    CopyMetaData();
    setHeader(QNetworkRequest::ContentTypeHeader, QString::fromLatin1(picture.mimeType));
    setHeader(QNetworkRequest::ContentLengthHeader, m_bytes.size());
    emit metaDataChanged();
    Finish();
  }

  void Refuse() {
    LogRequestRefused(L"Picture", url());
    Stop(ContentAccessDenied, QStringLiteral("The picture is past what the view shows"));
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

  void CopyMetaData() {
    if (!m_inner) return;
    setUrl(m_inner->url());
    for (const RawHeaderPair& header : m_inner->rawHeaderPairs()) setRawHeader(header.first, header.second);
    for (int i = 0; i < QNetworkRequest::User; ++i) {
      const auto attribute = static_cast<QNetworkRequest::Attribute>(i);
      const QVariant value = m_inner->attribute(attribute);
      if (value.isValid()) setAttribute(attribute, value);
    }
  }

  QPointer<QNetworkReply> m_inner;
  const std::shared_ptr<ImageUtils::PicturePage> m_page;
  std::shared_ptr<ImageUtils::PictureAsk> m_ask;
  QByteArray m_bytes;
  int m_read = 0;  // bytes of m_bytes the engine has read
  int m_nextLook = kFirstLook;
  State m_state = State::kJudging;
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

ViewNetwork::ViewNetwork(std::function<QString()> token, QObject* parent)
    : QNetworkAccessManager(parent),
      m_token(std::move(token)),
      m_pictures(std::make_shared<ImageUtils::PicturePage>(kPagePixels)) {}

ViewNetwork::~ViewNetwork() { m_pictures->Close(); }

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

void ViewNetwork::LoadEnded(QWebFrame* frame) {
  m_navigations.erase(std::remove_if(m_navigations.begin(), m_navigations.end(),
                                     [frame](const Expected& e) { return !e.frame || e.frame == frame; }),
                      m_navigations.end());
}

void ViewNetwork::WatchRedirect(QNetworkReply* reply, QWebFrame* frame, bool untrusted) {
  QPointer<QWebFrame> source = frame;
  connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply, source, untrusted] {
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (!target.isValid() || !source || !(untrusted || !IsTrustedOrigin(reply->url()))) return;
    const QUrl next = reply->url().resolved(target);
    m_untrustedRedirects.push_back({source, next});
    // The engine asks for the target while it handles this reply, or never.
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
  return new CheckedReply(reply, m_pictures, this);
}

}  // namespace web
