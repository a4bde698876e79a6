#include "base/ProgramLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testsupport/TestEnv.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers' allocator count (g++ ships no header of it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

std::string LogPath(const std::string& name) {
  return testsupport::TestHome() + "/data/Hollorin/Quorvane/log/" + name + ".log";
}

std::wstring Decode(const std::string& bytes) { return testsupport::DecodeUtf16Le(bytes); }

std::vector<std::wstring> Lines(const std::wstring& text) {
  std::vector<std::wstring> lines;
  std::size_t start = 0;
  for (std::size_t pos; (pos = text.find(L"\r\n", start)) != std::wstring::npos; start = pos + 2) {
    lines.push_back(text.substr(start, pos - start));
  }
  return lines;
}

std::wstring LastLine(const std::string& path) {
  auto lines = Lines(Decode(testsupport::ReadFile(path)));
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (it->find(L":: ") != std::wstring::npos) return *it;
  }
  return L"";
}

struct LogGuard {
  ~LogGuard() { CloseProgramLog(); }
};

}  // namespace

TEST(ProgramLog, NewFileHasBomPrefixesAndUtf16Text) {
  LogGuard guard;
  InitLog(L"Hollorin", L"Quorvane", L"quorvane");
  const std::string path = LogPath("quorvane");
  EXPECT_EQ(path, base::ProgramLogPath());
  WriteProgramLogNoMask(L"version: %s", L"3.2.0");
  WriteProgramLogString(-1, L"行情 😀 ok");
  CloseProgramLog();

  const std::string bytes = testsupport::ReadFile(path);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ('\xFF', bytes[0]);
  EXPECT_EQ('\xFE', bytes[1]);
  const std::wstring text = Decode(bytes);
  EXPECT_NE(std::wstring::npos, text.find(L"Project Name: base_tests\r\n"));
  EXPECT_NE(std::wstring::npos, text.find(L"Start Time: "));
  EXPECT_NE(std::wstring::npos, text.find(L"End Time: "));
  const std::wregex line(LR"(^ *\d+ +\d+\.\d{3} base_tests<\d+>:: (.*)$)");
  std::vector<std::wstring> texts;
  for (const auto& l : Lines(text)) {
    std::wsmatch m;
    if (std::regex_match(l, m, line)) texts.push_back(m[1]);
  }
  EXPECT_EQ((std::vector<std::wstring>{L"version: 3.2.0", L"行情 😀 ok"}), texts);
  // The non-BMP character travels as a surrogate pair.
  EXPECT_NE(std::string::npos, bytes.find(std::string("\x3D\xD8\x00\xDE", 4)));
}

TEST(ProgramLog, ReopenAppendsWithoutSecondBomAndSecondInitIsIgnored) {
  LogGuard guard;
  InitLog(L"Hollorin", L"Quorvane", L"again");
  WriteProgramLogString(-1, L"one");
  InitLog(L"Other", L"Place", L"elsewhere");  // already open: no effect
  EXPECT_EQ(LogPath("again"), base::ProgramLogPath());
  CloseProgramLog();
  InitLog(L"Hollorin", L"Quorvane", L"again");
  WriteProgramLogString(-1, L"two");
  CloseProgramLog();
  const std::string bytes = testsupport::ReadFile(LogPath("again"));
  EXPECT_EQ(0u, bytes.find("\xFF\xFE"));
  EXPECT_EQ(std::string::npos, bytes.find("\xFF\xFE", 1));
  const std::wstring text = Decode(bytes);
  EXPECT_LT(text.find(L":: one"), text.find(L":: two"));
}

TEST(ProgramLog, WideFormatsWithSeveralConversions) {
  LogGuard guard;
  InitLog(L"Hollorin", L"Quorvane", L"fmt");
  WriteProgramLogNoMask(L"%s=%d %u [%10.3f] %s/%S %%", L"名称", -5, 7u, 3.14159, L"宽", "窄");
  CloseProgramLog();
  const std::wstring last = LastLine(LogPath("fmt"));
  EXPECT_NE(std::wstring::npos, last.find(L":: 名称=-5 7 [     3.142] 宽/窄 %")) << last;
}

