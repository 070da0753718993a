// The message history store: rows as the chat writes them, read as the buddy list reads them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "corekit/sqlite_kit.h"
#include "interfaces/wirelink/transfer.h"
#include "outside/wirelink/client.h"
#include "outside/wirelink/transfer_internal.h"
#include "platform/testing/temp_folder.h"

namespace {

class History : public ::testing::Test {
protected:
    void SetUp() override { wirelink::detail::SetTransferUserDirForTest(folder.Path() + "/users/1001"); }
    void TearDown() override { wirelink::detail::SetTransferUserDirForTest(""); }
    platform::testing::ScopedTempFolder folder;
};

// The dates a row carries are the sender's clock: a friend's clock a day behind or a year ahead
// must not file texts among older ones, or keep one "newest" for a year. The conversation is in
// the order this client stored it; each row keeps its own date text.
TEST_F(History, RoundTripKeepsGbkTextAndOrdersByWhenStored) {
    TMsgHistory writer;
    std::string body = "<?xml version=\"1.0\" encoding=\"GBK-2312\"?><lmr><obj></obj><rtfimg></rtfimg><rtf>你好 '; DROP TABLE messages; --</rtf></lmr>";
    ASSERT_EQ(writer.Insert("M-1", "2012-7-30 9:5:0", 0, 1001, 2002, body.c_str()), 1);
    ASSERT_EQ(writer.Insert("M-2", "2013-7-30 10:0:0", 1, 2002, 1001, "a year ahead"), 1);
    ASSERT_EQ(writer.Insert("M-3", "2012-7-29 9:6:0", 1, 2002, 1001, "a day behind"), 1);
    ASSERT_EQ(writer.Insert("M-X", "2012-7-30 9:0:0", 0, 1001, 3003, "another friend"), 1);
    ASSERT_EQ(writer.Insert("M-4", "2012-7-30 9:7:0", 0, 1001, 2002, "after them"), 1);
    EXPECT_EQ(writer.Insert("M-1", "2012-7-30 9:5:0", 0, 1001, 2002, "again"), 0);  // one row per id

    TMsgHistory reader;  // another store on the same file, as the buddy list has
    std::vector<std::string> ids;
    EXPECT_EQ(reader.QueryGuids(2002, &ids), 4);
    EXPECT_EQ(ids, (std::vector<std::string>{"M-1", "M-2", "M-3", "M-4"}));

    __HISTORY_WRAP rec;
    ASSERT_EQ(reader.QueryHistory("M-1", &rec, 292), 1);
    EXPECT_EQ(rec.senderId, 1001);
    EXPECT_EQ(rec.body, body);
    EXPECT_STREQ(rec.time, "2012-7-30 9:5:0");
    ASSERT_EQ(reader.QueryHistory("M-3", &rec, 292), 1);
    EXPECT_EQ(rec.senderId, 2002);
    EXPECT_STREQ(rec.time, "2012-7-29 9:6:0");
    EXPECT_EQ(reader.QueryHistory("nope", &rec, 292), 0);
    EXPECT_EQ(reader.QueryHistory("M-1", &rec, 100), -1);
    EXPECT_EQ(reader.QueryHistory("M-1", nullptr, 292), -1);

    // The order comes from an index: no page sorts the friend's every row.
    CppSQLite3DB db;
    db.open((folder.Path() + "/users/1001/history.db").c_str());
    for (CppSQLite3Query q = db.execQuery("EXPLAIN QUERY PLAN SELECT guid FROM messages WHERE friend_id = 2002 ORDER BY seq");
         !q.eof(); q.nextRow())
        EXPECT_EQ(std::string(q.getStringField(3)).find("TEMP B-TREE"), std::string::npos) << q.getStringField(3);
}

TEST_F(History, PicturesAreStoredAndReplaced) {
    TMsgHistory h;
    ASSERT_EQ(h.InsertRtfImg("IMG-1", "{\\pict\\pngblip 89504e47}"), 1);
    std::string text;
    ASSERT_EQ(h.QueryRtfImg("IMG-1", text), 1);
    EXPECT_EQ(text, "{\\pict\\pngblip 89504e47}");
    ASSERT_EQ(h.InsertRtfImg("IMG-1", "{\\pict second}"), 1);
    CString again;
    ASSERT_EQ(h.QueryRtfImg("IMG-1", again), 1);
    EXPECT_STREQ(again, "{\\pict second}");
    EXPECT_EQ(h.QueryRtfImg("IMG-2", text), 0);
}

// A full disk leaves no room for the files SQLite makes beside the database when it opens it.
// Standing in for that here, in the place of its shared-memory file: a folder (SQLite opens the
// database read-only) or a link to nowhere (it cannot open it at all). What is stored still
// reads, a new row is kept, and once the file can be made again the next use writes it.
// Every write refused, as on a full disk, and the rows kept meanwhile bounded at `bytes`: both
// undone when the test ends.
struct RefusedWritesKeptWithin {
    explicit RefusedWritesKeptWithin(size_t bytes) {
        wirelink::detail::SetHistoryKeptBoundForTest(bytes);
        wirelink::detail::SetHistoryWritesRefusedForTest(true);
    }
    ~RefusedWritesKeptWithin() {
        wirelink::detail::SetHistoryWritesRefusedForTest(false);
        wirelink::detail::SetHistoryKeptBoundForTest(0);
    }
    RefusedWritesKeptWithin(const RefusedWritesKeptWithin&) = delete;
    RefusedWritesKeptWithin& operator=(const RefusedWritesKeptWithin&) = delete;
};

class HistoryBeside : public History, public ::testing::WithParamInterface<bool> {};

TEST_P(HistoryBeside, WhatIsStoredStillReadsAndWhatFailedIsWrittenLater) {
    {
        TMsgHistory before;
        ASSERT_EQ(before.Insert("M-1", "2012-7-30 9:0:0", 1, 2002, 1001, "stored"), 1);
    }  // the last connection goes: nothing is left beside the file
    const std::string beside = folder.Path() + "/users/1001/history.db-shm";
    ASSERT_FALSE(std::filesystem::exists(beside));
    if (GetParam()) std::filesystem::create_directory(beside);
    else std::filesystem::create_symlink(folder.Path() + "/nowhere/history.db-shm", beside);
    TMsgHistory chat, viewer, other;
    std::vector<std::string> ids;
    EXPECT_EQ(other.QueryGuids(2002, &ids), 1);  // a store that only reads, before anything failed
    EXPECT_EQ(chat.Insert("M-2", "2012-7-30 9:1:0", 1, 2002, 1001, "kept"), -1);
    EXPECT_EQ(chat.InsertRtfImg("IMG-1", "{\\pict kept}"), -1);
    EXPECT_EQ(viewer.QueryGuids(2002, &ids), 1);
    EXPECT_EQ(ids, std::vector<std::string>{"M-1"});
    __HISTORY_WRAP rec;
    ASSERT_EQ(viewer.QueryHistory("M-1", &rec, kHistoryWrapSize), 1);
    EXPECT_EQ(rec.body, "stored");

    std::filesystem::remove(beside);
    EXPECT_EQ(chat.Insert("M-3", "2012-7-30 9:2:0", 1, 2002, 1001, "after"), 1);
    EXPECT_EQ(viewer.QueryGuids(2002, &ids), 3);
    EXPECT_EQ(ids, (std::vector<std::string>{"M-1", "M-2", "M-3"}));
    std::string picture;
    ASSERT_EQ(viewer.QueryRtfImg("IMG-1", picture), 1);
    EXPECT_EQ(picture, "{\\pict kept}");
    EXPECT_EQ(chat.Insert("M-2", "2012-7-30 9:1:0", 1, 2002, 1001, "kept"), 0) << "written once";
}

INSTANTIATE_TEST_SUITE_P(FolderOrLinkToNowhere, HistoryBeside, ::testing::Bool());

// A peer flooding a client whose disk is full: what is kept in memory is bounded in bytes. Once
// a row does not fit nothing more is kept (no hole in the middle of a conversation), the store
// says why, and what was kept is written in its order once the store takes rows again.
TEST_F(History, KeptRowsStopAtTheirBoundAndKeepTheirOrder) {
    const RefusedWritesKeptWithin refused(8000);
    TMsgHistory chat;
    const std::string row(1500, 'x');
    std::vector<int> results;
    for (int i = 0; i < 6; ++i) results.push_back(chat.Insert(("K-" + std::to_string(i)).c_str(), "2012-7-30 9:0:0", 1, 2002, 1001, row.c_str()));
    EXPECT_EQ(results, (std::vector<int>{-1, -1, -1, -1, -2, -2}));
    EXPECT_EQ(chat.Status().trouble, HistoryTrouble::kKeptFull);
    EXPECT_EQ(chat.Insert("K-small", "2012-7-30 9:0:0", 1, 2002, 1001, "small"), -2) << "nothing after a row refused";

    wirelink::detail::SetHistoryWritesRefusedForTest(false);
    EXPECT_EQ(chat.Insert("K-after", "2012-7-30 9:1:0", 1, 2002, 1001, "after"), 1);
    EXPECT_EQ(chat.Status().trouble, HistoryTrouble::kNone);
    std::vector<std::string> ids;
    TMsgHistory viewer;
    viewer.QueryGuids(2002, &ids);
    EXPECT_EQ(ids, (std::vector<std::string>{"K-0", "K-1", "K-2", "K-3", "K-after"}));
    // Written, the kept rows leave room again.
    wirelink::detail::SetHistoryWritesRefusedForTest(true);
    EXPECT_EQ(chat.Insert("K-again", "2012-7-30 9:2:0", 1, 2002, 1001, row.c_str()), -1);
    wirelink::detail::SetHistoryWritesRefusedForTest(false);
    EXPECT_EQ(viewer.QueryGuids(2002, &ids), 6) << "written by the next use";
}

// Each account's file keeps its rows within a bound of its own: rows kept for one account count
// neither against another's bound nor in its count, and writing one's rows leaves the other's
// "nothing more kept" as it was (a row kept after a refused one would leave a hole). A picture's
// newer text takes the place of the kept one only within the bound.
TEST_F(History, KeptRowsAreBoundAndCountedPerFile) {
    const RefusedWritesKeptWithin refused(8000);
    TMsgHistory chat;
    const std::string row(1500, 'x');
    auto signIn = [&](const char* account) { wirelink::detail::SetTransferUserDirForTest(folder.Path() + "/users/" + account); };
    signIn("1002");
    EXPECT_EQ(chat.Insert("B-1", "2012-7-30 9:0:0", 1, 2003, 1002, row.c_str()), -1);
    signIn("1001");
    std::vector<int> results;
    for (int i = 0; i < 5; ++i) results.push_back(chat.Insert(("A-" + std::to_string(i)).c_str(), "2012-7-30 9:0:0", 1, 2002, 1001, row.c_str()));
    EXPECT_EQ(results, (std::vector<int>{-1, -1, -1, -1, -2})) << "held to the other account's bound";

    signIn("1002");
    EXPECT_EQ(WriteKeptHistoryRows(), 1) << "the other account's rows counted";
    wirelink::detail::SetHistoryWritesRefusedForTest(false);
    EXPECT_EQ(WriteKeptHistoryRows(), 0);
    wirelink::detail::SetHistoryWritesRefusedForTest(true);
    signIn("1001");
    EXPECT_EQ(chat.Insert("A-small", "2012-7-30 9:1:0", 1, 2002, 1001, "small"), -2) << "kept after a refused row";

    signIn("1003");
    EXPECT_EQ(chat.InsertRtfImg("C-IMG", "{\\pict small}"), -1);
    EXPECT_EQ(chat.InsertRtfImg("C-IMG", std::string(9000, 'p').c_str()), -2) << "a picture grew the kept rows past their bound";

    wirelink::detail::SetHistoryWritesRefusedForTest(false);
    signIn("1001");
    EXPECT_EQ(WriteKeptHistoryRows(), 0);
    std::vector<std::string> ids;
    TMsgHistory viewer;
    viewer.QueryGuids(2002, &ids);
    EXPECT_EQ(ids, (std::vector<std::string>{"A-0", "A-1", "A-2", "A-3"}));
}

// Another client of the same account set the store aside (renamed, with its log, as a damaged
// one is): this one's next row goes to the file at the path, not on into the renamed one.
TEST_F(History, AStoreSetAsideByAnotherClientIsFollowed) {
    const std::string file = folder.Path() + "/users/1001/history.db";
    TMsgHistory chat;
    ASSERT_EQ(chat.Insert("S-1", "2012-7-30 9:0:0", 1, 2002, 1001, "before"), 1);
    for (const char* beside : {"", "-wal", "-shm"})
        if (std::filesystem::exists(file + beside)) std::filesystem::rename(file + beside, folder.Path() + "/aside.db" + beside);
    ASSERT_EQ(chat.Insert("S-2", "2012-7-30 9:1:0", 1, 2002, 1001, "after"), 1);
    TMsgHistory viewer;
    std::vector<std::string> ids;
    viewer.QueryGuids(2002, &ids);
    EXPECT_EQ(ids, std::vector<std::string>{"S-2"});
}

// The cause a refused write is told with: a full disk, a store that may not be written, or a
// folder standing where the file should be (left as it is, and told when read, too).
TEST_F(History, ARefusedWriteTellsItsCause) {
    struct Restore {
        ~Restore() { wirelink::detail::SetHistoryWritesRefusedForTest(false); }
    } restore;
    for (auto [cause, trouble] : {std::pair{ENOSPC, HistoryTrouble::kDiskFull}, std::pair{EACCES, HistoryTrouble::kNotWritable},
                                  std::pair{EROFS, HistoryTrouble::kNotWritable}}) {
        wirelink::detail::SetHistoryWritesRefusedForTest(true, cause);
        TMsgHistory chat;
        EXPECT_EQ(chat.Insert(("C-" + std::to_string(cause)).c_str(), "2012-7-30 9:0:0", 1, 2002, 1001, "x"), -1);
        EXPECT_EQ(chat.Status().trouble, trouble) << cause;
        EXPECT_FALSE(chat.Status().unreadable);
    }
    wirelink::detail::SetHistoryWritesRefusedForTest(false);

    wirelink::detail::SetTransferUserDirForTest(folder.Path() + "/users/1002");
    std::filesystem::create_directories(folder.Path() + "/users/1002/history.db/inside");
    TMsgHistory chat;
    EXPECT_EQ(chat.Insert("D-1", "2012-7-30 9:0:0", 1, 2002, 1001, "x"), -1);
    EXPECT_EQ(chat.Status().trouble, HistoryTrouble::kNotWritable);
    std::vector<std::string> ids;
    EXPECT_EQ(chat.QueryGuids(2002, &ids), 0);
    EXPECT_TRUE(chat.Status().unreadable);
    EXPECT_EQ(chat.Status().trouble, HistoryTrouble::kNotWritable);
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() + "/users/1002/history.db/inside"));
    EXPECT_TRUE(chat.Status().setAside.empty());
}

