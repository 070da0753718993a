/*
 * Mirrors one user's mail groups into a SQLite table named after the user id, so several users can
 * share one database file. Open must come first, since it sets the path and the user id that Table
 * builds on; until then Save answers false and Load 0. SQLite exceptions end inside these methods
 * and become return values. One recursive lock covers the handle, path and saved attributes.
 */
#include "letterbox/addr_group_cache.h"

#include <cstdio>
#include <filesystem>

#include "corekit/text_helpers.h"
#include "platform/base/path_open.h"
#include "platform/base/paths.h"

namespace letterbox {

TAddrGroupCache::~TAddrGroupCache() { Close(); }

std::string TAddrGroupCache::Table() const {
    // Only the integer user id goes into the statement text; names are bound.
    return "cate_info_" + std::to_string(userId_);
}

bool TAddrGroupCache::Open(int userId) {
    char folder[260] = {};
    GetCurModulePath(folder, sizeof(folder));
    const std::string dir = std::string(folder) + "/users/database";
    platform::CreateFolders(dir.c_str());
    std::error_code ignored;
    std::lock_guard<std::recursive_mutex> g(lock_);
    path_ = dir + "/usmgr.db";
    userId_ = userId;
    if (std::filesystem::exists(platform::FsPath(path_), ignored)) {
        // Done before the database is opened, and only for a file that already exists; a new one
        // has no attributes to give back.
        savedAttributes_ = AccessFile(path_.c_str());
        restoreAttributes_ = true;
    }
    try {
        db_.open(path_.c_str());
        return true;
    } catch (const CppSQLite3Exception&) {
        return false;
    }
}

void TAddrGroupCache::Close() {
    std::lock_guard<std::recursive_mutex> g(lock_);
    try {
        db_.close();
    } catch (const CppSQLite3Exception&) {
    }
    // Runs even when close() threw, and after it, so the attributes return only once the handle is
    // done with. Clearing the flag makes a second Close, such as the destructor's, leave the file
    // alone.
    if (restoreAttributes_) ReleaseFile(path_.c_str(), savedAttributes_);
    restoreAttributes_ = false;
}

bool TAddrGroupCache::Save(const std::list<MAIL_GROUP>& groups) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!db_.isOpen()) return false;
    const std::string table = Table();
    bool begun = false;
    try {
        if (!db_.tableExists(table.c_str())) {
            // With nothing to store, a missing table already equals the empty list.
            if (groups.empty()) return true;
            db_.execDML(("CREATE TABLE " + table + "(cid integer, cname text, size integer, remarks text)").c_str());
        }
        db_.execDML("BEGIN TRANSACTION;");
        begun = true;
        db_.execDML(("DELETE FROM " + table + ";").c_str());
        CppSQLite3Statement insert =
            db_.compileStatement(("INSERT INTO " + table + "(cid, cname) VALUES(?, ?);").c_str());
        for (const MAIL_GROUP& group : groups) {
            insert.bind(1, group.id);
            insert.bind(2, group.name);
            insert.execDML();
        }
        insert.finalize();
        db_.execDML("COMMIT TRANSACTION;");
        return true;
    } catch (const CppSQLite3Exception&) {
        // Unwinding has destroyed the insert statement by now, so the rollback meets no open
        // statement. A failure before BEGIN has nothing to undo.
        if (begun) {
            try {
                db_.execDML("ROLLBACK TRANSACTION;");
            } catch (const CppSQLite3Exception&) {
            }
        }
        return false;
    }
}

int TAddrGroupCache::Load(std::list<MAIL_GROUP>& groups) {
    groups.clear();
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!db_.isOpen()) return 0;
    const std::string table = Table();
    try {
        if (!db_.tableExists(table.c_str())) return 0;
        CppSQLite3Table rows = db_.getTable(("SELECT cid, cname, size, remarks FROM " + table + ";").c_str());
        for (int row = 0; row < rows.numRows(); ++row) {
            rows.setRow(row);
            MAIL_GROUP group = {};
            if (!rows.fieldIsNull(0)) group.id = std::atoi(rows.fieldValue(0));
            if (!rows.fieldIsNull(1)) SetField(group.name, rows.fieldValue(1));
            groups.push_back(group);
        }
    } catch (const CppSQLite3Exception&) {
        // A failure halfway drops the rows read so far, so callers get the whole table or nothing.
        groups.clear();
    }
    return static_cast<int>(groups.size());
}

}  // namespace letterbox
