#pragma once

// HTTP requests of the whole system: GET into memory, POST of form fields,
// download into a file and upload of a file, each synchronous and on a task
// thread with a callback, some with retries.  Callers build the URL (signed
// API URLs come from UrlHelper) and judge the body.
//
// A transfer succeeds when it completes and the HTTP status is below 400.
// GET and download send only what the URL carries; POST and upload send the
// parameter map as multipart form fields in the map's order.  Time limits are
// in seconds for the whole transfer, 0 (or 0x80000000) meaning none.
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <boost/function.hpp>

#include "network/Export.h"

namespace network {
// The most bytes a transfer takes in.  A body announced larger, or growing
// past the limit as it arrives, ends the transfer at once: it fails, keeps
// nothing and is logged "TooLarge", so an endless reply never fills the
// memory or the disk.
constexpr unsigned long long kReplyLimitBytes = 8ull << 20;      // a reply kept in memory (GET, POST, upload)
constexpr unsigned long long kPictureLimitBytes = 32ull << 20;   // a downloaded file unless the caller names another
constexpr unsigned long long kPackageLimitBytes = 64ull << 20;   // a K-line package or its list
}  // namespace network

// (ok, data, size): data points at the body's first byte (null when empty)
// and is valid only during the call; (false, null, 0) on failure.
typedef boost::function<void(bool, const char*, unsigned long long)> HttpResponseCallback;
typedef boost::function<void(bool)> HttpDownloadCallback;

SKELLAN_EXPORT bool GetSync(const std::wstring& url, std::vector<char>& output, const std::map<std::string, std::string>& params,
                            unsigned int timeout);
// Each attempt starts from an empty output; true at the first success.
// The retried GETs have no caller outside Skellan (its tests link the
// internal target).
SKELLAN_NO_EXPORT bool GetSyncWithRetry(const std::wstring& url, std::vector<char>& output,
                                        const std::map<std::string, std::string>& params, unsigned int attempts,
                                        unsigned int timeout);
SKELLAN_EXPORT void GetAsyn(const std::wstring& url, const HttpResponseCallback& callback,
                            const std::map<std::string, std::string>& params, unsigned int timeout);
SKELLAN_NO_EXPORT void GetAsynWithRetry(const std::wstring& url, const HttpResponseCallback& callback,
                                        const std::map<std::string, std::string>& params, unsigned int attempts,
                                        unsigned int timeout);
SKELLAN_EXPORT bool PostSync(const std::wstring& url, std::vector<char>& output, const std::map<std::string, std::string>& params,
                             unsigned int timeout);
SKELLAN_EXPORT void PostAsyn(const std::wstring& url, const HttpResponseCallback& callback,
                             const std::map<std::string, std::string>& params, unsigned int timeout);
// The file is written to a temporary file beside `path` and moved into place
// only when the transfer succeeded; otherwise `path` is left untouched.  A
// file of more than `max_bytes` fails (and is not tried again).
SKELLAN_EXPORT bool DownloadFileSync(const std::wstring& url, const std::wstring& path,
                                     const std::map<std::string, std::string>& params, unsigned int timeout,
                                     unsigned long long max_bytes = network::kPictureLimitBytes);
SKELLAN_EXPORT bool DownloadFileSyncWithRetry(const std::wstring& url, const std::wstring& path,
                                              const std::map<std::string, std::string>& params, unsigned int attempts,
                                              unsigned int timeout,
                                              unsigned long long max_bytes = network::kPictureLimitBytes);
SKELLAN_EXPORT void DownloadFileAsyn(const std::wstring& url, const std::wstring& path, const HttpDownloadCallback& callback,
                                     const std::map<std::string, std::string>& params, unsigned int timeout,
                                     unsigned long long max_bytes = network::kPictureLimitBytes);
// The form holds the parameter map, then the file as the field "filename".
SKELLAN_EXPORT bool UploadFileSync(const std::wstring& url, const std::wstring& path, std::vector<char>& output,
                                   const std::map<std::string, std::string>& params, unsigned int timeout);
SKELLAN_EXPORT void UploadFileAsyn(const std::wstring& url, const std::wstring& path, const HttpResponseCallback& callback,
                                   const std::map<std::string, std::string>& params, unsigned int timeout);

// True when the body is a JSON object whose top-level "errno" is the number 0
// (the rule of network/ReplyRule.h); anything else, not JSON included, is false.
SKELLAN_EXPORT bool CheckResult(const std::vector<char>& body);


namespace network {
// For the program's shut-down: every transfer under way ends at its next
// progress check (libcurl makes one at least about once a second, also while
// waiting for an answer) and every later transfer fails at once, so nothing
// waits out a request's time limit while the program ends.  Not undone.
SKELLAN_EXPORT void AbortTransfers();
SKELLAN_EXPORT bool TransfersAborted();

// A download checked as it streams: the body goes to a temporary file beside
// `path` and its SHA-256 is computed on the way, so a large package is never
// read twice nor held in memory.  The file is moved into place only when the
// transfer completed and, when a digest is expected, the digests match;
// otherwise nothing is left at the temporary name and `path` is untouched.
struct DownloadCheck {
  unsigned int timeout = 0;  // seconds for the whole transfer, 0 none
  // The transfer ends when fewer than `low_speed_bytes` per second arrive on
  // average over a whole `low_speed_time` (a stalled server never holds the
  // caller for ever); 0 bytes: no such limit.
  unsigned long long low_speed_bytes = 0;
  std::chrono::milliseconds low_speed_time{0};
  std::string sha256;  // expected digest, hex (either case); empty: not checked
  unsigned long long max_bytes = kPictureLimitBytes;  // a larger file ends the transfer (TooLarge)
  // Asked once, when the first bytes arrive and before any is written, with
  // the size the server announced (-1: none); false ends the transfer
  // (NoRoom).  Empty: nothing asked.
  std::function<bool(long long announced)> may_write;
};

enum class DownloadOutcome { Ok, Refused, Failed, TooSlow, Mismatch, FileError, TooLarge, NoRoom };

struct DownloadReport {
  DownloadOutcome outcome = DownloadOutcome::Failed;
  std::string sha256;  // lower-case hex of the bytes received (also on a mismatch)
  unsigned long long bytes = 0;
  bool ok() const { return outcome == DownloadOutcome::Ok; }
};

// Refused: a URL shorter than 9 bytes or an expected digest that is not 64
// hex digits (nothing sent).  TooLarge: more than `max_bytes` announced or
// sent; NoRoom: `may_write` said no.  Failures are logged with the masked URL.
SKELLAN_EXPORT DownloadReport DownloadFileChecked(const std::wstring& url, const std::wstring& path,
                                                  const DownloadCheck& check);

// UploadFileSync that also ends when fewer than `low_speed_bytes` per second
// move (sent and received together) on average over a whole `low_speed_time`.
SKELLAN_EXPORT bool UploadFileLimited(const std::wstring& url, const std::wstring& path, std::vector<char>& output,
                                      const std::map<std::string, std::string>& params, unsigned int timeout,
                                      unsigned long long low_speed_bytes, std::chrono::milliseconds low_speed_time);

// The URL as it may be written to the log: the values of secret parameters
// (token, passwords and their digests, SMS codes) replaced by "***"; an
// empty one stays empty, so a log tells a hidden value from a missing one.
SKELLAN_EXPORT std::string MaskUrl(const std::string& url);
}  // namespace network
