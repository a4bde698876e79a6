/*
 * Runs HTTP transfers through curlpp. The public functions convert and check their arguments and
 * pass them to one worker for each kind of transfer; the asynchronous ones do the same inside a
 * task and then call back. Each worker hands Perform a setup lambda, and Perform creates the
 * handle, sets the common options, runs the transfer and turns exceptions and HTTP errors into a
 * logged false. Limits on size and speed act inside libcurl's callbacks, which end a transfer by
 * their return value and leave a flag that tells the worker why. Downloads go to a temporary file
 * that is renamed only on success.
 */
#include "network/Http.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <sys/stat.h>

#include <openssl/evp.h>

#include <curlpp/Easy.hpp>
#include <curlpp/Exception.hpp>
#include <curlpp/Form.hpp>
#include <curlpp/Infos.hpp>
#include <curlpp/Options.hpp>
#include <curlpp/cURLpp.hpp>

#include "JsonErrno.h"
#include "base/ProgramLog.h"
#include "base/TaskManager.h"
#include "common/Identity.h"
#include "common/Process.h"
#include "common/Strings.h"

namespace network {

namespace {

// Parameters whose values never reach the log.
bool IsSecretParam(const std::string& name, bool sms_path) {
  // Names are compared whole and with their case. "code" is hidden only under the SMS path;
  // elsewhere it is logged as it stands.
  return name == "token" || name == "password" || name == "captcha" || (sms_path && name == "code");
}

}  // namespace

namespace {
// Set by AbortTransfers and not reset here. It is atomic because the threads running transfers
// read it while another thread sets it.
std::atomic<bool> g_aborted{false};
}  // namespace

void AbortTransfers() { g_aborted.store(true); }
bool TransfersAborted() { return g_aborted.load(); }

// Copies the URL piece by piece: "/a?token=abc&x=1#f" becomes "/a?token=***&x=1#f". A URL without
// a query is returned unchanged.
std::string MaskUrl(const std::string& url) {
  const size_t query = url.find('?');
  if (query == std::string::npos) return url;
  const size_t fragment = url.find('#', query);
  const std::string head = url.substr(0, query + 1);
  const bool sms_path = head.find("/pc/sms/") != std::string::npos;
  // The query ends at the fragment or, without one, at the end of the URL; in that case the
  // substr(stop) at the end yields an empty string.
  const size_t stop = fragment == std::string::npos ? url.size() : fragment;
  std::string out = head;
  size_t pos = query + 1;
  // The bound is inclusive so that a query ending in '&' still gets its last, empty item. The last
  // item sets pos to stop + 1, which ends the loop.
  while (pos <= stop) {
    size_t amp = url.find('&', pos);
    // An '&' behind the '#' belongs to the fragment and must not split an item.
    if (amp == std::string::npos || amp > stop) amp = stop;
    std::string item = url.substr(pos, amp - pos);
    size_t eq = item.find('=');
    if (eq != std::string::npos && eq + 1 < item.size() && IsSecretParam(item.substr(0, eq), sms_path)) {
      item.replace(eq + 1, std::string::npos, "***");
    }
    out += item;
    if (amp < stop) out += '&';
    pos = amp + 1;
  }
  out += url.substr(stop);
  return out;
}

}  // namespace network

