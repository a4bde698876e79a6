#include "base/ProgramLog.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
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

// What an append needs of the state: copied under the state lock, or, for
// the lines of the open log, kept under the file lock.
struct FileTarget {
  std::shared_ptr<const std::string> path;  // the open log's, shared: no copy a line
  unsigned long flags = 0;
  unsigned long max_size = 0;
  unsigned long tail = 0;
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
  // One number per opening (never 0): a line formatted while its log closed,
  // or closed and opened again, is dropped.
  std::uint64_t generation = 0;
  // The project name as the file holds it (UTF-16LE), for the line prefix.
  std::string project_bytes;

  // Serialises every append to the file and guards `file`, `path_ref`,
  // `line_target` and the counts below.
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
  // What the unbuffered lines of the open log append to, and its opening's
  // number (0 while closed).
  FileTarget line_target;
  std::uint64_t line_generation = 0;
  // The open log's path, set while it opens and closes (under both locks).
  std::shared_ptr<const std::string> path_ref;

  // Line buffer (the file's bytes) and its flush thread (only when opened
  // with a buffer); the capacity counts UTF-16 units.
  std::string buffer;
  std::size_t buffer_capacity = 0;
  bool buffered = false;
  std::thread flusher;
  std::condition_variable stop_signal;
  bool stop = false;
  // Set by the one CloseProgramLog that does the closing; others return.
  bool closing = false;
};

// Forks seen in this process: a forked child's thread has another id.
std::atomic<unsigned> g_forks{0};

LogState& State() {
  static LogState* state = [] {
    ::pthread_atfork(nullptr, nullptr, [] { g_forks.fetch_add(1, std::memory_order_relaxed); });
    return new LogState;  // lives until exit: threads may log late
  }();
  return *state;
}

// The calling thread's id, asked of the kernel once a thread (and again in
// a forked child): that system call cost as much as the rest of a line.
unsigned long LogThreadId() {
  thread_local unsigned long id = 0;
  thread_local unsigned forks = 0;
  const unsigned now = g_forks.load(std::memory_order_relaxed);
  if (id == 0 || forks != now) {
    id = base::CurrentThreadId();
    forks = now;
  }
  return id;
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
// empty or past its limit.  Cuts it first if it must; starts it with its BOM;
// appends with O_APPEND, as the lines do.
// Caller holds `file_lock`.
void AppendAlone(const FileTarget& s, int kind, std::string bytes) {
  if (!s.path) return;
  const int fd = OpenLogFile(*s.path, 0);  // not O_APPEND: the cut writes at 0
  if (fd < 0) return;
  ::flock(fd, LOCK_EX);
  if (kind & s.flags & 7) SizeCheck(s, fd);
  struct stat st;
  if (::fstat(fd, &st) == 0 && st.st_size == 0) bytes = Bom(s.flags) + bytes;
  // Appended by the kernel: other copies write their lines without the lock,
  // and a write at an end looked up before would land on the line one of
  // them added meanwhile.
  const int mode = ::fcntl(fd, F_GETFL);
  if (mode < 0 || ::fcntl(fd, F_SETFL, mode | O_APPEND) != 0) ::lseek(fd, 0, SEEK_END);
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
void AppendLine(LogState& state, std::uint64_t generation, const std::string& bytes) {
  std::unique_lock<std::mutex> file(state.file_lock);
  // A line formatted while its log closed (or opened again) is dropped.
  if (state.line_generation != generation) return;
  const FileTarget& s = state.line_target;
  if (!s.path) return;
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
  std::string pending;  // swapped with the buffer: the two take turns, no reallocation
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
    if (!pending.empty()) {
      std::lock_guard<std::mutex> file(s->file_lock);
      AppendAlone(target, kLine, pending);
    }
    pending.clear();
    if (stop) return;
  }
}

// One character of a line's text as the UTF-16 units the line holds, each
// handed to `put`: a line break inside the text as the two characters \r
// or \n, anything else as base::WideToUtf16 writes it.
template <class Put>
void PutLineChar(wchar_t c, Put&& put) {
  if (c == L'\n' || c == L'\r') {
    put(u'\\');
    put(c == L'\n' ? u'n' : u'r');
    return;
  }
  base::PutUtf16(c, put);
}

// A line's bytes as the file holds them (UTF-16LE), written in one pass
// into a string sized once for the longest line its parts can make.
class LineBytes {
 public:
  // Room for the prefix, `raw` bytes and `text_chars` characters of text
  // (each at most two units, a surrogate pair or an escaped line break).
  LineBytes(std::size_t raw, std::size_t text_chars) {
    bytes_.resize(128 + raw + 4 * text_chars);
    at_ = &bytes_[0];
  }

  void Ascii(const char* text, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) Put(static_cast<unsigned char>(text[i]));
  }
  // `value` right-aligned in `width` characters, as "%*u" writes it.
  void Number(std::uint64_t value, int width) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value);
    for (int pad = width - n; pad > 0; --pad) Put(' ');
    while (n > 0) Put(static_cast<unsigned char>(digits[--n]));
  }
  // Milliseconds as seconds, as "%10.3f" writes them.
  void Seconds(std::uint64_t ms) {
    const unsigned part = static_cast<unsigned>(ms % 1000);
    Number(ms / 1000, 10 - 4);
    Put('.');
    Put(static_cast<char16_t>('0' + part / 100));
    Put(static_cast<char16_t>('0' + part / 10 % 10));
    Put(static_cast<char16_t>('0' + part % 10));
  }
  void Raw(const std::string& bytes) {
    std::memcpy(at_, bytes.data(), bytes.size());
    at_ += bytes.size();
  }
  // Text with its line breaks escaped (PutLineChar).
  void OneLine(const wchar_t* text, std::size_t end) {
    for (std::size_t i = 0; i < end; ++i) PutLineChar(text[i], [this](char16_t unit) { Put(unit); });
  }

  std::size_t Units() const { return static_cast<std::size_t>(at_ - bytes_.data()) / 2; }
  // The line, once written.
  std::string& Done() {
    bytes_.resize(static_cast<std::size_t>(at_ - bytes_.data()));
    return bytes_;
  }

 private:
  void Put(char16_t unit) {
    at_[0] = static_cast<char>(unit & 0xFF);
    at_[1] = static_cast<char>(unit >> 8);
    at_ += 2;
  }
  std::string bytes_;
  char* at_;
};

