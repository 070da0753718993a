/*
 * Exercises a per-user group cache against a real SQLite file below the program folder. A cache is
 * opened with a user id, and a save then replaces that user's whole list, so a later load gives
 * back the last list stored. All users share one file, each with rows of their own. Some tests
 * reach the same file through plain SQLite calls, to look at it or to make a statement fail, and
 * then check what the cache reports and keeps.
 */
#include "letterbox/addr_group_cache.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/testing/temp_folder.h"

namespace {

using letterbox::TAddrGroupCache;

MAIL_GROUP G(int id, const char* name) {
    MAIL_GROUP g = {};
    g.id = id;
    letterbox::SetField(g.name, name);
    return g;
}

std::vector<std::string> Rows(const std::list<MAIL_GROUP>& groups) {
    std::vector<std::string> out;
    for (const MAIL_GROUP& g : groups) out.push_back(std::to_string(g.id) + ":" + g.name);
    return out;
}

// Runs one statement on the file behind the cache's back.
void Exec(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    // The message is set only when the statement fails, so a null one must not reach the stream;
    // sqlite3_free accepts null.
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

// A new fixture is built for each test, and folder_ outlives the caches declared in the test's
// body.
class GroupCache : public ::testing::Test {
protected:
    platform::testing::ScopedProgramFolder folder_;
};

TEST_F(GroupCache, NamesWithQuotesAndPercentRoundTripPerUser) {
    TAddrGroupCache first, second;
    ASSERT_TRUE(first.Open(1001));
    ASSERT_TRUE(second.Open(1002));
    EXPECT_EQ(first.Path(), folder_.Path() + "/users/database/usmgr.db");
    ASSERT_TRUE(first.Save({G(700001, "it's"), G(700002, "100% 朋友"), G(700003, "'); DROP TABLE x; --")}));
    ASSERT_TRUE(second.Save({G(9, "other")}));
    // The stale entry shows that Load replaces the caller's list: 3 rows come back, not 4.
    std::list<MAIL_GROUP> loaded = {G(1, "stale")};
    EXPECT_EQ(first.Load(loaded), 3);
    EXPECT_EQ(Rows(loaded),
              (std::vector<std::string>{"700001:it's", "700002:100% 朋友", "700003:'); DROP TABLE x; --"}));
    EXPECT_EQ(second.Load(loaded), 1);
    EXPECT_EQ(Rows(loaded), (std::vector<std::string>{"9:other"}));
}

// The cache lives below the program folder, whose name may hold any character.
TEST(GroupCacheFolders, ProgramFoldersWithHardNamesHoldTheCache) {
    platform::testing::ScopedTempFolder temp;
    for (const std::string& name : platform::testing::HardSuiteNames()) {
        const std::string native = platform::ToNativePath(temp.SuitePath(name).c_str());
        SCOPED_TRACE(native);
        ASSERT_TRUE(std::filesystem::create_directories(native));
        platform::SetProgramFolderOverride(native);
        TAddrGroupCache cache;
        ASSERT_TRUE(cache.Open(1001));
        ASSERT_TRUE(cache.Save({G(7, "朋友")}));
        EXPECT_TRUE(std::filesystem::is_regular_file(native + "/users/database/usmgr.db"));
        std::list<MAIL_GROUP> loaded;
        EXPECT_EQ(cache.Load(loaded), 1);
    }
    platform::SetProgramFolderOverride("");
}

TEST_F(GroupCache, AnEmptyListWithAndWithoutATable) {
    TAddrGroupCache cache;
    ASSERT_TRUE(cache.Open(1001));
    std::list<MAIL_GROUP> loaded;
    EXPECT_TRUE(cache.Save({}));
    EXPECT_EQ(cache.Load(loaded), 0);
    cache.Close();
    {
        CppSQLite3DB db;
        db.open(cache.Path().c_str());
        EXPECT_FALSE(db.tableExists("cate_info_1001")) << "an empty list creates nothing";
    }
    ASSERT_TRUE(cache.Open(1001));
    // Now the table exists, so the empty save that follows has something to clear: 1 row before, 0
    // after.
    ASSERT_TRUE(cache.Save({G(1, "a")}));
    EXPECT_TRUE(cache.Save({}));
    EXPECT_EQ(cache.Load(loaded), 0);
}

TEST_F(GroupCache, AReadOnlyFileIsWritableWhileOpenAndRestoredAtClose) {
    {
        // The scope ends this cache before the mode changes, so the file starts out read-only for
        // the next one.
        TAddrGroupCache cache;
        ASSERT_TRUE(cache.Open(1001));
        ASSERT_TRUE(cache.Save({G(1, "a")}));
    }
    const std::string path = folder_.Path() + "/users/database/usmgr.db";
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    TAddrGroupCache cache;
    ASSERT_TRUE(cache.Open(1001));
    EXPECT_TRUE(cache.Save({G(2, "b")}));
    cache.Close();
    struct stat st = {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // 0222 covers the write bits of owner, group and others; one left set gives a nonzero result.
    EXPECT_EQ(st.st_mode & 0222, 0u) << "read-only again";
    ASSERT_TRUE(cache.Open(1001));
    std::list<MAIL_GROUP> loaded;
    EXPECT_EQ(cache.Load(loaded), 1);
    EXPECT_STREQ(loaded.front().name, "b");
}

TEST_F(GroupCache, AFailingStatementIsRolledBackAndReported) {
    TAddrGroupCache cache;
    ASSERT_TRUE(cache.Open(1001));
    ASSERT_TRUE(cache.Save({G(1, "kept"), G(2, "also kept")}));
    Exec(cache.Path(),
         "CREATE TRIGGER refuse BEFORE INSERT ON cate_info_1001 WHEN NEW.cname = 'boom' "
         "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // Row 3 passes the trigger and row 4 aborts. Undoing only the failed insert would leave 3 in
    // the table; the whole replacement has to go, which brings back 1 and 2.
    EXPECT_FALSE(cache.Save({G(3, "new"), G(4, "boom")}));
    std::list<MAIL_GROUP> loaded;
    EXPECT_EQ(cache.Load(loaded), 2);
    EXPECT_EQ(Rows(loaded), (std::vector<std::string>{"1:kept", "2:also kept"}));
    // The connection is usable afterwards: no transaction was left open.
    EXPECT_TRUE(cache.Save({G(5, "after")}));
    EXPECT_EQ(cache.Load(loaded), 1);
}

}  // namespace
