/*
 * Stores application records in an apps.db file inside a temporary folder and checks them by
 * reading them back through TAppDB. Rows made by Record go in through InsertApps or SaveApps, come
 * out through Loaded and are compared whole with ExpectSame or by single fields. States these
 * calls don't make, such as null columns, a dropped table or a refused insert, come from a raw
 * CppSQLite3DB on the same file.
 */
#include "promodesk/workspace/app_db.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/testing/temp_folder.h"

namespace promodesk {
namespace {

// Texts carry the id, so values swapped between rows show up, and several hold quotes that would
// break a statement put together without escaping. isdefault follows the id's parity: 7 gives 1, 2
// gives 0.
tagAPP_INFO Record(int id, const char* name, int status, int sortid) {
    tagAPP_INFO a;
    a.id = id;
    std::snprintf(a.app_name, sizeof(a.app_name), "%s", name);
    std::snprintf(a.app_desc, sizeof(a.app_desc), "desc '%d' \"q\"", id);
    a.app_type = 3;
    a.windows_type = 2;
    std::snprintf(a.classname, sizeof(a.classname), "cls'%d", id);
    std::snprintf(a.modulename, sizeof(a.modulename), "mod%d", id);
    std::snprintf(a.param, sizeof(a.param), "http://h/?a='1'&b=%d", id);
    std::snprintf(a.icon_url, sizeof(a.icon_url), "http://h/i%d.png", id);
    std::snprintf(a.module_url, sizeof(a.module_url), "http://h/m%d.zip", id);
    a.module_size = 2048;
    a.isdefault = id % 2;
    a.infotime = 11;
    a.icontime = 12;
    a.moduletime = 13;
    a.app_status = status;
    a.sortid = sortid;
    std::snprintf(a.icon_md5, sizeof(a.icon_md5), "ABCDEF%d", id);
    std::snprintf(a.module_md5, sizeof(a.module_md5), "abcdef%d", id);
    return a;
}

// LoadApps fills the vector with raw pointers that the caller has to delete; wrapping them frees
// them with this object and keeps their order, so apps[0] is the first row loaded.
struct Loaded {
    std::vector<std::unique_ptr<tagAPP_INFO>> apps;
    explicit Loaded(TAppDB& db) {
        std::vector<tagAPP_INFO*> raw;
        db.LoadApps(raw);
        for (auto* a : raw) apps.emplace_back(a);
    }
};

void ExpectSame(const tagAPP_INFO& a, const tagAPP_INFO& b) {
    EXPECT_EQ(a.id, b.id);
    EXPECT_STREQ(a.app_name, b.app_name);
    EXPECT_STREQ(a.app_desc, b.app_desc);
    EXPECT_EQ(a.app_type, b.app_type);
    EXPECT_EQ(a.windows_type, b.windows_type);
    EXPECT_STREQ(a.classname, b.classname);
    EXPECT_STREQ(a.modulename, b.modulename);
    EXPECT_STREQ(a.param, b.param);
    EXPECT_STREQ(a.icon_url, b.icon_url);
    EXPECT_STREQ(a.module_url, b.module_url);
    EXPECT_EQ(a.module_size, b.module_size);
    EXPECT_EQ(a.isdefault, b.isdefault);
    EXPECT_EQ(a.infotime, b.infotime);
    EXPECT_EQ(a.icontime, b.icontime);
    EXPECT_EQ(a.moduletime, b.moduletime);
    EXPECT_EQ(a.app_status, b.app_status);
    EXPECT_EQ(a.sortid, b.sortid);
    EXPECT_STREQ(a.icon_md5, b.icon_md5);
    EXPECT_STREQ(a.module_md5, b.module_md5);
}

TEST(AppDbTest, FirstRunCreatesTableAndEveryColumnRoundTripsWithQuotesAndGbk) {
    platform::testing::ScopedTempFolder folder;
    TAppDB db(folder.Path());
    db.Open();
    EXPECT_TRUE(Loaded(db).apps.empty());

    // The first record has the larger sortid, 2 against 1, so coming back second shows that the
    // load does not just return the order of insertion.
    const tagAPP_INFO a = Record(7, "营销'应用\"", 6, 2);
    const tagAPP_INFO b = Record(3, "O'Brien", 3, 1);
    db.InsertApps({&a, &b});
    Loaded back(db);
    ASSERT_EQ(back.apps.size(), 2u);
    ExpectSame(*back.apps[0], b);  // by sortid
    ExpectSame(*back.apps[1], a);
}

TEST(AppDbTest, LongTextsComeBackWholeAndNullColumnsEmpty) {
    platform::testing::ScopedTempFolder folder;
    TAppDB db(folder.Path());
    db.Open();
    tagAPP_INFO a = Record(1, "", 5, 0);
    // The name has 600 characters and the URL 10 + 400 = 410, so cutting either text on the way in
    // or out fails the comparisons below.
    const std::string longName(600, 'n');
    const std::string longUrl = "https://h/" + std::string(400, 'p');
    std::snprintf(a.app_name, sizeof(a.app_name), "%s", longName.c_str());
    std::snprintf(a.param, sizeof(a.param), "%s", longUrl.c_str());
    db.InsertApps({&a});
    {
        CppSQLite3DB raw;
        raw.open((folder.Path() + "/apps.db").c_str());
        // The columns left out, among them app_desc, module_size, moduletime and module_md5, are
        // NULL in this row and have to load as empty text or 0. Its sortid of 9 puts it behind the
        // long record, which has 0.
        raw.execDML(
            "INSERT INTO appsinfo(id,app_name,app_type,windows_type,classname,modulename,icon_url,isdefault,"
            "infotime,icontime,app_status,sortid) VALUES(2,'x',1,0,'','','',0,0,0,5,9)");
    }
    Loaded back(db);
    ASSERT_EQ(back.apps.size(), 2u);
    EXPECT_EQ(back.apps[0]->app_name, longName);
    EXPECT_EQ(back.apps[0]->param, longUrl);
    EXPECT_STREQ(back.apps[1]->app_desc, "");
    EXPECT_STREQ(back.apps[1]->module_md5, "");
    EXPECT_EQ(back.apps[1]->module_size, 0);
    EXPECT_EQ(back.apps[1]->moduletime, 0);
}

TEST(AppDbTest, SaveUpdatesExistingRowKeepingStatusAndInsertsMissingOne) {
    platform::testing::ScopedTempFolder folder;
    TAppDB db(folder.Path());
    db.Open();
    const tagAPP_INFO stored = Record(1, "old", 6, 0);
    db.InsertApps({&stored});
    // Carries status 1 while the stored row has 6: saving takes over the new name but must leave
    // the status at 6.
    tagAPP_INFO changed = Record(1, "new'name", 1, 0);
    changed.isdefault = 1;
    const tagAPP_INFO fresh = Record(2, "fresh", 3, 1);
    db.SaveApps({&changed, &fresh});
    Loaded back(db);
    ASSERT_EQ(back.apps.size(), 2u);
    EXPECT_STREQ(back.apps[0]->app_name, "new'name");
    EXPECT_EQ(back.apps[0]->isdefault, 1);
    EXPECT_EQ(back.apps[0]->app_status, 6);
    ExpectSame(*back.apps[1], fresh);
}

TEST(AppDbTest, StatusMd5DeleteAndUnknownId) {
    platform::testing::ScopedTempFolder folder;
    TAppDB db(folder.Path());
    db.Open();
    const tagAPP_INFO a = Record(1, "a", 3, 0), b = Record(2, "b", 3, 1);
    db.InsertApps({&a, &b});
    EXPECT_EQ(db.SetStatus(1, 5), 1);
    EXPECT_EQ(db.SetStatus(99, 5), -1);
    db.SetIconMd5(1, "icon'md5");
    db.SetModuleMd5(1, "mod'md5");
    // Id 42 is not stored; it must not keep row 2 from being deleted.
    db.DeleteApps({2, 42});
    Loaded back(db);
    ASSERT_EQ(back.apps.size(), 1u);
    EXPECT_EQ(back.apps[0]->app_status, 5);
    EXPECT_STREQ(back.apps[0]->icon_md5, "icon'md5");
    EXPECT_STREQ(back.apps[0]->module_md5, "mod'md5");
}

TEST(AppDbTest, ReadOnlyFileIsWrittenAndReadOnlyAgainAfterClose) {
    platform::testing::ScopedTempFolder folder;
    const std::string path = folder.Path() + "/apps.db";
    {
        TAppDB db(folder.Path());
        db.Open();
    }
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    {
        TAppDB db(folder.Path());
        db.Open();
        const tagAPP_INFO a = Record(1, "a", 3, 0);
        db.InsertApps({&a});
        db.Close();
    }
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // 0222 covers the write bits of owner, group and others, so all three must be clear again
    // after Close.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    chmod(path.c_str(), 0644);
    TAppDB db(folder.Path());
    // Open is not called on this object, so the load alone has to reach the file; the one row
    // shows that the insert into the read-only file was kept.
    EXPECT_EQ(Loaded(db).apps.size(), 1u);
}

TEST(AppDbTest, MissingTableRecreatedAndFailingStatementLeavesNoOpenTransaction) {
    platform::testing::ScopedTempFolder folder;
    TAppDB db(folder.Path());
    db.Open();
    const tagAPP_INFO a = Record(1, "a", 3, 0);
    db.InsertApps({&a});
    {
        CppSQLite3DB raw;
        raw.open((folder.Path() + "/apps.db").c_str());
        raw.execDML("DROP TABLE appsinfo");
    }
    EXPECT_TRUE(Loaded(db).apps.empty());
    EXPECT_EQ(db.SetStatus(1, 5), -1);

    // A duplicate id in one insert list breaks the primary key; the whole list rolls back.
    {
        CppSQLite3DB raw;
        raw.open((folder.Path() + "/apps.db").c_str());
        // CREATE TRIGGER fails without its table, so this also shows that appsinfo exists again.
        // The trigger refuses id 13 alone: of the list 12, 13 the first insert can pass before the
        // second throws, which gives the rollback something to undo.
        raw.execDML("CREATE TRIGGER refuse BEFORE INSERT ON appsinfo WHEN NEW.id = 13 BEGIN SELECT RAISE(ABORT, 'no'); END");
    }
    const tagAPP_INFO ok = Record(12, "ok", 3, 0), bad = Record(13, "bad", 3, 1);
    EXPECT_THROW(db.InsertApps({&ok, &bad}), CppSQLite3Exception);
    EXPECT_TRUE(Loaded(db).apps.empty());
    // SQLite has no nested BEGIN, so a list inserted after the throw also shows that no
    // transaction was left open.
    db.InsertApps({&ok});
    EXPECT_EQ(Loaded(db).apps.size(), 1u);
}

}  // namespace
}  // namespace promodesk
