/*
 * Wraps SQLite connections, prepared statements, row cursors and in-memory result tables in
 * classes that report trouble by throwing a CppSQLite3Exception. SQL text goes through
 * CppSQLite3DB::compile, which accepts one statement, and is then either run to its end, stepped
 * as a CppSQLite3Query, or copied into a CppSQLite3Table. Queries and statements share ownership
 * of the connection, so it stays open after close() until they let go of it too. A query also
 * holds its statement: its own when made from SQL text, a borrowed one when made by a prepared
 * statement. The first row is fetched when the query is made, so callers test eof(), read the
 * fields and then call nextRow(). A table needs no connection once it is filled.
 */
#include "corekit/sqlite_kit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/base/file_io.h"
#include "platform/base/paths.h"

using corekit::sqlite_detail::Connection;
using corekit::sqlite_detail::Statement;

namespace {

// For misuse found by these classes themselves, where SQLite has no message to give. Being
// noreturn, it lets the lookup functions end in a call to it without a return value.
[[noreturn]] void Fail(int code, const char* message) { throw CppSQLite3Exception(code, message); }

// Call it straight after the failing call: another SQLite call on the same connection may replace
// the message and the system error read here.
[[noreturn]] void FailFrom(sqlite3* db, int rc) {
    // With a connection, SQLite's own message says more than the code alone, and the system's
    // error tells a full disk from a file it may not write.
    throw CppSQLite3Exception(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), db ? sqlite3_system_errno(db) : 0);
}

// Numbers are read from a text by its leading decimal number, as the C runtime does.
int TextToInt(const char* text, int nullValue) { return text ? std::atoi(text) : nullValue; }
// "3.5kg" reads as 3.5 and a text without a leading number as 0; nullValue stands in for a null
// pointer, not for a text that is no number.
double TextToDouble(const char* text, double nullValue) { return text ? std::atof(text) : nullValue; }

}  // namespace

// ---- CppSQLite3Exception ------------------------------------------------------------------

CppSQLite3Exception::CppSQLite3Exception(int errorCode, const char* errorMessage, int systemErrno)
    : m_nErrCode(errorCode), m_systemErrno(systemErrno) {
    // Code 5 with the text "database is locked" becomes "SQLITE_BUSY[5]: database is locked". The
    // text is copied, so the exception outlives the connection whose message buffer it came from.
    m_message = errorCodeAsString(errorCode);
    m_message += '[';
    m_message += std::to_string(errorCode);
    m_message += "]: ";
    m_message += errorMessage ? errorMessage : "";
}

// Matches the whole code, so an extended one is not reduced to its primary code:
// SQLITE_IOERR_READ, 266 (10 + 256), gives UNKNOWN_ERROR, not SQLITE_IOERR. The results are
// literals and need no freeing.
const char* CppSQLite3Exception::errorCodeAsString(int errorCode) {
    switch (errorCode) {
    case SQLITE_OK: return "SQLITE_OK";
    case SQLITE_ERROR: return "SQLITE_ERROR";
    case SQLITE_INTERNAL: return "SQLITE_INTERNAL";
    case SQLITE_PERM: return "SQLITE_PERM";
    case SQLITE_ABORT: return "SQLITE_ABORT";
    case SQLITE_BUSY: return "SQLITE_BUSY";
    case SQLITE_LOCKED: return "SQLITE_LOCKED";
    case SQLITE_NOMEM: return "SQLITE_NOMEM";
    case SQLITE_READONLY: return "SQLITE_READONLY";
    case SQLITE_INTERRUPT: return "SQLITE_INTERRUPT";
    case SQLITE_IOERR: return "SQLITE_IOERR";
    case SQLITE_CORRUPT: return "SQLITE_CORRUPT";
    case SQLITE_NOTFOUND: return "SQLITE_NOTFOUND";
    case SQLITE_FULL: return "SQLITE_FULL";
    case SQLITE_CANTOPEN: return "SQLITE_CANTOPEN";
    case SQLITE_PROTOCOL: return "SQLITE_PROTOCOL";
    case SQLITE_EMPTY: return "SQLITE_EMPTY";
    case SQLITE_SCHEMA: return "SQLITE_SCHEMA";
    case SQLITE_TOOBIG: return "SQLITE_TOOBIG";
    case SQLITE_CONSTRAINT: return "SQLITE_CONSTRAINT";
    case SQLITE_MISMATCH: return "SQLITE_MISMATCH";
    case SQLITE_MISUSE: return "SQLITE_MISUSE";
    case SQLITE_NOLFS: return "SQLITE_NOLFS";
    case SQLITE_AUTH: return "SQLITE_AUTH";
    case SQLITE_FORMAT: return "SQLITE_FORMAT";
    case SQLITE_RANGE: return "SQLITE_RANGE";
    case SQLITE_NOTADB: return "SQLITE_NOTADB";
    case SQLITE_ROW: return "SQLITE_ROW";
    case SQLITE_DONE: return "SQLITE_DONE";
    case CPPSQLITE_ERROR: return "CPPSQLITE_ERROR";
    default: return "UNKNOWN_ERROR";
    }
}