// A received text stored while its chat was closed keeps that mark in its row until the chat
// shows the friend's texts, for every store of the file (the next start's too): in a new file,
// in a file of before the mark (its old rows count as shown), and in rows kept while the store
// refused writes, which go to the file as they stand when it writes again.
TEST_F(History, ReceivedTextsNotYetShownStayMarkedUntilShown) {
    struct Restore {
        ~Restore() { wirelink::detail::SetHistoryWritesRefusedForTest(false); }
    } restore;
    enum class File { kNew, kOfBefore, kRefusing };
    for (File file : {File::kNew, File::kOfBefore, File::kRefusing}) {
        SCOPED_TRACE(static_cast<int>(file));
        const std::string user = folder.Path() + "/users/" + std::to_string(2000 + static_cast<int>(file));
        wirelink::detail::SetTransferUserDirForTest(user);
        if (file == File::kOfBefore) {
            std::filesystem::create_directories(user);
            CppSQLite3DB old;
            old.open((user + "/history.db").c_str());
            old.execDML("CREATE TABLE messages(seq INTEGER PRIMARY KEY AUTOINCREMENT, guid TEXT NOT NULL UNIQUE, "
                        "date TEXT NOT NULL, stamp INTEGER NOT NULL, dir INTEGER NOT NULL, from_id INTEGER NOT NULL, "
                        "to_id INTEGER NOT NULL, friend_id INTEGER NOT NULL, body BLOB NOT NULL)");
            old.execDML("INSERT INTO messages(guid, date, stamp, dir, from_id, to_id, friend_id, body) "
                        "VALUES('OLD', '2012-7-30 9:0:0', 0, 1, 2002, 1001, 2002, 'of before')");
        }
        if (file == File::kRefusing) wirelink::detail::SetHistoryWritesRefusedForTest(true, ENOSPC);
        const int stored = file == File::kRefusing ? -1 : 1;
        {
            TMsgHistory chat;
            EXPECT_EQ(chat.Insert("U-1", "2012-7-30 9:1:0", 1, 2002, 1001, "unseen one", false), stored);
            EXPECT_EQ(chat.Insert("S-1", "2012-7-30 9:2:0", 1, 2002, 1001, "seen", true), stored);
            EXPECT_EQ(chat.Insert("O-1", "2012-7-30 9:3:0", 0, 1001, 2002, "our own", false), stored);
            EXPECT_EQ(chat.Insert("U-2", "2012-7-30 9:4:0", 1, 3003, 1001, "unseen two", false), stored);
            if (file == File::kRefusing) {
                // Shown while the store still refused: the kept row is marked.
                EXPECT_EQ(chat.MarkShown(3003), -1);
                wirelink::detail::SetHistoryWritesRefusedForTest(false);
                EXPECT_EQ(chat.Insert("S-2", "2012-7-30 9:5:0", 1, 2002, 1001, "writes again", true), 1);
            }
        }
        TMsgHistory next;  // the next start's store
        std::vector<TMsgHistory::UnshownRow> rows;
        next.QueryUnshown(&rows);
        std::vector<std::string> ids;
        for (const auto& r : rows) ids.push_back(r.id + " " + std::to_string(r.friendId) + " " + r.body);
        if (file == File::kRefusing) EXPECT_EQ(ids, (std::vector<std::string>{"U-1 2002 unseen one"}));
        else EXPECT_EQ(ids, (std::vector<std::string>{"U-1 2002 unseen one", "U-2 3003 unseen two"}));
        EXPECT_EQ(next.MarkShown(2002), 1);
        next.QueryUnshown(&rows);
        EXPECT_EQ(rows.size(), file == File::kRefusing ? 0u : 1u);
        std::vector<std::string> all;
        EXPECT_EQ(next.QueryGuids(2002, &all), file == File::kNew ? 3 : 4) << "a row lost";
    }
}

