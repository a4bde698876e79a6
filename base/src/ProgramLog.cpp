#include "base/ProgramLog.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/MainThread.h"
#include "base/Utf.h"
#include "base/WideFormat.h"
#include "base/Xdg.h"

namespace {

constexpr unsigned long kFlagOpen = 0x80000000ul;
constexpr unsigned long kFlagScramble = 0x40000000ul;
constexpr unsigned long kFlagProjectName = 0x20000000ul;
constexpr unsigned long kFlagThreadId = 0x10000000ul;
constexpr unsigned long kFlagTimes = 0x08000000ul;
constexpr unsigned long kDefaultFlags = 0xB8000004ul;
constexpr unsigned long kDefaultMax = 0x500000ul;
constexpr unsigned long kDefaultTail = 0x200000ul;
constexpr std::size_t kLineChars = 10240;  // a line holds at most 10 239 UTF-16 units
constexpr unsigned long kDefaultBufferChars = 102400;
constexpr unsigned long kMaxBufferChars = 0xA00000;
constexpr unsigned char kScrambleKey = 0xA7;

enum Kind { kLine = 4, kStartHeader = 5, kEndHeader = 6 };

std::uint64_t MonotonicMs() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::string ExePath() {
  std::vector<char> buffer(4096);
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
}

// The program file's name without folder and extension.
std::wstring ExeStem() { return base::Utf8ToWide(std::filesystem::path(ExePath()).stem().string()); }

std::string ExeDir() { return std::filesystem::path(ExePath()).parent_path().string(); }

std::string PathFor(const wchar_t* project, const wchar_t* file) {
  if (file && *file) {
    std::string given = base::WideToUtf8(file);
    if (given[0] == '/') return given;
    return ExeDir() + "/" + given;
  }
  std::wstring name = project && *project ? std::wstring(project) : ExeStem();
  return ExeDir() + "/log/" + base::WideToUtf8(name) + ".LOG";
}

// An open log file; closed when the last line being written to it is done.
struct LogFile {
  explicit LogFile(int fd) : fd(fd) {}
  ~LogFile() { ::close(fd); }
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;
  const int fd;
};

struct LogState {
  std::mutex lock;
  bool open = false;
  long mask = 0;
  unsigned long flags = 0;
  unsigned long max_size = 0;
  unsigned long tail = 0;
  std::wstring project;
  std::string path;
  std::uint64_t open_ms = 0;
  std::uint32_t open_tick = 0;

  // Serialises every append to the file and guards `file`, `path_ref` and
  // the counts below.
  // Taken after `lock` by the headers, alone by unbuffered writers and the
  // flush thread, so buffered writers never wait for the file.
  std::mutex file_lock;
  // The log file, kept open between lines; opened again when the path
  // changes or the file was removed.
  std::shared_ptr<LogFile> file;
  // Lines and bytes written since the file was last looked at (its size for
  // the cut, whether it was removed): once per so many, not every line.
  unsigned lines_unchecked = 0;
  std::size_t bytes_unchecked = 0;
  // What the line prefix needs, set while the log opens and closes (under
  // `lock`); a writer formats its line with a copy, outside every lock.
  std::shared_ptr<const std::wstring> project_ref;
  std::shared_ptr<const std::string> path_ref;

  // Line buffer and its flush thread (only when opened with a buffer).
  std::u16string buffer;
  std::size_t buffer_capacity = 0;
  bool buffered = false;
  std::thread flusher;
  std::condition_variable stop_signal;
  bool stop = false;
  // Set by the one CloseProgramLog that does the closing; others return.
  bool closing = false;
};

LogState& State() {
  static LogState* state = new LogState;  // lives until exit: threads may log late
  return *state;
}

void Scramble(std::string& bytes) {
  for (char& c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b != 0 && b != kScrambleKey) c = static_cast<char>(b ^ kScrambleKey);
  }
}

