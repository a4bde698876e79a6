#include "WebNetwork.h"

#include <QBuffer>
#include <QImageReader>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QWebFrame>
#include <QWebSecurityOrigin>
#include <algorithm>
#include <cstring>

#include "WebTrust.h"
#include "base/ProgramLog.h"
#include "common/Singleton.h"
#include "network/Http.h"
#include "qtservices/ImageUtils.h"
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

// What the first bytes of a reply say about it as a picture.
enum class Verdict { kWait, kPass, kRefuse };

// Enough bytes to tell the raster formats apart.
constexpr int kSniffBytes = 64;
// A picture's size must be known within this many bytes (a JPEG's size may
// follow its metadata segments).
constexpr int kHeaderBytes = 1024 * 1024;
// An icon's entries and a GIF's frames may lie anywhere in the file: such a
// picture is held whole, up to the cap of a downloaded picture.
constexpr qint64 kWalkedBytes = static_cast<qint64>(network::kPictureLimitBytes);

// The formats the engine decodes into a bitmap of the size the header
// declares.  (Vector and text formats are not pictures of a size.)
bool IsRasterFormat(const QByteArray& format) {
  static const QByteArray kFormats[] = {"png", "jpeg", "jpg", "gif", "bmp", "ico", "cur"};
  return std::find(std::begin(kFormats), std::end(kFormats), format) != std::end(kFormats);
}

Verdict Judge(const QByteArray& head, bool complete) {
  // The engine makes an icon's entry and a GIF as large as their own data
  // says, and keeps every frame of an animation: judged by all of it.
  const ImageUtils::PictureExtent walked = ImageUtils::WalkPicture(head, complete);
  switch (walked.status) {
    case ImageUtils::PictureExtent::kNeedMore:
      return head.size() >= kWalkedBytes ? Verdict::kRefuse : Verdict::kWait;
    case ImageUtils::PictureExtent::kMalformed:
      return Verdict::kRefuse;
    case ImageUtils::PictureExtent::kKnown:
      return ImageUtils::AnimationWithinLimits(walked) ? Verdict::kPass : Verdict::kRefuse;
    case ImageUtils::PictureExtent::kOther:
      break;
  }
  QBuffer device;
  device.setData(head);
  device.open(QIODevice::ReadOnly);
  QImageReader reader(&device);
  const QByteArray format = reader.format();
  if (!IsRasterFormat(format)) return complete || head.size() >= kSniffBytes ? Verdict::kPass : Verdict::kWait;
  // An icon or GIF the walk does not know is none the engine reads alike.
  if (format == "gif" || format == "ico" || format == "cur") return Verdict::kRefuse;
  const QSize size = reader.size();
  if (!size.isValid()) return complete || head.size() >= kHeaderBytes ? Verdict::kRefuse : Verdict::kWait;
  return ImageUtils::PictureSizeWithinLimits(size) ? Verdict::kPass : Verdict::kRefuse;
}

// Holds a reply back until its first bytes show whether it is a picture
// past the limits: such a reply fails with nothing of it handed on; any
// other goes on unchanged (headers, attributes, bytes, error).
class CheckedReply : public QNetworkReply {
 public:
  CheckedReply(QNetworkReply* inner, QObject* parent) : QNetworkReply(parent), m_inner(inner) {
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
    return (m_state == State::kJudging ? 0 : m_bytes.size()) + QNetworkReply::bytesAvailable();
  }

 protected:
  qint64 readData(char* data, qint64 most) override {
    if (m_state == State::kJudging) return 0;
    const qint64 count = std::min<qint64>(most, m_bytes.size());
    if (count == 0) return isFinished() ? -1 : 0;
    std::memcpy(data, m_bytes.constData(), static_cast<size_t>(count));
    m_bytes.remove(0, static_cast<int>(count));
    return count;
  }

 private:
  enum class State { kJudging, kPassing, kDone };

  void Arrived() {
    if (!m_inner || m_state == State::kDone) return;
    m_bytes += m_inner->readAll();
    if (m_state == State::kPassing) {
      emit readyRead();
    } else if (m_bytes.size() >= m_nextLook) {
      Look(false);
    }
  }

  void Ended() {
    if (!m_inner || m_state == State::kDone) return;
    m_bytes += m_inner->readAll();
    if (m_state == State::kJudging) Look(true);
    if (m_state != State::kPassing) return;
    m_state = State::kDone;
    CopyMetaData();
    if (m_inner->error() != NoError) setError(m_inner->error(), m_inner->errorString());
    if (!m_bytes.isEmpty()) emit readyRead();
    setFinished(true);
    if (error() != NoError) emit errorOccurred(error());
    emit finished();
  }

  void Look(bool complete) {
    switch (Judge(m_bytes, complete)) {
      case Verdict::kWait:
        // Looked at again once twice as much has come.
        m_nextLook = std::max(kSniffBytes, m_bytes.size() * 2);
        return;
      case Verdict::kRefuse:
        LogRequestRefused(L"Picture", url());
        Stop(ContentAccessDenied, QStringLiteral("The picture is larger than the view shows"));
        return;
      case Verdict::kPass:
        m_state = State::kPassing;
        CopyMetaData();
        emit metaDataChanged();
        if (!m_bytes.isEmpty()) emit readyRead();
        return;
    }
  }

  void Stop(NetworkError code, const QString& text) {
    m_state = State::kDone;
    m_bytes.clear();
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
  QByteArray m_bytes;
  int m_nextLook = kSniffBytes;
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
    : QNetworkAccessManager(parent), m_token(std::move(token)) {}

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
  return new CheckedReply(reply, this);
}

}  // namespace web