// Each entry stays one line ending in CR LF, whatever breaks its text holds.
TEST(ProgramLog, EveryEntryIsOneLineEndingAsTheOthers) {
  LogGuard guard;
  InitLog(L"Hollorin", L"Quorvane", L"breaks");
  struct Case {
    const wchar_t* text;
    const wchar_t* line;
  };
  const Case cases[] = {
      {L"页面构造时长:12\n", L"页面构造时长:12"},
      {L"tail\r\n\n", L"tail"},
      {L"name = hi content = \n\x02hi", L"name = hi content = \\n\x02hi"},
      {L"a\r\nb", L"a\\r\\nb"},
      {L"\n", L""},
  };
  for (const Case& c : cases) WriteProgramLogString(-1, c.text);
  CloseProgramLog();
  const std::wstring text = Decode(testsupport::ReadFile(LogPath("breaks")));
  std::vector<std::wstring> entries;
  for (const std::wstring& line : Lines(text)) {
    const std::size_t at = line.find(L":: ");
    if (at != std::wstring::npos) entries.push_back(line.substr(at + 3));
  }
  ASSERT_EQ(std::size(cases), entries.size()) << std::string(text.begin(), text.end());
  for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(cases[i].line, entries[i]) << i;
  // No line break but the CR LF pairs that end the lines.
  std::wstring rest = text;
  for (std::size_t at; (at = rest.find(L"\r\n")) != std::wstring::npos;) rest.erase(at, 2);
  EXPECT_EQ(std::wstring::npos, rest.find_first_of(L"\r\n"));
}

TEST(ProgramLog, LineOfExactlyMaximumLengthIsKeptOneMoreIsDropped) {
  LogGuard guard;
  InitLog(L"Hollorin", L"Quorvane", L"len");
  const std::string path = LogPath("len");
  WriteProgramLogString(-1, L"x");
  const std::wstring probe = LastLine(path);
  const std::size_t prefix = probe.size() - 1;  // everything before the text
  const std::size_t fits = 10239 - prefix - 2;  // "\r\n" counts too
  WriteProgramLogString(-1, std::wstring(fits, L'a').c_str());
  WriteProgramLogString(-1, std::wstring(fits + 1, L'b').c_str());
  // A non-BMP character is two units: one fewer of them fits.
  WriteProgramLogString(-1, (std::wstring(fits - 1, L'c') + L"😀").c_str());
  CloseProgramLog();
  const std::wstring text = Decode(testsupport::ReadFile(path));
  EXPECT_NE(std::wstring::npos, text.find(std::wstring(fits, L'a') + L"\r\n"));
  EXPECT_EQ(std::wstring::npos, text.find(L"bbbb"));
  EXPECT_EQ(std::wstring::npos, text.find(L"cccc"));
}

