// The SQLite wrapper kit: a connection, queries walked row by row, whole results as tables,
// prepared statements with bound values, and the one exception every failure raises.
// Texts go to and come from SQLite as bytes unchanged (code page 936 stays code page 936).
#pragma once

#include <sqlite3.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Errors of the kit itself (not SQLite's): use before open, a bad index, a second statement.
#define CPPSQLITE_ERROR 1000

class CppSQLite3Exception : public std::exception {
public:
    CppSQLite3Exception(int errorCode, const char* errorMessage, int systemErrno = 0);

    int errorCode() const noexcept { return m_nErrCode; }
    // "<code name>[<code>]: <message>"
    const char* errorMessage() const noexcept { return m_message.c_str(); }
    const char* what() const noexcept override { return m_message.c_str(); }

    // The system's error (errno) behind an I/O failure SQLite reported, else 0: ENOSPC for a
    // full disk, EACCES or EROFS for a file that may not be written.
    int systemErrno() const noexcept { return m_systemErrno; }

    static const char* errorCodeAsString(int errorCode);

private:
    int m_nErrCode;
    int m_systemErrno = 0;
    std::string m_message;
};

namespace corekit::sqlite_detail {
struct StatementCloser {
    void operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }
};
struct ConnectionCloser {
    // close_v2 keeps the connection alive until its last statement is finalized, so a query
    // that outlives its CppSQLite3DB stays usable.
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
using Connection = std::shared_ptr<sqlite3>;
using Statement = std::shared_ptr<sqlite3_stmt>;
}  // namespace corekit::sqlite_detail

// A result walked row by row. The first row is current after execQuery; move-only.
class CppSQLite3Query {
public:
    CppSQLite3Query() = default;
    CppSQLite3Query(CppSQLite3Query&&) noexcept = default;
    CppSQLite3Query& operator=(CppSQLite3Query&&) noexcept;
    CppSQLite3Query(const CppSQLite3Query&) = delete;
    CppSQLite3Query& operator=(const CppSQLite3Query&) = delete;
    ~CppSQLite3Query();

    int numFields() const;
    int fieldIndex(const char* field) const;
    const char* fieldName(int col) const;
    const char* fieldDeclType(int col) const;
    int fieldDataType(int col) const;

    // Text of a column of the current row; nullptr for NULL.
    const char* fieldValue(int field) const;
    const char* fieldValue(const char* field) const;
    int getIntField(int field, int nullValue = 0) const;
    int getIntField(const char* field, int nullValue = 0) const;
    long long getInt64Field(int field, long long nullValue = 0) const;
    long long getInt64Field(const char* field, long long nullValue = 0) const;
    double getFloatField(int field, double nullValue = 0.0) const;
    double getFloatField(const char* field, double nullValue = 0.0) const;
    const char* getStringField(int field, const char* nullValue = "") const;
    const char* getStringField(const char* field, const char* nullValue = "") const;
    // Bytes of a blob column (valid until the next row); nLen receives the size.
    const unsigned char* getBlobField(int field, int& nLen) const;
    const unsigned char* getBlobField(const char* field, int& nLen) const;
    bool fieldIsNull(int field) const;
    bool fieldIsNull(const char* field) const;

    bool eof() const;
    void nextRow();
    void finalize();

private:
    friend class CppSQLite3DB;
    friend class CppSQLite3Statement;
    // owned: the query finalizes the statement; otherwise it belongs to a CppSQLite3Statement
    // and finalize only resets it.
    CppSQLite3Query(corekit::sqlite_detail::Connection db, corekit::sqlite_detail::Statement stmt,
                    bool eof, bool owned);
    sqlite3_stmt* checkVM() const;
    void checkField(int field) const;

    corekit::sqlite_detail::Connection m_db;
    corekit::sqlite_detail::Statement m_stmt;
    bool m_eof = true;
    bool m_owned = true;
    int m_cols = 0;
};

// A whole result held in memory as texts; row 0 is current until setRow.
class CppSQLite3Table {
public:
    CppSQLite3Table() = default;

    int numFields() const;
    int numRows() const;
    const char* fieldName(int col) const;

    // Text of a column of the current row; nullptr for NULL.
    const char* fieldValue(int field) const;
    const char* fieldValue(const char* field) const;
    int getIntField(int field, int nullValue = 0) const;
    int getIntField(const char* field, int nullValue = 0) const;
    double getFloatField(int field, double nullValue = 0.0) const;
    double getFloatField(const char* field, double nullValue = 0.0) const;
    const char* getStringField(int field, const char* nullValue = "") const;
    const char* getStringField(const char* field, const char* nullValue = "") const;
    bool fieldIsNull(int field) const;
    bool fieldIsNull(const char* field) const;

