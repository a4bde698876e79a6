#pragma once

#include <QObject>
#include <QString>

#include "widgets/Export.h"
#include "widgets/framework/ShellServices.h"

// The script interface of the embedded pages, offered as
// window.QuorvaneBridge.  Its parent is the widget that owns the view.
class CWebBridge : public QObject {
  Q_OBJECT

 public:
  FENNIMOR_EXPORT CWebBridge(const shell::Services& services, QObject* parent);
  ~CWebBridge() override;

 public slots:
  // webApi + "?" + common parameters (and `params` when bAddToUrlQuery) +
  // "&sign=..."; the signature covers `params` either way.  "" on bad JSON.
  QString BuildUrl(const QString& webApi, const QString& params, bool bAddToUrlQuery = false);
  // BuildUrl of the API host followed by webApi.
  QString BuildAbsoluteUrl(const QString& webApi, const QString& params, bool bAddToUrlQuery = false);
  // "personal_center" with options {"uid": n} opens that user's centre.
  void ShowDialog(const QString& dialog_name, const QString& options = QString());
  void UpdateCollectionStatus(unsigned long ulArticleId, int status);
  // {"uid":<number>,"uname":"<name>"} of the signed-in user.
  QString GetUserInfo();

 private:
  const shell::Services m_services;
};
