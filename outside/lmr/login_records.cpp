/*
 * Keeps one row per signed-in account in a small SQLite file, so that the latest account can be
 * looked up again. Both public functions open the database afresh through Open and turn a database
 * exception into an empty or false result, so callers need no handler of their own. Only the
 * writing one creates a missing file.
 */
#include "outside/lmr/login_records.h"

#include <ctime>

#include "corekit/sqlite_kit.h"
#include "corekit/text_helpers.h"
#include "platform/base/paths.h"

namespace lmr {
namespace {

// Opens the database (creating its folders and, for a new file, the table as the buddy list
// expects it). False when it cannot be opened.
bool Open(CppSQLite3DB& db, bool create) {
    char folder[1024] = {};
    if (!GetCurModulePath(folder, sizeof(folder))) return false;
    const std::string dir = std::string(folder) + "/users/database";
    const std::string file = dir + "/logindata.db";
    // A lookup must not leave a new, empty database behind, so without create a missing file ends
    // it here.
    if (!create && !PathFileExistsA(file.c_str())) return false;
    if (create && !platform::CreateFolders(dir.c_str())) return false;
    db.open(file.c_str());
    // Tested on each opening, so an existing file that lacks the table gets it too, even on a
    // lookup.
    if (!db.tableExists("login_user"))
        db.execDML("CREATE TABLE login_user(account text, password text,auto integer,rememberme integer, "
                   "lastlogined integer, maskstatus integer)");
    return true;
}

}  // namespace

std::string LastSignedInAccount() {
    try {
        CppSQLite3DB db;
        if (!Open(db, false)) return std::string();
        CppSQLite3Query q =
            db.execQuery("SELECT account FROM login_user WHERE rememberme = 1 ORDER BY lastlogined DESC LIMIT 1");
        return q.eof() ? std::string() : std::string(q.getStringField(0));
    } catch (const CppSQLite3Exception&) {
        return std::string();
    }
}

bool RecordSignIn(int userId) {
    try {
        CppSQLite3DB db;
        if (!Open(db, true)) return false;
        const std::string account = std::to_string(userId);
        const long long now = static_cast<long long>(std::time(nullptr));
        // Updating first keeps the row's auto and maskstatus values, which the statement leaves
        // alone. For user 42 the first sign-in changes no row and goes on to the insert; the next
        // one changes that row and returns above the insert. Any text in the password column is
        // blanked on the way.
        CppSQLite3Statement update = db.compileStatement(
            "UPDATE login_user SET password = '', rememberme = 1, lastlogined = ? WHERE account = ?");
        update.bind(1, now);
        update.bind(2, account.c_str());
        if (update.execDML() > 0) return true;
        CppSQLite3Statement insert = db.compileStatement(
            "INSERT INTO login_user(account, password, auto, rememberme, lastlogined, maskstatus) "
            "VALUES(?, '', 0, 1, ?, 0)");
        insert.bind(1, account.c_str());
        insert.bind(2, now);
        insert.execDML();
        return true;
    } catch (const CppSQLite3Exception&) {
        return false;
    }
}

}  // namespace lmr
