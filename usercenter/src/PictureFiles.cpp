#include "PictureFiles.h"

#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#include "common/Hash.h"
#include "common/Strings.h"
#include "network/Http.h"

namespace fs = std::filesystem;

namespace usercenter {
namespace {

constexpr unsigned int kDownloadTimeoutSeconds = 30;
// Leaves room for the transport's "<number>.tmp" within a file name.
constexpr std::size_t kMaxNameBytes = 200;

std::string Utf8(const std::wstring& text) { return common::ws2s(text, common::kCodePageUtf8); }

// Target paths of the downloads in progress (one entry per download).
struct Downloads {
  std::mutex mutex;
  std::multiset<std::string> targets;
};

Downloads& InFlight() {
  static Downloads* const downloads = new Downloads;
  return *downloads;
}

// "<target><digits>.tmp" of a download in progress into `folder`.
bool IsActiveTemporary(const fs::path& folder, const std::string& name) {
  const std::string suffix = ".tmp";
  if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  std::string base = name.substr(0, name.size() - suffix.size());
  const std::size_t digits = base.find_last_not_of("0123456789");
  if (digits == std::string::npos || digits + 1 == base.size()) return false;
  base.erase(digits + 1);
  Downloads& downloads = InFlight();
  std::lock_guard<std::mutex> lock(downloads.mutex);
  return downloads.targets.count((folder / base).string()) != 0;
}

bool UnsafeName(const std::wstring& name) {
  if (name.empty() || name == L"." || name == L"..") return true;
  if (Utf8(name).size() > kMaxNameBytes) return true;
  for (wchar_t c : name) {
    if (c == L'/' || c == L'\\' || c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

}  // namespace

std::wstring TrimAvatarUrl(const std::wstring& url) {
  const std::size_t at = url.rfind(L"@!");
  const std::size_t dot = url.rfind(L'.');
  if (at == std::wstring::npos || dot == std::wstring::npos || dot > at) return url;
  return url.substr(0, at);
}

std::wstring PictureFileName(const std::wstring& url) {
  std::wstring path = url.substr(0, url.find_first_of(L"?#"));
  const std::size_t slash = path.rfind(L'/');
  std::wstring name = slash == std::wstring::npos ? std::wstring() : path.substr(slash + 1);
  name = TrimAvatarUrl(name);
  if (UnsafeName(name)) {
    const std::string bytes = Utf8(url);
    name = common::s2ws(common::GetMd5(bytes.data(), static_cast<unsigned long>(bytes.size())),
                        common::kCodePageUtf8);
  }
  return name;
}

void DownloadPicture(const std::wstring& url, const std::wstring& folder, const std::wstring& name,
                     const std::function<void(bool)>& done) {
  const std::string target = (fs::path(Utf8(folder)) / Utf8(name)).string();
  {
    Downloads& downloads = InFlight();
    std::lock_guard<std::mutex> lock(downloads.mutex);
    downloads.targets.insert(target);
  }
  DownloadFileAsyn(
      url, common::s2ws(target, common::kCodePageUtf8),
      [target, done](bool ok) {
        {
          Downloads& downloads = InFlight();
          std::lock_guard<std::mutex> lock(downloads.mutex);
          auto it = downloads.targets.find(target);
          if (it != downloads.targets.end()) downloads.targets.erase(it);
        }
        if (done) done(ok);
      },
      std::map<std::string, std::string>(), kDownloadTimeoutSeconds);
}

void RemoveOtherPictures(const std::wstring& folder, const std::wstring& keep) {
  if (keep.empty()) return;
  const fs::path dir(Utf8(folder));
  const std::string kept = Utf8(keep);
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  if (entries.size() <= 1) return;
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (name == kept) continue;
    std::error_code type_ec;
    if (entry.is_directory(type_ec) && !entry.is_symlink(type_ec)) continue;
    if (IsActiveTemporary(dir, name)) continue;
    std::error_code remove_ec;
    fs::remove(entry.path(), remove_ec);
  }
}

bool MakeFolder(const std::wstring& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  fs::create_directories(fs::path(Utf8(folder)), ec);
  return fs::is_directory(fs::path(Utf8(folder)), ec);
}

bool FileExists(const std::wstring& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(fs::path(Utf8(path)), ec);
}

}  // namespace usercenter
