#include "Checker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <map>

#include "base/ProgramLog.h"
#include "base/TimeScale.h"
#include "base/Version.h"
#include "cmdline/CmdLine.h"
#include "common/Paths.h"
#include "common/Process.h"
#include "common/Singleton.h"
#include "common/Strings.h"
#include "network/Http.h"
#include "qtservices/Reply.h"
#include "qtservices/ServiceHosts.h"
#include "qtservices/SingleCoreApplication.h"
#include "qtservices/SingleInstance.h"
#include "qtservices/UrlHelper.h"
#include "qtservices/Utils.h"
#include "zlibwrap/ZLibWrap.h"

namespace gossamine {

CmdLineInfo g_CmdLineInfo;

namespace {

constexpr const wchar_t* kVersionPath = L"/v1/version/get_pc_version";
constexpr unsigned int kQueryTimeout = 30;
constexpr int kClientWaitMs = 30000;
// Slower than this for a whole minute, a download counts as stalled.
constexpr unsigned long long kLowSpeedBytes = 1024;
constexpr long long kLowSpeedMs = 60000;

std::wstring W(const QString& text) { return text.toStdWString(); }
QString Q(const std::wstring& text) { return QString::fromStdWString(text); }
std::wstring LogUrl(const std::wstring& url) {
  return common::s2ws(network::MaskUrl(common::ws2s(url, common::kCodePageUtf8)), common::kCodePageUtf8);
}

int Exit(int code) {
  CloseProgramLog();
  return code;
}

int DefaultPort(const QUrl& url) { return url.port(url.scheme() == QLatin1String("https") ? 443 : 80); }

// The client runs when its single-instance lock is held by a live process
// and its socket takes a connection; `socket` is then connected.
bool ConnectToClient(QLocalSocket& socket) {
  const QString lock = lumisk::SingleInstance::LockFileName(QStringLiteral("Quorvane"));
  const QString server = lumisk::SingleInstance::ServerName(QStringLiteral("Quorvane"));
  if (lock.isEmpty() || server.isEmpty()) return false;
  qint64 pid = 0;
  QString host, app;
  if (!QLockFile(lock).getLockInfo(&pid, &host, &app) || pid <= 0) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return false;
  socket.connectToServer(server, QIODevice::ReadWrite);
  return socket.waitForConnected(kClientWaitMs);
}

void Disconnect(QLocalSocket& socket) {
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kClientWaitMs);
}

// Mandatory mode: the verified package unpacked into "updatetemp" (emptied
// first), and the update program at its top started for this installation.
void StartUpdateProgram(const QString& package, const QString& updateFolder) {
  const QString temp = updateFolder + QStringLiteral("/updatetemp");
  QDir(temp).removeRecursively();
  if (!QDir().mkpath(temp) || !ZipExtract(W(package).c_str(), W(temp).c_str())) {
    WriteProgramLogNoMask(L"update package unpack fail: %s", W(package).c_str());
    QDir(temp).removeRecursively();
    return;
  }
  const QString program = temp + QStringLiteral("/Zeptaris");
  const QFileInfo info(program);
  if (!info.isFile() || info.isSymLink()) {
    WriteProgramLogNoMask(L"update package has no update program: %s", W(package).c_str());
    return;
  }
  QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner | QFileDevice::ReadOwner);
  const QString parameters = QStringLiteral("-%1 -%2=").arg(QStringLiteral("mandatoryupdate"), QStringLiteral("installdir")) +
                             QLatin1Char('"') + QCoreApplication::applicationDirPath() + QLatin1Char('"');
  if (!common::ExecuteExe(W(program).c_str(), W(parameters).c_str(), false, false)) {
    WriteProgramLogNoMask(L"common::ExecuteExe fail: strUpdateManagerPath = %s", W(program).c_str());
  }
}

}  // namespace

std::wstring ReadVersionReply(const std::vector<char>& body) {
  if (body.empty()) {
    WriteProgramLogNoMask(L"Analysis fail : vecBuf.empty()");
    return std::wstring();
  }
  WriteProgramLogNoMask(L"http::GetSync return %s ",
                        common::s2ws(std::string(body.begin(), body.end()), common::kCodePageAnsi).c_str());
  const reply::LogTexts texts{nullptr, nullptr, L"Analysis fail:  json"};
  const reply::Reply read = reply::ReadBody(body.data(), body.size(), texts);
  if (!read.parsed()) return std::wstring();
  // A missing or unreadable errno counts as success here; a refusal does not.
  if (read.status == reply::Status::Refused) {
    WriteProgramLogNoMask(L"Analysis fail : errno = %d", read.code);
    return std::wstring();
  }
  const QJsonObject data = reply::Object(read.root, "data");
  if (data.isEmpty()) {
    WriteProgramLogNoMask(L"Analysis fail:  no data");
    return std::wstring();
  }
  return reply::Text(data, "url");
}

