#include "zlibwrap/ZLibWrap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <unordered_set>
#include <vector>

#include <unzip.h>

#include "base/ProgramLog.h"
#include "base/Utf.h"

namespace {

struct Entry {
  std::string name;   // as stored
  std::string path;   // the checked relative path, "/" separated
  bool folder = false;
  unsigned mode = 0;  // permission bits from a Unix-made archive, 0 otherwise
};

// Far deeper than any package goes; deeper names are refused, so the folders
// of one entry cost a bounded number of checks.
constexpr size_t kMaxDepth = 128;

// The entry's parts below the target folder, or false when the name is
// absolute, carries a drive, climbs out of the folder (at any point) or is
// more than kMaxDepth parts deep.
bool RelativePath(const std::string& name, std::string& path, bool& folder) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // "C:..."
  if (name.find('\0') != std::string::npos) return false;
  std::vector<std::string> parts;
  std::string part;
  auto flush = [&]() -> bool {
    if (part.empty() || part == ".") {
      // empty and "." parts name the folder itself
    } else if (part == "..") {
      if (parts.empty()) return false;
      parts.pop_back();
    } else {
      if (parts.size() >= kMaxDepth) return false;
      parts.push_back(part);
    }
    part.clear();
    return true;
  };
  for (char c : name) {
    if (c == '/' || c == '\\') {
      if (!flush()) return false;
    } else {
      part += c;
    }
  }
  if (!flush()) return false;
  folder = name.back() == '/' || name.back() == '\\';
  if (parts.empty()) return folder;  // "./" is the target itself
  path.clear();
  for (const std::string& p : parts) path += (path.empty() ? "" : "/") + p;
  return true;
}

// Creates each missing folder of `relative` below `root`; a part that exists
// and is not a real folder (a file, a link) fails.  `made` holds the folders
// (relative) this extraction has already checked, so each is checked once.
bool MakeFolders(const std::string& root, const std::string& relative, std::unordered_set<std::string>& made) {
  if (made.count(relative)) return true;
  size_t begin = 0;
  while (begin < relative.size()) {
    size_t end = relative.find('/', begin);
    if (end == std::string::npos) end = relative.size();
    std::string prefix = relative.substr(0, end);
    begin = end + 1;
    if (made.count(prefix)) continue;
    const std::string at = root + "/" + prefix;
    struct stat info;
    if (::lstat(at.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return false;
    } else if (::mkdir(at.c_str(), 0755) != 0 && errno != EEXIST) {
      return false;
    }
    made.insert(std::move(prefix));
  }
  return true;
}

// What must stay free on the target's file system after unpacking.
constexpr unsigned long long kKeepFree = 64ull << 20;

// Whether `bytes` fit in the free space below `root` with kKeepFree to
// spare.  The reader never gives more than an entry's stated size, so the
// stated sizes bound what is written, however well the data compresses.
bool Fits(const std::string& root, unsigned long long bytes) {
  struct statvfs fs;
  if (::statvfs(root.c_str(), &fs) != 0) return true;  // unknown: the writes themselves fail when full
  const unsigned long long free = static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize;
  return bytes <= free && free - bytes >= kKeepFree;
}

bool ReadEntries(unzFile zip, std::vector<Entry>& entries, unsigned long long& total) {
  total = 0;
  for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
    unz_file_info64 info;
    char name[4096];
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    if (info.size_filename >= sizeof name) return false;
    Entry entry;
    entry.name.assign(name, info.size_filename);
    if (!RelativePath(entry.name, entry.path, entry.folder)) {
      WriteProgramLogNoMask(L"ZipExtract refuses the entry: %s", base::Utf8ToWide(entry.name).c_str());
      return false;
    }
    if ((info.version >> 8) == 3) {  // made on Unix: the mode is in the high half
      const unsigned mode = static_cast<unsigned>(info.external_fa >> 16);
      // Only regular files and folders; links and devices are refused.  Many
      // tools store permission bits alone: no file type means a plain entry.
      if ((mode & S_IFMT) != 0 && !S_ISREG(mode) && !S_ISDIR(mode)) {
        WriteProgramLogNoMask(L"ZipExtract refuses the entry: %s", base::Utf8ToWide(entry.name).c_str());
        return false;
      }
      entry.mode = mode & 0755;
    }
    // Saturating: stated sizes of up to 2^64 each must not wrap the sum.
    total = info.uncompressed_size > ~0ull - total ? ~0ull : total + info.uncompressed_size;
    entries.push_back(entry);
  }
  return true;
}

bool WriteCurrent(unzFile zip, const std::string& target, unsigned mode) {
  if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
  // O_NOFOLLOW: a link planted where the file goes is not followed.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode ? mode : 0644);
  bool ok = fd >= 0;
  char buffer[1 << 16];
  while (ok) {
    const int got = unzReadCurrentFile(zip, buffer, sizeof buffer);
    if (got < 0) ok = false;
    if (got <= 0) break;
    for (int done = 0; ok && done < got;) {
      const ssize_t n = ::write(fd, buffer + done, got - done);
      if (n <= 0) ok = false;
      done += n > 0 ? static_cast<int>(n) : 0;
    }
  }
  if (fd >= 0) {
    if (ok && mode) ::fchmod(fd, mode);
    if (::close(fd) != 0) ok = false;
  }
  // The CRC is checked when the entry is closed.
  if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;
  return ok;
}

}  // namespace

int ZipExtract(const wchar_t* zip_path, const wchar_t* folder) {
  if (!zip_path || !*zip_path || !folder || !*folder) return 0;
  const std::string root = base::WideToUtf8(folder);
  struct stat info;
  if (::stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return 0;
  unzFile zip = unzOpen64(base::WideToUtf8(zip_path).c_str());
  if (!zip) return 0;
  // Every name is checked before anything is written: a refused archive
  // leaves the folder as it was.
  std::vector<Entry> entries;
  unsigned long long total = 0;
  bool ok = ReadEntries(zip, entries, total);
  if (ok && !Fits(root, total)) {
    WriteProgramLogNoMask(L"ZipExtract refuses the archive: %llu bytes unpacked do not fit below %s", total,
                          folder);
    ok = false;
  }
  std::unordered_set<std::string> made;
  int rc = ok ? unzGoToFirstFile(zip) : UNZ_OK;
  for (size_t i = 0; ok && i < entries.size(); ++i, rc = unzGoToNextFile(zip)) {
    const Entry& entry = entries[i];
    if (rc != UNZ_OK) {
      ok = false;
      break;
    }
    if (entry.folder) {
      ok = MakeFolders(root, entry.path, made);
      continue;
    }
    const size_t slash = entry.path.rfind('/');
    if (slash != std::string::npos && !MakeFolders(root, entry.path.substr(0, slash), made)) {
      ok = false;
      break;
    }
    ok = WriteCurrent(zip, root + "/" + entry.path, entry.mode);
  }
  unzClose(zip);
  return ok ? 1 : 0;
}