// ---- CppSQLite3Query ----------------------------------------------------------------------

CppSQLite3Query::CppSQLite3Query(Connection db, Statement stmt, bool eof, bool owned)
    : m_db(std::move(db)), m_stmt(std::move(stmt)), m_eof(eof), m_owned(owned),
      m_cols(m_stmt ? sqlite3_column_count(m_stmt.get()) : 0) {}

// What this query held is let go first, which resets a borrowed statement. The source ends up like
// a finalized query: no statement, at its end, no columns. Without the self check, finalize()
// would throw away the very statement to be kept.
CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query&& other) noexcept {
    if (this != &other) {
        finalize();
        m_db = std::move(other.m_db);
        m_stmt = std::move(other.m_stmt);
        m_eof = std::exchange(other.m_eof, true);
        m_owned = other.m_owned;
        m_cols = std::exchange(other.m_cols, 0);
    }
    return *this;
}

CppSQLite3Query::~CppSQLite3Query() { finalize(); }

void CppSQLite3Query::finalize() {
    // A borrowed statement is left reset, ready to run again; an owned one is finalized
    // when its last holder lets go.
    if (m_stmt && !m_owned) sqlite3_reset(m_stmt.get());
    // The statement goes before the connection it was prepared on, so that this query's hold does
    // not end the connection first. Running finalize() again does nothing, which the destructor
    // relies on after an explicit call.
    m_stmt.reset();
    m_db.reset();
    m_eof = true;
    m_cols = 0;
}