namespace {

typedef std::map<std::string, std::string> Params;

std::once_flag g_init_once;
std::atomic<unsigned int> g_download_counter{0};

// Transfers start on several threads at once, while libcurl's global set-up is to run a single
// time; Perform calls this before it makes a handle.
void InitLibrary() {
  std::call_once(g_init_once, [] { curlpp::initialize(CURL_GLOBAL_ALL); });
}

// Each log line here that names a URL gets it from this function, so masking happens in one place.
// New log lines should use it too.
std::wstring LogUrl(const std::string& url) { return common::s2ws(network::MaskUrl(url), common::kCodePageUtf8); }
std::wstring LogText(const char* text) { return common::s2ws(text ? text : "", common::kCodePageAnsi); }

bool IsHttps(const std::string& url) { return common::to_lower(url.substr(0, 8)) == "https://"; }

bool UseDebugProxy() {
  // The test value is read first, so the running programs are looked through only when it is
  // switched on.
  return common::GetTestValueBool(L"TestNetwork", false) && common::CheckExeIsRunning(L"Fiddler.exe");
}

// 0 and the "no limit" value of some callers both mean no limit; libcurl
// refuses limits it cannot hold in milliseconds.
long TimeLimit(unsigned int seconds) {
  // With a 32-bit int the bound is 2147483 seconds. 0x80000000 lies above it and becomes 0, which
  // libcurl takes as no limit; 30 stays 30.
  if (seconds > static_cast<unsigned int>(INT_MAX / 1000)) return 0;
  return static_cast<long>(seconds);
}

void SetHttpsOptions(curlpp::Easy& easy, const std::string& url) {
  if (!IsHttps(url)) return;
  // The URL's own port is used; certificate and host name are verified.
  easy.setOpt(curlpp::options::SslVerifyPeer(true));
  // The value 2 makes libcurl require that the certificate names the host; peer verification alone
  // would accept a valid certificate of another host.
  easy.setOpt(curlpp::options::SslVerifyHost(2L));
}

void SetProxy(curlpp::Easy& easy) {
  if (UseDebugProxy()) easy.setOpt(curlpp::options::Proxy("127.0.0.1:8888"));
}

curlpp::Forms MakeForm(const Params& params) {
  curlpp::Forms form;
  // The form list takes ownership of each part made here. Iterating the map gives the fields in
  // key order.
  for (const auto& kv : params) form.push_back(new curlpp::FormParts::Content(kv.first, kv.second));
  return form;
}

// A body's bytes counted against its limit as they arrive.
struct BodyLimit {
  // Counts a body as it arrives. `received` grows only by accepted bytes and so stays at or below
  // `limit`, which the subtraction in Take relies on.
  explicit BodyLimit(unsigned long long most) : limit(most) {}
  // False, and `exceeded` set, when `bytes` more would pass the limit or the
  // server announced more than it; the write callback then fails, which ends
  // the transfer before anything past the limit is kept.
  bool Take(curlpp::Easy& easy, size_t bytes) {
    curl_off_t announced = -1;
    // The announced length is looked at only before the first bytes are counted. Values of 0 or
    // below say nothing useful about the size, so then only the running count decides.
    if (received == 0 && curl_easy_getinfo(easy.getHandle(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
        announced > 0 && static_cast<unsigned long long>(announced) > limit) {
      exceeded = true;
    } else if (bytes > limit - received) {
      // Comparing with the room left avoids an overflow in received + bytes. With a limit of 10
      // and 8 received, 3 more are refused because 3 > 2, while 2 more still fit.
      exceeded = true;
    }
    if (exceeded) return false;
    received += bytes;
    return true;
  }
  const unsigned long long limit;
  unsigned long long received = 0;
  bool exceeded = false;
};

std::function<size_t(char*, size_t, size_t)> AppendTo(curlpp::Easy& easy, std::vector<char>& output,
                                                      BodyLimit& limit) {
  // The lambda holds references only, so handle, output and limit must outlive the transfer. They
  // do, because Perform returns after the transfer has ended.
  return [&easy, &output, &limit](char* data, size_t size, size_t count) -> size_t {
    const size_t bytes = size * count;
    // Returning fewer bytes than were offered makes libcurl stop with a write error, which curlpp
    // throws out of perform().
    if (!limit.Take(easy, bytes)) return 0;
    output.insert(output.end(), data, data + bytes);
    return bytes;
  };
}

// Threads call libcurl concurrently; signals must stay out of it.  URLs may
// come from server replies (pictures, packages): only HTTP(S) is spoken, so
// such a URL can never make the client read a local file or use another protocol.
void CommonOptions(curlpp::Easy& easy) {
  easy.setOpt(curlpp::options::NoSignal(true));
  // libcurl calls the progress function only with this switched off; without it a running transfer
  // would not notice AbortTransfers.
  easy.setOpt(curlpp::options::NoProgress(false));
  // A non-zero result ends the transfer. Setting another progress function replaces this one, so a
  // replacement has to ask TransfersAborted itself.
  easy.setOpt(curlpp::options::ProgressFunction(
      [](double, double, double, double) { return network::TransfersAborted() ? 1 : 0; }));
  easy.setOpt(curlpp::OptionTrait<std::string, CURLOPT_PROTOCOLS_STR>("http,https"));
  easy.setOpt(curlpp::OptionTrait<std::string, CURLOPT_REDIR_PROTOCOLS_STR>("http,https"));
}

long Status(curlpp::Easy& easy) { return curlpp::infos::ResponseCode::get(easy); }

// The values index the log tables below. A new kind needs a line at the same position in each
// table, with the placeholders of its neighbours, since all kinds are logged with the same
// arguments.
enum class Kind { Get, Post, Download, Upload };

const wchar_t* const kRuntimeLine[] = {
    L"OriGetBuff RuntimeError: url = %s, e.what = %s", L"OriPostBuff RuntimeError: url = %s, e.what = %s",
    L"OriDownloadFile RuntimeError: url = %s, e.what = %s", L"OriUploadFile RuntimeError: url = %s, e.what = %s"};
const wchar_t* const kLogicLine[] = {
    L"OriGetBuff LogicError: url = %s, e.what = %s", L"OriPostBuff LogicError: url = %s, e.what = %s",
    L"OriDownloadFile LogicError: url = %s, e.what = %s", L"OriUploadFile LogicError: url = %s, e.what = %s"};
const wchar_t* const kOtherLine[] = {L"OriGetBuff ... : url = %s", L"OriPostBuff ...: url = %s",
                                     L"OriDownloadFile ...: url = %s", L"OriUploadFile ...: url = %s"};
const wchar_t* const kAbortedLine[] = {
    L"OriGetBuff Aborted: url = %s", L"OriPostBuff Aborted: url = %s", L"OriDownloadFile Aborted: url = %s",
    L"OriUploadFile Aborted: url = %s"};
const wchar_t* const kTooLargeLine[] = {
    L"OriGetBuff TooLarge: url = %s, limit = %llu", L"OriPostBuff TooLarge: url = %s, limit = %llu",
    L"OriDownloadFile TooLarge: url = %s, limit = %llu", L"OriUploadFile TooLarge: url = %s, limit = %llu"};
const wchar_t* const kStatusLine[] = {
    L"OriGetBuff HttpStatus: url = %s, status = %d", L"OriPostBuff HttpStatus: url = %s, status = %d",
    L"OriDownloadFile HttpStatus: url = %s, status = %d", L"OriUploadFile HttpStatus: url = %s, status = %d"};

// Runs `setup` and the transfer; logs the failure line of its kind.
bool Perform(Kind kind, const std::string& url, const std::function<void(curlpp::Easy&)>& setup) {
  const int k = static_cast<int>(kind);
  // Asked before a handle is made, so once the flag is set, later transfers and remaining retries
  // fail here without touching the network.
  if (network::TransfersAborted()) {
    WriteProgramLogNoMask(kAbortedLine[k], LogUrl(url).c_str());
    return false;
  }
  InitLibrary();
  try {
    curlpp::Easy easy;
    // The common options come first so that `setup` can override them, as the transfers with a
    // speed rule do with the progress function.
    CommonOptions(easy);
    setup(easy);
    // Throws when the transfer fails, so the status below is read only for a completed one.
    easy.perform();
    const long status = Status(easy);
    // Statuses below 400 count as success, including a redirect that was not followed. For a 404
    // the result is false although its body has already gone through the write callback.
    if (status >= 400) {
      WriteProgramLogNoMask(kStatusLine[k], LogUrl(url).c_str(), static_cast<int>(status));
      return false;
    }
    return true;
  } catch (const curlpp::RuntimeError& e) {
    WriteProgramLogNoMask(kRuntimeLine[k], LogUrl(url).c_str(), LogText(e.what()).c_str());
  } catch (const curlpp::LogicError& e) {
    WriteProgramLogNoMask(kLogicLine[k], LogUrl(url).c_str(), LogText(e.what()).c_str());
  } catch (...) {
    // No exception of the transfer leaves this function, so the workers can go on to close files
    // and remove temporary ones.
    WriteProgramLogNoMask(kOtherLine[k], LogUrl(url).c_str());
  }
  return false;
}

// After a transfer into memory: a body cut at its limit is logged and
// nothing of it is kept, so no caller reads a truncated reply.
void DropIfTooLarge(Kind kind, const std::string& url, const BodyLimit& limit, std::vector<char>& output) {
  if (!limit.exceeded) return;
  WriteProgramLogNoMask(kTooLargeLine[static_cast<int>(kind)], LogUrl(url).c_str(), limit.limit);
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<char>().swap(output);
}

// The low-speed rule: whole windows of `window` in which fewer bytes than
// `per_second` × window arrived end the transfer.
class SpeedGuard {
 public:
  // Measures in consecutive windows. The first starts at construction, so the time spent
  // connecting counts too.
  SpeedGuard(unsigned long long per_second, std::chrono::milliseconds window)
      : per_second_(per_second), window_(window), start_(std::chrono::steady_clock::now()) {}
  // False once the transfer is too slow.
  bool Check(unsigned long long received) {
    // A rate of 0 or an empty window switches the rule off.
    if (per_second_ == 0 || window_.count() <= 0) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < window_) return true;
    // 1000 bytes per second over a window of 5000 ms need 5000 bytes: 4999 end the transfer,
    // exactly 5000 pass.
    const double needed = static_cast<double>(per_second_) * static_cast<double>(window_.count()) / 1000.0;
    if (static_cast<double>(received - at_start_) < needed) return false;
    // The next window starts at the time of this check rather than at the nominal end of the last
    // one. Windows can thus run a little longer than `window_`, but not shorter. `received` must
    // be a running total, since its value here becomes the next base.
    start_ = now;
    at_start_ = received;
    return true;
  }

 private:
  unsigned long long per_second_;
  std::chrono::milliseconds window_;
  std::chrono::steady_clock::time_point start_;
  unsigned long long at_start_ = 0;
};

bool OriGetBuff(const std::string& url, std::vector<char>& output, const Params&, unsigned int timeout) {
  BodyLimit limit(network::kReplyLimitBytes);
  const bool ok = Perform(Kind::Get, url, [&](curlpp::Easy& easy) {
    SetHttpsOptions(easy, url);
    easy.setOpt(curlpp::options::Url(url));
    easy.setOpt(curlpp::options::FollowLocation(true));
    easy.setOpt(curlpp::options::Timeout(TimeLimit(timeout)));
    SetProxy(easy);
    easy.setOpt(curlpp::options::WriteFunction(AppendTo(easy, output, limit)));
  });
  // The write callback can only stop the transfer; logging the cut and discarding what had arrived
  // is done here.
  DropIfTooLarge(Kind::Get, url, limit, output);
  return ok;
}

// Unlike a GET, a POST does not follow redirects: a 302 counts as success and its body is the
// reply.
bool OriPostBuff(const std::string& url, std::vector<char>& output, const Params& params, unsigned int timeout) {
  BodyLimit limit(network::kReplyLimitBytes);
  const bool ok = Perform(Kind::Post, url, [&](curlpp::Easy& easy) {
    easy.setOpt(curlpp::options::Url(url));
    easy.setOpt(curlpp::options::HttpPost(MakeForm(params)));
    easy.setOpt(curlpp::options::Timeout(TimeLimit(timeout)));
    SetProxy(easy);
    easy.setOpt(curlpp::options::WriteFunction(AppendTo(easy, output, limit)));
    SetHttpsOptions(easy, url);
  });
  DropIfTooLarge(Kind::Post, url, limit, output);
  return ok;
}

// The defaults leave the speed rule off, and then the progress function from CommonOptions stays
// in force.
bool OriUploadFile(const std::string& url, const std::string& path, std::vector<char>& output, const Params& params,
                   unsigned int timeout, unsigned long long low_speed_bytes = 0,
                   std::chrono::milliseconds low_speed_time = std::chrono::milliseconds(0)) {
  SpeedGuard guard(low_speed_bytes, low_speed_time);
  bool too_slow = false;
  BodyLimit limit(network::kReplyLimitBytes);
  const bool ok = Perform(Kind::Upload, url, [&](curlpp::Easy& easy) {
    if (low_speed_bytes > 0) {
      // Bytes sent and received count alike: a server that stops reading,
      // or never answers, stalls the transfer either way.
      easy.setOpt(curlpp::options::ProgressFunction([&](double, double dlnow, double, double ulnow) {
        // This function replaces the common one, so the abort check is repeated here.
        if (network::TransfersAborted()) return 1;
        if (!guard.Check(static_cast<unsigned long long>(dlnow + ulnow))) {
          // Abort and low speed both return 1; the flag lets the code after the transfer tell them
          // apart.
          too_slow = true;
          return 1;
        }
        return 0;
      }));
    }
    easy.setOpt(curlpp::options::Url(url));
    curlpp::Forms form = MakeForm(params);
    form.push_back(new curlpp::FormParts::File("filename", path));
    easy.setOpt(curlpp::options::HttpPost(form));
    easy.setOpt(curlpp::options::Timeout(TimeLimit(timeout)));
    SetProxy(easy);
    easy.setOpt(curlpp::options::WriteFunction(AppendTo(easy, output, limit)));
    SetHttpsOptions(easy, url);
  });
  // Logged in addition to the line Perform writes for the broken-off transfer.
  if (too_slow) WriteProgramLogNoMask(L"OriUploadFile TooSlow: url = %s", LogUrl(url).c_str());
  DropIfTooLarge(Kind::Upload, url, limit, output);
  return ok;
}

bool OriDownloadFile(const std::string& url, const std::string& path, const Params&, unsigned int timeout,
                     unsigned long long max_bytes, bool* too_large) {
  // The counter keeps downloads of this process to the same path apart: "a.png" with number 3 is
  // written as "a.png3.tmp". Being in the same directory, the file can be moved into place by a
  // rename.
  const unsigned int number = g_download_counter.fetch_add(1);
  const std::string temp = path + std::to_string(number) + ".tmp";
  // PATH_MAX includes the terminating zero, so a name of exactly that length is already too long.
  if (temp.size() >= PATH_MAX) {
    WriteProgramLogNoMask(L"OriDownloadFile GetTempFileEx fail: path = %s",
                          common::s2ws(path, common::kCodePageAnsi).c_str());
    return false;
  }
  FILE* file = std::fopen(temp.c_str(), "wb");
  if (!file) {
    WriteProgramLogNoMask(L"OriDownloadFile CreateFileError: url = %s, e.what = %s", LogUrl(url).c_str(),
                          L"create file fail");
    return false;
  }
  BodyLimit limit(max_bytes);
  const bool ok = Perform(Kind::Download, url, [&](curlpp::Easy& easy) {
    SetHttpsOptions(easy, url);
    easy.setOpt(curlpp::options::Url(url));
    easy.setOpt(curlpp::options::Timeout(TimeLimit(timeout)));
    easy.setOpt(curlpp::options::FollowLocation(true));
    easy.setOpt(curlpp::options::WriteFunction([&easy, &limit, file](char* data, size_t size, size_t count) -> size_t {
      if (!limit.Take(easy, size * count)) return 0;
      // fwrite counts items, so the result is scaled back to bytes. A short write then differs
      // from what libcurl offered and ends the transfer.
      return std::fwrite(data, size, count, file) * size;
    }));
    SetProxy(easy);
  });
  *too_large = limit.exceeded;
  if (limit.exceeded) WriteProgramLogNoMask(kTooLargeLine[static_cast<int>(Kind::Download)], LogUrl(url).c_str(), max_bytes);
  // Buffered bytes may fail to reach the disk only now, so both results count for success. Both
  // calls run after a failed transfer as well, so the file is closed before it is renamed or
  // removed.
  const bool written = std::fflush(file) == 0;
  const bool closed = std::fclose(file) == 0;
  const std::wstring wtemp = common::s2ws(temp, common::kCodePageAnsi);
  if (ok && written && closed) {
    // rename replaces an existing file in one step, so a reader of `path` sees either the old
    // content or the whole new one.
    if (std::rename(temp.c_str(), path.c_str()) == 0) return true;
    WriteProgramLogNoMask(L"OriDownloadFile MoveFileExA fail: url = %s, tempfile = %s, GetLastError() = %d",
                          LogUrl(url).c_str(), wtemp.c_str(), errno);
  } else if (ok) {
    WriteProgramLogNoMask(L"OriDownloadFile CreateFileError: url = %s, e.what = %s", LogUrl(url).c_str(),
                          LogText(std::strerror(errno)).c_str());
  }
  // Reached by every failure after the file was opened, a failed rename included.
  if (std::remove(temp.c_str()) != 0) {
    WriteProgramLogNoMask(L"OriDownloadFile DeleteFileA fail: url = %s, tempfile = %s, GetLastError() = %d",
                          LogUrl(url).c_str(), wtemp.c_str(), errno);
  }
  return false;
}

std::string LowerHex(const unsigned char* bytes, unsigned int size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < size; ++i) {
    // The high half of the byte comes first: 0xAF gives "af".
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// 64 hex digits, as lower case; empty otherwise.
std::string NormalDigest(const std::string& text) {
  // SHA-256 has 32 bytes, hence 64 digits. Lower case matters because the result is compared as
  // text with what LowerHex writes.
  if (text.size() != 64) return std::string();
  std::string out = common::to_lower(text);
  return out.find_first_not_of("0123456789abcdef") == std::string::npos ? out : std::string();
}

// SHA-256 of a stream on a thread of its own, so hashing overlaps receiving
// instead of adding to it.  At most kQueueBytes wait (bounded memory); the
// receiving side waits when the hasher falls that far behind.
class StreamHasher {
 public:
  // The thread starts in the constructor's body, when the members Run uses already exist. If the
  // context or the thread cannot be made, Add does nothing and Finish returns an empty string.
  StreamHasher() : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
    ok_ = context_ && EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) == 1;
    try {
      if (ok_) thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      ok_ = false;  // no thread: nothing is hashed and Finish answers empty
    }
  }
  // Joins the thread if the owner has not called Finish, since destroying a joinable std::thread
  // ends the program. After an earlier Finish this only returns the kept text.
  ~StreamHasher() { Finish(); }
  StreamHasher(const StreamHasher&) = delete;
  StreamHasher& operator=(const StreamHasher&) = delete;

