/*
 * Keeps the sites, products, posts, news, publication results and check data of a marketing tool
 * in one SQLite database, with a writer and a loader for each kind of record. Open must come
 * first: it sets the user id from which the per-user table names are built. The writers and
 * loaders pass a lambda to Run, which holds the lock and turns a database exception into -1.
 * Writers create a missing table on first use and replace rows by key, while loaders treat a
 * missing table as an empty list. Bound binds the values, and Transaction groups the list writes
 * so that they take effect together or not at all.
 */
#include "promodesk/engine/mkt_db.h"

#include <cstring>
#include <filesystem>

#include "corekit/text_helpers.h"
#include "platform/base/report.h"
#include "promodesk/engine/text_routines.h"
#include "platform/base/path_open.h"
#include "platform/base/paths.h"

namespace promodesk {

namespace {

struct TableDef {
    // For a user table this is the name without the user id, so prd_info stands for prd_info_7 as
    // well.
    const char* name;
    // The column list with its parentheses, appended as it stands to CREATE TABLE and the table
    // name.
    const char* columns;
};

// The tables exactly as the file has always had them.
constexpr TableDef kTables[] = {
    {"site_date", "(module integer, level integer, date text, remarks text)"},
    {"site_info", "(siteid integer, sitename text, siteurl text, viewintf text, icon text, module integer, level "
                  "integer, type integer, addtime integer, remarks text)"},
    {"prd_info", "(mid integer, title text, type integer, limit_ integer, clsid integer, keywords text, content "
                 "text, pic text, time integer, suc integer, sucrate integer, status integer, remarks text)"},
    {"prd_read", "(mid integer, read integer, remarks text)"},
    {"prd_results", "(resid integer, mid integer, siteid integer, infoid integer, url text, static text, error "
                    "text, remarks text)"},
    {"prd_record", "(mid integer, userid integer, report integer, remarks text)"},
    {"wb_info", "(mbid integer, clsid integer, content text, pic text, sina integer, qq integer, time integer, "
                "status integer, remarks text)"},
    {"brd_info", "(bid integer, title text, type integer, func integer, doc integer, abstract text, keywords "
                 "text, content text, pic text, time integer, status integer, remarks text)"},
    {"chk_seodata", "(site text, seoid integer, intftype integer, src text, valuetype integer, intvalue integer, "
                    "charvalue text, sig integer, remarks text)"},
    {"chk_incdata", "(url text, inc_baidu integer, inc_google integer, inc_soso integer, inc_sogou integer, "
                    "inc_360 integer, reqtime integer, remarks text)"},
    {"prd_bpltcls", "(cid integer, cname text, num1 integer, num2 integer, remarks text)"},
    {"wb_result", "(mbid integer, hid integer, name text, url text, remarks text)"},
    {"brd_result", "(bid integer, srcid integer, name text, url text, remarks text)"},
    {"brd_site", "(siteid integer, wid integer, swid integer, name text, url text, weight integer, remarks text)"},
    {"brd_src", "(srcid integer, siteid integer, cid integer, url text, price integer, remarks text)"},
    {"wb_cls", "(mpid integer, mcid integer, name text, url text, remarks text)"},
    {"wb_host", "(hid integer, mpid integer, mcid integer, name text, url text, price integer, remarks text)"},
    {"wb_oauth", "(name text, client_id text, oauth_token text, remarks text)"},
    {"brd_wcls", "(wid integer, swid integer, wname text, remarks text)"},
    {"brd_chal", "(cid integer, cname text, remarks text)"},
};

// The keys every writer deletes, counts or updates by. Without an index each of those statements
// reads the whole table, so storing one site answer costs time in proportion to all the answers
// stored before it. Created with the table, and on open for files made before (the table and its
// rows are unchanged: an older build reading the file ignores the index).
struct IndexDef {
    const char* table;  // a base name: the user tables take the user id as suffix
    const char* columns;
};
// None of these indexes is unique, so SQLite accepts two rows with the same key. The writers keep
// keys single themselves, by deleting or counting first. The tables without an entry here, such as
// wb_oauth and brd_chal, are emptied with a DELETE that has no WHERE, so a key index would not
// help them.
constexpr IndexDef kIndexes[] = {
    {"site_date", "(module, level)"},   {"site_info", "(siteid)"},       {"prd_info", "(mid)"},
    {"prd_read", "(mid)"},              {"prd_results", "(mid, siteid)"}, {"prd_record", "(mid, userid)"},
    {"wb_info", "(mbid)"},              {"brd_info", "(bid)"},            {"chk_seodata", "(site, seoid)"},
    {"chk_incdata", "(url)"},           {"wb_result", "(mbid)"},          {"brd_result", "(bid)"},
    {"brd_site", "(wid, swid)"},        {"brd_src", "(siteid)"},          {"wb_cls", "(mpid, mcid)"},
    {"wb_host", "(mpid, mcid)"},
};

// The tables whose names carry the user id.
constexpr const char* kUserTables[] = {"prd_info", "prd_read", "wb_info", "brd_info"};

// Searches by the base name; a name with a user id, such as prd_info_7, is not found. Callers
// append the result to a std::string, which must not be given null, so a new table needs its
// kTables entry before Ensure or EnsureUserTable is called for it.
const char* ColumnsOf(const char* base) {
    for (const auto& table : kTables)
        if (std::strcmp(table.name, base) == 0) return table.columns;
    return nullptr;
}

// A statement whose values are bound in order with <<.
class Bound {
public:
    // The SQL is compiled here, and SQLite refuses to compile a statement that names a missing
    // table. The table therefore has to be created or checked for before a Bound is built.
    Bound(CppSQLite3DB& db, const std::string& sql) : stmt_(db.compileStatement(sql.c_str())) {}
    // SQLite numbers its placeholders from 1, hence the increment before use. The order of the <<
    // calls must follow the order of the question marks, which in an UPDATE means the SET values
    // first and the WHERE keys last.
    Bound& operator<<(int value) {
        stmt_.bind(++index_, value);
        return *this;
    }
    // A null pointer is stored as an empty text, not as NULL.
    Bound& operator<<(const char* text) {
        stmt_.bind(++index_, text ? text : "");
        return *this;
    }
    Bound& operator<<(const std::string& text) { return *this << text.c_str(); }
    // Runs the statement and starts the numbering again at 1, so one compiled statement can serve
    // a whole loop: bind a row, Exec, bind the next.
    int Exec() {
        index_ = 0;
        return stmt_.execDML();
    }
    // The returned query steps through the statement held in this object, so the Bound has to live
    // until the last row has been read.
    CppSQLite3Query Query() {
        index_ = 0;
        return stmt_.execQuery();
    }

private:
    CppSQLite3Statement stmt_;
    int index_ = 0;
};

// Rolls back when the writer leaves by an exception, so later list writes are not refused.
class Transaction {
public:
    // SQLite does not nest BEGIN, so a second Transaction must not start while one is open on the
    // same connection. If BEGIN itself throws, the destructor does not run and no rollback is
    // tried.
    explicit Transaction(CppSQLite3DB& db) : db_(db) { db_.execDML("BEGIN TRANSACTION;"); }
    ~Transaction() {
        // Still set when Commit was not reached or when COMMIT threw.
        if (open_) {
            // The destructor may be running because of another exception, and a second one leaving
            // it would end the program. A failed rollback is therefore swallowed, and Run still
            // reports the first error.
            try {
                db_.execDML("ROLLBACK TRANSACTION;");
            } catch (const CppSQLite3Exception&) {
            }
        }
    }
    void Commit() {
        db_.execDML("COMMIT TRANSACTION;");
        // Cleared only after COMMIT has returned, so a commit that throws is still followed by a
        // rollback.
        open_ = false;
    }

private:
    CppSQLite3DB& db_;
    bool open_ = true;
};

// Runs a SELECT count(*) and returns its number. The text is bound before the numbers whatever the
// order of the arguments, so the SQL must have its text placeholder first, as in site=? AND
// seoid=?. With a null text nothing is bound for it, and a placeholder left unbound counts as
// NULL, which equals no row.
int CountRows(CppSQLite3DB& db, const std::string& sql, std::initializer_list<int> numbers, const char* text = nullptr) {
    Bound select(db, sql);
    if (text) select << text;
    for (int n : numbers) select << n;
    CppSQLite3Query q = select.Query();
    return q.eof() ? 0 : q.getIntField(0);
}

// Gives an empty string for a NULL column, so the result can go straight to CopyField. The pointer
// belongs to the current row and must be used before the query moves on.
const char* Text(const CppSQLite3Query& q, int field) { return q.getStringField(field, ""); }

}  // namespace

// Needs no check for an open database, since Close returns early when there is none.
TMktDB::~TMktDB() { Close(); }

// Returns whatever the body returns, or -1 after a database error, whose text is kept for
// LastError. Only CppSQLite3Exception is caught; any other exception goes on to the caller. The
// mutex is recursive because Open calls Run while it already holds the lock.
template <typename Body>
int TMktDB::Run(Body&& body) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    try {
        return body();
    } catch (const CppSQLite3Exception& e) {
        lastError_ = e.errorMessage();
        platform::Report(platform::ReportLevel::Warning, "mkt.db: %s", e.errorMessage());
        return -1;
    }
}