    void setRow(int row);
    void finalize();

private:
    friend class CppSQLite3DB;
    const std::optional<std::string>& cell(int field) const;
    int indexOf(const char* field) const;

    std::vector<std::string> m_names;
    std::vector<std::optional<std::string>> m_cells;  // row-major
    int m_rows = 0;
    int m_currentRow = 0;
    bool m_finalized = true;
};

// A prepared statement; parameters are numbered from 1, as in SQLite.
class CppSQLite3Statement {
public:
    CppSQLite3Statement() = default;
    CppSQLite3Statement(CppSQLite3Statement&&) noexcept = default;
    CppSQLite3Statement& operator=(CppSQLite3Statement&&) noexcept = default;
    CppSQLite3Statement(const CppSQLite3Statement&) = delete;
    CppSQLite3Statement& operator=(const CppSQLite3Statement&) = delete;

    // Runs the statement, resets it (bindings stay) and returns the rows it changed.
    int execDML();
    // The first row is current; the query resets the statement when it is finalized.
    CppSQLite3Query execQuery();

    void bind(int nParam, const char* szValue);  // null binds NULL
    void bind(int nParam, int nValue);
    void bind(int nParam, long long nValue);
    void bind(int nParam, double dValue);
    void bind(int nParam, const unsigned char* blobValue, int nLen);
    void bindNull(int nParam);
    // ":name", "@name" or "$name" as written in the statement.
    int bindParameterIndex(const char* szParam) const;
    void bind(const char* szParam, const char* szValue) { bind(bindParameterIndex(szParam), szValue); }
    void bind(const char* szParam, int nValue) { bind(bindParameterIndex(szParam), nValue); }
    void bind(const char* szParam, long long nValue) { bind(bindParameterIndex(szParam), nValue); }
    void bind(const char* szParam, double dValue) { bind(bindParameterIndex(szParam), dValue); }
    void bind(const char* szParam, const unsigned char* blobValue, int nLen) {
        bind(bindParameterIndex(szParam), blobValue, nLen);
    }
    void bindNull(const char* szParam) { bindNull(bindParameterIndex(szParam)); }

    void reset();
    void clearBindings();
    void finalize();

private:
    friend class CppSQLite3DB;
    CppSQLite3Statement(corekit::sqlite_detail::Connection db, corekit::sqlite_detail::Statement stmt);
    sqlite3_stmt* checkVM() const;
    void checkBind(int rc) const;

    corekit::sqlite_detail::Connection m_db;
    corekit::sqlite_detail::Statement m_stmt;
};

class CppSQLite3DB {
public:
    CppSQLite3DB() = default;
    ~CppSQLite3DB();
    CppSQLite3DB(const CppSQLite3DB&) = delete;
    CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;

    // Opens (creating a missing file) a database named in code page 936 with '\' or '/'.
    // An open connection is closed first.
    void open(const char* szFile);
    // Opens an existing database read-only, making nothing beside it: for reading what is
    // stored when SQLite cannot open it as usual, as on a full disk. Rows committed only to the
    // write-ahead log are read too, where the log is readable. True when the connection may
    // stay open beside connections that write the file; false when it must be closed after use
    // (it reads without locks: closing it would let go of the process's locks on the file).
    bool openSnapshot(const char* szFile);
    void close();
    bool isOpen() const { return static_cast<bool>(m_db); }

    bool tableExists(const char* szTable);
    // Runs exactly one statement and returns the rows it changed. Text after the statement
    // other than white space and comments is refused, so text formatted into the statement
    // cannot carry a second one.
    int execDML(const char* szSQL);
    CppSQLite3Query execQuery(const char* szSQL);
    // The first column of the first row as a number; a query without rows raises.
    int execScalar(const char* szSQL, int nNullValue = 0);
    CppSQLite3Table getTable(const char* szSQL);
    CppSQLite3Statement compileStatement(const char* szSQL);

    long long lastRowId() const;
    void interrupt();
    void setBusyTimeout(int nMillisecs);
    // Keeps room on the disk for the main file to grow into: it is extended (the room taken
    // now, where there is room) and later cut back in steps of `bytes` (SQLite's chunk size). A
    // database in write-ahead log mode then moves its log into the file without more of a full
    // disk. False where the room could not be taken.
    bool keepRoomToGrow(int bytes);
    static const char* SQLiteVersion() { return SQLITE_VERSION; }

private:
    sqlite3* checkDB() const;
    corekit::sqlite_detail::Statement compile(const char* szSQL) const;

    corekit::sqlite_detail::Connection m_db;
    int m_busyTimeoutMs = 5000;
};