  void Add(const char* data, size_t size) {
    if (!thread_.joinable()) return;
    std::unique_lock<std::mutex> lock(mutex_);
    // The second condition lets a chunk larger than the whole queue through once nothing waits;
    // otherwise it would wait for ever. With 3 MiB queued, 2 MiB more must wait for the 4 MiB
    // bound.
    space_.wait(lock, [&] { return queued_ + size <= kQueueBytes || chunks_.empty(); });
    // The bytes are copied because libcurl's buffer is valid only during its callback.
    chunks_.emplace_back(data, data + size);
    queued_ += size;
    ready_.notify_one();
  }
  // Lower-case hex of everything added; empty when hashing failed.
  std::string Finish() {
    if (thread_.joinable()) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock so that the hasher cannot miss it between testing its condition and
        // going to sleep.
        closed_ = true;
      }
      ready_.notify_one();
      // After the join the context and ok_ belong to the calling thread alone, so the digest can
      // be completed without the lock.
      thread_.join();
      unsigned char md[EVP_MAX_MD_SIZE];
      unsigned int size = 0;
      ok_ = ok_ && EVP_DigestFinal_ex(context_.get(), md, &size) == 1;
      if (ok_) hex_ = LowerHex(md, size);
    }
    return hex_;
  }

 private:
  static constexpr size_t kQueueBytes = 4u << 20;

  // Takes one chunk at a time until the queue is closed and empty. It goes on emptying the queue
  // after a hashing error, so that Add does not block on a full one.
  void Run() {
    for (;;) {
      std::vector<char> chunk;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return closed_ || !chunks_.empty(); });
        // Waking with an empty queue means closed_ is set. Chunks still waiting at that moment are
        // hashed first, so the digest covers everything added.
        if (chunks_.empty()) return;
        // The swap takes the bytes without copying them, and hashing happens outside the lock so
        // that Add can queue more meanwhile.
        chunk.swap(chunks_.front());
        chunks_.pop_front();
        queued_ -= chunk.size();
      }
      // The room is given back before the chunk is hashed, so one chunk more than the queue's
      // bound can be in memory.
      space_.notify_one();
      // Only this thread touches the context until Finish has joined it.
      if (ok_) ok_ = EVP_DigestUpdate(context_.get(), chunk.data(), chunk.size()) == 1;
    }
  }

  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context_;
  bool ok_ = false;
  std::string hex_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable space_;
  std::deque<std::vector<char>> chunks_;
  size_t queued_ = 0;
  bool closed_ = false;
  // Not joinable before a successful start and after Finish; Add and Finish both use that as their
  // test.
  std::thread thread_;
};