std::string Bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A damaged store, cut short or overwritten in the middle where SQLite still opens it, is set
// aside byte for byte under a name the store tells, and new rows go to a new file; what is kept
// aside is never written, and a reader is not shown the part that still reads as the history.
class HistoryDamaged : public History, public ::testing::WithParamInterface<const char*> {
protected:
    // The signed-in user's store of rows OLD-0 to OLD-39, damaged as the test's parameter says;
    // its bytes. Rows 10 to 29 are pictures, in the middle of the file: a read of the
    // conversation's texts never meets their pages, so damage there shows only to a check of
    // the whole file. Rows 0 and 10 still read.
    std::string MakeDamaged(const std::string& account = "1001") {
        wirelink::detail::SetTransferUserDirForTest(folder.Path() + "/users/" + account);
        const std::string file = folder.Path() + "/users/" + account + "/history.db";
        {
            TMsgHistory before;
            const std::string body(3900, 'b');
            for (int i = 0; i < 40; ++i) {
                const std::string id = "OLD-" + std::to_string(i);
                if (i >= 10 && i < 30) EXPECT_EQ(before.InsertRtfImg(id.c_str(), body.c_str()), 1);
                else EXPECT_EQ(before.Insert(id.c_str(), "2012-7-30 9:0:0", 1, 2002, 1001, body.c_str()), 1);
            }
        }
        EXPECT_FALSE(std::filesystem::exists(file + "-wal"));
        std::string damaged = Bytes(file);
        EXPECT_GT(damaged.size(), 100000u);
        if (std::string(GetParam()) == "cut") {
            damaged.resize(damaged.size() / 2);
        } else {
            // Garbage over pages in the middle: SQLite opens the file and reads its first pages.
            for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 8192; ++i) damaged[i] = static_cast<char>(i * 37);
        }
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << damaged;
        return damaged;
    }
};

