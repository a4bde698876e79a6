#pragma once

#include <QString>
#include <QVariant>
#include <QWidget>

#include "widgets/Export.h"
#include "widgets/framework/ShellServices.h"

class QWebView;

// The embedded browser: the service's pages and the local pages.  Pages of
// trusted origins (our resources and the service's hosts) get the object set
// with SetCallJSObject in their window; any other page loads without it.
class FENNIMOR_EXPORT WebWidget : public QWidget {
  Q_OBJECT

 public:
  explicit WebWidget(const shell::Services& services, QWidget* parent = nullptr);
  ~WebWidget() override;

  // Takes effect when the next page clears its window object.
  void SetCallJSObject(const QString& name, QObject* object);
  // Loads the URL; a trusted remote URL carries the client version and the
  // user's token in its query.  Loading the URL on show reloads it.
  void LoadUrl(const QString& url);
  QString Url() const;
  QVariant ExecuteJS(const QString& script);
  // Replaces the user style sheet (the scroll-bar style is then gone).
  FENNIMOR_NO_EXPORT void SetCssStyle(const QString& css);
  // Adds the object as "worker" to the current page only.
  FENNIMOR_NO_EXPORT void RegisterWork(QObject* object);

 protected slots:
  FENNIMOR_NO_EXPORT void populateJavaScriptWindowObject();

 private:
  const shell::Services m_services;
  QWebView* m_view = nullptr;
  QObject* m_object = nullptr;
  QString m_name;
};