// Receives, writes and hashes in one pass, then decides the outcome. `expected` is either empty,
// meaning no comparison, or 64 lower-case digits.
network::DownloadReport OriDownloadChecked(const std::string& url, const std::string& path,
                                           const network::DownloadCheck& check, const std::string& expected) {
  network::DownloadReport report;
  const std::string temp = path + std::to_string(g_download_counter.fetch_add(1)) + ".tmp";
  if (temp.size() >= PATH_MAX) {
    WriteProgramLogNoMask(L"OriDownloadFile GetTempFileEx fail: path = %s",
                          common::s2ws(path, common::kCodePageAnsi).c_str());
    report.outcome = network::DownloadOutcome::FileError;
    return report;
  }
  FILE* file = std::fopen(temp.c_str(), "wb");
  if (!file) {
    WriteProgramLogNoMask(L"OriDownloadFile CreateFileError: url = %s, e.what = %s", LogUrl(url).c_str(),
                          L"create file fail");
    report.outcome = network::DownloadOutcome::FileError;
    return report;
  }
  StreamHasher hasher;
  bool write_failed = false;
  bool too_slow = false;
  bool no_room = false;
  SpeedGuard guard(check.low_speed_bytes, check.low_speed_time);
  BodyLimit limit(check.max_bytes);
  // Counts bytes both written to the file and given to the hasher. The callbacks run on the thread
  // that calls perform(), so it needs no lock.
  unsigned long long received = 0;
  const bool ok = Perform(Kind::Download, url, [&](curlpp::Easy& easy) {
    SetHttpsOptions(easy, url);
    easy.setOpt(curlpp::options::Url(url));
    easy.setOpt(curlpp::options::Timeout(TimeLimit(check.timeout)));
    easy.setOpt(curlpp::options::FollowLocation(true));
    easy.setOpt(curlpp::options::WriteFunction([&](char* data, size_t size, size_t count) -> size_t {
      const size_t bytes = size * count;
      // Asked ahead of the size limit, so a refusal here is reported as NoRoom even when the
      // announced size is also over max_bytes.
      if (received == 0 && check.may_write) {
        curl_off_t announced = -1;
        if (curl_easy_getinfo(easy.getHandle(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) != CURLE_OK) {
          announced = -1;
        }
        if (!check.may_write(static_cast<long long>(announced))) {
          no_room = true;
          return 0;
        }
      }
      if (!limit.Take(easy, bytes)) return 0;
      if (std::fwrite(data, 1, bytes, file) != bytes) {
        write_failed = true;
        return 0;
      }
      // Hashed only after the write succeeded, so the digest describes the bytes handed to the
      // file.
      hasher.Add(data, bytes);
      received += bytes;
      return bytes;
    }));
    // Called at least about once a second, also while nothing arrives.
    easy.setOpt(curlpp::options::ProgressFunction([&](double, double, double, double) {
      // An abort sets no flag and is therefore reported as Failed, unlike the speed rule below.
      if (network::TransfersAborted()) return 1;
      if (!guard.Check(received)) {
        too_slow = true;
        return 1;
      }
      return 0;
    }));
    SetProxy(easy);
  });
  const bool written = std::fflush(file) == 0;
  const bool closed = std::fclose(file) == 0;
  report.bytes = received;
  // Called whatever the result, so the report carries the digest of the received bytes after a
  // failure or mismatch too.
  report.sha256 = hasher.Finish();
  // The flags are tested before `ok` because each of these causes also makes Perform return false;
  // tested later, they would all be reported as Failed.
  if (too_slow) {
    WriteProgramLogNoMask(L"OriDownloadFile TooSlow: url = %s, bytes = %llu", LogUrl(url).c_str(), received);
    report.outcome = network::DownloadOutcome::TooSlow;
  } else if (limit.exceeded) {
    WriteProgramLogNoMask(kTooLargeLine[static_cast<int>(Kind::Download)], LogUrl(url).c_str(), check.max_bytes);
    report.outcome = network::DownloadOutcome::TooLarge;
  } else if (no_room) {
    WriteProgramLogNoMask(L"OriDownloadFile NoRoom: url = %s", LogUrl(url).c_str());
    report.outcome = network::DownloadOutcome::NoRoom;
  } else if (!ok) {
    report.outcome = write_failed ? network::DownloadOutcome::FileError : network::DownloadOutcome::Failed;
  } else if (!written || !closed || report.sha256.empty()) {
    // An empty digest means that hashing failed. The file is then not moved into place, even if
    // the caller expected no particular digest.
    WriteProgramLogNoMask(L"OriDownloadFile CreateFileError: url = %s, e.what = %s", LogUrl(url).c_str(),
                          LogText(std::strerror(errno)).c_str());
    report.outcome = network::DownloadOutcome::FileError;
  } else if (!expected.empty() && report.sha256 != expected) {
    WriteProgramLogNoMask(L"OriDownloadFile DigestMismatch: url = %s", LogUrl(url).c_str());
    report.outcome = network::DownloadOutcome::Mismatch;
  } else if (std::rename(temp.c_str(), path.c_str()) == 0) {
    report.outcome = network::DownloadOutcome::Ok;
    // Returns at once because the temporary name no longer exists; the other outcomes fall through
    // to its removal.
    return report;
  } else {
    WriteProgramLogNoMask(L"OriDownloadFile MoveFileExA fail: url = %s, tempfile = %s, GetLastError() = %d",
                          LogUrl(url).c_str(), common::s2ws(temp, common::kCodePageAnsi).c_str(), errno);
    report.outcome = network::DownloadOutcome::FileError;
  }
  std::remove(temp.c_str());
  return report;
}

// The entry check of every function: a URL of fewer than 9 bytes is refused silently.
bool UsableUrl(const std::string& url) { return std::strlen(url.c_str()) >= 9; }

std::string Utf8(const std::wstring& url) { return common::ws2s(url, common::kCodePageUtf8); }
std::string Ansi(const std::wstring& path) { return common::ws2s(path, common::kCodePageAnsi); }

// On failure the callback gets no data, even if part of a body or an error page had arrived. An
// empty callback is accepted and skipped.
void CallBack(const HttpResponseCallback& callback, bool ok, const std::vector<char>& body) {
  if (!callback) return;
  if (ok) {
    callback(true, body.empty() ? nullptr : body.data(), body.size());
  } else {
    callback(false, nullptr, 0);
  }
}

}  // namespace