// Replaces the rows a key selects with a list, in one transaction.
template <typename List, typename EraseBind, typename RowBind>
int TMktDB::ListWrite(const char* table, const char* eraseSql, EraseBind eraseBind, const char* insertSql,
                      const List& list, RowBind rowBind) {
    return Run([&] {
        // Comes before the transaction, so a newly made table and its index stay even if the list
        // write is rolled back. It must also precede the two statements, which cannot be compiled
        // without the table.
        Ensure(table);
        // Declared before the statements so that it is destroyed after them: on an exception
        // insert and erase are finalized first, and the rollback then runs with no statement left
        // open.
        Transaction tx(db_);
        Bound erase(db_, eraseSql);
        eraseBind(erase);
        // Runs even when the list is empty, so passing an empty list clears the key's rows.
        erase.Exec();
        Bound insert(db_, insertSql);
        for (const auto& element : list) {
            // Binds the values of one element; Exec then resets the numbering, so rowBind starts
            // at the first placeholder each time.
            rowBind(insert, element);
            insert.Exec();
        }
        tx.Commit();
        return 0;
    });
}

// Opens the given file, or users/database/mkt.db under the module folder when the path is null or
// empty. Returns 0, or -1 if SQLite reports an error. Calling it again switches file or user,
// since it closes the earlier database first.
int TMktDB::Open(int userId, const char* path) {
    std::string file;
    if (path && *path) {
        file = path;
    } else {
        char folder[1024] = {};
        GetCurModulePath(folder, sizeof(folder));
        const std::filesystem::path dir = std::filesystem::path(folder) / "users" / "database";
        platform::CreateFolders(dir.string().c_str());
        file = (dir / "mkt.db").string();
    }
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Must come before path_ is overwritten, because Close hands the old path to ReleaseFile.
    Close();
    path_ = file;
    std::error_code missing;
    // The error_code overload of exists keeps a file system failure from throwing, which Run would
    // not catch. AccessFile is called for an existing file only, and its result is kept to be
    // passed back to ReleaseFile on Close.
    if (std::filesystem::exists(platform::FsPath(path_), missing)) attributes_ = AccessFile(path_.c_str());
    // Set before EnsureIndexes runs below, because that builds the names of the user tables from
    // it.
    userId_ = userId;
    return Run([&] {
        db_.open(path_.c_str());
        // Publications store every site answer as it arrives: a write-ahead log with commits
        // that do not each wait for the disk keeps that from costing a sync per answer. A
        // power cut can lose the last answers, never the file.
        db_.execQuery("PRAGMA journal_mode=WAL;");
        db_.execDML("PRAGMA synchronous=NORMAL;");
        // Covers tables already in the file; a table made later gets its index in Ensure or
        // EnsureUserTable.
        EnsureIndexes();
        return 0;
    });
}

// Does nothing when the database is not open, so it can be called repeatedly and before the first
// Open.
void TMktDB::Close() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!db_.isOpen()) return;
    // The connection is closed before ReleaseFile handles the file, so SQLite no longer has it in
    // use at that point.
    db_.close();
    ReleaseFile(path_.c_str(), attributes_);
    // Put back so that the value of this file is not used for the next one: Open sets attributes_
    // only when the new file already exists.
    attributes_ = 128;
}

int TMktDB::UserId() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return userId_;
}

// Returns a copy made under the lock, so another thread's failure cannot change the text while the
// caller reads it. A later success does not clear it: it holds the last failure, not the state of
// the last call.
std::string TMktDB::LastError() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return lastError_;
}

std::string TMktDB::Path() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return path_;
}

// Takes no lock itself; it is called from bodies that already run inside Run.
bool TMktDB::Exists(const std::string& table) { return db_.tableExists(table.c_str()); }

// Creates a shared table under its base name, together with its index. The name must be one of
// those in kTables. An existing table is left as it is, so changing the columns in kTables has no
// effect on files that already have the table.
void TMktDB::Ensure(const char* table) {
    if (Exists(table)) return;
    db_.execDML(("CREATE TABLE " + std::string(table) + ColumnsOf(table) + ";").c_str());
    EnsureIndex(table, table);
}

// Looks up the columns by the base name but creates the index on the real table. For user 7, table
// prd_info_7 and base prd_info give the index prd_info_7_key on prd_info_7(mid). IF NOT EXISTS
// makes it harmless to repeat on each open, and a base name without an entry in kIndexes creates
// nothing.
void TMktDB::EnsureIndex(const std::string& table, const char* base) {
    for (const auto& index : kIndexes)
        if (std::strcmp(index.table, base) == 0)
            db_.execDML(("CREATE INDEX IF NOT EXISTS " + table + "_key ON " + table + index.columns + ";").c_str());
}

void TMktDB::EnsureIndexes() {
    for (const auto& table : kTables)
        if (Exists(table.name)) EnsureIndex(table.name, table.name);
    // User tables exist for ids from 1 upwards only, as the writers refuse lower ids. Just the
    // current user's tables are looked at; those of another user get their turn when the database
    // is opened for that user.
    if (userId_ < 1) return;
    for (const char* base : kUserTables) {
        const std::string table = UserTable(base);
        if (Exists(table)) EnsureIndex(table, base);
    }
}

// Joins base name and user id, so prd_info becomes prd_info_7 for user 7. Nothing is checked here:
// writers test the id first, and loaders look whether the table exists before they compile SQL
// with the name.
std::string TMktDB::UserTable(const char* base) const { return std::string(base) + "_" + std::to_string(userId_); }

// Takes both names because the table is created as, say, wb_info_7, while its columns and index
// are listed under wb_info.
void TMktDB::EnsureUserTable(const std::string& table, const char* base) {
    if (Exists(table)) return;
    db_.execDML(("CREATE TABLE " + table + ColumnsOf(base) + ";").c_str());
    EnsureIndex(table, base);
}