sqlite3_stmt* CppSQLite3Query::checkVM() const {
    if (!m_stmt) Fail(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
    return m_stmt.get();
}

// SQLite leaves a column read undefined when the index is out of range or no row is current, so
// the value getters come through here first.
void CppSQLite3Query::checkField(int field) const {
    checkVM();
    if (field < 0 || field >= m_cols) Fail(CPPSQLITE_ERROR, "Invalid field index requested");
    if (m_eof) Fail(CPPSQLITE_ERROR, "No current row");
}

int CppSQLite3Query::numFields() const {
    checkVM();
    return m_cols;
}

// The match is case-sensitive and the leftmost of several equal names wins. The getters that take
// a name repeat this search on each call, so a loop over many rows does better to look the index
// up once.
int CppSQLite3Query::fieldIndex(const char* field) const {
    sqlite3_stmt* stmt = checkVM();
    if (field) {
        for (int i = 0; i < m_cols; ++i) {
            const char* name = sqlite3_column_name(stmt, i);
            if (name && std::strcmp(name, field) == 0) return i;
        }
    }
    Fail(CPPSQLITE_ERROR, "Invalid field name requested");
}

const char* CppSQLite3Query::fieldName(int col) const {
    sqlite3_stmt* stmt = checkVM();
    if (col < 0 || col >= m_cols) Fail(CPPSQLITE_ERROR, "Invalid field index requested");
    return sqlite3_column_name(stmt, col);
}

// Null for a column that is an expression rather than a table column, such as count(*).
const char* CppSQLite3Query::fieldDeclType(int col) const {
    sqlite3_stmt* stmt = checkVM();
    if (col < 0 || col >= m_cols) Fail(CPPSQLITE_ERROR, "Invalid field index requested");
    return sqlite3_column_decltype(stmt, col);
}

int CppSQLite3Query::fieldDataType(int col) const {
    checkField(col);
    return sqlite3_column_type(m_stmt.get(), col);
}

// Null for SQL NULL. The text belongs to the statement: it lasts until the next step, reset or
// finalize, or until the same column is read as another type.
const char* CppSQLite3Query::fieldValue(int field) const {
    checkField(field);
    return reinterpret_cast<const char*>(sqlite3_column_text(m_stmt.get(), field));
}

const char* CppSQLite3Query::fieldValue(const char* field) const { return fieldValue(fieldIndex(field)); }

// The type is asked before the value, because SQLite leaves the type undefined once a read has
// converted the column. A value beyond 32 bits keeps its low bits: 4294967297 (2^32 + 1) reads as
// 1, so large ids need getInt64Field.
int CppSQLite3Query::getIntField(int field, int nullValue) const {
    if (fieldDataType(field) == SQLITE_NULL) return nullValue;
    return sqlite3_column_int(m_stmt.get(), field);
}

int CppSQLite3Query::getIntField(const char* field, int nullValue) const {
    return getIntField(fieldIndex(field), nullValue);
}

long long CppSQLite3Query::getInt64Field(int field, long long nullValue) const {
    if (fieldDataType(field) == SQLITE_NULL) return nullValue;
    return sqlite3_column_int64(m_stmt.get(), field);
}

long long CppSQLite3Query::getInt64Field(const char* field, long long nullValue) const {
    return getInt64Field(fieldIndex(field), nullValue);
}

double CppSQLite3Query::getFloatField(int field, double nullValue) const {
    if (fieldDataType(field) == SQLITE_NULL) return nullValue;
    return sqlite3_column_double(m_stmt.get(), field);
}

double CppSQLite3Query::getFloatField(const char* field, double nullValue) const {
    return getFloatField(fieldIndex(field), nullValue);
}

// For NULL the caller's own pointer comes back, so it must live as long as the result is used.
const char* CppSQLite3Query::getStringField(int field, const char* nullValue) const {
    if (fieldDataType(field) == SQLITE_NULL) return nullValue;
    return reinterpret_cast<const char*>(sqlite3_column_text(m_stmt.get(), field));
}

const char* CppSQLite3Query::getStringField(const char* field, const char* nullValue) const {
    return getStringField(fieldIndex(field), nullValue);
}

// The length is asked after the data, since fetching the data may convert the column and change
// its size. An empty blob and NULL both give a null pointer and length 0; fieldIsNull tells them
// apart.
const unsigned char* CppSQLite3Query::getBlobField(int field, int& nLen) const {
    checkField(field);
    const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(m_stmt.get(), field));
    nLen = sqlite3_column_bytes(m_stmt.get(), field);
    return data;
}

const unsigned char* CppSQLite3Query::getBlobField(const char* field, int& nLen) const {
    return getBlobField(fieldIndex(field), nLen);
}

bool CppSQLite3Query::fieldIsNull(int field) const { return fieldDataType(field) == SQLITE_NULL; }

bool CppSQLite3Query::fieldIsNull(const char* field) const { return fieldIsNull(fieldIndex(field)); }

// Throws on a finalized query instead of answering true, so a loop on eof() has to end before
// finalize() is called.
bool CppSQLite3Query::eof() const {
    checkVM();
    return m_eof;
}

void CppSQLite3Query::nextRow() {
    sqlite3_stmt* stmt = checkVM();
    // Stepping a finished statement would make SQLite run it again from the first row, so calls
    // past the end do nothing.
    if (m_eof) return;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return;
    m_eof = true;
    if (rc != SQLITE_DONE) {
        // The exception is built before finalize(), which may close the connection that owns the
        // message. The query is then empty, and a later eof() throws too.
        CppSQLite3Exception error(rc, sqlite3_errmsg(m_db.get()));
        finalize();
        throw error;
    }
}

