#include "widgets/web/WebWidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaMethod>
#include <QNetworkRequest>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSecurityOrigin>
#include <QWebSettings>
#include <QWebView>
#include <algorithm>
#include <map>
#include <vector>

#include "WebNetwork.h"
#include "WebTrust.h"
#include "WebUrl.h"
#include "base/ProgramLog.h"
#include "base/TimeScale.h"
#include "common/Singleton.h"
#include "qtservices/UrlHelper.h"
#include "usercenter/UserCenter.h"
#include "widgets/framework/FennimorUtil.h"
#include "widgets/framework/WebLinkText.h"

namespace web {

// The desktop's browser opens only for the user: a click or key on the view,
// or the user's own load, lets the next outside address through (within a
// few seconds, as browsers let a pop-up follow a click); a page's script gets
// no more than that one, whichever page or window of the view asks, and the
// rest are logged and dropped.
class GestureGate : public QObject {
 public:
  void Grant() {
    m_granted = true;
    m_since.start();
  }
  void Revoke() { m_granted = false; }
  // Whether a gesture is waiting; it is used up.
  bool Take() {
    const bool granted = m_granted && m_since.elapsed() <= kGestureMs;
    m_granted = false;
    return granted;
  }
  // Opens the web address `url` when a gesture is waiting, and uses it up.
  void Open(const QString& url, const wchar_t* where, const std::function<void(const QUrl&)>& open) {
    // Only a web address is ever opened: OpenWebLink logs anything else as refused.
    if (!FennimorUtil::IsWebLink(QUrl(url, QUrl::TolerantMode))) {
      FennimorUtil::OpenWebLink(url, nullptr, where);
      return;
    }
    OpenIf(Take(), url, where, open);
  }
  // Opens `url` when `granted`; a web address without is logged as dropped.
  static void OpenIf(bool granted, const QString& url, const wchar_t* where,
                     const std::function<void(const QUrl&)>& open) {
    if (!granted && FennimorUtil::IsWebLink(QUrl(url, QUrl::TolerantMode))) {
      WriteProgramLogNoMask(L"%s dropped without the user: %s", where, url.toStdWString().c_str());
      return;
    }
    FennimorUtil::OpenWebLink(url, granted ? open : nullptr, where);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease ||
        (event->type() == QEvent::KeyPress && IsUsersKey(*static_cast<QKeyEvent*>(event)))) {
      Grant();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  // A key the user pressed: a held key's repeats and a modifier on its own
  // are no gesture.
  static bool IsUsersKey(const QKeyEvent& key) {
    if (key.isAutoRepeat()) return false;
    switch (key.key()) {
      case Qt::Key_Shift:
      case Qt::Key_Control:
      case Qt::Key_Meta:
      case Qt::Key_Alt:
      case Qt::Key_AltGr:
      case Qt::Key_Super_L:
      case Qt::Key_Super_R:
      case Qt::Key_Hyper_L:
      case Qt::Key_Hyper_R:
      case Qt::Key_Mode_switch:
      case Qt::Key_CapsLock:
      case Qt::Key_NumLock:
      case Qt::Key_ScrollLock:
      case Qt::Key_unknown:
        return false;
      default:
        return true;
    }
  }

  static constexpr qint64 kGestureMs = 5000;
  bool m_granted = false;
  QElapsedTimer m_since;
};

}  // namespace web

namespace {

using web::GestureGate;

const char kScrollBarStyle[] =
    "::-webkit-scrollbar { min-height: 20px;;width: 9px; background-color: #1c1e22;}"
    "::-webkit-scrollbar-thumb {-webkit-border-radius: 10px; border-radius: 10px; background:#404245;}"
    "::-webkit-scrollbar-thumb:hover{background: #535457;}"
    "::-webkit-scrollbar-thumb:active {background: #535457;}";

QUrl StyleSheetUrl(const QString& css) {
  return QUrl(QStringLiteral("data:text/css;charset=utf-8;base64,") + QString::fromLatin1(css.toUtf8().toBase64()));
}

void LogRefused(const wchar_t* where, const QString& url) {
  WriteProgramLogNoMask(L"%s refused: %s", where, url.toStdWString().c_str());
}

// The empty page: what LoadUrl("") shows, and a frame before its first page.
bool IsBlank(const QUrl& url) { return url.isEmpty() || url == QUrl("about:blank"); }

// What holds for every page of the engine, a window's a page opens too:
// no WebGL, accelerated 2D canvas, media or web audio (no page of the
// service needs them, and a script asks their buffers of the size it
// likes), and one set of caches for the whole client: a gone page is never
// kept to go back to, and the resources no page uses (style sheets,
// scripts, decoded pictures) stay within a few MB, all within 16 MB.
constexpr int kCacheDeadBytes = 4 << 20;
constexpr int kCacheTotalBytes = 16 << 20;
void SetUpEngine() {
  QWebSettings* every = QWebSettings::globalSettings();
  every->setAttribute(QWebSettings::WebGLEnabled, false);
  every->setAttribute(QWebSettings::Accelerated2dCanvasEnabled, false);
  every->setAttribute(QWebSettings::MediaEnabled, false);
  every->setAttribute(QWebSettings::MediaSourceEnabled, false);
  every->setAttribute(QWebSettings::WebAudioEnabled, false);
  QWebSettings::setMaximumPagesInCache(0);
  QWebSettings::setObjectCacheCapacities(0, kCacheDeadBytes, kCacheTotalBytes);
}

// What a gone page held leaves the engine's memory caches once the event
// loop is back (the page's objects are gone by then): the engine prunes
// its caches only when a new resource comes.  Any view's page going, or a
// view going, empties them for all; the pages still shown keep what they
// use.
void DropWhatGonePagesHeld() {
  static bool pending = false;
  if (pending || !qApp) return;
  pending = true;
  QTimer::singleShot(0, qApp, [] {
    pending = false;
    QWebSettings::clearMemoryCaches();
  });
}

// Whether `to` only moves within the document `frame` shows (no load).
bool WithinDocument(QWebFrame* frame, const QUrl& to) {
  return to.hasFragment() && frame->url().adjusted(QUrl::RemoveFragment) == to.adjusted(QUrl::RemoveFragment);
}

// What a page opens in a new window (window.open): the view makes no window
// of its own, so an outside address of the window's own goes to the
// desktop's browser (when the user's gesture allows it) and the rest
// nowhere.  The page that asked holds this one as its new window until its
// first address is decided, its own document goes, or a moment has passed.
class NewWindowPage : public QWebPage {
 public:
  NewWindowPage(std::function<void(const QUrl&)> open, std::shared_ptr<GestureGate> gate, QObject* parent)
      : QWebPage(parent), m_open(std::move(open)), m_gate(std::move(gate)) {
    // What the opener writes into the window asks for nothing.
    setNetworkAccessManager(new web::NoNetwork(this));
    settings()->setAttribute(QWebSettings::JavascriptEnabled, false);
    settings()->setAttribute(QWebSettings::AutoLoadImages, false);
    settings()->setAttribute(QWebSettings::PluginsEnabled, false);
    // Longer than a gesture lasts: a page may name the window's address a
    // little after opening it blank.
    QTimer::singleShot(base::ScaledMs(kBlankMs), this, [this] { Close(); });
  }