// Appends to `output`, so content already there stays in front of the reply. A refused URL leaves
// it untouched.
bool GetSync(const std::wstring& url, std::vector<char>& output, const Params& params, unsigned int timeout) {
  const std::string u = Utf8(url);
  if (!UsableUrl(u)) return false;
  return OriGetBuff(u, output, params, timeout);
}

bool GetSyncWithRetry(const std::wstring& url, std::vector<char>& output, const Params& params,
                      unsigned int attempts, unsigned int timeout) {
  // The attempts follow one another without a pause; with 0 attempts nothing is sent and the
  // result is false.
  for (unsigned int i = 0; i < attempts; ++i) {
    // A failed attempt may have left part of a body, to which the next one would append.
    output.clear();
    if (GetSync(url, output, params, timeout)) return true;
  }
  return false;
}

void GetAsyn(const std::wstring& url, const HttpResponseCallback& callback, const Params& params,
             unsigned int timeout) {
  // The arguments are captured by value because the caller's references may be gone when the task
  // runs. The body lives in the task, hence the data pointer is valid only until the callback
  // returns.
  base::TaskManagerInstance().AddTask([url, callback, params, timeout] {
    std::vector<char> body;
    const bool ok = GetSync(url, body, params, timeout);
    CallBack(callback, ok, body);
  });
}