// ---- CppSQLite3Table ----------------------------------------------------------------------

int CppSQLite3Table::numFields() const {
    // m_finalized tells a table without results from a query that merely found no rows: the latter
    // still has its column names and answers with 0 rows.
    if (m_finalized) Fail(CPPSQLITE_ERROR, "Null Results pointer");
    return static_cast<int>(m_names.size());
}

int CppSQLite3Table::numRows() const {
    if (m_finalized) Fail(CPPSQLITE_ERROR, "Null Results pointer");
    return m_rows;
}

const char* CppSQLite3Table::fieldName(int col) const {
    if (col < 0 || col >= numFields()) Fail(CPPSQLITE_ERROR, "Invalid field index requested");
    return m_names[static_cast<size_t>(col)].c_str();
}

int CppSQLite3Table::indexOf(const char* field) const {
    const int n = numFields();
    if (field) {
        for (int i = 0; i < n; ++i) {
            if (m_names[static_cast<size_t>(i)] == field) return i;
        }
    }
    Fail(CPPSQLITE_ERROR, "Invalid field name requested");
}

// Cells lie row after row in one vector: with 3 columns, field 1 of row 2 is at 2 * 3 + 1 = 7. The
// row check also catches an empty result, where the current row 0 is not below a count of 0.
// numFields() throws first if the table is finalized.
const std::optional<std::string>& CppSQLite3Table::cell(int field) const {
    const int n = numFields();
    if (field < 0 || field >= n) Fail(CPPSQLITE_ERROR, "Invalid field index requested");
    if (m_currentRow >= m_rows) Fail(CPPSQLITE_ERROR, "No current row");
    return m_cells[static_cast<size_t>(m_currentRow) * static_cast<size_t>(n) + static_cast<size_t>(field)];
}

// The pointer is into the table's own copy, so it survives setRow() but not finalize(). A text
// with a zero byte inside is stored whole but looks cut there to a caller reading it as a C
// string.
const char* CppSQLite3Table::fieldValue(int field) const {
    const auto& value = cell(field);
    return value ? value->c_str() : nullptr;
}

const char* CppSQLite3Table::fieldValue(const char* field) const { return fieldValue(indexOf(field)); }

int CppSQLite3Table::getIntField(int field, int nullValue) const { return TextToInt(fieldValue(field), nullValue); }

int CppSQLite3Table::getIntField(const char* field, int nullValue) const {
    return getIntField(indexOf(field), nullValue);
}

double CppSQLite3Table::getFloatField(int field, double nullValue) const {
    return TextToDouble(fieldValue(field), nullValue);
}

double CppSQLite3Table::getFloatField(const char* field, double nullValue) const {
    return getFloatField(indexOf(field), nullValue);
}

const char* CppSQLite3Table::getStringField(int field, const char* nullValue) const {
    const char* value = fieldValue(field);
    return value ? value : nullValue;
}

const char* CppSQLite3Table::getStringField(const char* field, const char* nullValue) const {
    return getStringField(indexOf(field), nullValue);
}

bool CppSQLite3Table::fieldIsNull(int field) const { return !cell(field).has_value(); }

bool CppSQLite3Table::fieldIsNull(const char* field) const { return fieldIsNull(indexOf(field)); }

void CppSQLite3Table::setRow(int row) {
    if (m_finalized) Fail(CPPSQLITE_ERROR, "Null Results pointer");
    // With no rows the upper limit is -1, so even row 0 is refused.
    if (row < 0 || row > m_rows - 1) Fail(CPPSQLITE_ERROR, "Invalid row index requested");
    m_currentRow = row;
}

void CppSQLite3Table::finalize() {
    m_names.clear();
    m_cells.clear();
    m_rows = 0;
    m_currentRow = 0;
    m_finalized = true;
}

// ---- CppSQLite3Statement ------------------------------------------------------------------

CppSQLite3Statement::CppSQLite3Statement(Connection db, Statement stmt)
    : m_db(std::move(db)), m_stmt(std::move(stmt)) {}

