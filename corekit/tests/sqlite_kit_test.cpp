#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "corekit/sqlite_kit.h"
#include "platform/testing/temp_folder.h"

namespace {

class SqliteKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(temp_.Path().empty());
        path_ = temp_.Path() + "/kit.db";
        db_.open(path_.c_str());
        db_.execDML("create table t(name text, n integer, data blob);");
    }

    platform::testing::ScopedTempFolder temp_;
    std::string path_;
    CppSQLite3DB db_;
};

int CodeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const CppSQLite3Exception& e) {
        return e.errorCode();
    }
    return -1;
}

TEST(SqliteKitOpen, CreatesAMissingFileNamedInCodePage936WithBackslashes) {
    platform::testing::ScopedTempFolder temp;
    // "数据.db" is code page 936 at run time; the file system sees UTF-8.
    const std::string name = temp.Path() + "\\数据.db";
    CppSQLite3DB db;
    db.open(name.c_str());
    db.execDML("create table x(a);");
    db.close();
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(temp.Path()) / u8"数据.db"));
}

TEST(SqliteKitOpen, EveryUseBeforeOpenOrAfterCloseRaises) {
    CppSQLite3DB db;
    EXPECT_EQ(CodeOf([&] { db.execDML("create table x(a);"); }), CPPSQLITE_ERROR);
    EXPECT_EQ(CodeOf([&] { db.execQuery("select 1;"); }), CPPSQLITE_ERROR);
    EXPECT_EQ(CodeOf([&] { db.getTable("select 1;"); }), CPPSQLITE_ERROR);
    EXPECT_EQ(CodeOf([&] { db.tableExists("x"); }), CPPSQLITE_ERROR);
    EXPECT_EQ(CodeOf([&] { db.compileStatement("select 1;"); }), CPPSQLITE_ERROR);
    db.open(":memory:");
    db.close();
    EXPECT_EQ(CodeOf([&] { db.execDML("create table x(a);"); }), CPPSQLITE_ERROR);
}

TEST(SqliteKitOpen, AFolderThatIsNotThereRaises) {
    CppSQLite3DB db;
    EXPECT_EQ(CodeOf([&] { db.open("/nonexistent-folder-of-kit/x.db"); }), SQLITE_CANTOPEN);
}

// SQLite gives its write-ahead log and shared memory the database's mode: a history the user
// left readable to others is closed when it opens, so all three are the owner's alone.
TEST(SqliteKitOpen, ADatabaseOfTheUserDataAndItsJournalsAreTheOwnersAlone) {
    platform::testing::ScopedProgramFolder program;
    ASSERT_FALSE(program.Path().empty());
    const std::string folder = program.Path() + "/users/10001";
    ASSERT_TRUE(platform::CreateNativeFolders(folder));
    for (const char* name : {"history.db", "new.db"}) {
        SCOPED_TRACE(name);
        const std::string path = folder + "/" + name;
        if (std::strcmp(name, "history.db") == 0) {
            // An empty file is an empty database: as a user or another program made it.
            std::FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fclose(f);
            ASSERT_EQ(chmod(path.c_str(), 0644), 0);
        }
        CppSQLite3DB db;
        db.open(path.c_str());
        db.execDML("pragma journal_mode=wal;");
        db.execDML("create table x(a);");
        db.execDML("insert into x values(1);");
        for (const std::string& file : {path, path + "-wal", path + "-shm"}) {
            struct stat st {};
            ASSERT_EQ(stat(file.c_str(), &st), 0) << file;
            EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
        }
    }
}

TEST_F(SqliteKitTest, BoundTextIsStoredByteForByteAndNeverRunAsSql) {
    const char* hostile = "O'Brien\"; DROP TABLE t; --";
    const char* chinese = "网络繁忙，请稍后再试";  // code page 936 bytes
    CppSQLite3Statement insert = db_.compileStatement("insert into t(name, n) values(?, ?);");
    for (const char* text : {hostile, chinese}) {
        insert.bind(1, text);
        insert.bind(2, 7);
        EXPECT_EQ(insert.execDML(), 1);
    }

    ASSERT_TRUE(db_.tableExists("t"));
    CppSQLite3Statement select = db_.compileStatement("select name from t where name = ?;");
    for (const char* text : {hostile, chinese}) {
        select.bind(1, text);
        CppSQLite3Query q = select.execQuery();
        ASSERT_FALSE(q.eof()) << text;
        EXPECT_STREQ(q.getStringField(0), text);
    }
}