// A string argument that would make the line too long is cut, with a
// marker, and the line is written: the longest argument first, the rest of
// the line whole, within the line's limit.
TEST(ProgramLog, AnOverlongArgumentIsCutWithAMarkerAndItsLineKept) {
  LogGuard guard;
  InitLog(L"Hollorin", L"Quorvane", L"cut");
  const std::wstring url = L"http://127.0.0.1/" + std::wstring(20000, L'u');
  const std::string narrow(15000, 'n');
  const std::wstring longer(9000, L'a');
  const std::wstring shorter(3000, L'b');
  std::wstring emoji;
  for (int i = 0; i < 6000; ++i) emoji += L"😀";
  struct Case {
    const char* name;
    std::function<void()> write;
    std::wstring head;  // the line's text up to the marker
    std::wstring tail;  // after it
  };
  const Case cases[] = {
      {"a refused URL", [&] { WriteProgramLogNoMask(L"package url refused: url = %s", url.c_str()); },
       L"package url refused: url = http://127.0.0.1/uuu", L""},
      {"a narrow argument, the text after it kept", [&] { WriteProgramLogNoMask(L"cmd: %S; code %d", narrow.c_str(), 7); },
       L"cmd: nnn", L"; code 7"},
      {"the longer of two", [&] { WriteProgramLogNoMask(L"%s -> %s.", longer.c_str(), shorter.c_str()); }, L"aaa",
       L" -> " + shorter + L"."},
      {"two units a character, with a width", [&] { WriteProgramLogNoMask(L"[%-3s]", emoji.c_str()); }, L"[😀😀",
       L"]"},
  };
  for (const Case& c : cases) c.write();
  CloseProgramLog();
  const std::vector<std::wstring> lines = Lines(Decode(testsupport::ReadFile(LogPath("cut"))));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::wstring& l) {
      const std::size_t at = l.find(L":: ");
      return at != std::wstring::npos && l.compare(at + 3, c.head.size(), c.head) == 0;
    });
    ASSERT_TRUE(line != lines.end()) << "no line";
    const std::size_t marker = line->find(L"…[cut]");
    ASSERT_NE(std::wstring::npos, marker);
    EXPECT_EQ(c.tail, line->substr(marker + 6));
    std::size_t units = 2;  // its "\r\n"
    for (wchar_t ch : *line) units += ch > 0xFFFF ? 2 : 1;
    EXPECT_LE(units, 10239u);
    EXPECT_GT(units, 10200u);  // cut no more than it had to
  }
}

TEST(ProgramLog, OversizedFileIsCutToItsTailBehindFreshBom) {
  const std::string path = LogPath("big");
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::string content("\xFF\xFE", 2);
  content.reserve(5242880 + 1024);
  for (std::size_t i = 0; content.size() < 5242880 + 100; ++i) content += static_cast<char>('A' + i % 26);
  std::ofstream(path, std::ios::binary) << content;
  const std::string tail = content.substr(content.size() - 2097152);

  LogGuard guard;
  InitLog(L"Hollorin", L"Quorvane", L"big");
  WriteProgramLogString(-1, L"after the cut");
  CloseProgramLog();
  const std::string bytes = testsupport::ReadFile(path);
  ASSERT_GT(bytes.size(), 2u + tail.size());
  EXPECT_EQ(std::string("\xFF\xFE", 2), bytes.substr(0, 2));
  EXPECT_EQ(tail, bytes.substr(2, tail.size()));
  EXPECT_NE(std::wstring::npos, Decode(bytes.substr(tail.size())).find(L"after the cut"));
}

TEST(ProgramLog, WithoutKeptTailCutLeavesOnlyTheBom) {
  const std::string path = testsupport::TestHome() + "/small.log";
  const std::wstring wide(path.begin(), path.end());
  LogGuard guard;
  // Bits 31 and 2 only: no prefixes, size check before every write.
  InitProgramLog(-1, 0x80000004, 0, 200, 400, L"p", wide.c_str());
  for (int i = 0; i < 6; ++i) WriteProgramLogString(-1, L"0123456789");
  const std::string bytes = testsupport::ReadFile(path);
  EXPECT_LE(bytes.size(), 200u + 24u);
  EXPECT_EQ(0u, bytes.find("\xFF\xFE"));
  CloseProgramLog();
}

TEST(ProgramLog, ClosedStatesWriteNothing) {
  const std::string path = testsupport::TestHome() + "/closed.log";
  const std::wstring wide(path.begin(), path.end());
  InitProgramLog(-1, 0x38000004, 0, 0, 0, L"p", wide.c_str());  // bit 31 missing
  EXPECT_EQ("", base::ProgramLogPath());
  WriteProgramLogString(-1, L"nothing");
  EXPECT_FALSE(std::filesystem::exists(path));

  LogGuard guard;
  InitProgramLogEx(0, L"p", wide.c_str());  // mask 0
  WriteProgramLogNoMask(L"masked %d", 1);
  CloseProgramLog();
  EXPECT_EQ(std::wstring::npos, Decode(testsupport::ReadFile(path)).find(L"masked"));
}