std::string Bytes(const std::u16string& text) {
  std::string out;
  out.resize(text.size() * 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    out[2 * i] = static_cast<char>(text[i] & 0xFF);
    out[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return out;
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string Bom(unsigned long flags) {
  std::string bom("\xFF\xFE", 2);
  if (flags & kFlagScramble) Scramble(bom);
  return bom;
}

// What an append needs of the state, copied under the state lock.
struct FileTarget {
  std::shared_ptr<const std::string> path;  // the open log's, shared: no copy a line
  unsigned long flags = 0;
  unsigned long max_size = 0;
  unsigned long tail = 0;
};

FileTarget TargetOf(const LogState& s) { return FileTarget{s.path_ref, s.flags, s.max_size, s.tail}; }

void SizeCheck(const FileTarget& s, int fd) {
  struct stat st;
  if (s.max_size == 0 || ::fstat(fd, &st) != 0 || static_cast<unsigned long>(st.st_size) <= s.max_size) return;
  std::string kept;
  if (s.tail) {
    kept.resize(s.tail);
    ssize_t n = ::pread(fd, kept.data(), kept.size(), st.st_size - static_cast<off_t>(s.tail));
    if (n != static_cast<ssize_t>(kept.size())) return;  // leave it; the next write tries again
  }
  const std::string head = Bom(s.flags) + kept;
  if (::pwrite(fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size())) return;
  if (::ftruncate(fd, static_cast<off_t>(head.size())) != 0) return;
}

int OpenLogFile(const std::string& path, int mode) {
  const int flags = O_RDWR | O_CREAT | O_CLOEXEC | mode;
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0 && errno == EACCES) {
    ::chmod(path.c_str(), 0644);
    fd = ::open(path.c_str(), flags, 0644);
  }
  return fd;
}

// Opens the file for this append alone, under its lock: the headers, the
// buffered log's flushes (a block at a time) and a line that finds the file
// empty or past its limit.  Cuts it first if it must; starts it with its BOM.
// Caller holds `file_lock`.
void AppendAlone(const FileTarget& s, int kind, std::string bytes) {
  if (!s.path) return;
  const int fd = OpenLogFile(*s.path, 0);  // not O_APPEND: the cut writes at 0
  if (fd < 0) return;
  ::flock(fd, LOCK_EX);
  if (kind & s.flags & 7) SizeCheck(s, fd);
  struct stat st;
  if (::fstat(fd, &st) == 0 && st.st_size == 0) bytes = Bom(s.flags) + bytes;
  ::lseek(fd, 0, SEEK_END);
  WriteAll(fd, bytes);
  ::close(fd);
}

std::string FileBytes(const FileTarget& s, const std::u16string& text) {
  std::string bytes = Bytes(text);
  if (s.flags & kFlagScramble) Scramble(bytes);
  return bytes;
}

void Append(LogState& state, const FileTarget& s, int kind, const std::u16string& text) {
  std::lock_guard<std::mutex> file(state.file_lock);
  AppendAlone(s, kind, FileBytes(s, text));
}

constexpr unsigned kLinesBetweenChecks = 32;
constexpr std::size_t kBytesBetweenChecks = 32 * 1024;

// A line of the unbuffered log: one write(2) to the file kept open with
// O_APPEND, so lines of other copies of the program writing the same file
// never mix, and the write runs outside every lock of ours.  Every so many
// lines or bytes the file is looked at: one removed meanwhile is made
// again, and one past its limit is cut (a small limit is looked at before
// nearly every line, the usual 5 MB after 32 KB, so it passes its limit by
// a line or by under 1 %).  A line another copy appends in the instant of
// a cut can be lost with the cut part.
void AppendLine(LogState& state, const FileTarget& s, const std::u16string& text) {
  if (!s.path) return;
  const std::string bytes = FileBytes(s, text);
  std::unique_lock<std::mutex> file(state.file_lock);
  // A line formatted while its log closed (or opened again) is dropped.
  if (state.path_ref != s.path) return;
  const std::size_t budget =
      s.max_size ? std::min<std::size_t>(kBytesBetweenChecks, s.max_size / 16) : kBytesBetweenChecks;
  const bool look = !state.file || state.lines_unchecked >= kLinesBetweenChecks ||
                    state.bytes_unchecked + bytes.size() > budget;
  if (look) {
    struct stat st;
    if (state.file && (::fstat(state.file->fd, &st) != 0 || st.st_nlink == 0)) state.file.reset();
    if (!state.file) {
      const int fd = OpenLogFile(*s.path, O_APPEND);
      if (fd < 0) return;
      state.file = std::make_shared<LogFile>(fd);
      if (::fstat(fd, &st) != 0) st.st_size = 0;
    }
    state.lines_unchecked = 0;
    state.bytes_unchecked = 0;
    const bool cut = (kLine & s.flags & 7) && s.max_size && static_cast<unsigned long>(st.st_size) > s.max_size;
    if (st.st_size == 0 || cut) {
      AppendAlone(s, kLine, bytes);
      return;
    }
  }
  ++state.lines_unchecked;
  state.bytes_unchecked += bytes.size();
  // The kernel orders appends; the file stays open while this one writes.
  const std::shared_ptr<LogFile> open = state.file;
  file.unlock();
  WriteAll(open->fd, bytes);
}

std::wstring Format(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  std::wstring out;
  base::VFormatWide(out, kLineChars * 4, format, args);
  va_end(args);
  return out;
}

std::wstring DateTimeText(std::uint32_t tick) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return Format(L"%10u %04d-%02d-%02d %02d:%02d:%02d\r\n", tick, local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

std::wstring PathLine(const LogState&) {
  return Format(L"Project Path<%u.%u>: %s\r\n", static_cast<unsigned>(::getpid()),
                static_cast<unsigned>(base::CurrentThreadId()), base::Utf8ToWide(ExePath()).c_str());
}

// The state lock is held only to take the buffered text; the file work runs
// without it, so writers keep filling the buffer meanwhile.
void FlushLoop(LogState* s) {
  std::u16string pending;  // swapped with the buffer: the two take turns, no reallocation
  for (;;) {
    FileTarget target;
    bool stop;
    {
      std::unique_lock<std::mutex> lock(s->lock);
      s->stop_signal.wait_for(lock, std::chrono::milliseconds(500), [s] { return s->stop; });
      pending.swap(s->buffer);
      target = TargetOf(*s);
      stop = s->stop;
    }
    if (!pending.empty()) Append(*s, target, kLine, pending);
    pending.clear();
    if (stop) return;
  }
}

// Every entry is one line of the file: line breaks that end the text are
// dropped and those inside it are written as the two characters \r or \n.
void AppendOneLine(std::wstring& line, const std::wstring& text) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == L'\n' || text[end - 1] == L'\r')) --end;
  line.reserve(line.size() + end + 2);
  for (std::size_t from = 0; from < end;) {
    std::size_t at = text.find_first_of(L"\r\n", from);
    if (at == std::wstring::npos || at > end) at = end;
    line.append(text, from, at - from);
    if (at == end) break;
    line += text[at] == L'\n' ? L"\\n" : L"\\r";
    from = at + 1;
  }
}