TEST_F(SqliteKitTest, ExecDmlRunsExactlyOneStatement) {
    EXPECT_EQ(CodeOf([&] { db_.execDML("insert into t(name) values('a'); drop table t;"); }), CPPSQLITE_ERROR);
    // Refused before anything ran: the first statement did not insert either.
    ASSERT_TRUE(db_.tableExists("t"));
    EXPECT_EQ(db_.execScalar("select count(*) from t;"), 0);
    EXPECT_EQ(CodeOf([&] { db_.getTable("select * from t; delete from t;"); }), CPPSQLITE_ERROR);
    EXPECT_EQ(CodeOf([&] { db_.execQuery("select * from t; delete from t;"); }), CPPSQLITE_ERROR);

    // White space, comments and bare semicolons after the statement are fine.
    EXPECT_EQ(db_.execDML("insert into t(name) values('a');  -- done\n /* really */ ;\n"), 1);
    EXPECT_EQ(db_.execDML("insert into t(name) values('b');"), 1);
}

TEST_F(SqliteKitTest, ExecDmlCountsOnlyTheRowsThatStatementChanged) {
    db_.execDML("insert into t(name, n) values('a', 1);");
    db_.execDML("insert into t(name, n) values('b', 1);");
    EXPECT_EQ(db_.execDML("update t set n = 2 where n = 1;"), 2);
    // Not the stale count of the last update.
    EXPECT_EQ(db_.execDML("create table u(a);"), 0);
    EXPECT_EQ(db_.execDML("delete from t where n = 99;"), 0);
}

TEST_F(SqliteKitTest, RefusedStatementsRaiseWithSqlitesCode) {
    db_.execDML("create table k(id integer primary key, v text not null);");
    db_.execDML("insert into k values(1, 'x');");
    EXPECT_EQ(CodeOf([&] { db_.execDML("insert into k values(1, 'y');"); }), SQLITE_CONSTRAINT);
    EXPECT_EQ(CodeOf([&] { db_.execDML("insert into nowhere values(1);"); }), SQLITE_ERROR);
    EXPECT_EQ(CodeOf([&] { db_.getTable("selec * from k;"); }), SQLITE_ERROR);
    // A quote formatted into the text breaks the statement; the kit reports it, never crashes.
    EXPECT_EQ(CodeOf([&] { db_.execDML("insert into k values(2, 'O'Brien');"); }), SQLITE_ERROR);
    EXPECT_EQ(CodeOf([&] { db_.execDML("begin;"); db_.execDML("begin;"); }), SQLITE_ERROR);
    db_.execDML("rollback;");

    try {
        db_.execDML("insert into nowhere values(1);");
        FAIL();
    } catch (const CppSQLite3Exception& e) {
        EXPECT_NE(std::string(e.errorMessage()).find("nowhere"), std::string::npos) << e.errorMessage();
    }
}

TEST_F(SqliteKitTest, TablesGiveTextsWithNullsAndRowSelection) {
    db_.execDML("insert into t(name, n) values('one', 1);");
    db_.execDML("insert into t(name, n) values(null, 22);");
    CppSQLite3Table table = db_.getTable("select name, n from t order by n;");
    ASSERT_EQ(table.numRows(), 2);
    ASSERT_EQ(table.numFields(), 2);
    EXPECT_STREQ(table.fieldName(1), "n");

    EXPECT_FALSE(table.fieldIsNull(0));
    EXPECT_STREQ(table.fieldValue(0), "one");
    EXPECT_STREQ(table.fieldValue("n"), "1");
    table.setRow(1);
    EXPECT_TRUE(table.fieldIsNull(0));
    EXPECT_EQ(table.fieldValue(0), nullptr);
    EXPECT_STREQ(table.getStringField(0, "none"), "none");
    EXPECT_EQ(table.getIntField(1), 22);

    EXPECT_EQ(CodeOf([&] { table.setRow(2); }), CPPSQLITE_ERROR);
    EXPECT_EQ(CodeOf([&] { table.setRow(-1); }), CPPSQLITE_ERROR);
    EXPECT_EQ(CodeOf([&] { table.fieldValue(2); }), CPPSQLITE_ERROR);
    EXPECT_EQ(CodeOf([&] { table.fieldValue("missing"); }), CPPSQLITE_ERROR);

    CppSQLite3Table empty = db_.getTable("select name from t where n = 99;");
    EXPECT_EQ(empty.numRows(), 0);
    EXPECT_EQ(CodeOf([&] { empty.fieldValue(0); }), CPPSQLITE_ERROR);
    table.finalize();
    EXPECT_EQ(CodeOf([&] { table.numRows(); }), CPPSQLITE_ERROR);
}

