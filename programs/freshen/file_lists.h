// The lists of installed and packaged files (upgrade/listlocal.xml and the package's own list):
// root lmr, one file element per file with file_name, md5 and, in packages, desc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "programs/freshen/upgrade_paths.h"

namespace upgrade {

struct FileRecord {
    std::string fileName;  // relative path as stored
    std::string md5;
    std::string desc;
};
// By file_name; a repeated name keeps its first record.
using FileList = std::map<std::string, FileRecord>;

// Bounds of a file list and of the move log, which has one entry per listed file: a list comes
// inside a package, so it is read as outside bytes. Far above the files the suite installs (a few
// hundred), and small enough that reading one stays within some tens of megabytes.
constexpr int64_t kMaxFileListBytes = 16 << 20;
constexpr size_t kMaxFileListEntries = 65536;
constexpr int64_t kMaxMoveLogBytes = 64 << 20;  // an entry names its file three times

// False when the file does not load, is over kMaxFileListBytes or holds more than
// kMaxFileListEntries files; the list is then left as it was.
bool ReadFileList(const std::string& nativePath, FileList& list);
// Package entries missing from the local list or with another md5 text; true when any.
bool DiffFileLists(const FileList& local, const FileList& package, FileList& difference);
// Merges the difference into upgrade/listlocal.xml (created empty when missing): md5 values
// of known names updated, new names appended.
bool WriteLocalList(const UpgradePaths& paths, const FileList& difference);

}  // namespace upgrade