void GetAsynWithRetry(const std::wstring& url, const HttpResponseCallback& callback, const Params& params,
                      unsigned int attempts, unsigned int timeout) {
  base::TaskManagerInstance().AddTask([url, callback, params, attempts, timeout] {
    std::vector<char> body;
    const bool ok = GetSyncWithRetry(url, body, params, attempts, timeout);
    CallBack(callback, ok, body);
  });
}

bool PostSync(const std::wstring& url, std::vector<char>& output, const Params& params, unsigned int timeout) {
  const std::string u = Utf8(url);
  if (!UsableUrl(u)) return false;
  return OriPostBuff(u, output, params, timeout);
}

void PostAsyn(const std::wstring& url, const HttpResponseCallback& callback, const Params& params,
              unsigned int timeout) {
  base::TaskManagerInstance().AddTask([url, callback, params, timeout] {
    std::vector<char> body;
    const bool ok = PostSync(url, body, params, timeout);
    CallBack(callback, ok, body);
  });
}

namespace {

// Reports a cut at the size limit apart from other failures, so that the retry loop knows when
// another attempt is pointless. The flag is reset first because a refused URL returns before
// anything else sets it.
bool DownloadWithin(const std::wstring& url, const std::wstring& path, const Params& params, unsigned int timeout,
                    unsigned long long max_bytes, bool* too_large) {
  *too_large = false;
  const std::string u = Utf8(url);
  const std::string p = Ansi(path);
  if (!UsableUrl(u)) return false;
  return OriDownloadFile(u, p, params, timeout, max_bytes, too_large);
}

}  // namespace