// ---- writers ----

int TMktDB::SaveSiteDate(int module, int level, int date) {
    return Run([&] {
        Ensure("site_date");
        // Exactly one row is updated in place. With none, or with several, the key is deleted and
        // written once, so duplicates shrink to a single row: three rows for module 2, level 1
        // become one.
        if (CountRows(db_, "SELECT count(*) FROM site_date WHERE module=? AND level=?;", {module, level}) == 1) {
            // The date is bound as an integer though the column is declared text. SQLite stores it
            // as digits, and getIntField in LoadSiteDates turns it back into a number.
            Bound update(db_, "UPDATE site_date SET date=? WHERE module=? AND level=?;");
            (update << date << module << level).Exec();
        } else {
            Bound erase(db_, "DELETE FROM site_date WHERE module=? AND level=?;");
            (erase << module << level).Exec();
            Bound insert(db_, "INSERT INTO site_date(module, level, date) VALUES(?, ?, ?);");
            (insert << module << level << date).Exec();
        }
        return 0;
    });
}

namespace {
// Inserts without looking for an existing row, so callers delete the key first. The addtime and
// remarks columns are not named and stay NULL.
void InsertSite(CppSQLite3DB& db, const tagMKT_SITEINFO& s) {
    Bound insert(db, "INSERT INTO site_info(siteid, sitename, siteurl, viewintf, icon, module, level, type) "
                     "VALUES(?, ?, ?, ?, ?, ?, ?, ?);");
    (insert << s.siteid << s.sitename << s.siteurl << s.viewintf << s.icon << s.module << s.level << s.stype).Exec();
}
}  // namespace

// Replaces one site under the key siteid, module and level, so the same site in another module or
// level is untouched. With deleteOnly just these three fields of the argument are used.
int TMktDB::SaveSite(const tagMKT_SITEINFO& site, bool deleteOnly) {
    return Run([&] {
        // Without the table there is nothing to delete, and returning here avoids creating it for
        // that.
        if (deleteOnly && !Exists("site_info")) return 0;
        Ensure("site_info");
        Bound erase(db_, "DELETE FROM site_info WHERE siteid=? AND module=? AND level=?;");
        (erase << site.siteid << site.module << site.level).Exec();
        if (!deleteOnly) InsertSite(db_, site);
        return 0;
    });
}

// Works by siteid alone, so saving or removing a site clears its rows in every module and level.
// If the list holds site 5 for module 1 and then for module 2, the second delete takes out the
// first row and only module 2 remains. SaveSiteLists is the one to use when both must stay.
int TMktDB::SaveSites(const std::vector<tagMKT_SITEINFO>& sites, const std::vector<int>& removedIds) {
    return Run([&] {
        // With no table, removing has nothing to do; with no sites either, the table need not be
        // created.
        if (!Exists("site_info") && sites.empty()) return 0;
        Ensure("site_info");
        Transaction tx(db_);
        Bound erase(db_, "DELETE FROM site_info WHERE siteid=?;");
        // Removals go first, so an id that stands in both lists is present at the end.
        for (int id : removedIds) (erase << id).Exec();
        for (const auto& site : sites) {
            (erase << site.siteid).Exec();
            InsertSite(db_, site);
        }
        tx.Commit();
        return 0;
    });
}

// Differs from SaveSites in its key: siteid, module and level together. Site 5 for module 1 and
// site 5 for module 2 are two rows here, and removing one leaves the other.
int TMktDB::SaveSiteLists(const std::vector<tagMKT_SITEINFO>& sites, const std::vector<tagMKT_SITEINFO>& removed) {
    return Run([&] {
        if (!Exists("site_info") && sites.empty()) return 0;
        Ensure("site_info");
        Transaction tx(db_);
        Bound erase(db_, "DELETE FROM site_info WHERE siteid=? AND module=? AND level=?;");
        for (const auto& site : removed) (erase << site.siteid << site.module << site.level).Exec();
        // The delete before each insert also settles duplicates within the list: of two entries
        // with the same three keys, the later one is kept.
        for (const auto& site : sites) {
            (erase << site.siteid << site.module << site.level).Exec();
            InsertSite(db_, site);
        }
        tx.Commit();
        return 0;
    });
}

// Replaces the product's row in the current user's table. The read flag is kept in prd_read, so
// rewriting a product does not reset it.
int TMktDB::SaveProduct(const tagPRD_INFO& info) {
    return Run([&] {
        // Without a user there is no table to write to; the id itself, 0 or below, is returned and
        // nothing is stored.
        if (userId_ < 1) return userId_;
        auto copy = std::make_unique<tagPRD_INFO>(info);
        // The replacement works in place and the argument is const, hence the copy. The values are
        // bound, so the SQL does not need this; it is the form in which the table holds the text,
        // and LoadProducts turns it back. The two must be changed together.
        ReplaceInProductText(*copy, "'", "&apos;");
        const std::string table = UserTable("prd_info");
        EnsureUserTable(table, "prd_info");
        Bound erase(db_, "DELETE FROM " + table + " WHERE mid=?;");
        (erase << copy->mid).Exec();
        // The literal '' stands for content, so the product's body text is not stored with the
        // row. That leaves 12 placeholders for 13 columns, and the binding below goes from
        // keywords straight to pic.
        Bound insert(db_, "INSERT INTO " + table +
                              "(mid, title, type, limit_, clsid, keywords, content, pic, time, suc, sucrate, status, "
                              "remarks) VALUES(?, ?, ?, ?, ?, ?, '', ?, ?, ?, ?, ?, ?);");
        (insert << copy->mid << copy->title << copy->type << copy->limit_ << copy->clsid << copy->keywords
                << copy->pic << copy->time << copy->suc << copy->sucrate << copy->status << copy->remarks)
            .Exec();
        return 0;
    });
}

// Adds a row for a product not yet flagged and updates it otherwise. The product itself need not
// be stored yet, since the flag is matched by mid only when LoadProducts reads it.
int TMktDB::SaveReadFlag(int mid, int read) {
    return Run([&] {
        if (userId_ < 1) return userId_;
        const std::string table = UserTable("prd_read");
        EnsureUserTable(table, "prd_read");
        if (CountRows(db_, "SELECT count(*) FROM " + table + " WHERE mid=?;", {mid}) == 0) {
            Bound insert(db_, "INSERT INTO " + table + "(mid, read) VALUES(?, ?);");
            (insert << mid << read).Exec();
        } else {
            Bound update(db_, "UPDATE " + table + " SET read=? WHERE mid=?;");
            (update << read << mid).Exec();
        }
        return 0;
    });
}

namespace {
// Takes mid as its own argument and ignores r.mid, so SaveResults can file a whole list under one
// product. The statement is compiled by the caller, which lets a list reuse it for each row.
void InsertResult(CppSQLite3DB& db, Bound& insert, int mid, const tagMKT_RESULTURL& r) {
    (void)db;
    (insert << r.resid << mid << r.siteid << r.infoid << r.url << r.static_ << r.error).Exec();
}
constexpr const char* kInsertResult =
    "INSERT INTO prd_results(resid, mid, siteid, infoid, url, static, error) VALUES(?, ?, ?, ?, ?, ?, ?);";
}  // namespace

