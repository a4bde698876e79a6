#pragma once

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <memory>

#include "widgets/Export.h"
#include "widgets/framework/ShellServices.h"

class QPushButton;
class QWebView;
namespace web {
class GestureGate;
class ViewNetwork;
}

// The embedded browser: the service's pages and the local F10 page, nothing
// else (see LoadUrl).  Pages of trusted origins (our resources and the
// service's hosts) get the object set with SetCallJSObject in their window,
// showing only that object's own public slots; any other page loads without
// it.
class FENNIMOR_EXPORT WebWidget : public QWidget {
  Q_OBJECT

 public:
  explicit WebWidget(const shell::Services& services, QWidget* parent = nullptr);
  ~WebWidget() override;

  // Takes effect when the next page clears its window object.  The view
  // does not own the object; once it is gone no page gets it.
  void SetCallJSObject(const QString& name, QObject* object);
  // Loads the URL when it is a page of a trusted origin or the local F10
  // page, and empties the view for ""; for another web page the view shows
  // a short notice with a link, and the user's click on it hands the page to
  // the desktop's browser (the services' openUrl); anything else is refused
  // (logged, nothing loads).  A trusted remote URL carries the client version in its
  // query; requests to trusted origins carry the user's token in a header
  // when the page that makes them is trusted too, or this is the load.
  // Loading the URL on show reloads it.
  void LoadUrl(const QString& url);
  // LoadUrl for the user's own click or key: another web page goes to the
  // desktop's browser at once, and so may one outside address the load
  // leads to (a redirect, the page's script).
  void LoadUrlForUser(const QString& url);
  QString Url() const;
  FENNIMOR_NO_EXPORT QVariant ExecuteJS(const QString& script);
  // Replaces the user style sheet (the scroll-bar style is then gone).
  FENNIMOR_NO_EXPORT void SetCssStyle(const QString& css);
  // Adds the object as "worker" to the current page only.
  FENNIMOR_NO_EXPORT void RegisterWork(QObject* object);

 protected slots:
  FENNIMOR_NO_EXPORT void populateJavaScriptWindowObject();

 private:
  FENNIMOR_NO_EXPORT void Load(const QString& url, bool byUser);
  FENNIMOR_NO_EXPORT void BuildOutsideNotice();
  // Shows the notice for `outside`, or the view again for an empty one.
  FENNIMOR_NO_EXPORT void ShowNotice(const QUrl& outside);

  const shell::Services m_services;
  QWebView* m_view = nullptr;
  web::ViewNetwork* m_network = nullptr;
  QPointer<QObject> m_object;
  QString m_name;
  std::shared_ptr<web::GestureGate> m_gate;
  QWidget* m_notice = nullptr;
  QPushButton* m_noticeLink = nullptr;
  QUrl m_noticeUrl;
};