  // Goes (the page's script then holds a closed window).
  void Close() {
    m_closing = true;
    deleteLater();
  }
  bool Closing() const { return m_closing; }

 protected:
  bool acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request, NavigationType) override {
    const QUrl url = request.url();
    if (IsBlank(url)) return true;
    const QString text = url.toString(QUrl::FullyEncoded);
    if (frame && frame != mainFrame()) {
      // A frame the opener wrote into the window: never the user's pick.
      // The window stays blank, and may still be given its own address.
      LogRefused(L"WebWidget::Frame", text);
      return false;
    }
    if (web::LoadableUrl(text).isEmpty()) m_gate->Open(text, L"WebWidget::Window", m_open);
    // It will never show anything.
    Close();
    return false;
  }

 private:
  static constexpr long long kBlankMs = 10000;
  std::function<void(const QUrl&)> m_open;
  std::shared_ptr<GestureGate> m_gate;
  bool m_closing = false;
};

// Every document the view shows, in the main frame and in every sub-frame,
// is one LoadableUrl accepts (or the empty page), whatever a page's link,
// form, script, refresh or redirect asks for: an outside page would run its
// script and decoders inside the client and could make the view send the
// token.  The main frame hands such an address to the desktop's browser
// (once per gesture of the user); a sub-frame refuses it.
class CheckedPage : public QWebPage {
 public:
  CheckedPage(std::function<void(const QUrl&)> open, std::shared_ptr<GestureGate> gate, QObject* parent)
      : QWebPage(parent), m_open(std::move(open)), m_gate(std::move(gate)) {
    // The engine takes a reply's type as the view's network hands it, never
    // one it sniffs from the bytes (it would read a page that starts as a
    // feed as XML).  Read when a frame is made: before the main frame is.
    setProperty("_q_MIMESniffingDisabled", true);
    // A new document in the main frame: the windows the one before opened
    // go with it.
    connect(mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this, [this] { CloseWindows(); });
  }
  void SetNetwork(web::ViewNetwork* network) { m_network = network; }

