// The message history store: rows as the chat writes them, read as the buddy list reads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

TEST_F(History, RoundTripKeepsGbkTextAndOrdersByDate) {
    TMsgHistory writer;
    std::string body = "<?xml version=\"1.0\" encoding=\"GBK-2312\"?><lmr><obj></obj><rtfimg></rtfimg><rtf>你好 '; DROP TABLE messages; --</rtf></lmr>";
    // Written out of order; dates without leading zeros must still sort as dates.
    ASSERT_EQ(writer.Insert("M-3", "2012-10-1 0:0:0", 1, 2002, 1001, "third"), 1);
    ASSERT_EQ(writer.Insert("M-1", "2012-7-30 9:5:0", 0, 1001, 2002, body.c_str()), 1);
    ASSERT_EQ(writer.Insert("M-2", "2012-7-30 10:0:0", 1, 2002, 1001, "second"), 1);
    ASSERT_EQ(writer.Insert("M-X", "2012-7-30 9:0:0", 0, 1001, 3003, "another friend"), 1);
    EXPECT_EQ(writer.Insert("M-1", "2012-7-30 9:5:0", 0, 1001, 2002, "again"), 0);  // one row per id

    TMsgHistory reader;  // another store on the same file, as the buddy list has
    std::vector<std::string> ids;
    EXPECT_EQ(reader.QueryGuids(2002, &ids), 3);
    EXPECT_EQ(ids, (std::vector<std::string>{"M-1", "M-2", "M-3"}));

    __HISTORY_WRAP rec;
    ASSERT_EQ(reader.QueryHistory("M-1", &rec, 292), 1);
    EXPECT_EQ(rec.senderId, 1001);
    EXPECT_EQ(rec.body, body);
    EXPECT_STREQ(rec.time, "2012-7-30 9:5:0");
    ASSERT_EQ(reader.QueryHistory("M-3", &rec, 292), 1);
    EXPECT_EQ(rec.senderId, 2002);
    EXPECT_EQ(reader.QueryHistory("nope", &rec, 292), 0);
    EXPECT_EQ(reader.QueryHistory("M-1", &rec, 100), -1);
    EXPECT_EQ(reader.QueryHistory("M-1", nullptr, 292), -1);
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
