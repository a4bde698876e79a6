/*
 * Names, downloads and clears out picture files in local folders. A download is entered in a
 * process-wide set, written to a staging file, and moved to its final name only once it decodes as
 * a picture. RemoveOtherPictures consults the same set, so that clearing a folder does not pull a
 * file from under a running download.
 */
#include "PictureFiles.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include "common/Hash.h"
#include "common/Strings.h"
#include "network/Http.h"
#include "qtservices/ImageUtils.h"

namespace fs = std::filesystem;

namespace usercenter {
namespace {

constexpr unsigned int kDownloadTimeoutSeconds = 30;

std::string Utf8(const std::wstring& text) { return common::ws2s(text, common::kCodePageUtf8); }

// Staging paths of the downloads in progress (one entry per download).
struct Downloads {
  std::mutex mutex;
  std::multiset<std::string> targets;
};

Downloads& InFlight() {
  // Never deleted, so a download that ends while the process shuts down still finds a live mutex.
  static Downloads* const downloads = new Downloads;
  return *downloads;
}

// The staging file of a download in progress into `folder`, or the
// transport's "<staging><digits>.tmp" of one.
bool IsActiveDownload(const fs::path& folder, const std::string& name) {
  std::string base = name;
  const std::string suffix = ".tmp";
  if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
    const std::string stem = name.substr(0, name.size() - suffix.size());
    const std::size_t digits = stem.find_last_not_of("0123456789");
    // For "a.7.part123.tmp" the base is "a.7.part", the staging name that was entered.
    if (digits != std::string::npos && digits + 1 != stem.size()) base = stem.substr(0, digits + 1);
  }
  Downloads& downloads = InFlight();
  std::lock_guard<std::mutex> lock(downloads.mutex);
  // Paths are compared as text, so the folder has to be spelled as it was for DownloadPicture.
  return downloads.targets.count((folder / name).string()) != 0 ||
         downloads.targets.count((folder / base).string()) != 0;
}

void Forget(const std::string& staging) {
  Downloads& downloads = InFlight();
  std::lock_guard<std::mutex> lock(downloads.mutex);
  auto it = downloads.targets.find(staging);
  if (it != downloads.targets.end()) downloads.targets.erase(it);
}

}  // namespace

// "a.jpg@!small" becomes "a.jpg", while "a@!b.c" stays whole because its last dot follows the
// mark.
std::wstring TrimAvatarUrl(const std::wstring& url) {
  const std::size_t at = url.rfind(L"@!");
  const std::size_t dot = url.rfind(L'.');
  if (at == std::wstring::npos || dot == std::wstring::npos || dot > at) return url;
  return url.substr(0, at);
}

std::wstring PictureFileName(const std::wstring& url) {
  // Hashing the trimmed address gives all size variants of a picture one file name.
  const std::string bytes = Utf8(TrimAvatarUrl(url));
  return common::s2ws(common::GetMd5(bytes.data(), static_cast<unsigned long>(bytes.size())), common::kCodePageUtf8);
}

void DownloadPicture(const std::wstring& url, const std::wstring& folder, const std::wstring& name,
                     const std::function<void(bool)>& done) {
  static std::atomic<unsigned long> next{0};
  const std::string target = (fs::path(Utf8(folder)) / Utf8(name)).string();
  // Each download has a staging file of its own, so two downloads of one
  // picture never move each other's file.
  const std::string staging = target + "." + std::to_string(++next) + ".part";
  {
    // Entered before the transfer starts, or a cleanup could delete the new staging file first.
    Downloads& downloads = InFlight();
    std::lock_guard<std::mutex> lock(downloads.mutex);
    downloads.targets.insert(staging);
  }
  DownloadFileAsyn(
      url, common::s2ws(staging, common::kCodePageUtf8),
      [staging, target, done](bool ok) {
        // Whatever the server sent (a page, a script) is kept only when it
        // decodes as a picture.
        if (ok) ok = !ImageUtils::ReadPicture(QString::fromStdString(staging)).isNull();
        std::error_code ec;
        if (ok) {
          // The rename replaces an existing target, so the old picture stays in place until a good
          // one is ready.
          fs::rename(staging, target, ec);
          ok = !ec;
        }
        if (!ok) fs::remove(staging, ec);
        // Comes after the move or removal, so the staging file is protected as long as it is
        // needed.
        Forget(staging);
        if (done) done(ok);
      },
      std::map<std::string, std::string>(), kDownloadTimeoutSeconds);
}

void RemoveOtherPictures(const std::wstring& folder, const std::wstring& keep) {
  // An empty name would match no file and clear the whole folder.
  if (keep.empty()) return;
  const fs::path dir(Utf8(folder));
  const std::string kept = Utf8(keep);
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  // The entries are collected first, so the removals below do not disturb the iteration.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  // A single entry stays, whatever its name.
  if (entries.size() <= 1) return;
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (name == kept) continue;
    std::error_code type_ec;
    // Real folders are left alone; a link to a folder is removed as a link, without touching its
    // target.
    if (entry.is_directory(type_ec) && !entry.is_symlink(type_ec)) continue;
    if (IsActiveDownload(dir, name)) continue;
    std::error_code remove_ec;
    fs::remove(entry.path(), remove_ec);
  }
}

bool MakeFolder(const std::wstring& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  fs::create_directories(fs::path(Utf8(folder)), ec);
  // The answer comes from this check because create_directories also returns false for a folder
  // that already exists.
  return fs::is_directory(fs::path(Utf8(folder)), ec);
}

bool FileExists(const std::wstring& path) {
  std::error_code ec;
  // A folder counts as existing too, and an error while looking counts as absent.
  return !path.empty() && fs::exists(fs::path(Utf8(path)), ec);
}

}  // namespace usercenter