// Keeps one result per product and site: a new answer from a site replaces the earlier one,
// whether that was a success or a failure.
int TMktDB::SaveResult(const tagMKT_RESULTURL& result) {
    return Run([&] {
        Ensure("prd_results");
        Bound erase(db_, "DELETE FROM prd_results WHERE mid=? AND siteid=?;");
        (erase << result.mid << result.siteid).Exec();
        Bound insert(db_, kInsertResult);
        InsertResult(db_, insert, result.mid, result);
        return 0;
    });
}

// Has the effect of SaveResult for each entry, but with a single commit. For 50 results SaveResult
// would run 100 statements, each in a transaction of its own; here they share one. If two entries
// have the same mid and siteid, the later one is kept.
int TMktDB::SaveResultBatch(const std::vector<tagMKT_RESULTURL>& results) {
    return Run([&] {
        // Returns before Ensure, so an empty batch neither creates the table nor opens a
        // transaction.
        if (results.empty()) return 0;
        Ensure("prd_results");
        Transaction tx(db_);
        Bound erase(db_, "DELETE FROM prd_results WHERE mid=? AND siteid=?;");
        Bound insert(db_, kInsertResult);
        for (const auto& result : results) {
            (erase << result.mid << result.siteid).Exec();
            InsertResult(db_, insert, result.mid, result);
        }
        tx.Commit();
        return 0;
    });
}

// Replaces one half of a product's results: those with a negative infoid when failedHalf is set,
// those from 0 up otherwise. The sign of the new rows is not checked, so the list must match the
// flag. If site 3 was stored with infoid -1 and now arrives with infoid 120, the old row stays
// until the failed half is written too.
int TMktDB::SaveResults(int mid, const std::vector<tagMKT_RESULTURL>& results, bool failedHalf) {
    return Run([&] {
        Ensure("prd_results");
        Transaction tx(db_);
        Bound erase(db_, failedHalf ? "DELETE FROM prd_results WHERE mid=? AND infoid < 0;"
                                    : "DELETE FROM prd_results WHERE mid=? AND infoid >= 0;");
        (erase << mid).Exec();
        Bound insert(db_, kInsertResult);
        for (const auto& result : results) InsertResult(db_, insert, mid, result);
        tx.Commit();
        return 0;
    });
}

// The table is shared by all users, so a record is found by mid and userid together. A new row
// leaves remarks NULL, which LoadRecordRemarks returns as -1.
int TMktDB::SaveReportState(int mid, int report) {
    return Run([&] {
        Ensure("prd_record");
        if (CountRows(db_, "SELECT count(*) FROM prd_record WHERE mid=? AND userid=?;", {mid, userId_}) == 0) {
            Bound insert(db_, "INSERT INTO prd_record(mid, userid, report) VALUES(?, ?, ?);");
            (insert << mid << userId_ << report).Exec();
        } else {
            Bound update(db_, "UPDATE prd_record SET report=? WHERE mid=? AND userid=?;");
            (update << report << mid << userId_).Exec();
        }
        return 0;
    });
}

// The report argument matters only when a row has to be written anew. If exactly one row exists
// with report 1, a call with remarks 4 and report 0 changes remarks to 4 and leaves report at 1;
// with no row, both values are stored.
int TMktDB::SaveRecordRemarks(int mid, int remarks, int report) {
    return Run([&] {
        Ensure("prd_record");
        if (CountRows(db_, "SELECT count(*) FROM prd_record WHERE mid=? AND userid=?;", {mid, userId_}) == 1) {
            Bound update(db_, "UPDATE prd_record SET remarks=? WHERE mid=? AND userid=?;");
            (update << remarks << mid << userId_).Exec();
        } else {
            Bound erase(db_, "DELETE FROM prd_record WHERE mid=? AND userid=?;");
            (erase << mid << userId_).Exec();
            Bound insert(db_, "INSERT INTO prd_record(mid, userid, report, remarks) VALUES(?, ?, ?, ?);");
            (insert << mid << userId_ << report << remarks).Exec();
        }
        return 0;
    });
}

// Follows the same steps as SaveProduct, including the refusal without a user and the &apos; form
// of quotes, but here content is bound and stored with the row.
int TMktDB::SaveWeibo(const tagMB_INFO& info) {
    return Run([&] {
        if (userId_ < 1) return userId_;
        auto copy = std::make_unique<tagMB_INFO>(info);
        ReplaceInWeiboText(*copy, "'", "&apos;");
        const std::string table = UserTable("wb_info");
        EnsureUserTable(table, "wb_info");
        Bound erase(db_, "DELETE FROM " + table + " WHERE mbid=?;");
        (erase << copy->mbid).Exec();
        Bound insert(db_, "INSERT INTO " + table +
                              "(mbid, clsid, content, pic, sina, qq, time, status, remarks) "
                              "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?);");
        (insert << copy->mbid << copy->clsid << copy->content << copy->pic << copy->sina << copy->qq << copy->time
                << copy->status << copy->remarks)
            .Exec();
        return 0;
    });
}

// Same pattern as SaveProduct, and again content is written as an empty text. The 11 bound values
// therefore fill 12 columns, with pic following directly after keywords.
int TMktDB::SaveNews(const tagBRD_INFO& info) {
    return Run([&] {
        if (userId_ < 1) return userId_;
        auto copy = std::make_unique<tagBRD_INFO>(info);
        ReplaceInNewsText(*copy, "'", "&apos;");
        const std::string table = UserTable("brd_info");
        EnsureUserTable(table, "brd_info");
        Bound erase(db_, "DELETE FROM " + table + " WHERE bid=?;");
        (erase << copy->bid).Exec();
        Bound insert(db_, "INSERT INTO " + table +
                              "(bid, title, type, func, doc, abstract, keywords, content, pic, time, status, remarks) "
                              "VALUES(?, ?, ?, ?, ?, ?, ?, '', ?, ?, ?, ?);");
        (insert << copy->bid << copy->title << copy->type << copy->func << copy->doc << copy->abstract
                << copy->keywords << copy->pic << copy->time << copy->status << copy->remarks)
            .Exec();
        return 0;
    });
}

int TMktDB::SaveSeoData(const tagMKT_SEODATA& item) {
    return Run([&] {
        Ensure("chk_seodata");
        // The site is passed last but bound first, which matches the order of the placeholders in
        // this SQL.
        if (CountRows(db_, "SELECT count(*) FROM chk_seodata WHERE site=? AND seoid=?;", {item.seoid}, item.site) == 1) {
            // The keys stand at the end of the statement, so site and seoid are bound after the
            // six values.
            Bound update(db_, "UPDATE chk_seodata SET intftype=?, src=?, valuetype=?, intvalue=?, charvalue=?, sig=? "
                              "WHERE site=? AND seoid=?;");
            (update << item.intftype << item.src << item.valuetype << item.intvalue << item.charvalue << item.sig
                    << item.site << item.seoid)
                .Exec();
        } else {
            Bound erase(db_, "DELETE FROM chk_seodata WHERE site=? AND seoid=?;");
            (erase << item.site << item.seoid).Exec();
            Bound insert(db_, "INSERT INTO chk_seodata(site, seoid, intftype, src, valuetype, intvalue, charvalue, sig) "
                              "VALUES(?, ?, ?, ?, ?, ?, ?, ?);");
            (insert << item.site << item.seoid << item.intftype << item.src << item.valuetype << item.intvalue
                    << item.charvalue << item.sig)
                .Exec();
        }
        return 0;
    });
}

