#pragma once

// Extraction of the packages the client downloads.
#include "zlibwrap/Export.h"

// Unpacks the gzip file at `path` (one or more gzip members, each checked
// against its CRC and length) into a buffer allocated with new[] that holds
// the bytes plus one terminating zero byte; `*size` is the number of bytes
// without that zero.  False when the file cannot be read, is no gzip stream,
// is damaged or cut short, is larger than 4 GiB or unpacks to more than
// 256 MiB (both logged); *data and *size are then left alone.  The file is
// read in chunks.
ZLIBWRAPLIB_EXPORT bool GZipExtract(const wchar_t* path, unsigned char** data, unsigned long* size);

// Unpacks the zip archive at `zip` into the existing folder `folder`
// (sub-folders made as needed, files replaced); non-zero on success.  The
// whole archive is refused, with nothing written, when an entry's name is
// absolute, names a drive, leads out of the folder or is more than 128
// parts deep, or when an entry is a link or a device (an entry whose Unix
// mode carries no file type is a plain one), or when the entries' stated sizes together would not
// leave 64 MiB free on the folder's file system; a damaged entry (CRC) fails
// the call part-way.
ZLIBWRAPLIB_EXPORT int ZipExtract(const wchar_t* zip, const wchar_t* folder);
