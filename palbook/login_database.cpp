#include "palbook/login_database.h"

#include <exception>

#include "corekit/sqlite_kit.h"
#include "corekit/text_helpers.h"
#include "platform/base/paths.h"
#include "platform/base/report.h"

namespace palbook {

namespace {

constexpr char kCreateTable[] =
    "CREATE TABLE login_user(account text, password text,auto integer,rememberme integer, lastlogined integer, "
    "maskstatus integer)";

// An existing file without the table gets it, so the reads and writes below find their table;
// every read and write looks a row up by account, which the index keeps from reading them all
// (files made before it get it here too).
void Open(CppSQLite3DB& db, const std::string& path) {
    db.open(path.c_str());
    if (!db.tableExists("login_user")) db.execDML(kCreateTable);
    try {
        db.execDML("CREATE INDEX IF NOT EXISTS login_user_account ON login_user(account)");
    } catch (const std::exception&) {
        // A file this process may only read is still read, without the index.
    }
}

}  // namespace

TLoginDatabase::TLoginDatabase(std::string programFolder) : folder_(std::move(programFolder)) {
    if (folder_.empty()) {
        char folder[1024] = {};
        GetCurModulePath(folder, sizeof(folder));
        folder_ = folder;
    }
    path_ = folder_ + "/users/database/logindata.db";
}

int TLoginDatabase::ReadStoredMaskStatus(int userId) const {
    try {
        // A read makes no file: without one there is nothing stored.
        if (!PathFileExistsA(path_.c_str())) return -1;
        CppSQLite3DB db;
        Open(db, path_);
        CppSQLite3Statement select = db.compileStatement("SELECT maskstatus FROM login_user WHERE account = ?");
        const std::string account = std::to_string(userId);
        select.bind(1, account.c_str());
        CppSQLite3Query rows = select.execQuery();
        if (rows.eof() || rows.fieldIsNull(0)) return -1;
        const int status = rows.getIntField(0, -1);
        rows.nextRow();
        return rows.eof() ? status : -1;  // one row only, as the account is the key
    } catch (const std::exception& e) {
        platform::Report(platform::ReportLevel::Warning, "logindata.db: the mask status could not be read (%s)",
                         e.what());
        return -1;
    }
}

bool TLoginDatabase::StoreMaskStatus(int userId, int status) {
    try {
        if (!platform::CreateFolders((folder_ + "/users/database").c_str())) {
            platform::Report(platform::ReportLevel::Warning, "logindata.db: its folder cannot be made");
            return false;
        }
        CppSQLite3DB db;
        Open(db, path_);
        const std::string account = std::to_string(userId);
        CppSQLite3Statement update = db.compileStatement("UPDATE login_user SET maskstatus = ? WHERE account = ?");
        update.bind(1, status);
        update.bind(2, account.c_str());
        if (update.execDML() > 0) return true;
        // The buddy list never writes a password: the row it adds has an empty one.
        CppSQLite3Statement insert = db.compileStatement(
            "INSERT INTO login_user(account, password, auto, rememberme, lastlogined, maskstatus) "
            "VALUES(?, '', 0, 0, 0, ?)");
        insert.bind(1, account.c_str());
        insert.bind(2, status);
        insert.execDML();
        return true;
    } catch (const std::exception& e) {
        platform::Report(platform::ReportLevel::Warning, "logindata.db: the mask status could not be stored (%s)",
                         e.what());
        return false;
    }
}

}  // namespace palbook