TEST_F(SqliteKitTest, TableExistsTakesTheNameAsAValue) {
    EXPECT_TRUE(db_.tableExists("t"));
    EXPECT_FALSE(db_.tableExists("u"));
    EXPECT_FALSE(db_.tableExists("t' or '1'='1"));
    EXPECT_FALSE(db_.tableExists(nullptr));
}

TEST_F(SqliteKitTest, QueriesWalkRowsAndEveryBoundType) {
    CppSQLite3Statement insert = db_.compileStatement("insert into t(name, n, data) values(:name, :n, :data);");
    const unsigned char blob[] = {0, 1, 0xFF, 0};
    insert.bind(":name", "big");
    insert.bind(":n", 5000000000LL);
    insert.bind(":data", blob, static_cast<int>(sizeof(blob)));
    insert.execDML();
    EXPECT_EQ(db_.lastRowId(), 1);
    insert.bind(1, 2.5);
    insert.bindNull(2);
    insert.bind(3, static_cast<const unsigned char*>(nullptr), 0);
    insert.execDML();
    EXPECT_EQ(CodeOf([&] { insert.bind(":other", 1); }), CPPSQLITE_ERROR);
    EXPECT_EQ(CodeOf([&] { insert.bind(4, 1); }), SQLITE_RANGE);

    CppSQLite3Query q = db_.execQuery("select name, n, data from t order by rowid;");
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.numFields(), 3);
    EXPECT_EQ(q.fieldIndex("data"), 2);
    EXPECT_STREQ(q.fieldValue("name"), "big");
    EXPECT_EQ(q.getInt64Field(1), 5000000000LL);
    int len = 0;
    const unsigned char* data = q.getBlobField(2, len);
    ASSERT_EQ(len, 4);
    EXPECT_EQ(0, std::memcmp(data, blob, 4));
    q.nextRow();
    ASSERT_FALSE(q.eof());
    EXPECT_DOUBLE_EQ(q.getFloatField(0), 2.5);
    EXPECT_TRUE(q.fieldIsNull(1));
    EXPECT_EQ(q.getIntField(1, -9), -9);
    EXPECT_FALSE(q.fieldIsNull(2));  // an empty blob is not NULL
    q.nextRow();
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(CodeOf([&] { q.fieldValue(0); }), CPPSQLITE_ERROR);
    q.finalize();
    EXPECT_EQ(CodeOf([&] { q.eof(); }), CPPSQLITE_ERROR);
}

TEST_F(SqliteKitTest, AStatementRunsAgainAfterItsQueryEnds) {
    db_.execDML("insert into t(name, n) values('a', 1);");
    db_.execDML("insert into t(name, n) values('b', 2);");
    CppSQLite3Statement select = db_.compileStatement("select name from t where n = ?;");
    for (int n : {1, 2, 1}) {
        select.bind(1, n);
        CppSQLite3Query q = select.execQuery();
        ASSERT_FALSE(q.eof());
        EXPECT_STREQ(q.getStringField(0), n == 1 ? "a" : "b");
    }
}

TEST_F(SqliteKitTest, AQueryOutlivingItsConnectionStaysUsable) {
    db_.execDML("insert into t(name) values('kept');");
    CppSQLite3Query q = db_.execQuery("select name from t;");
    CppSQLite3Statement stmt = db_.compileStatement("select count(*) from t;");
    db_.close();
    ASSERT_FALSE(q.eof());
    EXPECT_STREQ(q.getStringField(0), "kept");
    EXPECT_EQ(stmt.execQuery().getIntField(0), 1);
    // The file is free for a new connection.
    db_.open(path_.c_str());
    EXPECT_EQ(db_.execScalar("select count(*) from t;"), 1);
}

TEST_F(SqliteKitTest, ScalarQueriesWithoutRowsRaise) {
    EXPECT_EQ(CodeOf([&] { db_.execScalar("select n from t;"); }), CPPSQLITE_ERROR);
    EXPECT_EQ(db_.execScalar("select null;", 5), 5);
}

}  // namespace