TEST(ProgramLog, WithoutTimeBitLinesCarryNoPrefixAndBinDumps) {
  const std::string path = testsupport::TestHome() + "/plain.log";
  const std::wstring wide(path.begin(), path.end());
  LogGuard guard;
  InitProgramLog(-1, 0xA0000004, 0, 0, 0, L"proj", wide.c_str());  // name bit on, time bit off
  WriteProgramLogString(-1, L"bare");
  const unsigned short values[] = {0x1A2B, 0x00FF};
  WriteProgramLogBin(-1, L"<", L">", values, 2);
  WriteProgramLogBin(-1, L"[", L"]", nullptr, 0);
  CloseProgramLog();
  const auto lines = Lines(Decode(testsupport::ReadFile(path)));
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), L"bare"));
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), L"<1A2B 00FF>"));
  EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), L"[]"));
}

// The unbuffered log keeps its file open between lines: lines of many
// threads still reach it whole, each at once, and in each thread's order.
TEST(ProgramLog, LinesOfManyThreadsReachTheFileWholeAndInOrder) {
  LogGuard guard;
  InitLog(L"Hollorin", L"Quorvane", L"threads");
  std::vector<std::thread> writers;
  for (int t = 0; t < 8; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < 200; ++i) WriteProgramLogNoMask(L"writer %d line %d", t, i);
    });
  }
  for (auto& w : writers) w.join();
  const auto lines = Lines(Decode(testsupport::ReadFile(LogPath("threads"))));
  int next[8] = {};
  for (const auto& text : lines) {
    const std::size_t at = text.find(L":: writer ");
    if (at == std::wstring::npos) continue;
    int t = -1;
    int i = -1;
    wchar_t rest = 0;
    // The whole line is one entry: nothing of another writer's inside it.
    ASSERT_EQ(2, std::swscanf(text.c_str() + at, L":: writer %d line %d%lc", &t, &i, &rest))
        << std::string(text.begin(), text.end());
    ASSERT_TRUE(t >= 0 && t < 8);
    EXPECT_EQ(next[t]++, i);
  }
  for (int t = 0; t < 8; ++t) EXPECT_EQ(200, next[t]) << t;
}

// The prefix's fields keep their widths, and each line names the thread
// that wrote it: the main thread, another one, and a forked child's.
TEST(ProgramLog, EachLineNamesItsWritersThreadInFixedWidthFields) {
  LogGuard guard;
  InitLog(L"Hollorin", L"Quorvane", L"tids");
  const auto tid = [] { return static_cast<long>(::syscall(SYS_gettid)); };
  std::vector<std::pair<std::wstring, long>> expected;
  WriteProgramLogString(-1, L"main before");
  expected.emplace_back(L"main before", tid());
  long other = 0;
  std::thread writer([&] {
    WriteProgramLogString(-1, L"other");
    other = tid();
  });
  writer.join();
  expected.emplace_back(L"other", other);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    WriteProgramLogString(-1, L"child");
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(child, ::waitpid(child, &status, 0));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  expected.emplace_back(L"child", child);
  WriteProgramLogString(-1, L"main after");
  expected.emplace_back(L"main after", tid());
  CloseProgramLog();

  const std::wregex prefix(LR"(^[ \d]{10} [ \d]{6}\.\d{3} base_tests<(\d+)>:: (.*)$)");
  std::vector<std::pair<std::wstring, long>> seen;
  for (const std::wstring& line : Lines(Decode(testsupport::ReadFile(LogPath("tids"))))) {
    std::wsmatch m;
    if (line.find(L":: ") == std::wstring::npos) continue;
    ASSERT_TRUE(std::regex_match(line, m, prefix)) << std::string(line.begin(), line.end());
    seen.emplace_back(m[2].str(), std::stol(m[1].str()));
  }
  EXPECT_EQ(expected, seen);
}