bool DownloadFileSync(const std::wstring& url, const std::wstring& path, const Params& params, unsigned int timeout,
                      unsigned long long max_bytes) {
  bool too_large = false;
  return DownloadWithin(url, path, params, timeout, max_bytes, &too_large);
}

bool DownloadFileSyncWithRetry(const std::wstring& url, const std::wstring& path, const Params& params,
                               unsigned int attempts, unsigned int timeout, unsigned long long max_bytes) {
  // Each attempt writes a temporary file of its own and removes it on failure, so nothing carries
  // over to the next.
  for (unsigned int i = 0; i < attempts; ++i) {
    bool too_large = false;
    if (DownloadWithin(url, path, params, timeout, max_bytes, &too_large)) return true;
    // The same file would only be cut again.
    if (too_large) return false;
  }
  return false;
}

void DownloadFileAsyn(const std::wstring& url, const std::wstring& path, const HttpDownloadCallback& callback,
                      const Params& params, unsigned int timeout, unsigned long long max_bytes) {
  base::TaskManagerInstance().AddTask([url, path, callback, params, timeout, max_bytes] {
    const bool ok = DownloadFileSync(url, path, params, timeout, max_bytes);
    if (callback) callback(ok);
  });
}

network::DownloadReport network::DownloadFileChecked(const std::wstring& url, const std::wstring& path,
                                                     const network::DownloadCheck& check) {
  const std::string u = Utf8(url);
  const std::string expected = NormalDigest(check.sha256);
  // An empty result for a digest that was given means it is malformed. Refusing here avoids
  // fetching a file under a check that could not be made.
  if (!UsableUrl(u) || (!check.sha256.empty() && expected.empty())) {
    network::DownloadReport refused;
    refused.outcome = network::DownloadOutcome::Refused;
    return refused;
  }
  return OriDownloadChecked(u, Ansi(path), check, expected);
}