// The read-only fallback, for when SQLite cannot make its log files (a full disk): rows committed
// only to the write-ahead log are read too, a commit the log holds only in part is not, and
// nothing is written beside the database.
TEST(SqliteKitSnapshot, ReadsTheRowsCommittedOnlyToTheLog) {
    platform::testing::ScopedTempFolder temp;
    const std::string file = temp.Path() + "/log.db";
    CppSQLite3DB writer;  // kept open, as a client is: its log is not checkpointed into the file
    writer.open(file.c_str());
    writer.execDML("PRAGMA journal_mode=WAL");
    writer.execDML("PRAGMA wal_autocheckpoint=0");
    writer.execDML("create table early(n integer)");
    writer.execDML("insert into early values(1)");
    writer.execDML("PRAGMA wal_checkpoint(TRUNCATE)");
    // Even the table exists only in the log, as after a full disk stopped every checkpoint.
    writer.execDML("create table late(n integer, pad blob)");
    for (int i = 1; i <= 5; ++i) writer.execDML(("insert into late values(" + std::to_string(i) + ", zeroblob(3000))").c_str());
    ASSERT_GT(std::filesystem::file_size(file + "-wal"), 0u);

    auto count = [](const std::string& name) {
        CppSQLite3DB reader;
        reader.openSnapshot(name.c_str());
        if (!reader.tableExists("late")) return -1;
        return reader.execScalar("select count(*) from late") * 10 + reader.execScalar("select count(*) from early");
    };
    EXPECT_EQ(count(file), 51);

    // A copy whose log lost its tail, as a crash during the last commit leaves it: the four
    // whole commits before it read, the torn one does not.
    const std::string torn = temp.Path() + "/torn.db";
    std::filesystem::copy_file(file, torn);
    std::filesystem::copy_file(file + "-wal", torn + "-wal");
    std::filesystem::resize_file(torn + "-wal", std::filesystem::file_size(torn + "-wal") - 100);
    EXPECT_EQ(count(torn), 41);
    // Nothing was made beside it: the fallback reads only.
    EXPECT_FALSE(std::filesystem::exists(torn + "-shm"));
    EXPECT_FALSE(std::filesystem::exists(torn + "-journal"));
    CppSQLite3DB reader;
    reader.openSnapshot(torn.c_str());
    EXPECT_NE(CodeOf([&] { reader.execDML("insert into late values(9, null)"); }), -1);
}

// A store in log mode whose last connection closed (its log moved into it, log and shared-memory
// files removed): the fallback reads what it holds and leaves nothing beside it, while it is open
// or after.
TEST(SqliteKitSnapshot, MakesNothingBesideAStoreThatHasNoLogFiles) {
    platform::testing::ScopedTempFolder temp;
    const std::string file = temp.Path() + "/closed.db";
    {
        CppSQLite3DB writer;
        writer.open(file.c_str());
        writer.execDML("PRAGMA journal_mode=WAL");
        writer.execDML("create table t(n integer)");
        writer.execDML("insert into t values(7)");
    }
    ASSERT_FALSE(std::filesystem::exists(file + "-wal"));
    ASSERT_FALSE(std::filesystem::exists(file + "-shm"));
    auto nothingBeside = [&] {
        return !std::filesystem::exists(file + "-wal") && !std::filesystem::exists(file + "-shm") &&
               !std::filesystem::exists(file + "-journal");
    };
    {
        CppSQLite3DB reader;
        EXPECT_FALSE(reader.openSnapshot(file.c_str())) << "a connection without locks must not stay open";
        EXPECT_EQ(reader.execScalar("select n from t"), 7);
        EXPECT_TRUE(nothingBeside()) << "made while reading";
    }
    EXPECT_TRUE(nothingBeside()) << "left behind";
    // The store itself opens as before, in log mode.
    CppSQLite3DB writer;
    writer.open(file.c_str());
    writer.execDML("insert into t values(8)");
    EXPECT_EQ(writer.execScalar("select count(*) from t"), 2);
}

// A sort larger than SQLite's cache spills to a temporary file, which the fallback's connection
// may make like any other (only beside the database nothing is made).
TEST(SqliteKitSnapshot, SortsMoreThanItsCacheHolds) {
    platform::testing::ScopedTempFolder temp;
    const std::string file = temp.Path() + "/sort.db";
    CppSQLite3DB writer;  // kept open: the rows stay in the log
    writer.open(file.c_str());
    writer.execDML("PRAGMA journal_mode=WAL");
    writer.execDML("PRAGMA wal_autocheckpoint=0");
    writer.execDML("create table t(n integer, pad blob)");
    writer.execDML("begin");
    for (int i = 0; i < 4000; ++i) writer.execDML(("insert into t values(" + std::to_string(i) + ", randomblob(2000))").c_str());
    writer.execDML("commit");

    CppSQLite3DB reader;
    reader.openSnapshot(file.c_str());
    int rows = 0;
    for (CppSQLite3Query q = reader.execQuery("select n from t order by pad"); !q.eof(); q.nextRow()) ++rows;
    EXPECT_EQ(rows, 4000);
}