// A second copy of the program opens and closes the same log while the first
// writes lines (a second start handing over its text): the second's headers
// and closing blocks never land on a line of the first.
TEST(ProgramLog, AnotherCopysHeadersNeverOverwriteThisCopysLines) {
  LogGuard guard;
  InitLog(L"Hollorin", L"Quorvane", L"copies");
  int ready[2];
  ASSERT_EQ(0, ::pipe(ready));
  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    CloseProgramLog();
    ::close(ready[0]);
    ::close(ready[1]);  // begins
    for (int i = 0; i < 2000; ++i) {
      InitLog(L"Hollorin", L"Quorvane", L"copies");
      CloseProgramLog();
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte;
  ASSERT_EQ(0, ::read(ready[0], &byte, 1));
  ::close(ready[0]);
  int written = 0;
  int status = 0;
  // Within the file's limit, so no cut takes a line.
  pid_t ended = 0;
  while (written < 20000 && (ended = ::waitpid(other, &status, WNOHANG)) == 0)
    WriteProgramLogNoMask(L"first copy line %d", written++);
  if (ended == 0) ended = ::waitpid(other, &status, 0);
  ASSERT_EQ(other, ended);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  CloseProgramLog();
  ASSERT_GT(written, 0);
  const std::wstring text = Decode(testsupport::ReadFile(LogPath("copies")));
  // Both copies close the log they share once more, each.
  ASSERT_EQ(2002, testsupport::CountOf(text, L"End Time: ")) << "the other copy's blocks";
  int lost = 0;
  for (int i = 0; i < written; ++i) {
    if (text.find(L"first copy line " + std::to_wstring(i) + L"\r\n") == std::wstring::npos) ++lost;
  }
  EXPECT_EQ(0, lost) << "of " << written << " lines";
}

// A log file removed while the log is open (by a user, or another copy
// cleaning up) is made again, with its BOM, within a few lines.
TEST(ProgramLog, AFileRemovedWhileOpenIsMadeAgain) {
  LogGuard guard;
  InitLog(L"Hollorin", L"Quorvane", L"removed");
  WriteProgramLogString(-1, L"before");
  ASSERT_TRUE(std::filesystem::remove(LogPath("removed")));
  for (int i = 0; i < 100; ++i) WriteProgramLogNoMask(L"after %d", i);
  const std::string bytes = testsupport::ReadFile(LogPath("removed"));
  EXPECT_EQ(0u, bytes.find("\xFF\xFE"));
  EXPECT_NE(std::wstring::npos, Decode(bytes).find(L":: after 99"));
}

TEST(ProgramLog, BufferedLogKeepsEveryLineOfManyThreadsUntilClose) {
  const std::string path = testsupport::TestHome() + "/buffered.log";
  const std::wstring wide(path.begin(), path.end());
  InitProgramLogExByBuf(-1, L"buf", wide.c_str());
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < 50; ++i) WriteProgramLogNoMask(L"writer %d line %d", t, i);
    });
  }
  for (auto& w : writers) w.join();
  CloseProgramLog();
  const std::wstring text = Decode(testsupport::ReadFile(path));
  int count = 0;
  for (std::size_t pos = 0; (pos = text.find(L":: writer ", pos)) != std::wstring::npos; ++pos) ++count;
  EXPECT_EQ(200, count);
  EXPECT_LT(text.rfind(L"writer"), text.find(L"End Time"));
}

TEST(ProgramLog, BufferedWritersDoNotWaitForTheFile) {
  const std::string path = testsupport::TestHome() + "/stalled.log";
  const std::wstring wide(path.begin(), path.end());
  InitProgramLogExByBuf(-1, L"buf", wide.c_str());
  LogGuard guard;
  // Another holder of the file keeps the flush thread waiting inside its append.
  const int holder = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(0, ::flock(holder, LOCK_EX));
  const int watch = ::inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, path.c_str(), IN_OPEN), 0);

  WriteProgramLogString(-1, L"first");
  pollfd event{watch, POLLIN, 0};
  ASSERT_EQ(1, ::poll(&event, 1, 5000));  // the flush thread has opened the file

  std::atomic<bool> written{false};
  std::thread writer([&] {
    WriteProgramLogString(-1, L"second");
    written = true;
  });
  EXPECT_TRUE(testsupport::WaitFor([&] { return written.load(); }));
  ::flock(holder, LOCK_UN);
  ::close(holder);
  ::close(watch);
  writer.join();
  CloseProgramLog();
  const std::wstring text = Decode(testsupport::ReadFile(path));
  EXPECT_NE(std::wstring::npos, text.find(L":: first"));
  EXPECT_NE(std::wstring::npos, text.find(L":: second"));
}

