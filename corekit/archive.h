// Unpacking .zip archives into a folder; entries never leave it.
#pragma once

#include <optional>
#include <string>

#include "platform/base/wintypes.h"

// Failure of TUnzipFile; 0 means every entry was extracted.
#define TUNZIP_FAILED (-1)

// Extracts every entry of zipPath (a name ending in ".zip", any letter case) below folder,
// both in code page 936 with '\' or '/', creating the folder and sub-folders. Returns 0 when
// the archive was unpacked whole, or when zipPath does not end in ".zip" (nothing is done);
// TUNZIP_FAILED for null arguments, an archive that cannot be opened, or any entry that
// could not be extracted or was refused (absolute, drive-prefixed or with a ".." part).
// A failed entry does not stop the others and leaves no partial file.
int WINAPI TUnzipFile(const char* zipPath, const char* folder);

namespace corekit {

// The relative path (UTF-8, '/') an entry names from its stored name, '\' and '/' both
// separators; "" names the folder itself. Nothing when the name would leave the folder.
std::optional<std::string> SafeEntryPath(const std::string& utf8Name);

// The current entry's stored name of an open minizip archive (an unzFile) in UTF-8: code page
// 936 unless the entry is flagged UTF-8. False when it cannot be read.
bool CurrentEntryName(void* unzFile, std::string& utf8);

// Extracts the current entry of an open minizip archive (an unzFile) below nativeFolder
// (UTF-8, '/'). The stored name is code page 936 unless the entry is flagged UTF-8.
bool ExtractCurrentEntry(void* unzFile, const std::string& nativeFolder);

}  // namespace corekit