TEST_P(HistoryDamaged, IsSetAsideUntouchedAndNewRowsGoToANewStore) {
    const std::string damaged = MakeDamaged();
    TMsgHistory viewer, chat;
    std::vector<std::string> ids;
    viewer.QueryGuids(2002, &ids);
    const HistoryStatus status = viewer.Status();
    ASSERT_FALSE(status.setAside.empty());
    EXPECT_NE(status.setAside.find("history.damaged-"), std::string::npos) << status.setAside;
    EXPECT_TRUE(ids.empty()) << "old rows shown as the whole history";
    EXPECT_FALSE(status.unreadable);
    EXPECT_EQ(Bytes(status.setAside), damaged);

    EXPECT_EQ(chat.Insert("NEW-1", "2012-7-31 9:0:0", 1, 2002, 1001, "new"), 1);
    EXPECT_EQ(chat.Status().setAside, status.setAside);
    EXPECT_EQ(viewer.QueryGuids(2002, &ids), 1);
    EXPECT_EQ(ids, std::vector<std::string>{"NEW-1"});
    EXPECT_EQ(Bytes(status.setAside), damaged) << "what could not be read is never written";
    int aside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path() + "/users/1001"))
        aside += entry.path().filename().string().rfind("history.damaged-", 0) == 0;
    EXPECT_EQ(aside, 1) << "set aside once, by whichever store met it first";
}