TEST(ProgramLog, ScrambledFileReadsBackWithOneKeyByte) {
  const std::string path = testsupport::TestHome() + "/scrambled.log";
  const std::wstring wide(path.begin(), path.end());
  LogGuard guard;
  InitProgramLog(-1, 0xC0000004, 0, 0, 0, L"p", wide.c_str());  // open, scramble, no prefixes
  WriteProgramLogString(-1, L"Hello 行情");
  CloseProgramLog();
  std::string bytes = testsupport::ReadFile(path);
  ASSERT_GE(bytes.size(), 2u);
  const unsigned char key = static_cast<unsigned char>(bytes[0]) ^ 0xFF;
  ASSERT_NE(0, key);
  EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xFE ^ key);  // the mark is scrambled too
  EXPECT_EQ(std::string::npos, bytes.find("H\0e\0l\0l\0o", 0, 10));
  for (char& c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b != 0 && b != key) c = static_cast<char>(b ^ key);  // zero and key bytes were left as they were
  }
  EXPECT_NE(std::wstring::npos, Decode(bytes).find(L"\r\nHello 行情\r\n"));
}

namespace {

// Holds the log file's lock so the flush thread stops inside its append,
// after it has taken the buffer.
class StalledFlush {
 public:
  explicit StalledFlush(const std::string& path) {
    holder_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ok_ = holder_ >= 0 && ::flock(holder_, LOCK_EX) == 0;
    watch_ = ::inotify_init1(IN_CLOEXEC);
    ok_ = ok_ && watch_ >= 0 && ::inotify_add_watch(watch_, path.c_str(), IN_OPEN) >= 0;
  }
  ~StalledFlush() {
    Release();
    if (watch_ >= 0) ::close(watch_);
  }
  bool Ok() const { return ok_; }
  // True once the flush thread has opened the file (and so waits for the lock).
  bool WaitForFlushThread() {
    pollfd event{watch_, POLLIN, 0};
    return ::poll(&event, 1, 5000) == 1;
  }
  void Release() {
    if (holder_ < 0) return;
    ::flock(holder_, LOCK_UN);
    ::close(holder_);
    holder_ = -1;
  }

 private:
  int holder_ = -1;
  int watch_ = -1;
  bool ok_ = false;
};

std::vector<int> NumberedLines(const std::wstring& text) {
  std::vector<int> numbers;
  const std::wregex line(L":: line (\\d+) end");
  for (const std::wstring& l : Lines(text)) {
    std::wsmatch m;
    if (std::regex_search(l, m, line)) numbers.push_back(std::stoi(m[1].str()));
  }
  return numbers;
}

}  // namespace

TEST(ProgramLog, BufferedLinesReachTheFileWhileTheLogStaysOpen) {
  const std::string path = testsupport::TestHome() + "/open.log";
  const std::wstring wide(path.begin(), path.end());
  LogGuard guard;
  InitProgramLogExByBuf(-1, L"buf", wide.c_str());
  WriteProgramLogNoMask(L"line %d end", 1);
  EXPECT_TRUE(testsupport::WaitFor(
      [&] { return NumberedLines(Decode(testsupport::ReadFile(path))) == std::vector<int>{1}; }));
}