void WriteLine(long bits, const std::wstring& text) {
  LogState& s = State();
  const std::uint64_t now_ms = MonotonicMs();
  const unsigned long tid = base::CurrentThreadId();
  unsigned long flags;
  std::uint64_t open_ms;
  std::shared_ptr<const std::wstring> project;
  bool buffered;
  FileTarget target;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    if (!s.open || (bits & s.mask) == 0) return;
    flags = s.flags;
    open_ms = s.open_ms;
    project = s.project_ref;
    buffered = s.buffered;
    if (!buffered) target = TargetOf(s);
  }
  // Formatted outside the locks: writers of many threads only queue for the file.
  std::wstring line;
  if (flags & kFlagTimes) {
    // The prefix is ASCII but for the project name: formatted narrow, which
    // costs a fraction of the wide formatter.
    const double seconds = static_cast<double>(now_ms - open_ms) / 1000.0;
    char prefix[64];
    int n = std::snprintf(prefix, sizeof prefix, "%10u %10.3f ", static_cast<std::uint32_t>(now_ms), seconds);
    line.reserve(64 + text.size());
    line.append(prefix, prefix + (n > 0 ? std::min<int>(n, sizeof prefix - 1) : 0));
    if (flags & kFlagProjectName) {
      line += *project;
      if (flags & kFlagThreadId) {
        n = std::snprintf(prefix, sizeof prefix, "<%u>", static_cast<unsigned>(tid));
        line.append(prefix, prefix + (n > 0 ? std::min<int>(n, sizeof prefix - 1) : 0));
      }
      line += L":: ";
    }
  }
  AppendOneLine(line, text);
  line += L"\r\n";
  const std::u16string units = base::WideToUtf16(line);
  if (units.size() >= kLineChars) return;  // never cut a line: drop it whole
  if (buffered) {
    std::lock_guard<std::mutex> lock(s.lock);
    // Closed, or closed and opened again, while the line was formatted.
    if (!s.open || s.project_ref != project) return;
    if (s.buffer.size() + units.size() + 1 < s.buffer_capacity) s.buffer += units;
    return;
  }
  AppendLine(s, target, units);
}