// The first use of the process reads one row or one picture that still reads in the damaged
// file: the check, which that read waits for, finds the file damaged, and the read is made again
// in the new store. Nothing of the first try shows, neither found nor in the record.
TEST_P(HistoryDamaged, AFirstReadOfOneRowOrPictureShowsNothingOfIt) {
    MakeDamaged("1001");
    TMsgHistory viewer;
    __HISTORY_WRAP rec;
    EXPECT_EQ(viewer.QueryHistory("OLD-0", &rec, kHistoryWrapSize), 0);
    EXPECT_TRUE(rec.body.empty());
    EXPECT_FALSE(viewer.Status().setAside.empty());

    MakeDamaged("1002");
    std::string picture = "shown before";
    EXPECT_EQ(viewer.QueryRtfImg("OLD-10", picture), 0);
    EXPECT_TRUE(picture.empty());
    EXPECT_FALSE(viewer.Status().setAside.empty());
}

// The first text after a start is stored before the check begins, so it never waits for it; in
// a file the check then finds damaged, the text goes on into the new store with the file's later
// rows.
TEST_P(HistoryDamaged, AFirstTextStoredBeforeTheCheckGoesToTheNewStore) {
    MakeDamaged();
    TMsgHistory chat, viewer;
    ASSERT_EQ(chat.Insert("NEW-1", "2012-7-31 9:0:0", 1, 2002, 1001, "first"), 1);
    std::vector<std::string> ids;
    viewer.QueryGuids(2002, &ids);
    EXPECT_FALSE(viewer.Status().setAside.empty());
    ASSERT_EQ(chat.Insert("NEW-2", "2012-7-31 9:1:0", 1, 2002, 1001, "second"), 1);
    EXPECT_EQ(viewer.QueryGuids(2002, &ids), 2);
    EXPECT_EQ(ids, (std::vector<std::string>{"NEW-1", "NEW-2"}));
}