// Keeps one row per url. A null url matches nothing in the count, so it takes the second branch
// and is stored under an empty url, a row that LoadInclusion skips.
int TMktDB::SaveInclusion(const tagMKT_INCLUSION& c, const char* url) {
    return Run([&] {
        Ensure("chk_incdata");
        if (CountRows(db_, "SELECT count(*) FROM chk_incdata WHERE url=?;", {}, url) == 1) {
            Bound update(db_, "UPDATE chk_incdata SET inc_baidu=?, inc_google=?, inc_soso=?, inc_sogou=?, inc_360=?, "
                              "reqtime=? WHERE url=?;");
            (update << c.inc_baidu << c.inc_google << c.inc_soso << c.inc_sogou << c.inc_360 << c.reqtime << url).Exec();
        } else {
            Bound erase(db_, "DELETE FROM chk_incdata WHERE url=?;");
            (erase << url).Exec();
            Bound insert(db_, "INSERT INTO chk_incdata(url, inc_baidu, inc_google, inc_soso, inc_sogou, inc_360, "
                              "reqtime) VALUES(?, ?, ?, ?, ?, ?, ?);");
            (insert << url << c.inc_baidu << c.inc_google << c.inc_soso << c.inc_sogou << c.inc_360 << c.reqtime).Exec();
        }
        return 0;
    });
}

// The list replaces the whole table: the DELETE has no placeholder, so the binder for it is empty.
int TMktDB::SavePlatformClasses(const std::vector<tagBSM_CLASS>& classes) {
    return ListWrite("prd_bpltcls", "DELETE FROM prd_bpltcls;", [](Bound&) {},
                     "INSERT INTO prd_bpltcls(cid, cname, num1, num2) VALUES(?, ?, ?, ?);", classes,
                     [](Bound& b, const tagBSM_CLASS& e) { b << e.cid << e.cname << e.num1 << e.num2; });
}

// Rows are filed under the mbid argument, not under the mbid inside each element, so the rows
// deleted and the rows inserted have the same key. Capturing by reference is fine because
// ListWrite calls the lambdas before it returns.
int TMktDB::SaveWeiboResults(int mbid, const std::vector<tagMKT_WBDETAIL>& hosts) {
    return ListWrite("wb_result", "DELETE FROM wb_result WHERE mbid=?;", [&](Bound& b) { b << mbid; },
                     "INSERT INTO wb_result(mbid, hid, name, url) VALUES(?, ?, ?, ?);", hosts,
                     [&](Bound& b, const tagMKT_WBDETAIL& e) { b << mbid << e.hid << e.name << e.url; });
}

int TMktDB::SaveNewsResults(int bid, const std::vector<tagMKT_BRDRESULT>& sources) {
    return ListWrite("brd_result", "DELETE FROM brd_result WHERE bid=?;", [&](Bound& b) { b << bid; },
                     "INSERT INTO brd_result(bid, srcid, name, url) VALUES(?, ?, ?, ?);", sources,
                     [&](Bound& b, const tagMKT_BRDRESULT& e) { b << bid << e.srcid << e.name << e.url; });
}

// Replaces the sites of one wid and swid pair. Both ids come from the arguments, and the values
// each element holds for them are not used.
int TMktDB::SaveNewsSites(int wid, int swid, const std::vector<tagBRD_SITE>& sites) {
    return ListWrite("brd_site", "DELETE FROM brd_site WHERE wid=? AND swid=?;", [&](Bound& b) { b << wid << swid; },
                     "INSERT INTO brd_site(siteid, wid, swid, name, url, weight) VALUES(?, ?, ?, ?, ?, ?);", sites,
                     [&](Bound& b, const tagBRD_SITE& e) {
                         b << e.siteid << wid << swid << e.sitename << e.siteurl << e.weight;
                     });
}

int TMktDB::SaveNewsSources(int siteid, const std::vector<tagBRD_SRC>& sources) {
    return ListWrite("brd_src", "DELETE FROM brd_src WHERE siteid=?;", [&](Bound& b) { b << siteid; },
                     "INSERT INTO brd_src(srcid, siteid, cid, url, price) VALUES(?, ?, ?, ?, ?);", sources,
                     [&](Bound& b, const tagBRD_SRC& e) { b << e.srcid << siteid << e.cid << e.url << e.price; });
}

// The table wb_cls holds two kinds of rows: platforms with mcid 0 and their classes with any other
// mcid. This deletes the platform rows only, so the classes stay, including those of a platform no
// longer in the list.
int TMktDB::SaveWeiboPlatforms(const std::vector<tagMB_PLATFORM>& platforms) {
    return ListWrite("wb_cls", "DELETE FROM wb_cls WHERE mcid=?;", [](Bound& b) { b << 0; },
                     "INSERT INTO wb_cls(mpid, mcid, name, url) VALUES(?, 0, ?, ?);", platforms,
                     [](Bound& b, const tagMB_PLATFORM& e) { b << e.plfid << e.name << e.url; });
}

// The counterpart to SaveWeiboPlatforms: it replaces the classes of one platform and leaves its
// mcid 0 row alone. A class must not have id 0, as it would then be read back as a platform.
int TMktDB::SaveWeiboClasses(int mpid, const std::vector<tagMKT_CLASS>& classes) {
    return ListWrite("wb_cls", "DELETE FROM wb_cls WHERE mpid=? AND mcid<>?;", [&](Bound& b) { b << mpid << 0; },
                     "INSERT INTO wb_cls(mpid, mcid, name, url) VALUES(?, ?, ?, '');", classes,
                     [&](Bound& b, const tagMKT_CLASS& e) { b << mpid << e.id << e.name; });
}

// One call covers one class of one platform, so the lists of other classes remain.
int TMktDB::SaveWeiboHosts(int mpid, int mcid, const std::vector<tagMKT_SITE>& hosts) {
    return ListWrite("wb_host", "DELETE FROM wb_host WHERE mpid=? AND mcid=?;", [&](Bound& b) { b << mpid << mcid; },
                     "INSERT INTO wb_host(hid, mpid, mcid, name, url, price) VALUES(?, ?, ?, ?, ?, ?);", hosts,
                     [&](Bound& b, const tagMKT_SITE& e) { b << e.id << mpid << mcid << e.name << e.url << e.price; });
}

// Rewrites the whole table, so an account missing from the list loses its stored entry.
int TMktDB::SaveOAuth(const std::vector<tagMKT_OAUTH>& entries) {
    return ListWrite("wb_oauth", "DELETE FROM wb_oauth;", [](Bound&) {},
                     "INSERT INTO wb_oauth(name, client_id, oauth_token) VALUES(?, ?, ?);", entries,
                     [](Bound& b, const tagMKT_OAUTH& e) { b << e.name << e.client_id << e.oauth_token; });
}

// Writes both levels into one table: a class gets swid 0, a subclass its own swid and the wid of
// its parent. They must be passed together, since the table is emptied first. For class 3 with
// subclass 8 the rows are (3, 0) and (3, 8).
int TMktDB::SaveMediaClasses(const std::vector<tagMKT_MEDIACLASS>& classes,
                             const std::multimap<int, tagMKT_MEDIACLASS>& subclasses) {
    return Run([&] {
        Ensure("brd_wcls");
        Transaction tx(db_);
        db_.execDML("DELETE FROM brd_wcls;");
        Bound insert(db_, "INSERT INTO brd_wcls(wid, swid, wname) VALUES(?, ?, ?);");
        for (const auto& c : classes) (insert << c.wid << 0 << c.wname).Exec();
        // The parent comes from the map key, not from the wid inside the element.
        for (const auto& [parent, c] : subclasses) (insert << parent << c.swid << c.wname).Exec();
        tx.Commit();
        return 0;
    });
}

