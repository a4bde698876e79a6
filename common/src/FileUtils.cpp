/*
 * Copies, moves, deletes, measures and reads files and folders, turning wide paths into UTF-8 for
 * the system calls. Failures show only in the return value, without a reason. A single file is
 * copied through a temporary file and a rename, while a folder copy writes into the target in
 * place. Deleting a folder first passes the protected-folder check, then either moves it to the
 * trash or removes it with its contents.
 */
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "common/Paths.h"
#include "common/Process.h"
#include "common/Strings.h"
#include "platform/Processes.h"
#include "platform/Xdg.h"
#include "WideText.h"

namespace fs = std::filesystem;

namespace common {
namespace {

// Counted in UTF-8 bytes before conversion, so a row of three-byte characters holds 42 of them.
constexpr std::size_t kRowBytes = 126;

using widetext::Utf8;

// Copies the bytes of `source` into a new temporary file beside `target` and
// renames it over the target.
bool CopyReplacing(const std::string& source, const std::string& target) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  // Being in the target's folder keeps the rename on one file system, so the target holds either
  // its old content or the whole new one.
  std::string tmp = target + ".tmp.XXXXXX";
  const int out = mkstemp(tmp.data());
  if (out < 0) {
    ::close(in);
    return false;
  }
  // mkstemp creates the file for its owner only, so the source's permission bits are set here.
  bool ok = fchmod(out, st.st_mode & 07777) == 0;
  char buffer[65536];
  while (ok) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    // A write may take less than asked: after 40000 of 65536 bytes, the next starts at 40000 with
    // 25536 left.
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ok = false;
      else done += w;
    }
  }
  ::close(in);
  // Closing can report a late write error; it stands first so that the descriptor is closed even
  // after a failure.
  ok = (::close(out) == 0) && ok;
  if (ok) ok = std::rename(tmp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

// "/" the home folder and every folder above it are never deleted.
bool IsProtectedFolder(const fs::path& path) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(path, ec);
  // A path that cannot be resolved counts as protected.
  if (ec || p.empty() || p == p.root_path()) return true;
  const std::string home = platform::xdg::Home();
  if (home.empty()) return false;
  const fs::path h = fs::weakly_canonical(home, ec);
  if (ec) return false;
  // p is h or an ancestor of h.
  auto hi = h.begin();
  // With home /home/u, the path /home matches to its end and is protected; /home/u/docs outruns
  // the home path and is not.
  for (auto pi = p.begin(); pi != p.end(); ++pi, ++hi) {
    if (hi == h.end() || *pi != *hi) return false;
  }
  return true;
}

bool MoveToTrash(const fs::path& path) {
  const std::string data = platform::xdg::DataHome();
  if (data.empty()) return false;
  const fs::path files = fs::path(data) / "Trash" / "files";
  const fs::path info = fs::path(data) / "Trash" / "info";
  std::error_code ec;
  fs::create_directories(files, ec);
  fs::create_directories(info, ec);
  const std::string name = path.filename().string();
  for (int n = 0; n < 1000; ++n) {
    const std::string candidate = n ? name + "." + std::to_string(n) : name;
    const fs::path info_file = info / (candidate + ".trashinfo");
    // O_EXCL claims the name in one step: if docs.trashinfo exists, docs.1 is tried next, up to
    // docs.999.
    const int fd = ::open(info_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) continue;
    char when[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &local);
    const std::string text =
        "[Trash Info]\nPath=" + fs::absolute(path, ec).string() + "\nDeletionDate=" + when + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    // The rename fails across file systems; the info file is then removed and the folder stays
    // where it was.
    if (written && std::rename(path.c_str(), (files / candidate).c_str()) == 0) return true;
    ::unlink(info_file.c_str());
    return false;
  }
  return false;
}

}  // namespace

bool CopyFileExW(const wchar_t* source, const wchar_t* target, int fail_if_exists) {
  if (!source || !target || !*source || !*target) return false;
  const std::string to = Utf8(target);
  if (fail_if_exists && ::access(to.c_str(), F_OK) == 0) return false;
  return CopyReplacing(Utf8(source), to);
}

bool CopyDirectory(const wchar_t* source, const wchar_t* target) {
  if (!source || !target) return false;
  std::error_code ec;
  const fs::path from(Utf8(source)), to(Utf8(target));
  if (!fs::is_directory(from, ec)) return false;
  fs::create_directories(to, ec);
  // Merges into an existing target: files of the same name are overwritten, others there are kept.
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  return !ec;
}

bool DeleteDirectory(const wchar_t* path, bool allow_undo) {
  if (!path || !*path) return false;
  const fs::path p(Utf8(path));
  std::error_code ec;
  // Looks at the link itself, so a dangling symbolic link still counts as existing.
  if (!fs::exists(fs::symlink_status(p, ec))) return false;
  if (IsProtectedFolder(p)) return false;
  if (allow_undo) return MoveToTrash(p);
  fs::remove_all(p, ec);
  return !ec;
}

bool ForceRemoveFile(const wchar_t* path) {
  if (!path) return false;
  const std::string p = Utf8(path);
  struct stat st;
  if (lstat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  // Symbolic links report mode 0777 on Linux, so chmod, which would follow them, is skipped and
  // only the link is unlinked.
  if (!(st.st_mode & S_IWUSR)) ::chmod(p.c_str(), st.st_mode | S_IWUSR);
  return ::unlink(p.c_str()) == 0;
}

int GetFileSize(const wchar_t* path) {
  if (!path) return 0;
  struct stat st;
  if (stat(Utf8(path).c_str(), &st) != 0) return 0;
  // Whole units of 1024 bytes, rounded down: 1023 bytes give 0, as a missing file does, and 1536
  // give 1.
  return static_cast<int>(st.st_size / 1024);
}

bool MakeSureDirPathExist(const wchar_t* path) {
  if (!path || !*path) return false;
  return platform::xdg::MakeDirs(Utf8(path));
}

// Appends to `lines` without clearing it. A file that ends in a line feed adds a last empty row,
// and an empty file gives one empty row.
bool ReadFileByRow(const wchar_t* path, std::vector<std::wstring>& lines) {
  if (!path) return false;
  std::ifstream in(Utf8(path), std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();
  std::size_t start = 0;
  for (;;) {
    const std::size_t lf = text.find('\n', start);
    std::string line = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    // Only a carriage return before a line feed is dropped; one at the very end of the file stays.
    if (!line.empty() && line.back() == '\r' && lf != std::string::npos) line.pop_back();
    // Rows of at most 126 bytes, cut before a UTF-8 continuation byte never.
    std::size_t pos = 0;
    // Runs at least once, so an empty line still yields a row.
    do {
      std::size_t len = line.size() - pos < kRowBytes ? line.size() - pos : kRowBytes;
      if (pos + len < line.size()) {
        // If a three-byte character starts at byte 125, byte 126 is a continuation byte, so the
        // cut moves back and the row takes 125 bytes.
        std::size_t cut = len;
        while (cut > 0 && (static_cast<unsigned char>(line[pos + cut]) & 0xC0) == 0x80) --cut;
        // A stretch of continuation bytes alone brings the cut to 0; the full length is then kept
        // so that the loop advances.
        if (cut > 0) len = cut;
      }
      lines.push_back(s2ws(line.substr(pos, len)));
      pos += len;
    } while (pos < line.size());
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  return true;
}

}  // namespace common