// What stands for the part of a string argument cut off to fit a line.
constexpr wchar_t kCutMarker[] = L"\u2026[cut]";

// The UTF-16 units `text` takes in a line (PutLineChar).
std::size_t LineUnits(const wchar_t* text, std::size_t size) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < size; ++i) PutLineChar(text[i], [&units](char16_t) { ++units; });
  return units;
}

// A line too long for the file is cut in its string arguments, the text from
// outside (a URL, a reply): the longest first, each to what the line needs,
// ending in the marker.  False when the text fits in `room` units, or when
// no cut makes it fit.
bool FitStrings(const wchar_t* text, std::size_t size, const std::vector<base::FormattedString>& strings,
                std::size_t room, std::wstring& fitted) {
  if (2 * size <= room) return false;
  const std::size_t total = LineUnits(text, size);
  if (total <= room) return false;
  std::size_t excess = total - room;
  const std::size_t marker = LineUnits(kCutMarker, std::size(kCutMarker) - 1);
  struct Cut {
    std::size_t begin, size, units, keep;
  };
  std::vector<Cut> cuts;
  for (const base::FormattedString& s : strings) {
    const std::size_t begin = std::min(s.begin, size);
    const std::size_t end = std::min(s.begin + s.size, size);
    cuts.push_back(Cut{begin, end - begin, LineUnits(text + begin, end - begin), end - begin});
  }
  std::vector<std::size_t> order(cuts.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return cuts[a].units > cuts[b].units; });
  for (std::size_t i : order) {
    Cut& c = cuts[i];
    if (excess == 0 || c.units <= marker) break;
    const std::size_t budget = c.units > marker + excess ? c.units - marker - excess : 0;
    std::size_t kept = 0;
    c.keep = 0;
    while (c.keep < c.size) {
      const std::size_t unit = LineUnits(text + c.begin + c.keep, 1);
      if (kept + unit > budget) break;
      kept += unit;
      ++c.keep;
    }
    const std::size_t saved = c.units - kept - marker;
    excess = saved >= excess ? 0 : excess - saved;
  }
  if (excess > 0) return false;
  fitted.clear();
  std::size_t at = 0;
  for (const Cut& c : cuts) {
    fitted.append(text + at, c.begin + c.keep - at);
    if (c.keep < c.size) fitted += kCutMarker;
    at = c.begin + c.size;
  }
  fitted.append(text + at, size - at);
  return true;
}