 protected:
  bool acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request, NavigationType type) override {
    const QUrl url = request.url();
    const QString text = url.toString(QUrl::FullyEncoded);
    // No frame: a link or form aimed at a new window.
    if (!frame) {
      if (!IsBlank(url) && web::LoadableUrl(text).isEmpty()) m_gate->Open(text, L"WebWidget::Window", m_open);
      return false;
    }
    if (!IsBlank(url) && web::LoadableUrl(text).isEmpty()) {
      if (frame == mainFrame()) {
        m_gate->Open(text, L"WebWidget::Navigate", m_open);
      } else {
        LogRefused(L"WebWidget::Frame", text);
      }
      return false;
    }
    if (!QWebPage::acceptNavigationRequest(frame, request, type)) return false;
    if (m_network && !IsBlank(url) && !WithinDocument(frame, url)) m_network->ExpectNavigation(frame, url);
    return true;
  }

  // The engine refuses a script its page's policy names no source for
  // (web::ScriptPolicy: one of another host) before asking for it, and
  // says so on the console.
  void javaScriptConsoleMessage(const QString& message, int line, const QString& source) override {
    static const QString kRefused = QStringLiteral("Refused to load the script '");
    const int end = message.indexOf('\'', kRefused.size());
    if (message.startsWith(kRefused) && end > 0 && message.contains(QLatin1String("Content Security Policy"))) {
      const QUrl url(message.mid(kRefused.size(), end - kRefused.size()));
      if (url.isValid()) {
        WriteProgramLogNoMask(L"WebWidget::Request refused: %s (a script of another host)",
                              url.toString(QUrl::FullyEncoded).toStdWString().c_str());
      }
    }
    QWebPage::javaScriptConsoleMessage(message, line, source);
  }

  // window.open gives the page nothing past kMostWindows windows it holds.
  QWebPage* createWindow(WebWindowType) override {
    m_windows.erase(std::remove_if(m_windows.begin(), m_windows.end(),
                                   [](const QPointer<NewWindowPage>& w) { return !w || w->Closing(); }),
                    m_windows.end());
    if (m_windows.size() >= kMostWindows) {
      WriteProgramLogNoMask(L"WebWidget::Window refused: %d new windows open", static_cast<int>(m_windows.size()));
      return nullptr;
    }
    m_windows.push_back(new NewWindowPage(m_open, m_gate, this));
    return m_windows.back();
  }

 private:
  static constexpr size_t kMostWindows = 8;

  void CloseWindows() {
    for (const QPointer<NewWindowPage>& window : m_windows) {
      if (window) window->Close();
    }
    m_windows.clear();
  }

  std::function<void(const QUrl&)> m_open;
  std::shared_ptr<GestureGate> m_gate;
  web::ViewNetwork* m_network = nullptr;
  std::vector<QPointer<NewWindowPage>> m_windows;
};

// Replaces window[name] (the object as QtWebKit adds it, with QObject's own
// deleteLater, destroyed, objectName...) by a frozen plain object whose
// members call the object's own public slots and invokables, with as many
// arguments as the page passed (so a slot's defaults still apply).  The
// object itself stays out of the page's reach, and the page can neither
// replace nor delete the facade.
QString FacadeScript(const QString& name, const QMetaObject& meta) {
  std::map<QByteArray, int> arity;
  for (int i = QObject::staticMetaObject.methodCount(); i < meta.methodCount(); ++i) {
    const QMetaMethod method = meta.method(i);
    if (method.access() != QMetaMethod::Public) continue;
    if (method.methodType() != QMetaMethod::Slot && method.methodType() != QMetaMethod::Method) continue;
    int& most = arity[method.name()];
    most = std::max(most, method.parameterCount());
  }
  QString members;
  for (const auto& entry : arity) {
    const QString method = QString::fromLatin1(entry.first);
    QStringList args;
    auto call = [&](int count) { return "b." + method + "(" + args.mid(0, count).join(',') + ")"; };
    for (int k = 0; k < entry.second; ++k) args << QString("a%1").arg(k);
    QString body = call(0);
    for (int k = 1; k <= entry.second; ++k) body = QString("n>=%1?%2:(%3)").arg(k).arg(call(k), body);
    members += QString("f.%1=function(%2){var n=arguments.length;return %3;};").arg(method, args.join(','), body);
  }
  const QString quoted = "\"" + name + "\"";
  return "(function(w){var b=w[" + quoted + "];var f={};" + members + "Object.defineProperty(w," + quoted +
         ",{value:Object.freeze(f),enumerable:true,writable:false,configurable:false});})(window);";
}