// The map key is stored as cid, and the id inside the element is not used. Map keys are unique, so
// the emptied table cannot receive a cid twice.
int TMktDB::SaveChannels(const std::map<int, tagMKT_CLASS>& channels) {
    return Run([&] {
        Ensure("brd_chal");
        Transaction tx(db_);
        db_.execDML("DELETE FROM brd_chal;");
        Bound insert(db_, "INSERT INTO brd_chal(cid, cname) VALUES(?, ?);");
        for (const auto& [id, c] : channels) (insert << id << c.name).Exec();
        tx.Commit();
        return 0;
    });
}

// ---- loaders ----

// Empties `out`, then walks the rows of `sql` (its values bound by `bind`) when `table` exists.
template <typename Container, typename BindFn, typename RowFn>
static int LoadRows(CppSQLite3DB& db, const std::string& table, Container& out, const std::string& sql, BindFn bind,
                    RowFn row) {
    // Emptied before the table check, so a caller gets an empty container rather than old entries
    // when the table is missing. If an error breaks off the reading, the rows read up to then stay
    // in it and Run returns -1.
    out.clear();
    if (!db.tableExists(table.c_str())) return 0;
    Bound select(db, sql);
    bind(select);
    for (CppSQLite3Query q = select.Query(); !q.eof(); q.nextRow()) row(q);
    // Counts the container, not the rows: rows skipped by the callback, or sharing a map key with
    // another, are not added.
    return static_cast<int>(out.size());
}

// For statements without placeholders.
static auto NoBind = [](Bound&) {};

int TMktDB::LoadSiteDates(std::vector<tagMKT_SITEDATE>& out) {
    return Run([&] {
        return LoadRows(db_, "site_date", out, "SELECT module, level, date FROM site_date ORDER BY module;", NoBind,
                        [&](const CppSQLite3Query& q) {
                            const int date = q.getIntField(2);
                            // Negative dates are left out. A row whose date is NULL reads as 0 and
                            // is kept.
                            if (date >= 0) out.push_back({q.getIntField(0), q.getIntField(1), date});
                        });
    });
}

// Holds one entry per siteid. A site stored for several modules or levels has several rows, and
// the one read last is kept; LoadSiteList returns them all.
int TMktDB::LoadSites(std::map<int, tagMKT_SITEINFO>& out) {
    return Run([&] {
        return LoadRows(db_, "site_info", out,
                        "SELECT siteid, sitename, siteurl, viewintf, icon, module, level, type FROM site_info ORDER BY "
                        "siteid;",
                        NoBind, [&](const CppSQLite3Query& q) {
                            tagMKT_SITEINFO s{};
                            s.siteid = q.getIntField(0);
                            CopyField(s.sitename, Text(q, 1));
                            CopyField(s.siteurl, Text(q, 2));
                            CopyField(s.viewintf, Text(q, 3));
                            CopyField(s.icon, Text(q, 4));
                            s.module = q.getIntField(5);
                            s.level = q.getIntField(6);
                            s.stype = q.getIntField(7);
                            out[s.siteid] = s;
                        });
    });
}

// Reads the same columns as LoadSites but keeps each row, in the order of siteid, module and
// level, which fits the three-part key of SaveSiteLists.
int TMktDB::LoadSiteList(std::vector<tagMKT_SITEINFO>& out) {
    return Run([&] {
        return LoadRows(db_, "site_info", out,
                        "SELECT siteid, sitename, siteurl, viewintf, icon, module, level, type FROM site_info ORDER BY "
                        "siteid, module, level;",
                        NoBind, [&](const CppSQLite3Query& q) {
                            tagMKT_SITEINFO s{};
                            s.siteid = q.getIntField(0);
                            CopyField(s.sitename, Text(q, 1));
                            CopyField(s.siteurl, Text(q, 2));
                            CopyField(s.viewintf, Text(q, 3));
                            CopyField(s.icon, Text(q, 4));
                            s.module = q.getIntField(5);
                            s.level = q.getIntField(6);
                            s.stype = q.getIntField(7);
                            out.push_back(s);
                        });
    });
}

// Returns the ids of the current user's records whose report equals the given value.
int TMktDB::LoadUnreportedProducts(std::vector<int>& out, int report) {
    return Run([&] {
        return LoadRows(db_, "prd_record", out, "SELECT mid FROM prd_record WHERE report=? AND userid=?;",
                        [&](Bound& b) { b << report << userId_; },
                        [&](const CppSQLite3Query& q) { out.push_back(q.getIntField(0)); });
    });
}

int TMktDB::LoadProducts(std::map<int, tagPRD_INFO>& out) {
    return Run([&] {
        const std::string table = UserTable("prd_info"), reads = UserTable("prd_read");
        // Checked before the SQL is put together, because a query that names a missing table would
        // not compile.
        const bool haveReads = Exists(reads);
        const std::string sql =
            "SELECT p.mid, p.title, p.type, p.limit_, p.clsid, p.keywords, p.content, p.pic, p.time, p.suc, "
            "p.sucrate, p.status, p.remarks, " +
            (haveReads ? "(SELECT r.read FROM " + reads + " r WHERE r.mid = p.mid LIMIT 1)" : std::string("NULL")) +
            " FROM " + table + " p ORDER BY p.mid;";
        return LoadRows(db_, table, out, sql, NoBind, [&](const CppSQLite3Query& q) {
            const int mid = q.getIntField(0);
            // The return leaves only this callback, so the walk goes on with the next row.
            if (mid <= 0) return;
            auto info = std::make_unique<tagPRD_INFO>();
            std::memset(info.get(), 0, sizeof(tagPRD_INFO));
            info->mid = mid;
            CopyField(info->title, Text(q, 1));
            info->type = q.getIntField(2);
            info->limit_ = q.getIntField(3);
            info->clsid = q.getIntField(4);
            CopyField(info->keywords, Text(q, 5));
            CopyField(info->content, Text(q, 6));
            CopyField(info->pic, Text(q, 7));
            info->time = q.getIntField(8);
            info->suc = q.getIntField(9);
            info->sucrate = q.getIntField(10);
            info->status = q.getIntField(11);
            CopyField(info->remarks, Text(q, 12));
            // Gives -1 when nothing is recorded, which keeps it apart from a stored 0. A product
            // with the flag 1 reads 1; one without a row, or without the table, reads -1.
            info->read = q.getIntField(13, -1);
            // Undoes the replacement made by SaveProduct, once all texts are in the record. A text
            // that contained &apos; before it was saved also comes back with a plain quote.
            ReplaceInProductText(*info, "&apos;", "'");
            out[mid] = *info;
        });
    });
}

int TMktDB::LoadRecordRemarks(std::map<int, int>& out) {
    return Run([&] {
        return LoadRows(db_, "prd_record", out, "SELECT mid, remarks FROM prd_record WHERE report>=0 AND userid=?;",
                        [&](Bound& b) { b << userId_; },
                        [&](const CppSQLite3Query& q) {
                            // A record whose remarks were never set, as SaveReportState creates
                            // it, gives -1.
                            if (q.getIntField(0) > 0) out[q.getIntField(0)] = q.getIntField(1, -1);
                        });
    });
}

