#pragma once
// Pictures the user centre keeps on disk (avatars, work cards): names made
// from server addresses, downloads, and the clean-up of older pictures.
#include <functional>
#include <string>

namespace usercenter {

// The static-file host appends picture options after "@!": cut at the last
// "@!" when the last "." stands before it.
std::wstring TrimAvatarUrl(const std::wstring& url);

// The local file name for a picture address: its last path segment without
// query, fragment and "@!" options.  A name that is empty, "." or "..",
// holds a separator or a control character, or is too long for a file name
// is replaced by the MD5 digest of the whole address.
std::wstring PictureFileName(const std::wstring& url);

// Downloads `url` into folder/name (30 s); `done(ok)` runs on the
// transport's thread.  While it runs, its temporary files are spared by
// RemoveOtherPictures.
void DownloadPicture(const std::wstring& url, const std::wstring& folder, const std::wstring& name,
                     const std::function<void(bool)>& done);

// When the folder holds more than one entry, deletes every file whose name
// differs from `keep`; folders and the temporary files of downloads in
// progress stay.  Nothing is deleted when `keep` is empty.
void RemoveOtherPictures(const std::wstring& folder, const std::wstring& keep);

// Creates the folder with its parents; false when it cannot be made.
bool MakeFolder(const std::wstring& folder);
bool FileExists(const std::wstring& path);

}  // namespace usercenter