sqlite3_stmt* CppSQLite3Statement::checkVM() const {
    if (!m_stmt) Fail(CPPSQLITE_ERROR, "Null Virtual Machine pointer");
    return m_stmt.get();
}

// SQLite refuses a parameter number out of range (they count from 1) and a bind on a statement
// that was stepped and not reset; both end up here as exceptions.
void CppSQLite3Statement::checkBind(int rc) const {
    if (rc != SQLITE_OK) FailFrom(m_db.get(), rc);
}

// Runs the statement to its end and leaves it reset with its bindings kept, so the caller can bind
// new values and run it again.
int CppSQLite3Statement::execDML() {
    sqlite3_stmt* stmt = checkVM();
    sqlite3* db = m_db.get();
    // After an UPDATE of 5 rows, a SELECT run here leaves the total where it was, so the result is
    // 0 and not the 5 that sqlite3_changes still holds.
    const sqlite3_int64 before = sqlite3_total_changes64(db);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        CppSQLite3Exception error(rc, sqlite3_errmsg(db));
        sqlite3_reset(stmt);
        throw error;
    }
    // sqlite3_changes keeps the count of the last INSERT/UPDATE/DELETE, which would be stale
    // after any other statement.
    const int changed = sqlite3_total_changes64(db) != before ? sqlite3_changes(db) : 0;
    sqlite3_reset(stmt);
    return changed;
}

CppSQLite3Query CppSQLite3Statement::execQuery() {
    sqlite3_stmt* stmt = checkVM();
    // Starts from the first row whatever ran before. The query made below shares this statement,
    // so an earlier query still open on it loses its place.
    sqlite3_reset(stmt);
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        CppSQLite3Exception error(rc, sqlite3_errmsg(m_db.get()));
        sqlite3_reset(stmt);
        throw error;
    }
    return CppSQLite3Query(m_db, m_stmt, rc == SQLITE_DONE, false);
}

// SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go once this returns. A
// null pointer binds NULL.
void CppSQLite3Statement::bind(int nParam, const char* szValue) {
    sqlite3_stmt* stmt = checkVM();
    checkBind(szValue ? sqlite3_bind_text(stmt, nParam, szValue, -1, SQLITE_TRANSIENT)
                      : sqlite3_bind_null(stmt, nParam));
}

void CppSQLite3Statement::bind(int nParam, int nValue) { checkBind(sqlite3_bind_int(checkVM(), nParam, nValue)); }

void CppSQLite3Statement::bind(int nParam, long long nValue) {
    checkBind(sqlite3_bind_int64(checkVM(), nParam, nValue));
}

void CppSQLite3Statement::bind(int nParam, double dValue) {
    checkBind(sqlite3_bind_double(checkVM(), nParam, dValue));
}

// A null pointer gives an empty blob whatever nLen says; bindNull is the way to store NULL.
void CppSQLite3Statement::bind(int nParam, const unsigned char* blobValue, int nLen) {
    sqlite3_stmt* stmt = checkVM();
    if (nLen < 0) Fail(CPPSQLITE_ERROR, "Invalid blob length");
    // A null pointer would bind NULL; an empty blob is still a blob.
    static const unsigned char kEmpty = 0;
    checkBind(sqlite3_bind_blob(stmt, nParam, blobValue ? blobValue : &kEmpty, blobValue ? nLen : 0,
                                SQLITE_TRANSIENT));
}

void CppSQLite3Statement::bindNull(int nParam) { checkBind(sqlite3_bind_null(checkVM(), nParam)); }

// The name includes its prefix, as in ":id". SQLite numbers parameters from 1, which leaves 0 to
// mean not found.
int CppSQLite3Statement::bindParameterIndex(const char* szParam) const {
    sqlite3_stmt* stmt = checkVM();
    const int index = szParam ? sqlite3_bind_parameter_index(stmt, szParam) : 0;
    if (index == 0) Fail(CPPSQLITE_ERROR, "Parameter name not found");
    return index;
}

// Does nothing on a finalized statement, where the other calls throw. The code sqlite3_reset
// returns repeats the error of the last step, so it is not taken for a new failure.
void CppSQLite3Statement::reset() {
    if (m_stmt) sqlite3_reset(m_stmt.get());
}