TEST(ProgramLog, FullBufferDropsWholeLinesAndTakesNewOnesAfterItsFlush) {
  const std::string path = testsupport::TestHome() + "/full.log";
  const std::wstring wide(path.begin(), path.end());
  LogGuard guard;
  // A buffer of 1000 UTF-16 units holds about twenty of the lines below.
  InitProgramLog(-1, 0xB8000004, 1000, 0x500000, 0x200000, L"buf", wide.c_str());
  StalledFlush stall(path);
  ASSERT_TRUE(stall.Ok());
  WriteProgramLogNoMask(L"line %d end", 0);
  ASSERT_TRUE(stall.WaitForFlushThread());

  for (int i = 1; i <= 100; ++i) WriteProgramLogNoMask(L"line %d end", i);
  stall.Release();
  // What the buffer held arrives whole and in order; the rest was dropped.
  std::vector<int> kept;
  ASSERT_TRUE(testsupport::WaitFor([&] {
    kept = NumberedLines(Decode(testsupport::ReadFile(path)));
    return kept.size() > 1;
  }));
  ASSERT_GT(kept.size(), 5u);
  ASSERT_LT(kept.size(), 50u);
  for (std::size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(static_cast<int>(i), kept[i]);

  // Flushed, the buffer takes lines again.
  WriteProgramLogNoMask(L"line %d end", 1000);
  CloseProgramLog();
  kept = NumberedLines(Decode(testsupport::ReadFile(path)));
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(1000, kept.back());
  const std::wstring text = Decode(testsupport::ReadFile(path));
  EXPECT_EQ(1, testsupport::CountOf(text, L"End Time"));
}

TEST(ProgramLog, CloseFromTwoThreadsAtOnceClosesOnce) {
  const std::string path = testsupport::TestHome() + "/twice.log";
  const std::wstring wide(path.begin(), path.end());
  InitProgramLogExByBuf(-1, L"buf", wide.c_str());
  StalledFlush stall(path);
  ASSERT_TRUE(stall.Ok());
  WriteProgramLogNoMask(L"line %d end", 0);
  ASSERT_TRUE(stall.WaitForFlushThread());

  // The first closer waits for the stalled flush thread; the second must
  // return instead of joining that thread a second time.
  std::atomic<int> returned{0};
  std::thread a([&] {
    CloseProgramLog();
    ++returned;
  });
  std::thread b([&] {
    CloseProgramLog();
    ++returned;
  });
  EXPECT_TRUE(testsupport::WaitFor([&] { return returned >= 1; }));
  stall.Release();
  a.join();
  b.join();
  EXPECT_EQ(2, returned.load());
  EXPECT_EQ("", base::ProgramLogPath());
  const std::wstring text = Decode(testsupport::ReadFile(path));
  EXPECT_EQ(1, testsupport::CountOf(text, L"End Time"));
  EXPECT_EQ(std::vector<int>{0}, NumberedLines(text));
}

// A line leaves nothing held by the thread that wrote it: a leak check made
// while a task thread still runs (a fuzz target's, after each input that kept
// memory) must find no block that only a thread's own storage points at.
// Each writer is a fresh thread, as each task is; a writer that finds the
// heap as it was shows it, whatever other threads of the program do.
TEST(ProgramLog, AThreadThatWroteALineHoldsNothingOfIt) {
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "counts the heap through a sanitizer's allocator";
#else
  LogGuard guard;
  InitLog(L"Hollorin", L"Quorvane", L"quorvane");
  WriteProgramLogNoMask(L"%s %s", L"first", L"line");
  std::vector<long long> kept;
  for (int attempt = 0; attempt < 8; ++attempt) {
    long long held = 0;
    std::thread([&held] {
      const std::size_t before = __sanitizer_get_current_allocated_bytes();
      WriteProgramLogNoMask(L"%s %s %s %s %s", L"a", L"b", L"c", L"d", L"e");
      held = static_cast<long long>(__sanitizer_get_current_allocated_bytes()) - static_cast<long long>(before);
    }).join();
    kept.push_back(held);
    if (held == 0) break;
  }
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept.back(), 0) << "every writer kept bytes, the first " << kept.front();
#endif
}