bool IsScriptName(const QString& name) {
  if (name.isEmpty() || name.front().isDigit()) return false;
  for (const QChar c : name) {
    if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != '_' && c != '$') return false;
  }
  return true;
}

}  // namespace

WebWidget::WebWidget(const shell::Services& services, QWidget* parent) : QWidget(parent), m_services(services) {
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  m_view = new QWebView(this);
  m_gate = std::make_shared<GestureGate>();
  m_view->installEventFilter(m_gate.get());
  auto* page = new CheckedPage(m_services.openUrl, m_gate, m_view);
  m_network = new web::ViewNetwork(
      [users = m_services.users] {
        IUserCenter* centre = users ? users() : nullptr;
        return centre ? QString::fromStdWString(centre->GetToken()) : QString();
      },
      page);
  page->setNetworkAccessManager(m_network);
  page->SetNetwork(m_network);
  auto watchLoads = [network = m_network](QWebFrame* frame) {
    connect(frame, &QWebFrame::loadStarted, network, [network, frame] { network->LoadStarted(frame); });
    connect(frame, &QWebFrame::loadFinished, network, [network, frame] { network->LoadEnded(frame); });
    connect(frame, &QWebFrame::javaScriptWindowObjectCleared, network,
            [network, frame] { network->DocumentReplaced(frame); });
  };
  watchLoads(page->mainFrame());
  connect(page, &QWebPage::frameCreated, m_network, watchLoads);
  // The page before is gone once the main frame's next one has loaded.
  connect(page->mainFrame(), &QWebFrame::loadFinished, this, [] { DropWhatGonePagesHeld(); });
  m_view->setPage(page);
  layout->addWidget(m_view);
  m_view->setContextMenuPolicy(Qt::NoContextMenu);
  BuildOutsideNotice();
  layout->addWidget(m_notice);

  // Scripts run; whatever a page could use to reach the machine (plug-ins,
  // Java, the clipboard, file URLs, universal access for local pages, the
  // inspector) stays off.  The F10 page reaches the API host alone
  // (populateJavaScriptWindowObject, web::ViewNetwork).
  SetUpEngine();
  QWebSettings* settings = m_view->settings();
  settings->setAttribute(QWebSettings::PluginsEnabled, false);
  settings->setAttribute(QWebSettings::JavaEnabled, false);
  settings->setAttribute(QWebSettings::JavascriptEnabled, true);
  settings->setAttribute(QWebSettings::JavascriptCanOpenWindows, true);
  settings->setAttribute(QWebSettings::JavascriptCanAccessClipboard, false);
  settings->setAttribute(QWebSettings::DeveloperExtrasEnabled, false);
  settings->setAttribute(QWebSettings::SpatialNavigationEnabled, true);
  settings->setAttribute(QWebSettings::LinksIncludedInFocusChain, true);
  settings->setAttribute(QWebSettings::AcceleratedCompositingEnabled, true);
  settings->setAttribute(QWebSettings::AutoLoadImages, true);
  settings->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebSettings::LocalContentCanAccessFileUrls, false);

  QWebFrame* frame = m_view->page()->mainFrame();
  frame->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);
  frame->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAsNeeded);
  settings->setUserStyleSheetUrl(StyleSheetUrl(QString::fromLatin1(kScrollBarStyle)));
  connect(frame, &QWebFrame::javaScriptWindowObjectCleared, this, &WebWidget::populateJavaScriptWindowObject);

  setStyleSheet("background-color:#1c1e22;");
}

WebWidget::~WebWidget() { DropWhatGonePagesHeld(); }

void WebWidget::SetCallJSObject(const QString& name, QObject* object) {
  m_name = name;
  m_object = object;
}

void WebWidget::LoadUrl(const QString& url) { Load(url, false); }

void WebWidget::LoadUrlForUser(const QString& url) { Load(url, true); }