// Collects what the callback version delivers. The lambda has to copy each record into the map,
// because the other side reuses a single one.
int TMktDB::LoadResults(std::multimap<int, tagMKT_RESULTURL>& out) {
    out.clear();
    return LoadResults([&](const tagMKT_RESULTURL& r) { out.emplace(r.mid, r); });
}

// Passes the results one at a time instead of collecting them, and returns how many were passed.
// The callback runs with the lock held and the query open, so it should be short. The reference it
// gets is valid during the call only.
int TMktDB::LoadResults(const std::function<void(const tagMKT_RESULTURL&)>& each) {
    return Run([&] {
        // Results belong to the products this user published (prd_record holds the user).
        if (!db_.tableExists("prd_results")) return 0;
        const bool haveRecords = Exists("prd_record");
        const std::string sql = std::string("SELECT resid, mid, siteid, infoid, url, static, error FROM prd_results ") +
                                (haveRecords ? "WHERE mid IN (SELECT mid FROM prd_record WHERE userid=?) "
                                             : "WHERE 0 AND ?=? ") +
                                "ORDER BY mid, siteid;";
        Bound select(db_, sql);
        select << userId_;
        // The second form of the SQL has two placeholders, so the id is bound twice there.
        if (!haveRecords) select << userId_;
        int count = 0;
        tagMKT_RESULTURL r;
        for (CppSQLite3Query q = select.Query(); !q.eof(); q.nextRow()) {
            // The same record serves for each row, so it is cleared first and nothing of the
            // previous result is left in it.
            std::memset(&r, 0, sizeof(r));
            r.resid = q.getIntField(0);
            r.mid = q.getIntField(1);
            // The continue still runs nextRow, and the skipped row is not counted.
            if (r.mid <= 0) continue;
            r.siteid = q.getIntField(2);
            r.infoid = q.getIntField(3);
            CopyField(r.url, Text(q, 4));
            CopyField(r.static_, Text(q, 5));
            CopyField(r.error, Text(q, 6));
            each(r);
            ++count;
        }
        return count;
    });
}

int TMktDB::LoadWeibos(std::map<int, tagMB_INFO>& out) {
    return Run([&] {
        const std::string table = UserTable("wb_info");
        return LoadRows(db_, table, out,
                        "SELECT mbid, clsid, content, pic, sina, qq, time, status, remarks FROM " + table +
                            " ORDER BY mbid;",
                        NoBind, [&](const CppSQLite3Query& q) {
                            const int mbid = q.getIntField(0);
                            if (mbid <= 0) return;
                            auto info = std::make_unique<tagMB_INFO>();
                            std::memset(info.get(), 0, sizeof(tagMB_INFO));
                            info->mbid = mbid;
                            info->clsid = q.getIntField(1);
                            CopyField(info->content, Text(q, 2));
                            CopyField(info->pic, Text(q, 3));
                            info->sina = q.getIntField(4);
                            info->qq = q.getIntField(5);
                            info->time = q.getIntField(6);
                            info->status = q.getIntField(7);
                            CopyField(info->remarks, Text(q, 8));
                            // Undoes the replacement made in SaveWeibo.
                            ReplaceInWeiboText(*info, "&apos;", "'");
                            out[mbid] = *info;
                        });
    });
}

int TMktDB::LoadWeiboResults(std::multimap<int, tagMKT_WBDETAIL>& out) {
    return Run([&] {
        return LoadRows(db_, "wb_result", out, "SELECT mbid, hid, name, url FROM wb_result ORDER BY mbid;", NoBind,
                        [&](const CppSQLite3Query& q) {
                            tagMKT_WBDETAIL d{};
                            d.mbid = q.getIntField(0);
                            if (d.mbid <= 0) return;
                            d.hid = q.getIntField(1);
                            CopyField(d.name, Text(q, 2));
                            CopyField(d.url, Text(q, 3));
                            // A post can have one row per host, hence the multimap keyed by mbid.
                            out.emplace(d.mbid, d);
                        });
    });
}

int TMktDB::LoadNews(std::map<int, tagBRD_INFO>& out) {
    return Run([&] {
        const std::string table = UserTable("brd_info");
        return LoadRows(db_, table, out,
                        "SELECT bid, title, type, func, doc, abstract, keywords, content, pic, time, status, remarks "
                        "FROM " + table + " ORDER BY bid;",
                        NoBind, [&](const CppSQLite3Query& q) {
                            const int bid = q.getIntField(0);
                            if (bid <= 0) return;
                            auto info = std::make_unique<tagBRD_INFO>();
                            std::memset(info.get(), 0, sizeof(tagBRD_INFO));
                            info->bid = bid;
                            CopyField(info->title, Text(q, 1));
                            info->type = q.getIntField(2);
                            info->func = q.getIntField(3);
                            // Read as text although the column is declared integer; SQLite keeps a
                            // text that is not a number unchanged in such a column.
                            CopyField(info->doc, Text(q, 4));
                            CopyField(info->abstract, Text(q, 5));
                            CopyField(info->keywords, Text(q, 6));
                            CopyField(info->content, Text(q, 7));
                            CopyField(info->pic, Text(q, 8));
                            info->time = q.getIntField(9);
                            info->status = q.getIntField(10);
                            CopyField(info->remarks, Text(q, 11));
                            ReplaceInNewsText(*info, "&apos;", "'");
                            out[bid] = *info;
                        });
    });
}

int TMktDB::LoadNewsResults(std::multimap<int, tagMKT_BRDRESULT>& out) {
    return Run([&] {
        return LoadRows(db_, "brd_result", out, "SELECT bid, srcid, name, url FROM brd_result ORDER BY bid;", NoBind,
                        [&](const CppSQLite3Query& q) {
                            tagMKT_BRDRESULT r{};
                            r.bid = q.getIntField(0);
                            if (r.bid <= 0) return;
                            r.srcid = q.getIntField(1);
                            CopyField(r.name, Text(q, 2));
                            CopyField(r.url, Text(q, 3));
                            out.emplace(r.bid, r);
                        });
    });
}

int TMktDB::LoadNewsSources(std::multimap<int, tagBRD_SRC>& out) {
    return Run([&] {
        return LoadRows(db_, "brd_src", out, "SELECT srcid, siteid, cid, url, price FROM brd_src ORDER BY srcid;",
                        NoBind, [&](const CppSQLite3Query& q) {
                            const int siteid = q.getIntField(1);
                            if (siteid <= 0) return;
                            tagBRD_SRC s{};
                            s.srcid = q.getIntField(0);
                            s.cid = q.getIntField(2);
                            CopyField(s.url, Text(q, 3));
                            s.price = q.getIntField(4);
                            // The site id is used as the map key and is not copied into the
                            // record. Since the rows arrive by srcid and a multimap keeps the
                            // insertion order of equal keys, the sources of a site stay sorted by
                            // srcid.
                            out.emplace(siteid, s);
                        });
    });
}

int TMktDB::LoadNewsSites(std::map<int, tagBRD_SITE>& out) {
    return Run([&] {
        return LoadRows(db_, "brd_site", out,
                        "SELECT siteid, wid, swid, name, url, weight FROM brd_site ORDER BY siteid;", NoBind,
                        [&](const CppSQLite3Query& q) {
                            tagBRD_SITE s{};
                            s.siteid = q.getIntField(0);
                            if (s.siteid <= 0) return;
                            s.wid = q.getIntField(1);
                            s.swid = q.getIntField(2);
                            CopyField(s.sitename, Text(q, 3));
                            CopyField(s.siteurl, Text(q, 4));
                            s.weight = q.getIntField(5);
                            // A site listed under several wid and swid pairs appears once, with
                            // the values of the row read last.
                            out[s.siteid] = s;
                        });
    });
}

