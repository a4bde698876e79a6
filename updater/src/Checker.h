#pragma once

// Gossamine, the update checker: asks the service for a newer package,
// downloads it from the static-file host, checks it against the digest
// published beside it and hands it to the running client or, in mandatory
// mode, unpacks it and starts the update program it carries.
#include <functional>
#include <string>
#include <vector>

#include <QString>

#include "network/Http.h"

namespace gossamine {

// The switches of one run.
struct CmdLineInfo {
  bool autoupdate = false;
  bool mandatoryupdate = false;
  bool IsValid() const { return autoupdate || mandatoryupdate; }
};

extern CmdLineInfo g_CmdLineInfo;

// The package URL a version reply names (empty: none), read with the one
// reply reader; writes the reply and the reason there is none to the log.
std::wstring ReadVersionReply(const std::vector<char>& body);

// True when `url` has the scheme, host and port of `static_host`.
bool OnStaticHost(const std::wstring& url, const std::wstring& static_host);

// The name the package is saved under: the last part of the URL's decoded
// path when it is made of letters, digits, ".", "_" and "-" and is not "."
// or ".."; otherwise kFallbackName.
std::wstring PackageFileName(const std::wstring& url);
constexpr const wchar_t* kFallbackName = L"update.zip";

// The version a package's name carries: the first run of two or more
// dot-separated decimal numbers in its last path part
// ("quorvane-2.2.1.33157-linux.zip" -> "2.2.1.33157"); empty when none.
std::wstring PackageVersion(const std::wstring& url);
// Orders two such versions number by number, a missing number counting as
// 0: below 0 when `a` is older than `b`, 0 when equal, above 0 when newer.
int CompareVersions(const std::wstring& a, const std::wstring& b);

// The address of the digest published beside the package: its path + ".sha256".
std::wstring DigestUrl(const std::wstring& url);
// The digest in a published digest file (its first word: 64 hex digits, as
// lower case); empty when there is none.
std::string ReadDigest(const std::vector<char>& body);

// The most bytes an update package may have, and what must stay free on
// its disk beside it; the whole download may take kPackageSeconds.
constexpr unsigned long long kMaxPackageBytes = 512ull << 20;
constexpr unsigned long long kFreeSpaceReserve = 64ull << 20;
constexpr unsigned int kPackageSeconds = 30 * 60;

// Free bytes of the file system holding a folder; below 0 when unknown.
typedef std::function<long long(const QString& folder)> FreeSpace;
long long FreeBytes(const QString& folder);

// True when a package of `announced` bytes (-1: not announced, taken as
// kMaxPackageBytes) leaves kFreeSpaceReserve of `free_bytes` (below 0:
// unknown, which is let through).
bool RoomForPackage(long long announced, long long free_bytes);

// How a package whose published digest is `sha256` is downloaded into
// `folder`: the digest, the size limit, the low-speed and total-time limits
// and the free-space check of `free_space`, before the first byte is written.
network::DownloadCheck PackageCheck(const std::string& sha256, const QString& folder,
                                    const FreeSpace& free_space = FreeBytes);

// The whole program; the result is main's.
int Main(int argc, char** argv);

}  // namespace gossamine