// Sets the parameters back to NULL, which reset() does not do.
void CppSQLite3Statement::clearBindings() { sqlite3_clear_bindings(checkVM()); }

void CppSQLite3Statement::finalize() {
    m_stmt.reset();
    m_db.reset();
}

// ---- CppSQLite3DB -------------------------------------------------------------------------

CppSQLite3DB::~CppSQLite3DB() { close(); }

// The old connection is let go before the new name is looked at, so after a failure the object is
// closed, not still on its former database.
void CppSQLite3DB::open(const char* szFile) {
    close();
    if (!szFile) Fail(CPPSQLITE_ERROR, "No database file name");
    const std::string native = platform::ToNativePath(szFile);
    // A database of the user data is made, or closed if it was left open to others, by the
    // platform first, as its owner's alone: SQLite gives its journals the mode of the database.
    if (std::strcmp(szFile, ":memory:") != 0 && platform::IsUserDataPath(native))
        platform::OpenRegularFile(native, O_RDONLY | O_CREAT, 0600);
    // SQLite usually hands back a handle even when the open fails. It gets an owner before the
    // check, so it is closed after FailFrom has read its message.
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(native.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Connection db(raw, corekit::sqlite_detail::ConnectionCloser{});
    if (rc != SQLITE_OK) FailFrom(raw, rc);
    // Two programs sharing a database wait for each other's locks rather than fail at once.
    sqlite3_busy_timeout(raw, m_busyTimeoutMs);
    m_db = std::move(db);
}

namespace {

// Whether the database's header asks for a write-ahead log (its read and write versions 2).
bool SnapshotHeaderAsksForLog(const std::string& native) {
    // The two versions are bytes 18 and 19 of the header. A file that cannot be opened or is too
    // short gives false, and openSnapshot then tries its ordinary read-only mode.
    const platform::UniqueFd fd = platform::OpenRegularFile(native, O_RDONLY);
    unsigned char versions[2] = {};
    return fd.Valid() && ::pread(fd.Get(), versions, sizeof versions, 18) == static_cast<ssize_t>(sizeof versions) &&
           versions[0] == 2 && versions[1] == 2;
}

}  // namespace

// Opens the database for reading and throws when no mode can read it. The result is not about
// success: false means the connection is open, but in a way that may disturb the programs writing
// the database or miss their changes, so it should not be held open long.
bool CppSQLite3DB::openSnapshot(const char* szFile) {
    close();
    if (!szFile) Fail(CPPSQLITE_ERROR, "No database file name");
    const std::string native = platform::ToNativePath(szFile);
    // A URI names the file, so every byte that is not plainly a path character is escaped.
    static const char digits[] = "0123456789ABCDEF";
    // A space (0x20) becomes "%20": 0x20 >> 4 is 2 and 0x20 & 15 is 0. An unescaped '?' in a path
    // would start the URI's parameters. The bytes are taken as unsigned, since a negative char
    // would be a wrong argument for isalnum and a wrong index into the digits.
    std::string uri = "file:";
    for (unsigned char c : native) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += digits[c >> 4];
            uri += digits[c & 15];
        }
    }
    // SQLite's read-only open reads the rows committed only to the log through the shared-memory
    // file beside it, even one it may only read. Where there is a log but no such file, it would
    // make one: then it keeps the log's index in its own memory instead, which needs the file
    // unlocked (exclusive mode, no locks). Immutable mode, the main file alone, is the last resort.
    // A database in write-ahead log mode with neither file beside it holds everything in its
    // main file; SQLite would make both to read it and, read-only, could not remove them again.
    struct stat shm {};
    // Absence is accepted on ENOENT alone; a file hidden by some other error counts as present.
    // lstat looks at the entry itself, so a dangling link is present too.
    const bool shmMissing = ::lstat((native + "-shm").c_str(), &shm) != 0 && errno == ENOENT;
    const bool walMissing = ::access((native + "-wal").c_str(), F_OK) != 0 && errno == ENOENT;
    const bool logOnly = shmMissing && !walMissing;
    const bool mainOnly = shmMissing && walMissing && SnapshotHeaderAsksForLog(native);
    // A log without its shared-memory file gives the lockless mode, neither file with a log-mode
    // header gives immutable, and the rest, including a log with its shared-memory file, opens
    // plainly read-only.
    const char* first = mainOnly ? "?immutable=1" : logOnly ? "?mode=ro&vfs=unix-none" : "?mode=ro";
    int rc = SQLITE_CANTOPEN;
    sqlite3* raw = nullptr;
    bool immutable = false;
    for (const char* mode : {first, "?immutable=1"}) {
        immutable = std::strcmp(mode, "?immutable=1") == 0;
        // Closes the handle of the attempt before; on the first pass it is null, which SQLite
        // ignores. The last failed handle is left open so that its message can be reported after
        // the loop.
        sqlite3_close(raw);
        raw = nullptr;
        rc = sqlite3_open_v2((uri + mode).c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        if (rc != SQLITE_OK) continue;
        sqlite3_busy_timeout(raw, m_busyTimeoutMs);
        // Has to come before the first read: SQLite decides where to keep the log's index when it
        // first touches the log.
        if (logOnly) sqlite3_exec(raw, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr);
        // SQLite opens lazily: the first read tells whether it can read the file.
        rc = sqlite3_exec(raw, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) break;
    }
    Connection db(raw, corekit::sqlite_detail::ConnectionCloser{});
    if (rc != SQLITE_OK) FailFrom(raw, rc);
    m_db = std::move(db);
    // Only a connection reading through SQLite's locks and a shared-memory file it could open
    // for writing leaves the connections that write as they are while it stays open.
    return !logOnly && !immutable && ::lstat((native + "-shm").c_str(), &shm) == 0 && S_ISREG(shm.st_mode) &&
           ::access((native + "-shm").c_str(), R_OK | W_OK) == 0;
}