int TMktDB::LoadMediaClasses(std::map<int, tagMKT_MEDIACLASS>& classes,
                             std::multimap<int, tagMKT_MEDIACLASS>& subclasses) {
    return Run([&] {
        // LoadRows empties only the container it is given, so this one is cleared here, and before
        // the table check, so that both are empty when the table is missing.
        subclasses.clear();
        return LoadRows(db_, "brd_wcls", classes, "SELECT wid, swid, wname FROM brd_wcls ORDER BY wid;", NoBind,
                        [&](const CppSQLite3Query& q) {
                            tagMKT_MEDIACLASS c{};
                            c.wid = q.getIntField(0);
                            c.swid = q.getIntField(1);
                            CopyField(c.wname, Text(q, 2));
                            // Splits the rows the way SaveMediaClasses wrote them: swid 0 is a
                            // class, a positive swid a subclass filed under its parent's wid. A
                            // negative swid is skipped. The number returned counts the classes
                            // alone.
                            if (c.swid == 0)
                                classes[c.wid] = c;
                            else if (c.swid > 0)
                                subclasses.emplace(c.wid, c);
                        });
    });
}

int TMktDB::LoadChannels(std::map<int, tagMKT_CLASS>& out) {
    return Run([&] {
        return LoadRows(db_, "brd_chal", out, "SELECT cid, cname FROM brd_chal ORDER BY cid;", NoBind,
                        [&](const CppSQLite3Query& q) {
                            tagMKT_CLASS c{};
                            c.id = q.getIntField(0);
                            // Rows without a positive id are dropped.
                            if (c.id <= 0) return;
                            CopyField(c.name, Text(q, 1));
                            out[c.id] = c;
                        });
    });
}

int TMktDB::LoadWeiboPlatforms(std::vector<tagMB_PLATFORM>& out) {
    return Run([&] {
        // The mcid 0 rows are the platforms; LoadWeiboClasses takes the others.
        return LoadRows(db_, "wb_cls", out, "SELECT mpid, name, url FROM wb_cls WHERE mcid=?;",
                        [](Bound& b) { b << 0; },
                        [&](const CppSQLite3Query& q) {
                            tagMB_PLATFORM p{};
                            p.plfid = q.getIntField(0);
                            if (p.plfid <= 0) return;
                            CopyField(p.name, Text(q, 1));
                            CopyField(p.url, Text(q, 2));
                            out.push_back(p);
                        });
    });
}

// Groups the classes by platform, so the number returned is that of the platforms: three classes
// for platform 1 and one for platform 2 give 2.
int TMktDB::LoadWeiboClasses(std::map<int, std::vector<tagMKT_CLASS>>& out) {
    return Run([&] {
        return LoadRows(db_, "wb_cls", out, "SELECT mpid, mcid, name FROM wb_cls WHERE mcid<>?;",
                        [](Bound& b) { b << 0; },
                        [&](const CppSQLite3Query& q) {
                            const int mpid = q.getIntField(0);
                            if (mpid <= 0) return;
                            tagMKT_CLASS c{};
                            c.id = q.getIntField(1);
                            CopyField(c.name, Text(q, 2));
                            out[mpid].push_back(c);
                        });
    });
}

int TMktDB::LoadWeiboHosts(std::map<int, tagMKT_SITE>& out) {
    return Run([&] {
        return LoadRows(db_, "wb_host", out, "SELECT hid, mpid, mcid, name, url, price FROM wb_host ORDER BY hid;",
                        NoBind, [&](const CppSQLite3Query& q) {
                            tagMKT_SITE h{};
                            h.id = q.getIntField(0);
                            if (h.id <= 0) return;
                            // The stored mpid and mcid come back as plfid and clsid of the record,
                            // the same two ids SaveWeiboHosts takes as arguments.
                            h.plfid = q.getIntField(1);
                            h.clsid = q.getIntField(2);
                            CopyField(h.name, Text(q, 3));
                            CopyField(h.url, Text(q, 4));
                            h.price = q.getIntField(5);
                            out[h.id] = h;
                        });
    });
}

int TMktDB::LoadOAuth(std::map<std::string, tagMKT_OAUTH>& out) {
    return Run([&] {
        return LoadRows(db_, "wb_oauth", out, "SELECT name, client_id, oauth_token FROM wb_oauth;", NoBind,
                        [&](const CppSQLite3Query& q) {
                            tagMKT_OAUTH o{};
                            CopyField(o.name, Text(q, 0));
                            CopyField(o.client_id, Text(q, 1));
                            CopyField(o.oauth_token, Text(q, 2));
                            // The key is taken from the record's own name field, so key and record
                            // agree. Of several rows with one name, the last read is kept.
                            out[o.name] = o;
                        });
    });
}

int TMktDB::LoadPlatformClasses(std::vector<tagBSM_CLASS>& out) {
    return Run([&] {
        return LoadRows(db_, "prd_bpltcls", out, "SELECT cid, cname, num1, num2 FROM prd_bpltcls;", NoBind,
                        [&](const CppSQLite3Query& q) {
                            tagBSM_CLASS c{};
                            c.cid = q.getIntField(0);
                            if (c.cid <= 0) return;
                            CopyField(c.cname, Text(q, 1));
                            c.num1 = q.getIntField(2);
                            c.num2 = q.getIntField(3);
                            out.push_back(c);
                        });
    });
}

int TMktDB::LoadSeoData(std::multimap<std::string, tagMKT_SEODATA>& out) {
    return Run([&] {
        return LoadRows(db_, "chk_seodata", out,
                        "SELECT site, seoid, intftype, src, valuetype, intvalue, charvalue, sig FROM chk_seodata;",
                        NoBind, [&](const CppSQLite3Query& q) {
                            tagMKT_SEODATA d{};
                            CopyField(d.site, Text(q, 0));
                            d.seoid = q.getIntField(1);
                            // Both parts of the key are needed, so a row with an empty site or
                            // without a positive seoid is dropped. The site is tested after
                            // copying, in the form that also becomes the map key.
                            if (!d.site[0] || d.seoid <= 0) return;
                            d.intftype = q.getIntField(2);
                            CopyField(d.src, Text(q, 3));
                            d.valuetype = q.getIntField(4);
                            // A NULL reads as -1 here, so a missing value differs from a measured
                            // 0.
                            d.intvalue = q.getIntField(5, -1);
                            CopyField(d.charvalue, Text(q, 6));
                            d.sig = q.getIntField(7);
                            out.emplace(d.site, d);
                        });
    });
}

int TMktDB::LoadInclusion(std::map<std::string, tagMKT_INCLUSION>& out) {
    return Run([&] {
        return LoadRows(db_, "chk_incdata", out,
                        "SELECT url, inc_baidu, inc_google, inc_soso, inc_sogou, inc_360, reqtime FROM chk_incdata;",
                        NoBind, [&](const CppSQLite3Query& q) {
                            const std::string url = Text(q, 0);
                            if (url.empty()) return;
                            // The braces fill the members in the order of their declaration, so
                            // the columns in the SELECT have to follow that order. Adding a
                            // counter means changing the struct, the SELECT and this line
                            // together.
                            out[url] = {q.getIntField(1), q.getIntField(2), q.getIntField(3),
                                        q.getIntField(4), q.getIntField(5), q.getIntField(6)};
                        });
    });
}

}  // namespace promodesk