// A formatted text longer than a line can hold is dropped whole.
void WriteFormatted(long bits, const wchar_t* format, va_list args) {
  if (!format) return;
  std::wstring text;
  if (base::VFormatWide(text, kLineChars, format, args)) WriteLine(bits, text);
}

void ResetLocked(LogState& s) {
  s.open = false;
  s.mask = 0;
  s.flags = 0;
  s.max_size = 0;
  s.tail = 0;
  s.project.clear();
  s.path.clear();
  s.buffer.clear();
  s.buffered = false;
  s.buffer_capacity = 0;
  s.stop = false;
  s.closing = false;
}

}  // namespace

extern "C" {

void InitLog(const wchar_t* maker, const wchar_t* product, const wchar_t* name) {
  std::string folder = base::xdg::DataHome();
  if (folder.empty()) return;
  if (maker && *maker) folder += "/" + base::WideToUtf8(maker);
  if (product && *product) folder += "/" + base::WideToUtf8(product);
  const std::wstring stem = name ? std::wstring(name) : ExeStem();
  const std::wstring path = base::Utf8ToWide(folder + "/log/" + base::WideToUtf8(stem) + ".log");
  InitProgramLog(-1, kDefaultFlags, 0, kDefaultMax, kDefaultTail, nullptr, path.c_str());
}

int InitProgramLog(long mask, unsigned long flags, unsigned long buffer_chars, unsigned long max_size,
                   unsigned long kept_tail, const wchar_t* project_name, const wchar_t* file) {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.lock);
  if (s.open) return 0;
  ResetLocked(s);
  if (!(flags & kFlagOpen)) return 0;
  s.mask = mask;
  s.flags = flags;
  s.max_size = max_size;
  s.tail = kept_tail < max_size ? kept_tail : 0;
  s.open_ms = MonotonicMs();
  s.open_tick = static_cast<std::uint32_t>(s.open_ms);
  s.project = project_name && *project_name ? std::wstring(project_name) : ExeStem();
  s.project_ref = std::make_shared<const std::wstring>(s.project);
  s.path = PathFor(s.project.c_str(), file);
  {
    std::lock_guard<std::mutex> file_lock(s.file_lock);
    s.path_ref = std::make_shared<const std::string>(s.path);
  }

  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(s.path).parent_path(), ec);

  if (buffer_chars) {
    unsigned long capacity = buffer_chars == static_cast<unsigned long>(-1) ? kDefaultBufferChars : buffer_chars;
    if (capacity > kMaxBufferChars) capacity = kMaxBufferChars;
    s.buffer_capacity = capacity;
    s.buffered = true;
    try {
      s.buffer.reserve(capacity);
      s.flusher = std::thread(FlushLoop, &s);
    } catch (...) {
      ResetLocked(s);
      return 0;
    }
  }

  s.open = true;
  std::wstring header = L"\r\n\r\n";
  if (s.flags & kFlagProjectName) header += Format(L"Project Name: %s\r\n", s.project.c_str());
  header += PathLine(s);
  if (s.flags & kFlagTimes) header += L"Start Time: " + DateTimeText(s.open_tick);
  header += L"\r\n";
  Append(s, TargetOf(s), kStartHeader, base::WideToUtf16(header));
  return 0;
}