// Drops this object's hold. Queries and statements still alive keep the connection, and with it
// the file, open until they are finalized.
void CppSQLite3DB::close() { m_db.reset(); }

bool CppSQLite3DB::keepRoomToGrow(int bytes) {
    sqlite3* db = checkDB();
    int chunk = bytes;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_CHUNK_SIZE, &chunk) != SQLITE_OK) return false;
    // At least half a chunk past the pages it holds (its log's too), rounded up to the chunk.
    sqlite3_int64 hint = static_cast<sqlite3_int64>(execScalar("PRAGMA page_count")) * execScalar("PRAGMA page_size") +
                         bytes / 2;
    return sqlite3_file_control(db, "main", SQLITE_FCNTL_SIZE_HINT, &hint) == SQLITE_OK;
}

sqlite3* CppSQLite3DB::checkDB() const {
    if (!m_db) Fail(CPPSQLITE_ERROR, "Database not open");
    return m_db.get();
}

// Returns an empty statement for a text of white space or comments; execDML takes that as nothing
// to do, while the other callers refuse it.
Statement CppSQLite3DB::compile(const char* szSQL) const {
    sqlite3* db = checkDB();
    if (!szSQL) Fail(CPPSQLITE_ERROR, "No SQL statement");
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, szSQL, -1, &raw, &tail);
    Statement stmt(raw, corekit::sqlite_detail::StatementCloser{});
    if (rc != SQLITE_OK) FailFrom(db, rc);
    // Preparing the rest yields no statement exactly when only white space and comments
    // (or bare semicolons) are left.
    if (tail && *tail) {
        // "SELECT 1; -- done" passes and "SELECT 1; SELECT 2" does not. An error in the rest
        // counts as a second statement too, since it may merely depend on the first, like an
        // INSERT into a table the first would create.
        sqlite3_stmt* next = nullptr;
        rc = sqlite3_prepare_v2(db, tail, -1, &next, nullptr);
        const bool more = next != nullptr;
        sqlite3_finalize(next);
        if (rc != SQLITE_OK || more) Fail(CPPSQLITE_ERROR, "Only one SQL statement may be run at a time");
    }
    return stmt;
}

