#include "widgets/web/WebWidget.h"

#include <QVBoxLayout>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>
#include <QWebView>

#include "WebTrust.h"
#include "usercenter/UserCenter.h"

namespace {

const char kScrollBarStyle[] =
    "::-webkit-scrollbar { min-height: 20px;;width: 9px; background-color: #1c1e22;}"
    "::-webkit-scrollbar-thumb {-webkit-border-radius: 10px; border-radius: 10px; background:#404245;}"
    "::-webkit-scrollbar-thumb:hover{background: #535457;}"
    "::-webkit-scrollbar-thumb:active {background: #535457;}";

QUrl StyleSheetUrl(const QString& css) {
  return QUrl(QStringLiteral("data:text/css;charset=utf-8;base64,") + QString::fromLatin1(css.toUtf8().toBase64()));
}

}  // namespace

WebWidget::WebWidget(const shell::Services& services, QWidget* parent) : QWidget(parent), m_services(services) {
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  m_view = new QWebView(this);
  layout->addWidget(m_view);
  m_view->setContextMenuPolicy(Qt::NoContextMenu);

  // Scripts run and local pages reach the service's API; whatever a page
  // could use to reach the machine (plug-ins, Java, the clipboard, file
  // URLs, the inspector) stays off.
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
  settings->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, true);
  settings->setAttribute(QWebSettings::LocalContentCanAccessFileUrls, false);

  QWebFrame* frame = m_view->page()->mainFrame();
  frame->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);
  frame->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAsNeeded);
  settings->setUserStyleSheetUrl(StyleSheetUrl(QString::fromLatin1(kScrollBarStyle)));
  connect(frame, &QWebFrame::javaScriptWindowObjectCleared, this, &WebWidget::populateJavaScriptWindowObject);

  setStyleSheet("background-color:#1c1e22;");
}

WebWidget::~WebWidget() = default;

void WebWidget::SetCallJSObject(const QString& name, QObject* object) {
  m_name = name;
  m_object = object;
}

void WebWidget::LoadUrl(const QString& url) {
  IUserCenter* users = m_services.users();
  const QString token = users ? QString::fromStdWString(users->GetToken()) : QString();
  const QString text = web::DecoratedUrl(url, token);
  const QUrl target(text, QUrl::TolerantMode);
  if (m_view->url().toString(QUrl::FullyEncoded) == target.toString(QUrl::FullyEncoded)) {
    m_view->reload();
  } else {
    m_view->load(target);
  }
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
  if (m_name.isEmpty() || !m_object) return;
  QWebFrame* frame = m_view->page()->mainFrame();
  // Decided for each document: after a redirect or a followed link the page
  // may come from anywhere.
  if (!web::IsTrustedOrigin(frame->url())) return;
  frame->addToJavaScriptWindowObject(m_name, m_object, QWebFrame::QtOwnership);
}