int InitProgramLogEx(long mask, const wchar_t* project_name, const wchar_t* file) {
  return InitProgramLog(mask, kDefaultFlags, 0, kDefaultMax, kDefaultTail, project_name, file);
}

int InitProgramLogExByBuf(long mask, const wchar_t* project_name, const wchar_t* file) {
  return InitProgramLog(mask, kDefaultFlags, kDefaultBufferChars, kDefaultMax, kDefaultTail, project_name, file);
}

void WriteProgramLog(long bits, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  WriteFormatted(bits, format, args);
  va_end(args);
}

void WriteProgramLogNoMask(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  WriteFormatted(-1, format, args);
  va_end(args);
}

void WriteProgramLogString(long bits, const wchar_t* text) { WriteLine(bits, text ? std::wstring(text) : std::wstring()); }

void WriteProgramLogBin(long bits, const wchar_t* before, const wchar_t* after, const unsigned short* values,
                        unsigned long count) {
  std::wstring text = before ? before : L"";
  if (values) {
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    for (unsigned long i = 0; i < count && text.size() < kLineChars; ++i) {
      if (i) text += L' ';
      for (int shift = 12; shift >= 0; shift -= 4) text += kHex[(values[i] >> shift) & 0xF];
    }
  }
  if (after) text += after;
  WriteLine(bits, text);
}

void DeleteProgramLog(const wchar_t* project_name, const wchar_t* file) {
  if (!(project_name && *project_name) && !(file && *file)) return;
  const std::string path = PathFor(project_name, file);
  ::chmod(path.c_str(), 0644);
  ::unlink(path.c_str());
}

void FlushProgramLog() {}

void CloseProgramLog() {
  LogState& s = State();
  std::thread flusher;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    if (!s.open || s.closing) return;
    s.closing = true;
    s.stop = true;
    flusher.swap(s.flusher);
  }
  s.stop_signal.notify_all();
  // Joined, never abandoned: the thread works on this state's buffer.  Only
  // this caller holds it, so a second closer cannot join it again.
  if (flusher.joinable()) flusher.join();
  std::lock_guard<std::mutex> lock(s.lock);
  // Lines buffered after the flush thread's last turn still reach the file.
  if (!s.buffer.empty()) Append(s, TargetOf(s), kLine, s.buffer);
  s.buffered = false;
  s.buffer.clear();
  s.max_size = 0;
  s.tail = 0;
  std::wstring header = L"\r\n";
  if (s.flags & kFlagProjectName) header += Format(L"Project Name: %s\r\n", s.project.c_str());
  header += PathLine(s);
  if (s.flags & kFlagTimes) header += L"End Time: " + DateTimeText(static_cast<std::uint32_t>(MonotonicMs()));
  Append(s, TargetOf(s), kEndHeader, base::WideToUtf16(header));
  s.open = false;
  s.closing = false;
  s.path.clear();
  s.project_ref.reset();
  std::lock_guard<std::mutex> file(s.file_lock);
  s.path_ref.reset();
  s.file.reset();
}

}  // extern "C"

namespace base {
std::string ProgramLogPath() {
  LogState& s = State();
  std::lock_guard<std::mutex> lock(s.lock);
  return s.open ? s.path : std::string();
}
}  // namespace base
