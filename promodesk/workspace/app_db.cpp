/*
 * Keeps the list of applications in the SQLite table appsinfo of the file apps.db. The calls that
 * read or write rows take lock_ and go through EnsureTable, which opens the file and creates the
 * table on demand, so callers need not call Open first. Changes to lists run in one transaction
 * with statements compiled once and bound again for each row. The SQL texts, the bind positions
 * and the column numbers in LoadApps depend on each other and must be changed together.
 */
#include "promodesk/workspace/app_db.h"

#include <cstring>

#include "corekit/text_helpers.h"
#include "platform/base/codepage.h"
#include "platform/base/trace.h"

namespace promodesk {
namespace {

// LoadApps reads "select *" by position, so the column order here is part of the contract: a
// column put in the middle would shift the numbers of those after it.
constexpr const char* kCreate =
    "CREATE TABLE appsinfo(id integer primary key,app_name text not null,app_desc text,app_type int not "
    "null,windows_type int not null,classname text not null,modulename text not null,param text,icon_url "
    "text not null,module_url text,module_size int,isdefault int not null,infotime int not null,icontime "
    "int not null,moduletime int,app_status int not null,sortid int not null,icon_md5 text,module_md5 text)";

constexpr const char* kInsert =
    "INSERT INTO appsinfo(id, app_name, app_desc, app_type, windows_type, classname, modulename, param, "
    "icon_url, module_url, module_size, isdefault, infotime, icontime, moduletime, app_status, sortid, "
    "icon_md5, module_md5) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, "
    "?17, ?18, ?19);";

// app_status is left out on purpose of the numbering: an update keeps the status already in the
// row. From ?16 on the numbers therefore differ from the insert, where ?16 is app_status and
// sortid is ?17.
constexpr const char* kUpdate =
    "UPDATE appsinfo SET id=?1, app_name=?2, app_desc=?3, app_type=?4, windows_type=?5, classname=?6, "
    "modulename=?7, param=?8, icon_url=?9, module_url=?10, module_size=?11, isdefault=?12, infotime=?13, "
    "icontime=?14, moduletime=?15, sortid=?16, icon_md5=?17, module_md5=?18 WHERE id = ?1;";

// Copies text into a fixed field and always ends it with a zero; a null value leaves the field as
// it was. For a field of 4 bytes and three double-byte characters the limit is 3, the cut falls at
// 2, and one whole character is kept.
template <size_t N>
void CopyField(char (&field)[N], const char* value) {
    if (!value) return;
    // Cut to the field, never inside a double-byte character.
    const size_t n = platform::GbkCutLength(value, N - 1);
    std::memcpy(field, value, n);
    field[n] = '\0';
}

}  // namespace

TAppDB::TAppDB(std::string folder) : folder_(std::move(folder)) {
    if (folder_.empty()) {
        char buffer[1024] = {};
        GetCurModulePath(buffer, sizeof(buffer));
        folder_ = buffer;
    }
    path_ = folder_ + "/apps.db";
}

// An exception that leaves a destructor ends the program, so those derived from std::exception
// stop here.
TAppDB::~TAppDB() {
    try {
        Close();
    } catch (const std::exception&) {
    }
}

void TAppDB::Open() {
    std::lock_guard guard(lock_);
    if (!db_.isOpen()) {
        // Asked before the database is opened. A result of -1 is stored as 0, which makes Close
        // skip ReleaseFile; any other value is kept to be handed back there.
        const int had = AccessFile(path_.c_str());
        attributes_ = had == -1 ? 0 : had;
        db_.open(path_.c_str());
    }
    // Checked even when the database was already open, so a table that has gone missing is created
    // again.
    if (!db_.tableExists("appsinfo")) {
        PLATFORM_TRACE(diag, "app db create:%s", kCreate);
        db_.execDML(kCreate);
    }
}

// Not final: the next call that needs the table opens the file again through EnsureTable.
void TAppDB::Close() {
    std::lock_guard guard(lock_);
    if (attributes_) {
        ReleaseFile(path_.c_str(), attributes_);
        attributes_ = 0;
    }
    db_.close();
}

// Called with lock_ held, and Open takes lock_ again, so the lock has to allow the same thread to
// enter twice.
void TAppDB::EnsureTable() {
    if (!db_.isOpen() || !db_.tableExists("appsinfo")) Open();
}

// Commits if fn returns and rolls back if it throws, so a list is stored whole or not at all.
// SQLite refuses a BEGIN inside an open transaction, so fn must not call another method that uses
// this one.
template <typename Fn>
void TAppDB::InTransaction(Fn&& fn) {
    db_.execDML("BEGIN TRANSACTION;");
    try {
        fn();
        db_.execDML("COMMIT TRANSACTION;");
    } catch (...) {
        // A failing rollback is swallowed so that the throw below passes on the first error, the
        // one that explains what went wrong.
        try {
            db_.execDML("ROLLBACK TRANSACTION;");
        } catch (const CppSQLite3Exception&) {
        }
        throw;
    }
}

// Appends to out without clearing it, in ascending sortid. The entries are released raw pointers,
// so the caller has to delete them.
void TAppDB::LoadApps(std::vector<tagAPP_INFO*>& out) {
    std::lock_guard guard(lock_);
    EnsureTable();
    CppSQLite3Query q = db_.execQuery("select *from appsinfo order by sortid");
    for (; !q.eof(); q.nextRow()) {
        auto app = std::make_unique<tagAPP_INFO>();
        // A NULL number is read as 0; module_size and moduletime are the plain numbers that the
        // table allows to be NULL.
        auto integer = [&](int col) { return q.fieldIsNull(col) ? 0 : q.getIntField(col); };
        app->id = integer(0);
        CopyField(app->app_name, q.fieldValue(1));
        CopyField(app->app_desc, q.fieldValue(2));
        app->app_type = integer(3);
        app->windows_type = integer(4);
        CopyField(app->classname, q.fieldValue(5));
        CopyField(app->modulename, q.fieldValue(6));
        CopyField(app->param, q.fieldValue(7));
        CopyField(app->icon_url, q.fieldValue(8));
        CopyField(app->module_url, q.fieldValue(9));
        app->module_size = integer(10);
        app->isdefault = integer(11);
        app->infotime = integer(12);
        app->icontime = integer(13);
        app->moduletime = integer(14);
        app->app_status = integer(15);
        app->sortid = integer(16);
        CopyField(app->icon_md5, q.fieldValue(17));
        CopyField(app->module_md5, q.fieldValue(18));
        out.push_back(app.release());
    }
}

namespace {

// The fifteen columns insert and update both start with, in the table's order.
void BindLeadingFields(CppSQLite3Statement& s, const tagAPP_INFO& a) {
    // These positions must match ?1 to ?15 in both kInsert and kUpdate.
    s.bind(1, a.id);
    s.bind(2, a.app_name);
    s.bind(3, a.app_desc);
    s.bind(4, a.app_type);
    s.bind(5, a.windows_type);
    s.bind(6, a.classname);
    s.bind(7, a.modulename);
    s.bind(8, a.param);
    s.bind(9, a.icon_url);
    s.bind(10, a.module_url);
    s.bind(11, a.module_size);
    s.bind(12, a.isdefault);
    s.bind(13, a.infotime);
    s.bind(14, a.icontime);
    s.bind(15, a.moduletime);
}

}  // namespace

void TAppDB::Insert(CppSQLite3Statement& s, const tagAPP_INFO& a) {
    BindLeadingFields(s, a);
    s.bind(16, a.app_status);
    s.bind(17, a.sortid);
    s.bind(18, a.icon_md5);
    s.bind(19, a.module_md5);
    s.execDML();
}

// Does not bind app_status, so a changed status in the given record is not written; SetStatus is
// the way to change it on an existing row.
void TAppDB::Update(CppSQLite3Statement& s, const tagAPP_INFO& a) {
    BindLeadingFields(s, a);
    s.bind(16, a.sortid);
    s.bind(17, a.icon_md5);
    s.bind(18, a.module_md5);
    s.execDML();
}

// Ids that are not in the table delete nothing and raise no error. One failure undoes the
// deletions made before it.
void TAppDB::DeleteApps(const std::vector<int>& ids) {
    std::lock_guard guard(lock_);
    EnsureTable();
    InTransaction([&] {
        CppSQLite3Statement s = db_.compileStatement("DELETE FROM appsinfo WHERE id = ?1;");
        for (int id : ids) {
            s.bind(1, id);
            s.execDML();
        }
    });
}

// Replaces whole rows, app_status included, unlike SaveApps. If an id occurs twice in the list,
// the later entry wins.
void TAppDB::InsertApps(const std::vector<const tagAPP_INFO*>& apps) {
    std::lock_guard guard(lock_);
    EnsureTable();
    InTransaction([&] {
        // Compiled once for the whole list: compiling per row was most of a first merge's cost.
        CppSQLite3Statement del = db_.compileStatement("DELETE FROM appsinfo WHERE id = ?1;");
        CppSQLite3Statement insert = db_.compileStatement(kInsert);
        for (const tagAPP_INFO* a : apps) {
            del.bind(1, a->id);
            del.execDML();
            Insert(insert, *a);
        }
    });
}

// Updates the rows that exist and inserts the others. A stored app keeps its status: if id 7 has
// status 2 and is saved with status 0, it stays at 2, while a new id gets the status it brings.
void TAppDB::SaveApps(const std::vector<const tagAPP_INFO*>& apps) {
    std::lock_guard guard(lock_);
    EnsureTable();
    InTransaction([&] {
        CppSQLite3Statement count = db_.compileStatement("SELECT count(*) FROM appsinfo WHERE id = ?1;");
        CppSQLite3Statement del = db_.compileStatement("DELETE FROM appsinfo WHERE id = ?1;");
        CppSQLite3Statement insert = db_.compileStatement(kInsert);
        CppSQLite3Statement update = db_.compileStatement(kUpdate);
        for (const tagAPP_INFO* a : apps) {
            count.bind(1, a->id);
            int rows = 0;
            {
                // The block ends the query before the next round binds the same statement again;
                // SQLite refuses to bind a statement that is still running.
                CppSQLite3Query q = count.execQuery();
                rows = q.eof() ? 0 : q.getIntField(0);
            }
            if (rows == 1) {
                Update(update, *a);
            } else {
                del.bind(1, a->id);
                del.execDML();
                Insert(insert, *a);
            }
        }
    });
}

// Returns -1 when the id is unknown, otherwise the number of rows changed. That is 1 even if the
// status was already the same, because SQLite counts matched rows.
int TAppDB::SetStatus(int id, int status) {
    std::lock_guard guard(lock_);
    EnsureTable();
    CppSQLite3Statement find = db_.compileStatement("SELECT app_status FROM appsinfo WHERE id = ?1;");
    find.bind(1, id);
    {
        CppSQLite3Query q = find.execQuery();
        if (q.eof()) return -1;
    }
    CppSQLite3Statement s = db_.compileStatement("UPDATE appsinfo SET app_status=?1 WHERE id = ?2;");
    s.bind(1, status);
    s.bind(2, id);
    return s.execDML();
}

// An id that is not in the table is silently left out: nothing is inserted, and the stored status
// stays.
void TAppDB::UpdateApp(const tagAPP_INFO& app) {
    std::lock_guard guard(lock_);
    EnsureTable();
    CppSQLite3Statement update = db_.compileStatement(kUpdate);
    Update(update, app);
}

void TAppDB::SetIconMd5(int id, const char* md5) {
    std::lock_guard guard(lock_);
    EnsureTable();
    CppSQLite3Statement s = db_.compileStatement("UPDATE appsinfo SET icon_md5=?1 WHERE id = ?2;");
    // Null is stored as an empty string, not as NULL.
    s.bind(1, md5 ? md5 : "");
    s.bind(2, id);
    s.execDML();
}

void TAppDB::SetModuleMd5(int id, const char* md5) {
    std::lock_guard guard(lock_);
    EnsureTable();
    CppSQLite3Statement s = db_.compileStatement("UPDATE appsinfo SET module_md5=?1 WHERE id = ?2;");
    s.bind(1, md5 ? md5 : "");
    s.bind(2, id);
    s.execDML();
}

}  // namespace promodesk
