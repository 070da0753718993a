// File versions. Every executable and shared library of the suite carries its four-part
// version in an ELF note section, ".note.lmr.version" (name "LMR", type 1, two 32-bit words:
// major << 16 | minor, then patch << 16 | build), in place of a version resource.
#pragma once

#include <string>

#include "platform/base/cstring.h"
#include "platform/base/wintypes.h"

// The file version of the main program (the file LMR in the program folder) as
// "%d.%d.%d.%d". 1, or 0 with out untouched when the file has no version.
int WINAPI GetLmrVersion(CString& out);

namespace corekit {

// The four parts of a file's version note: most significant and least significant words.
struct FileVersion {
    DWORD ms = 0;
    DWORD ls = 0;
};

// Reads the version note of a 64-bit little-endian ELF file (native path); false when the
// file is not one or has no such note.
bool ReadFileVersion(const std::string& nativePath, FileVersion& version);

}  // namespace corekit
