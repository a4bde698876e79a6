#include "widgets/web/CWebBridge.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>

#include "base/Dispatcher.h"
#include "base/ProgramLog.h"
#include "common/Singleton.h"
#include "messages/CollectionMessages.h"
#include "qtservices/UrlHelper.h"
#include "usercenter/UserCenter.h"
#include "WebTrust.h"
#include "widgets/personal/CPersonalCenter.h"

namespace {

// The JSON text's top-level object; false (and the parser's error code) on a
// parse error.  An empty text is a parse error too.
bool ParseObject(const QString& text, QJsonObject* object, int* error) {
  QJsonParseError parse;
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parse);
  *error = parse.error;
  if (parse.error != QJsonParseError::NoError) return false;
  *object = doc.object();
  return true;
}

// A number, or a numeric string, as the user id's low 32 bits; 0 otherwise.
uint32_t UidOf(const QJsonValue& value) {
  const double number = value.toVariant().toDouble();
  if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(number)));
}

// Whether the token may go into a URL built for `webApi`: an absolute
// address on an API host, and only one whose host the engine reads as QUrl
// does.  The engine reads a backslash in the authority as the end of it, so
// "http://a:1\@api/" would be read by QUrl as the API host and sent by the
// engine to a; an "@" or a control character there is refused as well.  A
// path gets none: the bridge cannot tell which origin the page resolves it
// against, and a trusted page's requests to the API host carry the token in
// their header.  Tabs and line breaks are dropped and the ends trimmed
// first, as the engine does before it reads a URL.
bool TokenFits(const QString& webApi) {
  QString text;
  for (const QChar c : webApi) {
    if (c != '\t' && c != '\n' && c != '\r') text += c;
  }
  while (!text.isEmpty() && text.front().unicode() <= 0x20) text.remove(0, 1);
  while (!text.isEmpty() && text.back().unicode() <= 0x20) text.chop(1);
  static const QRegularExpression absolute("^https?://([^/?#]*)", QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = absolute.match(text);
  if (!match.hasMatch()) return false;
  for (const QChar c : match.captured(1)) {
    if (c == '\\' || c == '@' || c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
  }
  return web::IsApiOrigin(QUrl(text, QUrl::TolerantMode));
}

}  // namespace

CWebBridge::CWebBridge(const shell::Services& services, QObject* parent) : QObject(parent), m_services(services) {}

CWebBridge::~CWebBridge() = default;

QString CWebBridge::BuildUrl(const QString& webApi, const QString& params, bool bAddToUrlQuery) {
  QJsonObject object;
  int error = 0;
  if (!ParseObject(params, &object, &error)) {
    WriteProgramLogNoMask(L"WebBridge::BuildUrl Json Parse Error Code: %d", error);
    WriteProgramLogNoMask(L"WebBridge::BuildUrl webApi: %s", webApi.toStdWString().c_str());
    WriteProgramLogNoMask(L"WebBridge::BuildUrl Params: %s", params.toStdWString().c_str());
    return QString();
  }
  UrlHelper::Params map;
  for (auto it = object.begin(); it != object.end(); ++it) {
    // Strings as they are, numbers as decimal text, booleans as words;
    // null, arrays and objects as empty text.
    map[it.key().toStdString()] = it.value().toVariant().toString().toStdString();
  }
  return QString::fromStdWString(pattern::CSingleton<UrlHelper>::GetInstance()->Signiture(
      webApi.toStdWString(), map, bAddToUrlQuery, TokenFits(webApi)));
}

QString CWebBridge::BuildAbsoluteUrl(const QString& webApi, const QString& params, bool bAddToUrlQuery) {
  QString path = webApi;
  if (!path.isEmpty() && !path.startsWith('/')) path.prepend('/');
  return BuildUrl(QString::fromStdWString(pattern::CSingleton<UrlHelper>::GetInstance()->GetHost()) + path, params,
                  bAddToUrlQuery);
}

void CWebBridge::ShowDialog(const QString& dialog_name, const QString& options) {
  if (dialog_name != "personal_center") {
    WriteProgramLogNoMask(L"WebBridge::ShowDialog DialogName: %s", dialog_name.toStdWString().c_str());
    return;
  }
  IUserCenter* users = m_services.users();
  unsigned long uid = users ? users->GetUid() : 0;
  if (!options.isEmpty()) {
    QJsonObject object;
    int error = 0;
    if (ParseObject(options, &object, &error)) {
      if (const uint32_t given = UidOf(object.value("uid"))) uid = given;
    } else {
      WriteProgramLogNoMask(L"WebBridge::ShowDialog Json Parse Error Code: %d", error);
      WriteProgramLogNoMask(L"WebBridge::ShowDialog options: %s", options.toStdWString().c_str());
    }
  }
  if (auto* widget = qobject_cast<QWidget*>(parent())) CPersonalCenter::CreatPersonalCenter(m_services, widget, uid);
}

void CWebBridge::UpdateCollectionStatus(unsigned long ulArticleId, int status) {
  CollectionStatusUpdateMsg message(static_cast<int>(ulArticleId), status);
  base::DispatcherInstance().onMessage(&message);
}

QString CWebBridge::GetUserInfo() {
  IUserCenter* centre = m_services.users();
  const uint32_t uid = centre ? centre->GetUid() : 0;
  QJsonObject info;
  info.insert("uid", static_cast<double>(uid));
  info.insert("uname", uid ? QString::fromStdWString(centre->GetUserDetail().uname) : QString());
  return QString::fromUtf8(QJsonDocument(info).toJson(QJsonDocument::Compact));
}
