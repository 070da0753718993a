// Reading a database together with the rows of its write-ahead log without writing anything
// beside it: for the read-only fallback of the SQLite kit, when SQLite's own reader cannot make
// the files it needs (a full disk, a folder it may not write to).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace corekit::sqlite_detail {

// The pages the log holds for its database up to its last complete commit, each the newest
// copy; empty when the log is missing, unreadable, or holds no complete commit.
struct WalPages {
    uint32_t pageSize = 0;
    uint32_t pageCount = 0;  // the database's size in pages after that commit
    std::map<uint32_t, std::vector<unsigned char>> pages;  // page number (from 1) to its bytes
    bool empty() const { return pages.empty(); }
};

// Reads and checks "<database>-wal" (native path) as SQLite's recovery does: frames count only
// while their salts and running checksums hold, and only up to the last commit frame.
WalPages ReadWalPages(const std::string& nativeDatabase);

// Opens the database read-only as its main file stands with `pages` laid over it, nothing
// locked, nothing created: what SQLite would read after checkpointing the log. `uri` is the
// database's file URI with immutable=1. The connection in *db on success; SQLite's result code.
int OpenWithWalPages(const std::string& uri, std::shared_ptr<const WalPages> pages, sqlite3** db);

}  // namespace corekit::sqlite_detail