// Two clients of one account: the other met the damage first and set the file aside, with the
// text this client had stored into it while its own check ran. That text goes on into the new
// store, before the next, whichever of this client's stores (its chat's, its viewer's) meets the
// new file first; the file set aside is the other client's to tell of.
TEST_P(HistoryDamaged, ATextStoredBeforeAnotherClientSetTheFileAsideGoesToTheNewStore) {
    const struct {
        const char* account;
        bool viewerFirst;
    } cases[] = {{"1001", false}, {"1002", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.viewerFirst ? "the viewer meets the new file first" : "the chat meets the new file first");
        const std::string damaged = MakeDamaged(c.account);
        const std::string file = folder.Path() + "/users/" + c.account + "/history.db";
        TMsgHistory chat, viewer;
        ASSERT_EQ(chat.Insert("NEW-1", "2012-7-31 9:0:0", 1, 2002, 1001, "first"), 1);
        // The other client's set-aside: the file renamed with its log, as SetAside does. A file
        // cut short fails the text's own write, and this client has set it aside already.
        if (Bytes(file) == damaged) {
            for (const char* beside : {"", "-wal", "-shm"})
                if (std::filesystem::exists(file + beside))
                    std::filesystem::rename(file + beside,
                                            folder.Path() + "/users/" + c.account + "/history.damaged-other.db" + beside);
        } else {
            EXPECT_STREQ(GetParam(), "cut");
        }
        std::vector<std::string> ids;
        if (c.viewerFirst) {
            viewer.QueryGuids(2002, &ids);
            EXPECT_EQ(ids, std::vector<std::string>{"NEW-1"});
        }
        ASSERT_EQ(chat.Insert("NEW-2", "2012-7-31 9:1:0", 1, 2002, 1001, "second"), 1);
        viewer.QueryGuids(2002, &ids);
        EXPECT_EQ(ids, (std::vector<std::string>{"NEW-1", "NEW-2"}));
    }
}