bool OnStaticHost(const std::wstring& url, const std::wstring& static_host) {
  const QUrl package(Q(url), QUrl::StrictMode);
  const QUrl host(Q(static_host), QUrl::StrictMode);
  if (!package.isValid() || !host.isValid() || package.host().isEmpty()) return false;
  return package.scheme().toLower() == host.scheme().toLower() && package.host().toLower() == host.host().toLower() &&
         DefaultPort(package) == DefaultPort(host);
}

std::wstring PackageFileName(const std::wstring& url) {
  const QString path = QUrl(Q(url)).path(QUrl::FullyDecoded);
  const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  bool plain = !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
  for (const QChar c : name) {
    const ushort u = c.unicode();
    plain = plain && ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' ||
                      u == '_' || u == '-');
  }
  return plain ? W(name) : std::wstring(kFallbackName);
}

std::wstring PackageVersion(const std::wstring& url) {
  const QString path = QUrl(Q(url)).path(QUrl::FullyDecoded);
  const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
  static const QRegularExpression version(QStringLiteral("[0-9]+(\\.[0-9]+)+"));
  const QRegularExpressionMatch found = version.match(name);
  return found.hasMatch() ? W(found.captured(0)) : std::wstring();
}

int CompareVersions(const std::wstring& a, const std::wstring& b) {
  const QStringList left = Q(a).split(QLatin1Char('.'));
  const QStringList right = Q(b).split(QLatin1Char('.'));
  for (int i = 0; i < std::max(left.size(), right.size()); ++i) {
    // Compared as digit strings, so no number is too long to order.
    QString x = i < left.size() ? left[i] : QString();
    QString y = i < right.size() ? right[i] : QString();
    while (x.startsWith(QLatin1Char('0'))) x.remove(0, 1);
    while (y.startsWith(QLatin1Char('0'))) y.remove(0, 1);
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    const int order = QString::compare(x, y);
    if (order != 0) return order < 0 ? -1 : 1;
  }
  return 0;
}

std::wstring DigestUrl(const std::wstring& url) {
  QUrl digest(Q(url));
  digest.setPath(digest.path(QUrl::FullyEncoded) + QStringLiteral(".sha256"), QUrl::TolerantMode);
  return W(digest.toString(QUrl::FullyEncoded));
}