bool UploadFileSync(const std::wstring& url, const std::wstring& path, std::vector<char>& output,
                    const Params& params, unsigned int timeout) {
  const std::string u = Utf8(url);
  const std::string p = Ansi(path);
  if (!UsableUrl(u)) return false;
  struct stat st;
  // Missing paths and directories are turned away before a form is built. stat follows symbolic
  // links, so a link to a regular file is accepted.
  if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return OriUploadFile(u, p, output, params, timeout);
}

bool network::UploadFileLimited(const std::wstring& url, const std::wstring& path, std::vector<char>& output,
                                const Params& params, unsigned int timeout, unsigned long long low_speed_bytes,
                                std::chrono::milliseconds low_speed_time) {
  const std::string u = Utf8(url);
  const std::string p = Ansi(path);
  if (!UsableUrl(u)) return false;
  struct stat st;
  if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // With `low_speed_bytes` or `low_speed_time` at 0 the speed rule is off and this behaves like
  // UploadFileSync.
  return OriUploadFile(u, p, output, params, timeout, low_speed_bytes, low_speed_time);
}

void UploadFileAsyn(const std::wstring& url, const std::wstring& path, const HttpResponseCallback& callback,
                    const Params& params, unsigned int timeout) {
  base::TaskManagerInstance().AddTask([url, path, callback, params, timeout] {
    std::vector<char> body;
    const bool ok = UploadFileSync(url, path, body, params, timeout);
    CallBack(callback, ok, body);
  });
}

bool CheckResult(const std::vector<char>& body) {
  // The size is checked before the body is scanned; an empty body counts as a failed reply.
  if (body.empty() || body.size() > network::reply::kMaxReplyBytes) return false;
  const network::detail::TopLevelErrno found = network::detail::ReadTopLevelErrno(body.data(), body.size());
  int code = 0;
  // `code` is compared only after ReadErrno has accepted the value. {"errno":0} gives true, while
  // {"errno":"0"}, {"errno":5} and {} give false.
  return found.json && network::reply::ReadErrno(found.kind, found.number, &code) && code == 0;
}