// Compares the name case-sensitively, although SQLite itself ignores case in table names, and does
// not count views.
bool CppSQLite3DB::tableExists(const char* szTable) {
    CppSQLite3Statement stmt = compileStatement("select count(*) from sqlite_master where type='table' and name=?;");
    stmt.bind(1, szTable ? szTable : "");
    CppSQLite3Query q = stmt.execQuery();
    return !q.eof() && q.getIntField(0) > 0;
}

int CppSQLite3DB::execDML(const char* szSQL) {
    Statement stmt = compile(szSQL);
    if (!stmt) return 0;  // nothing but white space or comments
    return CppSQLite3Statement(m_db, std::move(stmt)).execDML();
}

CppSQLite3Query CppSQLite3DB::execQuery(const char* szSQL) {
    Statement stmt = compile(szSQL);
    if (!stmt) Fail(CPPSQLITE_ERROR, "No SQL statement");
    sqlite3* db = m_db.get();
    // The first step happens here, so an error in running the statement is thrown by this call and
    // not by the first nextRow().
    const int rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) FailFrom(db, rc);
    return CppSQLite3Query(m_db, std::move(stmt), rc == SQLITE_DONE, true);
}

// A row holding NULL gives nNullValue, but no row at all throws: on an empty table "select max(x)
// from t" gives the former, "select x from t" the latter.
int CppSQLite3DB::execScalar(const char* szSQL, int nNullValue) {
    CppSQLite3Query q = execQuery(szSQL);
    if (q.eof() || q.numFields() < 1) Fail(CPPSQLITE_ERROR, "Invalid scalar query");
    return q.getIntField(0, nNullValue);
}

CppSQLite3Table CppSQLite3DB::getTable(const char* szSQL) {
    Statement stmt = compile(szSQL);
    if (!stmt) Fail(CPPSQLITE_ERROR, "No SQL statement");
    sqlite3* db = m_db.get();
    sqlite3_stmt* vm = stmt.get();
    CppSQLite3Table table;
    const int cols = sqlite3_column_count(vm);
    for (int i = 0; i < cols; ++i) {
        const char* name = sqlite3_column_name(vm, i);
        table.m_names.emplace_back(name ? name : "");
    }
    int rc;
    while ((rc = sqlite3_step(vm)) == SQLITE_ROW) {
        for (int i = 0; i < cols; ++i) {
            // The type has to be read before the text, whose conversion may change it. The byte
            // count comes after the text, so that it is the length of the converted form and keeps
            // zero bytes inside.
            if (sqlite3_column_type(vm, i) == SQLITE_NULL) {
                table.m_cells.emplace_back(std::nullopt);
            } else {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(vm, i));
                table.m_cells.emplace_back(std::string(text ? text : "",
                                                       static_cast<size_t>(sqlite3_column_bytes(vm, i))));
            }
        }
        ++table.m_rows;
    }
    if (rc != SQLITE_DONE) FailFrom(db, rc);
    // Set after the last row has been read; an error on the way throws and the partly filled table
    // is discarded.
    table.m_finalized = false;
    return table;
}

CppSQLite3Statement CppSQLite3DB::compileStatement(const char* szSQL) {
    Statement stmt = compile(szSQL);
    if (!stmt) Fail(CPPSQLITE_ERROR, "No SQL statement");
    return CppSQLite3Statement(m_db, std::move(stmt));
}

// Belongs to the connection, not to a table: an insert by another statement on it replaces the
// value.
long long CppSQLite3DB::lastRowId() const { return sqlite3_last_insert_rowid(checkDB()); }

// Makes statements running on this connection stop with SQLITE_INTERRUPT. When called from another
// thread, the caller must see that the database is not closed or reopened meanwhile, as m_db is
// read without a lock.
void CppSQLite3DB::interrupt() { sqlite3_interrupt(checkDB()); }

void CppSQLite3DB::setBusyTimeout(int nMillisecs) {
    // Remembered even while closed, so that the next open() or openSnapshot() applies it; a value
    // of 0 or less turns waiting off.
    m_busyTimeoutMs = nMillisecs;
    if (m_db) sqlite3_busy_timeout(m_db.get(), nMillisecs);
}
