#pragma once
// Pictures the user centre keeps on disk (avatars, work cards): names made
// from server addresses, downloads, and the clean-up of older pictures.
// Nothing the server names reaches the disk: files get our own names and
// only what decodes as a picture is kept.
#include <functional>
#include <string>

namespace usercenter {

// The static-file host appends picture options after "@!": cut at the last
// "@!" when the last "." stands before it.
std::wstring TrimAvatarUrl(const std::wstring& url);

// The local file name for a picture address: the MD5 digest (hexadecimal)
// of the address without its "@!" options, never a name taken from it.
std::wstring PictureFileName(const std::wstring& url);

// Downloads `url` (30 s) and keeps it as folder/name only when it decodes as
// a picture (within ImageUtils::ReadPicture's limits); anything else is
// removed and `done(false)` follows.  `done(ok)` runs on the transport's
// thread.  While it runs, its staging and temporary files are spared by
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
