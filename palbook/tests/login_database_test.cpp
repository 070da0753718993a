/*
 * Checks that an account's mask status can be stored and read back whatever state the login
 * database file is in: absent, filled, lacking its table, holding NULL or not a database at all.
 * The fixture gives each test a temporary folder; Exec and Passwords open the store's file over
 * connections of their own, so setup and checks do not depend on the store under test. A read that
 * finds no status gives -1.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "corekit/sqlite_kit.h"
#include "palbook/login_database.h"
#include "platform/base/paths.h"
#include "platform/testing/temp_folder.h"

namespace palbook {
namespace {

constexpr int kUser = 10001;

class LoginDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform::CreateFolders((folder.Path() + "/users/database").c_str())); }
    // Statements separated by "; ".
    void Exec(const std::string& sql) {
        // Splits at "; " and runs the pieces one by one: for "A; B" the first piece ends at 1,
        // start moves to 3, and "B" runs to the end. The separator must therefore not occur inside
        // a quoted value.
        CppSQLite3DB db;
        db.open(store.Path().c_str());
        size_t start = 0;
        while (start < sql.size()) {
            const size_t end = sql.find("; ", start);
            db.execDML(sql.substr(start, end == std::string::npos ? std::string::npos : end - start).c_str());
            start = end == std::string::npos ? sql.size() : end + 2;
        }
    }
    std::string Passwords() {
        CppSQLite3DB db;
        db.open(store.Path().c_str());
        // group_concat skips NULL, so ifnull turns it into a visible word; a second row would show
        // as a comma even if its password were empty.
        CppSQLite3Query q = db.execQuery("SELECT group_concat(ifnull(password, 'NULL'), ',') FROM login_user");
        return q.eof() ? std::string() : q.getStringField(0);
    }

    // Must stay declared before store, whose initialiser reads folder.Path().
    platform::testing::ScopedTempFolder folder;
    TLoginDatabase store{folder.Path()};
};

// The three shapes the file is met in: none yet, the main program's with a row, and one
// without the table.
TEST_F(LoginDatabaseTest, TheStatusIsStoredInEveryShapeOfTheFile) {
    struct Case {
        const char* name;
        const char* setup;
    };
    const Case cases[] = {
        {"new", nullptr},
        {"with a row",
         "CREATE TABLE login_user(account text, password text,auto integer,rememberme integer, "
         "lastlogined integer, maskstatus integer); INSERT INTO login_user VALUES('10001', '', 0, 1, 5, 0)"},
        {"without the table", "CREATE TABLE other(x integer)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one store, so the file left by the previous case has to go first.
        std::remove(store.Path().c_str());
        if (c.setup) Exec(c.setup);
        EXPECT_EQ(store.ReadStoredMaskStatus(kUser), c.setup && std::string(c.name) == "with a row" ? 0 : -1);
        ASSERT_TRUE(store.StoreMaskStatus(kUser, 3));
        EXPECT_EQ(store.ReadStoredMaskStatus(kUser), 3);
        // A second store for the same account must replace the 3, not leave it to be read again.
        ASSERT_TRUE(store.StoreMaskStatus(kUser, 1));
        EXPECT_EQ(store.ReadStoredMaskStatus(kUser), 1);
        EXPECT_EQ(store.ReadStoredMaskStatus(kUser + 1), -1);
        EXPECT_EQ(Passwords(), "");  // the row the buddy list adds or keeps has no password
    }
}

TEST_F(LoginDatabaseTest, AFileThatIsNoDatabaseNeitherThrowsNorStores) {
    {
        // The inner block closes the stream, so the bytes are on disk before the store opens the
        // file.
        std::ofstream out(store.Path(), std::ios::binary);
        out << std::string(4096, 'x');
    }
    EXPECT_EQ(store.ReadStoredMaskStatus(kUser), -1);
    EXPECT_FALSE(store.StoreMaskStatus(kUser, 2));
}

TEST_F(LoginDatabaseTest, ANullFieldReadsAsNone) {
    Exec("CREATE TABLE login_user(account text, password text,auto integer,rememberme integer, "
         "lastlogined integer, maskstatus integer); INSERT INTO login_user VALUES('10001', '', 0, 1, 5, NULL)");
    EXPECT_EQ(store.ReadStoredMaskStatus(kUser), -1);
}

}  // namespace
// The status is read and written by account: a file made by the main program without an index
// gets one, so that lookup does not read every row.
TEST_F(LoginDatabaseTest, AccountsAreFoundThroughAnIndex) {
    Exec("CREATE TABLE login_user(account text, password text,auto integer,rememberme integer, "
         "lastlogined integer, maskstatus integer)");
    ASSERT_TRUE(store.StoreMaskStatus(kUser, 3));
    CppSQLite3DB db;
    db.open(store.Path().c_str());
    // EXPLAIN QUERY PLAN describes the lookup without running it; the description is in column 3,
    // counted from 0.
    CppSQLite3Query plan = db.execQuery("EXPLAIN QUERY PLAN SELECT maskstatus FROM login_user WHERE account = '1'");
    std::string detail;
    for (; !plan.eof(); plan.nextRow()) detail += plan.getStringField(3, "");
    EXPECT_NE(detail.find("INDEX login_user_account"), std::string::npos) << detail;
}

}  // namespace palbook