INSTANTIATE_TEST_SUITE_P(CutOrOverwritten, HistoryDamaged, ::testing::Values("cut", "overwritten"));

// The session's end writes the rows the chat kept and counts those it could not; with none kept
// it leaves the disk alone: no history file is made for a user who never chatted.
TEST_F(History, TheEndWritesKeptRowsAndMakesNoFileWithoutThem) {
    const std::string file = folder.Path() + "/users/1001/history.db";
    EXPECT_EQ(WriteKeptHistoryRows(), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/users/1001"));
    {
        const RefusedWritesKeptWithin refused(0);
        TMsgHistory chat;
        ASSERT_EQ(chat.Insert("K-1", "2012-7-30 9:0:0", 1, 2002, 1001, "kept"), -1);
        EXPECT_EQ(WriteKeptHistoryRows(), 1) << "still refused";
    }
    EXPECT_EQ(WriteKeptHistoryRows(), 0);
    TMsgHistory viewer;
    std::vector<std::string> ids;
    viewer.QueryGuids(2002, &ids);
    EXPECT_EQ(ids, std::vector<std::string>{"K-1"});
}

// A disk that is really full (a small file system of its own, filled): the rows the chat could not
// store are counted, for the question before the session ends, as that end will leave them. The
// end closes the last connection to the file, which moves the log into it and deletes it; where
// the log held its rows' pages a second time, that frees room enough for the kept rows.
TEST_F(History, KeptRowsCountedBeforeTheEndAreThoseTheEndCannotStore) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    struct Case {
        const char* what;
        int loggedRows;  // stored after the file was last closed: only in its log
        int unstored;
    } const cases[] = {{"a log of rows on pages the file has", 19, 0}, {"no log to give room", 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string disk = folder.Path() + "/disk-" + std::to_string(c.loggedRows);
        std::filesystem::create_directory(disk);
        if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=2m") != 0)
            GTEST_SKIP() << "no small file system could be mounted: " << std::strerror(errno);
        struct Unmount {
            std::string disk;
            ~Unmount() { ::umount2(disk.c_str(), MNT_DETACH); }
        } unmount{disk};
        wirelink::detail::SetTransferUserDirForTest(disk + "/1001");
        std::vector<std::string> expected{"M-0"};
        {
            TMsgHistory first;
            ASSERT_EQ(first.Insert("M-0", "2012-7-30 9:0:0", 1, 2002, 1001, "first"), 1);
        }
        ASSERT_FALSE(std::filesystem::exists(disk + "/1001/history.db-wal"));
        int unstored = -1;
        {
            TMsgHistory chat, viewer;
            std::vector<std::string> ids;
            ASSERT_EQ(viewer.QueryGuids(2002, &ids), 1);
            for (int n = 1; n <= c.loggedRows; ++n) {
                expected.push_back("M-" + std::to_string(n));
                ASSERT_EQ(chat.Insert(expected.back().c_str(), "2012-7-30 9:1:0", 1, 2002, 1001, "text"), 1);
            }
            {
                const int fill = ::open((disk + "/fill").c_str(), O_WRONLY | O_CREAT, 0600);
                ASSERT_GE(fill, 0);
                const std::string block(4096, '\0');
                while (::write(fill, block.data(), block.size()) > 0) {
                }
                ::close(fill);
            }
            for (const char* id : {"K-1", "K-2", "K-3"})
                ASSERT_EQ(chat.Insert(id, "2012-7-30 9:2:0", 1, 2002, 1001, "kept"), -1) << id;
            unstored = WriteKeptHistoryRows();
        }  // the session ends: every store of the file goes
        EXPECT_EQ(unstored, c.unstored);
        EXPECT_EQ(WriteKeptHistoryRows(), unstored);
        if (unstored == 0)
            for (const char* id : {"K-1", "K-2", "K-3"}) expected.push_back(id);
        TMsgHistory reader;
        std::vector<std::string> ids;
        reader.QueryGuids(2002, &ids);
        EXPECT_EQ(ids, expected);
    }
}

TEST(HistoryWithoutUser, FailsQuietly) {
    // A client that never signed in is this thread's session, whatever other tests of the
    // process left signed in.
    wirelink::detail::Client idle;
    wirelink::detail::ScopedCurrentClient current(idle);
    wirelink::detail::SetTransferUserDirForTest("");
    ASSERT_TRUE(wirelink::detail::TransferUserDir().empty());
    TMsgHistory h;
    EXPECT_EQ(h.Insert("M", "2012-1-1 0:0:0", 0, 1, 2, "x"), 0);
    std::vector<std::string> ids{"stale"};
    EXPECT_EQ(h.QueryGuids(2, &ids), 0);
    EXPECT_TRUE(ids.empty());
}

}  // namespace
