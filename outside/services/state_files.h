// The state database holds password hashes and held texts: its folder is the owner's alone
// (0700, when the services make it) and its files too (0600; SQLite gives its journals, -wal and
// -shm the database file's mode).
#pragma once

#include <string>

namespace services {

// Makes the folders of `path` that are missing (0700) and the database file when missing
// (0600), and narrows an existing file and its journals to 0600. False when the folder or file
// cannot be made.
bool PrepareStateFile(const std::string& path);

}  // namespace services
