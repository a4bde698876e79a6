#include "WebNetwork.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QWebFrame>
#include <QWebSecurityOrigin>
#include <algorithm>
#include <atomic>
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
// What an inner reply holds that its checked reply has not taken: past it
// Qt reads no more of the socket.
constexpr qint64 kReadBufferBytes = 256 * 1024;

class CheckedReply;

// The bytes of pictures not yet decoded that the view's replies hold (the
// ones arriving, and the ones handed to a decode until it lets go of them),
// within kPicturePageBytes for a page and kPictureAllBytes for all pages
// together: a reply's further bytes wait unread (in its inner reply's read
// buffer, then in the socket) while they would go past either, and room
// made goes to the pictures waiting in the order they began.  Where no
// decode of a page holds bytes (so none will be let go of), its first
// picture arriving goes on past the page's bound, and where none does at
// all, the first of all past both, to its cap: one picture always ends.
namespace heldPictures {

using pictureBytes::Count;
Count g_all;
std::atomic<qint64> g_most{0};
std::atomic<bool> g_wakePending{false};

// The replies in the order their pictures began arriving (GUI thread).
std::vector<QPointer<CheckedReply>>& Arriving() {
  static std::vector<QPointer<CheckedReply>> arriving;
  return arriving;
}
void WakeWaiting();
// From any thread: the waiting replies try again once the event loop is back.
void WakeLater() {
  QCoreApplication* application = QCoreApplication::instance();
  if (!application || g_wakePending.exchange(true)) return;
  lumisk::PostToGui(lumisk::GuiGuard(application), [] { WakeWaiting(); });
}

// The bytes one picture holds, counted to its page and to all pages until
// it goes: with its reply, or with the decode it was handed to, on whichever
// thread that ends.
class Held {
 public:
  explicit Held(std::shared_ptr<Count> page) : m_page(std::move(page)) {}
  ~Held() {
    for (Count* count : {m_page.get(), &g_all}) {
      count->held -= m_bytes;
      if (m_decoding) count->decoding -= m_bytes;
    }
    WakeLater();
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  // GUI thread, before it is handed to a decode.
  void Add(qint64 bytes) {
    m_bytes += bytes;
    m_page->held += bytes;
    const qint64 all = g_all.held += bytes;
    qint64 most = g_most.load();
    while (all > most && !g_most.compare_exchange_weak(most, all)) {
    }
  }
  void HandedToDecode() {
    m_decoding = true;
    m_page->decoding += m_bytes;
    g_all.decoding += m_bytes;
  }
  // How many of `wanted` more bytes fit: within both bounds, but for the
  // first picture arriving of its page, or of all, where no decode would
  // make room.
  qint64 Room(qint64 wanted, bool firstOfPage, bool firstOfAll) const {
    const bool pagePasses = firstOfPage && m_page->decoding == 0;
    const bool allPass = firstOfAll && g_all.decoding == 0;
    qint64 room = wanted;
    if (!pagePasses) room = std::min(room, kPicturePageBytes - m_page->held.load());
    if (!allPass) room = std::min(room, kPictureAllBytes - g_all.held.load());
    return std::max<qint64>(0, room);
  }

 private:
  const std::shared_ptr<Count> m_page;
  qint64 m_bytes = 0;
  bool m_decoding = false;
};

}  // namespace heldPictures

// Holds a reply back until web::RecogniseReply recognises it.  A picture
// goes on as ImageUtils::PictureForView makes it (decoded off the GUI
// thread, as a picture of its page), within what is left of its page's
// budget; a page goes on as it came but for its Content-Type; a style
// sheet, script or JSON reply is held whole and goes on as the view read
// it; anything else, or anything past its kind's cap, fails with nothing
// (more) of it handed on, logged.  A redirect goes on without its body: the
// engine asks for its target anew.  A reply that failed before its first
// byte fails as it did.  Every text of the service's hosts it hands on
// carries the view's script policy.
class CheckedReply : public QNetworkReply {
 public:
  CheckedReply(QNetworkReply* inner, Asked asked, std::shared_ptr<ImageUtils::PicturePage> page,
               std::shared_ptr<pictureBytes::Count> pageBytes, QObject* parent)
      : QNetworkReply(parent),
        m_inner(inner),
        m_asked(asked),
        m_page(std::move(page)),
        m_pageBytes(std::move(pageBytes)) {
    setRequest(inner->request());
    setUrl(inner->url());
    setOperation(inner->operation());
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // What has come and is not taken yet is bounded: a reply holds its cap
    // and this much at most, however fast its bytes come.
    inner->setReadBufferSize(kReadBufferBytes);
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
    StopArriving();
  }