// `strings`: the places of the text's string arguments, which may be cut to
// fit the line (FitStrings); without them a text too long is dropped.
void WriteLine(long bits, const wchar_t* text, std::size_t size,
               const std::vector<base::FormattedString>* strings = nullptr) {
  LogState& s = State();
  const std::uint64_t now_ms = MonotonicMs();
  unsigned long flags;
  std::uint64_t open_ms;
  std::uint64_t generation;
  std::string project;
  bool buffered;
  {
    std::lock_guard<std::mutex> lock(s.lock);
    if (!s.open || (bits & s.mask) == 0) return;
    flags = s.flags;
    open_ms = s.open_ms;
    generation = s.generation;
    if ((flags & kFlagTimes) && (flags & kFlagProjectName)) project = s.project_bytes;
    buffered = s.buffered;
  }
  // Every entry is one line of the file: line breaks that end the text are
  // dropped (and those inside it escaped).  A text too long for a line
  // however it is written is dropped at once, unless it can be cut.
  while (size > 0 && (text[size - 1] == L'\n' || text[size - 1] == L'\r')) --size;
  const bool cuttable = strings && !strings->empty();
  if (size >= kLineChars && !cuttable) return;
  // Formatted outside the locks: writers of many threads only queue for the file.
  LineBytes line(project.size(), size);
  if (flags & kFlagTimes) {
    line.Number(static_cast<std::uint32_t>(now_ms), 10);
    line.Ascii(" ", 1);
    line.Seconds(now_ms >= open_ms ? now_ms - open_ms : 0);
    line.Ascii(" ", 1);
    if (flags & kFlagProjectName) {
      line.Raw(project);
      if (flags & kFlagThreadId) {
        line.Ascii("<", 1);
        line.Number(static_cast<unsigned>(LogThreadId()), 0);
        line.Ascii(">", 1);
      }
      line.Ascii(":: ", 3);
    }
  }
  std::wstring fitted;
  const std::size_t used = line.Units() + 2;  // the prefix and "\r\n"
  if (cuttable && used < kLineChars && FitStrings(text, size, *strings, kLineChars - 1 - used, fitted)) {
    text = fitted.data();
    size = fitted.size();
  }
  line.OneLine(text, size);
  line.Ascii("\r\n", 2);
  if (line.Units() >= kLineChars) return;  // never cut a line: drop it whole
  std::string& bytes = line.Done();
  if (flags & kFlagScramble) Scramble(bytes);
  if (buffered) {
    std::lock_guard<std::mutex> lock(s.lock);
    // Closed, or closed and opened again, while the line was formatted.
    if (!s.open || s.generation != generation) return;
    if ((s.buffer.size() + bytes.size()) / 2 + 1 < s.buffer_capacity) s.buffer += bytes;
    return;
  }
  AppendLine(s, generation, bytes);
}

// A formatted text longer than a line can hold is dropped whole, unless its
// string arguments make it long: those are cut to fit.
void WriteFormatted(long bits, const wchar_t* format, va_list args) {
  if (!format) return;
  std::wstring text;
  // The line's own: a buffer a thread kept would be held, between lines, by
  // that thread's storage alone.
  std::vector<base::FormattedString> strings;
  if (base::VFormatWide(text, kLineChars, format, args, &strings)) WriteLine(bits, text.data(), text.size(), &strings);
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
  s.project_bytes = Bytes(base::WideToUtf16(s.project));
  static std::uint64_t openings = 0;
  s.generation = ++openings;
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

  {
    std::lock_guard<std::mutex> file_lock(s.file_lock);
    s.line_target = TargetOf(s);
    s.line_generation = s.generation;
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

void WriteProgramLogNoMask(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  WriteFormatted(-1, format, args);
  va_end(args);
}

void WriteProgramLogString(long bits, const wchar_t* text) { WriteLine(bits, text ? text : L"", text ? std::wcslen(text) : 0); }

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
  WriteLine(bits, text.data(), text.size());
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
  if (!s.buffer.empty()) {
    std::lock_guard<std::mutex> file(s.file_lock);
    AppendAlone(TargetOf(s), kLine, s.buffer);
  }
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
  s.project_bytes.clear();
  std::lock_guard<std::mutex> file(s.file_lock);
  s.path_ref.reset();
  s.line_target = FileTarget{};
  s.line_generation = 0;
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