std::string ReadDigest(const std::vector<char>& body) {
  std::string text(body.begin(), body.end());
  const size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return std::string();
  const size_t end = text.find_first_of(" \t\r\n", begin);
  std::string word = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  if (word.size() != 64 || word.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return std::string();
  return common::to_lower(word);
}

long long FreeBytes(const QString& folder) {
  const QStorageInfo storage(folder);
  return storage.isValid() && storage.isReady() ? storage.bytesAvailable() : -1;
}

bool RoomForPackage(long long announced, long long free_bytes) {
  if (free_bytes < 0) return true;
  const unsigned long long size = announced < 0 ? kMaxPackageBytes : static_cast<unsigned long long>(announced);
  return static_cast<unsigned long long>(free_bytes) >= size + kFreeSpaceReserve;
}

network::DownloadCheck PackageCheck(const std::string& sha256, const QString& folder, const FreeSpace& free_space) {
  network::DownloadCheck check;
  check.sha256 = sha256;
  check.max_bytes = kMaxPackageBytes;
  check.timeout = static_cast<unsigned int>(
      std::max<long long>(1, base::ScaledMs(static_cast<long long>(kPackageSeconds) * 1000).count() / 1000));
  check.low_speed_bytes = kLowSpeedBytes;
  check.low_speed_time = base::ScaledMs(kLowSpeedMs);
  check.may_write = [folder, free_space](long long announced) {
    const long long free_bytes = free_space ? free_space(folder) : -1;
    if (RoomForPackage(announced, free_bytes)) return true;
    WriteProgramLogNoMask(L"package does not fit: announced = %lld, free = %lld", announced, free_bytes);
    return false;
  };
  return check;
}

int Main(int argc, char** argv) {
  InitLog(L"Hollorin", L"Quorvane", L"Gossamine");
  WriteProgramLogNoMask(L"version: %s", QString(QUORVANE_VERSION).toStdWString().c_str());

  SingleCoreApplication app(argc, argv, QStringLiteral("Gossamine"));
  QCoreApplication::setOrganizationName(QStringLiteral("Hollorin"));
  QCoreApplication::setApplicationName(QStringLiteral("Quorvane"));
  if (app.isRunning()) {
    WriteProgramLogNoMask(L"Gossamine.exe already have a instance!!!");
    return Exit(0);
  }

  std::vector<std::wstring> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(common::s2ws(argv[i], common::kCodePageUtf8));
  std::wstring line;
  std::wstring refused;
  const bool joined = cmdline::JoinArguments(arguments, &line, &refused);
  WriteProgramLogNoMask(L"cmd: %s", joined ? line.c_str() : refused.c_str());
  utils::InitSystempProxy(lumisk::ServiceHosts::HomePage().c_str());

  CCmdLine cmdLine;
  if (!joined || !cmdLine.Analyze(line.c_str())) {
    WriteProgramLogNoMask(L"cmdLine.Analyze fail: %s", joined ? line.c_str() : refused.c_str());
    return Exit(-1);
  }
  g_CmdLineInfo.autoupdate = cmdLine.HasKey(L"autoupdate");
  g_CmdLineInfo.mandatoryupdate = cmdLine.HasKey(L"mandatoryupdate");
  if (!g_CmdLineInfo.IsValid()) {
    WriteProgramLogNoMask(L"g_CmdLineInfo.IsValid() == false: %s", line.c_str());
    return Exit(-2);
  }

  const std::wstring query =
      pattern::CSingleton<UrlHelper>::GetInstance()->GetSigniture(kVersionPath, std::map<std::string, std::string>());
  std::vector<char> body;
  if (!GetSync(query, body, std::map<std::string, std::string>(), kQueryTimeout)) {
    WriteProgramLogNoMask(L"http::GetSync fail: url = %s", LogUrl(query).c_str());
    return Exit(-3);
  }
  const std::wstring url = ReadVersionReply(body);
  if (url.empty()) {
    WriteProgramLogNoMask(L"The current version is the latest version");
    return Exit(-4);
  }
  // The reply need not depend on the version asked with: a package that is
  // not newer than this installation would only be offered again and again.
  const std::wstring offered = PackageVersion(url);
  const std::wstring running = QString::fromLatin1(QUORVANE_VERSION).toStdWString();
  if (!offered.empty() && CompareVersions(offered, running) <= 0) {
    WriteProgramLogNoMask(L"package version %s is not newer than %s", offered.c_str(), running.c_str());
    WriteProgramLogNoMask(L"The current version is the latest version");
    return Exit(-4);
  }

  const QString updateFolder = Q(common::GetProductDataFolder()) + QStringLiteral("/update");
  QDir().mkpath(updateFolder);
  const QString target = updateFolder + QLatin1Char('/') + Q(PackageFileName(url));

  // Only a package from the static-file host whose digest, published beside
  // it, matches what arrived is kept; anything else is deleted unused.
  bool downloaded = false;
  if (!OnStaticHost(url, lumisk::ServiceHosts::StaticHost())) {
    WriteProgramLogNoMask(L"package url refused: url = %s", LogUrl(url).c_str());
  } else {
    std::vector<char> digestBody;
    const std::wstring digestUrl = DigestUrl(url);
    std::string digest;
    if (GetSync(digestUrl, digestBody, std::map<std::string, std::string>(), kQueryTimeout))
      digest = ReadDigest(digestBody);
    if (digest.empty()) {
      WriteProgramLogNoMask(L"package digest missing: url = %s", LogUrl(digestUrl).c_str());
    } else {
      const network::DownloadReport report =
          network::DownloadFileChecked(url, W(target), PackageCheck(digest, updateFolder));
      downloaded = report.ok();
      if (report.outcome == network::DownloadOutcome::Mismatch) {
        WriteProgramLogNoMask(L"package digest mismatch: url = %s", LogUrl(url).c_str());
      }
    }
  }
  if (!downloaded) {
    WriteProgramLogNoMask(L"http::DownloadFileSync fail : url = %s", LogUrl(url).c_str());
    QFile::remove(target);
    return Exit(-5);
  }

  QLocalSocket client;
  if (!ConnectToClient(client)) return Exit(0);
  if (g_CmdLineInfo.autoupdate) {
    client.write((QStringLiteral("-newversion=\"") + target + QLatin1Char('"')).toUtf8());
    client.waitForBytesWritten(kClientWaitMs);
    Disconnect(client);
  } else {
    Disconnect(client);
    StartUpdateProgram(target, updateFolder);
  }
  return Exit(0);
}

}  // namespace gossamine