  void abort() override {
    if (m_state == State::kDone) return;
    Stop(OperationCanceledError, QStringLiteral("Operation canceled"));
  }
  void ignoreSslErrors() override {
    if (m_inner) m_inner->ignoreSslErrors();
  }
  // The engine's buffer is its own: the inner reply keeps its bound.
  void setReadBufferSize(qint64 size) override { QNetworkReply::setReadBufferSize(size); }
  qint64 bytesAvailable() const override {
    return (Handing() ? m_bytes.size() - m_read : 0) + QNetworkReply::bytesAvailable();
  }

  bool WaitingForRoom() const { return m_waitingForRoom; }
  // Room was made for pictures' bytes: a picture waiting for it takes what
  // fits now.
  void TakeWaiting() {
    if (!m_inner || m_state != State::kHolding || m_inner->bytesAvailable() == 0) return;
    if (m_inner->isFinished()) {
      InnerFinished();
    } else {
      ReadArrived();
    }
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
  // decoding: a picture with the decoder; holding text: a text arriving, to
  // be read whole; passing: a page going on, or a text read.
  enum class State { kWaiting, kHolding, kDecoding, kHoldingText, kPassing, kDone };
  // What became of what had arrived.
  enum class Taken { kAll, kWaiting, kFailed };

  bool Handing() const { return m_state == State::kPassing || m_state == State::kDone; }
  bool IsRedirect() const {
    return m_inner && m_inner->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl().isValid();
  }
  // The most bytes it may have in its state: past the cap of its kind, or
  // before it is recognised past the cap of a text.
  qint64 Cap() const { return m_state == State::kWaiting ? kTextCap : m_cap; }
  // Whether it is the first picture still arriving of its page, and of all,
  // and whether one before it of its page waits for room (which goes to
  // the first in turn, so that pictures end rather than all wait).
  void PlaceArriving(bool* firstOfPage, bool* firstOfAll, bool* behindWaiting) const {
    *firstOfPage = *firstOfAll = *behindWaiting = false;
    bool first = true;
    bool ofPage = true;
    for (const QPointer<CheckedReply>& reply : heldPictures::Arriving()) {
      if (!reply) continue;
      if (reply == this) {
        *firstOfPage = ofPage;
        *firstOfAll = first;
        return;
      }
      first = false;
      if (reply->m_pageBytes != m_pageBytes) continue;
      ofPage = false;
      if (reply->m_waitingForRoom) *behindWaiting = true;
    }
  }
  void StopArriving() {
    auto& arriving = heldPictures::Arriving();
    const auto was = arriving.size();
    arriving.erase(std::remove_if(arriving.begin(), arriving.end(),
                                  [this](const QPointer<CheckedReply>& r) { return !r || r == this; }),
                   arriving.end());
    // Another may be first now.
    if (arriving.size() != was) heldPictures::WakeLater();
  }

  // Takes what arrived (a picture's within what its page and all pages may
  // hold), recognised as soon as enough has come (or all of it, when
  // `finished`).
  Taken TakeArrived(bool finished) {
    for (;;) {
      const qint64 waiting = m_inner->bytesAvailable();
      qint64 most = waiting;
      if (m_state == State::kWaiting) {
        // No more than the next look takes: what a picture's first look
        // took counts towards its bounds from then on.
        most = std::min<qint64>(most, std::max(1, m_nextLook - m_bytes.size()));
      } else if (m_state == State::kHolding) {
        bool firstOfPage = false;
        bool firstOfAll = false;
        bool behindWaiting = false;
        PlaceArriving(&firstOfPage, &firstOfAll, &behindWaiting);
        most = behindWaiting ? 0 : m_held->Room(waiting, firstOfPage, firstOfAll);
      }
      m_waitingForRoom = most == 0 && waiting > 0;
      if (m_waitingForRoom) return Taken::kWaiting;
      const QByteArray arrived = m_inner->read(most);
      // Refused before it is held: what a reply holds stays within its cap.
      if (m_received + arrived.size() > Cap()) {
        if (m_state == State::kHolding) {
          Refuse(L"Picture", "past the cap of a picture");
        } else if (m_state == State::kWaiting) {
          Refuse(L"Reply", "nothing recognised in its first bytes");
        } else {
          Refuse(L"Reply", "past the cap of its kind");
        }
        return Taken::kFailed;
      }
      m_received += arrived.size();
      Hold(arrived);
      const bool complete = finished && m_inner->bytesAvailable() == 0;
      if (m_state == State::kWaiting && (complete || m_bytes.size() >= m_nextLook)) Recognise(complete);
      if (m_state == State::kHoldingText && complete) Recognise(true);
      if (m_state == State::kDone) return Taken::kFailed;
      if (m_inner->bytesAvailable() == 0) return Taken::kAll;
      if (arrived.isEmpty()) return Taken::kWaiting;
    }
  }

  // Keeps what arrived; a held reply's bytes grow to its cap at most, never
  // to twice what they are.
  void Hold(const QByteArray& arrived) {
    const qint64 needed = qint64(m_bytes.size()) + arrived.size();
    if (m_state != State::kPassing && needed > m_bytes.capacity()) {
      m_bytes.reserve(int(std::min(Cap(), std::max(needed, 2 * qint64(m_bytes.capacity())))));
    }
    m_bytes += arrived;
    if (m_held) m_held->Add(arrived.size());
  }

  void ReadArrived() {
    if (!m_inner || m_state == State::kDone || m_state == State::kDecoding) return;
    if (m_state == State::kWaiting && IsRedirect()) {
      PassRedirect();
      return;
    }
    // A page recognised now has told the engine already.
    const bool passing = m_state == State::kPassing;
    if (TakeArrived(false) != Taken::kFailed && passing) emit readyRead();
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
    // A failure midway ends a text or a picture as it ended.
    if ((m_state == State::kHolding || m_state == State::kHoldingText) && m_inner->error() != NoError) {
      Stop(m_inner->error(), m_inner->errorString());
      return;
    }
    const Taken taken = TakeArrived(true);
    // The rest is taken once there is room for it (TakeWaiting).
    if (taken != Taken::kAll) return;
    if (m_state == State::kHolding) {
      Decode();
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
        m_held = std::make_shared<heldPictures::Held>(m_pageBytes);
        m_held->Add(m_bytes.size());
        heldPictures::Arriving().push_back(this);
        ReserveAnnounced();
        return;
      case Recognised::kRefused:
        Refuse(L"Reply", recognised.reason);
        return;
      case Recognised::kWhole:
        m_state = State::kHoldingText;
        m_cap = recognised.cap;
        ReserveAnnounced();
        return;
      case Recognised::kPage:
      case Recognised::kText:
        m_state = State::kPassing;
        m_cap = recognised.cap;
        m_contentType = recognised.contentType;
        m_policy = true;
        if (recognised.kind == Recognised::kText) {
          m_bytes = recognised.text;
          m_read = 0;
          m_length = m_bytes.size();
        }
        CopyMetaData();
        emit metaDataChanged();
        if (!m_bytes.isEmpty()) emit readyRead();
        return;
    }
  }

  // A reply held whole that announces its length within its cap (and is
  // not sent compressed, which Qt inflates) is held in one block of it.
  void ReserveAnnounced() {
    bool known = false;
    const qint64 length = m_inner->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && length > m_bytes.size() && length <= m_cap && !m_inner->hasRawHeader("Content-Encoding")) {
      m_bytes.reserve(int(length));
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
    StopArriving();
    auto done = lumisk::OnGui(this, [this](const ImageUtils::ViewPicture& picture) { Decoded(picture); });
    const QString name = url().toString(QUrl::FullyEncoded);
    // Dropped before it is decoded once this reply, or its page, is gone.
    m_ask = std::make_shared<ImageUtils::PictureAsk>(m_page, this);
    // The bytes count as held until the decode lets go of them.
    m_held->HandedToDecode();
    const unsigned long task = base::TaskManagerInstance().AddTask(
        [done, bytes = std::move(m_bytes), name, ask = std::shared_ptr<const ImageUtils::PictureAsk>(m_ask),
         held = std::move(m_held)]() mutable {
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
    m_length = m_bytes.size();
    CopyMetaData();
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
    m_held.reset();
    StopArriving();
    if (m_inner) {
      m_inner->disconnect(this);
      m_inner->abort();
    }
    setError(code, text);
    setFinished(true);
    emit errorOccurred(code);
    emit finished();
  }

  // The inner reply's headers and attributes, but for the Content-Type (the
  // one the view recognised it as, or none: a redirect, a failure), the
  // length of what the view made of it, and the view's script policy on
  // what it passes of the service's hosts.
  void CopyMetaData() {
    if (!m_inner) return;
    setUrl(m_inner->url());
    for (const RawHeaderPair& header : m_inner->rawHeaderPairs()) setRawHeader(header.first, header.second);
    setRawHeader("Content-Type", m_contentType);
    if (m_length >= 0) setHeader(QNetworkRequest::ContentLengthHeader, m_length);
    if (m_policy) {
      const QByteArray own = m_inner->rawHeader("Content-Security-Policy");
      setRawHeader("Content-Security-Policy", own.isEmpty() ? ScriptPolicy() : own + ", " + ScriptPolicy());
    }
    for (int i = 0; i < QNetworkRequest::User; ++i) {
      const auto attribute = static_cast<QNetworkRequest::Attribute>(i);
      const QVariant value = m_inner->attribute(attribute);
      if (value.isValid()) setAttribute(attribute, value);
    }
  }

  QPointer<QNetworkReply> m_inner;
  const Asked m_asked;
  const std::shared_ptr<ImageUtils::PicturePage> m_page;
  const std::shared_ptr<pictureBytes::Count> m_pageBytes;
  std::shared_ptr<ImageUtils::PictureAsk> m_ask;
  // A picture's bytes as its page's and all pages' bounds count them.
  std::shared_ptr<heldPictures::Held> m_held;
  QByteArray m_bytes;
  QByteArray m_contentType;
  int m_read = 0;         // bytes of m_bytes the engine has read
  qint64 m_received = 0;  // bytes the inner reply gave
  qint64 m_cap = 0;       // the most bytes it may have, once recognised
  qint64 m_length = -1;   // the length of what the view made of it, where it made it
  bool m_policy = false;  // a text of the service's hosts
  bool m_waitingForRoom = false;  // a picture's bytes wait for room within the bounds
  int m_nextLook = kFirstLook;
  State m_state = State::kWaiting;
};

namespace heldPictures {

void WakeWaiting() {
  g_wakePending = false;
  // In the order they began; each may end (and leave the list) as it takes.
  const std::vector<QPointer<CheckedReply>> arriving = Arriving();
  for (const QPointer<CheckedReply>& reply : arriving) {
    if (reply) reply->TakeWaiting();
  }
}

}  // namespace heldPictures

// The fragment never reaches the network.
bool SameAddress(const QUrl& a, const QUrl& b) {
  const auto form = QUrl::NormalizePathSegments | QUrl::RemoveFragment;
  return a.adjusted(form).toString(QUrl::FullyEncoded) == b.adjusted(form).toString(QUrl::FullyEncoded);
}

}  // namespace

qint64 PictureBytesHeldForTest() { return heldPictures::g_all.held.load(); }
qint64 TakeMostPictureBytesHeldForTest() { return heldPictures::g_most.exchange(heldPictures::g_all.held.load()); }
int PicturesArrivingForTest(int* waitingForRoom) {
  int arriving = 0;
  *waitingForRoom = 0;
  for (const QPointer<CheckedReply>& reply : heldPictures::Arriving()) {
    if (!reply) continue;
    ++arriving;
    if (reply->WaitingForRoom()) ++*waitingForRoom;
  }
  return arriving;
}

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
      m_pictures(std::make_shared<ImageUtils::PicturePage>(kPagePixels)),
      m_pictureBytes(std::make_shared<pictureBytes::Count>()) {}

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
    m_pictureBytes = std::make_shared<pictureBytes::Count>();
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
  // A frame's document is the navigation the view let through, asked for as
  // the engine asks for a document; the rest as their Accept names them.
  return new CheckedReply(reply, AskedFor(original.rawHeader("Accept"), navigation), m_pictures, m_pictureBytes, this);
}

}  // namespace web