void WebWidget::Load(const QString& url, bool byUser) {
  ShowNotice(QUrl());
  // The user's load may pass one outside address on (its redirect); a load
  // made for the user passes none, whatever came before.
  if (byUser && !url.isEmpty()) {
    m_gate->Grant();
  } else {
    m_gate->Revoke();
  }
  if (url.isEmpty()) {
    m_view->load(QUrl("about:blank"));
    return;
  }
  if (web::LoadableUrl(url).isEmpty()) {
    const QUrl outside(url, QUrl::TolerantMode);
    if (byUser) {
      m_gate->Open(url, L"WebWidget::LoadUrl", m_services.openUrl);
    } else if (FennimorUtil::IsWebLink(outside)) {
      ShowNotice(outside);
    } else {
      FennimorUtil::OpenWebLink(url, nullptr, L"WebWidget::LoadUrl");
    }
    return;
  }
  const QUrl target = web::LoadableUrl(web::DecoratedUrl(url));
  if (m_view->url().toString(QUrl::FullyEncoded) == target.toString(QUrl::FullyEncoded)) {
    m_view->reload();
  } else {
    m_view->load(target);
  }
}

void WebWidget::BuildOutsideNotice() {
  m_notice = new QWidget(this);
  m_notice->setObjectName("OutsideNotice");
  auto* column = new QVBoxLayout(m_notice);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(8);
  auto* text = new QLabel(QString::fromUtf8("这篇文章在外部网站上，点击下面的链接在浏览器中打开。"), m_notice);
  text->setObjectName("OutsideNoticeText");
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setStyleSheet("color:#b4b4b4;");
  m_noticeLink = new QPushButton(m_notice);
  m_noticeLink->setObjectName("OutsideNoticeLink");
  m_noticeLink->setFlat(true);
  m_noticeLink->setCursor(Qt::PointingHandCursor);
  m_noticeLink->setStyleSheet("QPushButton{color:#3e8ef7;text-decoration:underline;border:none;text-align:left;}");
  // The button's own click is the user's: it opens the address once.
  connect(m_noticeLink, &QPushButton::clicked, this, [this] {
    FennimorUtil::OpenWebLink(m_noticeUrl.toString(QUrl::FullyEncoded), m_services.openUrl, L"WebWidget::Notice");
  });
  column->addWidget(text);
  column->addWidget(m_noticeLink);
  column->addStretch();
  m_notice->hide();
}

void WebWidget::ShowNotice(const QUrl& outside) {
  m_noticeUrl = outside;
  if (outside.isEmpty()) {
    m_notice->hide();
    m_view->show();
    return;
  }
  // Shown as text, never as markup, and as it will open: a button reads
  // "&" as its shortcut's mark unless doubled.
  m_noticeLink->setText(outside.toString(QUrl::FullyEncoded).replace('&', QStringLiteral("&&")));
  m_view->load(QUrl("about:blank"));
  m_view->hide();
  m_notice->show();
}

QString WebWidget::Url() const { return m_view->url().toString(QUrl::PrettyDecoded); }

QVariant WebWidget::ExecuteJS(const QString& script) {
  return m_view->page()->mainFrame()->evaluateJavaScript(script);
}

void WebWidget::SetCssStyle(const QString& css) { m_view->settings()->setUserStyleSheetUrl(StyleSheetUrl(css)); }

void WebWidget::RegisterWork(QObject* object) {
  QWebFrame* frame = m_view->page()->mainFrame();
  if (object) frame->addToJavaScriptWindowObject("worker", object);
}

void WebWidget::populateJavaScriptWindowObject() {
  if (!IsScriptName(m_name) || !m_object) return;
  QWebFrame* frame = m_view->page()->mainFrame();
  // Decided for each document: after a redirect or a followed link the page
  // may come from anywhere.
  const QUrl url = frame->url();
  if (!web::IsTrustedOrigin(url)) return;
  frame->addToJavaScriptWindowObject(m_name, m_object, QWebFrame::QtOwnership);
  frame->evaluateJavaScript(FacadeScript(m_name, *m_object->metaObject()));
  if (url.scheme() == "qrc") {
    // Our local page asks the API host for its data; local pages get no
    // universal access, so this one origin is let through (once: the entry
    // is dropped before it is added again).  The entry names the host
    // without a port: the view's network refuses the host's other ports.
    const QUrl api(QString::fromStdWString(pattern::CSingleton<UrlHelper>::GetInstance()->GetHost()));
    QWebSecurityOrigin origin = frame->securityOrigin();
    origin.removeAccessWhitelistEntry(api.scheme(), api.host(), QWebSecurityOrigin::DisallowSubdomains);
    origin.addAccessWhitelistEntry(api.scheme(), api.host(), QWebSecurityOrigin::DisallowSubdomains);
  }
}
