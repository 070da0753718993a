// The account file: round trip, layout, order of accounts, sealed passwords, unreadable files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/base/codepage.h"
#include "platform/base/file_io.h"
#include "platform/testing/temp_folder.h"
#include "poster/poster_accounts.h"

namespace {

using poster::TPosterAccounts;

// Checks TPosterAccounts through the file it leaves behind: a test fills a store, saves it and
// loads the file into a second store, so what is compared has been through the disk. The account
// file and its key both lie under the fixture's temporary folder. The order of calls is part of
// what is tested: Load comes first, and Save writes only after Activate.
class PosterAccountsTest : public ::testing::Test {
protected:
    std::string Base() const { return folder_.Path() + "/"; }
    std::string Key() const { return folder_.Path() + "/config/lumora/poster.key"; }
    std::string File() const { return TPosterAccounts::FilePath(Base(), 42); }
    std::string Read(const std::string& path) const {
        std::string text;
        platform::ReadWholeFile(path, text);
        return text;
    }
    void Write(const std::string& text) {
        // The store's folders need not exist yet when a test plants a file, so they are made here.
        // The stream is a temporary and closes at the end of its statement, which leaves the file
        // complete before Load reads it.
        std::filesystem::create_directories(std::filesystem::path(File()).parent_path());
        std::ofstream(File()) << text;
    }
    static unsigned Mode(const std::string& path) {
        // Zero-filled so that a failed stat reads as mode 0, which none of the expected modes
        // equals.
        struct stat st {};
        stat(path.c_str(), &st);
        // The mask drops the file type bits and keeps the permissions, so folders and files
        // compare against plain octal modes.
        return st.st_mode & 0777;
    }

    platform::testing::ScopedTempFolder folder_;
};

TEST_F(PosterAccountsTest, RoundTripKeepsLayoutOrderAndSealsPasswords) {
    {
        // The inner scope destroys this store before the file is examined, so the checks below
        // rest on the disk alone.
        TPosterAccounts accounts(Key());
        ASSERT_TRUE(accounts.Load(File()));  // no file yet: an empty store
        accounts.Activate();
        accounts.AddByHand("论坛甲", "byhand", "hand-pass");
        accounts.InsertRegistered("论坛甲", "older", "older-pass", "o@x.com", "2026-01-01 10:00:00");
        accounts.InsertRegistered("论坛甲", "newer", "newer-pass", "n@x.com", "2026-01-02 10:00:00");
        accounts.SetRegType("论坛甲", 2);
        accounts.Disable("论坛甲", "older");
        accounts.Disable("论坛甲", "byhand");  // added by hand: never disabled by a worker
        ASSERT_TRUE(accounts.Save());
    }
    // Files are readable by their owner only, and so are the folders above the account file, up to
    // "users".
    EXPECT_EQ(Mode(File()), 0600u);
    EXPECT_EQ(Mode(std::filesystem::path(File()).parent_path()), 0700u);
    EXPECT_EQ(Mode(Base() + "users"), 0700u);
    EXPECT_EQ(Mode(Key()), 0600u);
    const std::string text = Read(File());
    EXPECT_NE(text.find("<config>"), std::string::npos);
    // The literals here are in code page 936 while the file is UTF-8, so the expected text is
    // converted first. The site's name is itself the element's name.
    EXPECT_NE(text.find(platform::Cp936ToUtf8("<论坛甲 regtype=\"2\">")), std::string::npos) << text;
    for (const char* secret : {"hand-pass", "older-pass", "newer-pass"}) EXPECT_EQ(text.find(secret), std::string::npos);

    TPosterAccounts again(Key());
    ASSERT_TRUE(again.Load(File()));
    EXPECT_EQ(again.RegType("论坛甲"), 2);
    // An unknown site gives type 0 and no users instead of an error.
    EXPECT_EQ(again.RegType("other"), 0);
    EXPECT_FALSE(again.HasUsers("other"));
    const auto users = again.Users("论坛甲");
    ASSERT_EQ(users.size(), 3u);
    // The list runs opposite to the order of adding: "byhand" went in first and comes last,
    // "newer" was registered last and comes first.
    EXPECT_EQ(users[0].userName, "newer");
    EXPECT_EQ(users[0].password, "newer-pass");
    EXPECT_EQ(users[0].email, "n@x.com");
    EXPECT_TRUE(users[0].autoReg);
    // `hasEnable` separates an account that was never disabled, which has no such mark, from
    // "older", whose mark is present and false.
    EXPECT_FALSE(users[0].hasEnable);
    EXPECT_EQ(users[1].userName, "older");
    EXPECT_TRUE(users[1].hasEnable);
    EXPECT_FALSE(users[1].enable);
    EXPECT_EQ(users[2].userName, "byhand");
    EXPECT_EQ(users[2].password, "hand-pass");
    EXPECT_FALSE(users[2].autoReg);
    EXPECT_TRUE(users[2].email.empty());
    EXPECT_TRUE(users[2].time.empty());

    // Another key opens nothing.
    TPosterAccounts stranger(folder_.Path() + "/other.key");
    ASSERT_TRUE(stranger.Load(File()));
    // With a different key file Load still succeeds and the account is still listed; only its
    // password comes back empty.
    EXPECT_EQ(stranger.Users("论坛甲")[0].password, "");
}

TEST_F(PosterAccountsTest, OlderPlainFilesAreReadAndSavedSealed) {
    // A file with passwords in clear and flags in several spellings: "TRUE" and "1" have to read
    // as true, "false" as false.
    Write("<?xml version=\"1.0\"?><config><site><forum regtype=\"1\"><users>"
          "<user time=\"t\" autoReg=\"TRUE\" enable=\"false\"><username>u1</username><password>plain1</password>"
          "<email>e</email></user><user enable=\"1\"><username>u2</username><password>plain2</password></user>"
          "</users></forum></site></config>");
    TPosterAccounts accounts(Key());
    ASSERT_TRUE(accounts.Load(File()));
    const auto users = accounts.Users("forum");
    ASSERT_EQ(users.size(), 2u);
    EXPECT_TRUE(users[0].autoReg);
    EXPECT_FALSE(users[0].enable);
    EXPECT_EQ(users[0].password, "plain1");
    EXPECT_TRUE(users[1].enable);
    EXPECT_EQ(accounts.RegType("forum"), 1);
    EXPECT_FALSE(accounts.Save());  // not active yet: nothing written
    accounts.Activate();
    ASSERT_TRUE(accounts.Save());
    // "plain" is common to both passwords, so one search proves that neither is left in clear
    // after the save.
    EXPECT_EQ(Read(File()).find("plain"), std::string::npos);
}

TEST_F(PosterAccountsTest, AnUnreadableFileIsKeptNotOverwritten) {
    const std::string broken = "<config><site><forum><users><user>";
    // Two ways to be unreadable: XML that breaks off inside an element, and well-formed XML under
    // another root.
    for (const std::string& content : {broken, std::string("<other/>")}) {
        SCOPED_TRACE(content);
        Write(content);
        TPosterAccounts accounts(Key());
        // The failed load leaves an empty store that still works: it takes the new account below
        // and saves it.
        EXPECT_FALSE(accounts.Load(File()));
        EXPECT_TRUE(accounts.Unreadable());
        EXPECT_FALSE(accounts.HasUsers("forum"));
        accounts.Activate();
        accounts.InsertRegistered("forum", "fresh", "p4ssword", "", "now");
        ASSERT_TRUE(accounts.Save());
        // Saving must not cost the user the old content, so it has to be found byte for byte in
        // the file that KeptAside names.
        ASSERT_FALSE(accounts.KeptAside().empty());
        EXPECT_EQ(Read(accounts.KeptAside()), content);
        TPosterAccounts reread(Key());
        ASSERT_TRUE(reread.Load(File()));
        EXPECT_EQ(reread.Users("forum").size(), 1u);
        // Removed so that the second pass cannot find the copy kept by the first.
        std::filesystem::remove(accounts.KeptAside());
    }
}

TEST_F(PosterAccountsTest, RemovedAccountsAreGoneAfterTheNextSave) {
    TPosterAccounts accounts(Key());
    ASSERT_TRUE(accounts.Load(File()));
    accounts.Activate();
    accounts.AddByHand("forum", "a", "pa55word");
    accounts.AddByHand("forum", "b", "pa55word");
    // Both accounts are on disk before the removal, so the reload at the end shows that the second
    // save took "a" out.
    ASSERT_TRUE(accounts.Save());
    EXPECT_TRUE(accounts.Remove("forum", "a"));
    // Remove tells whether it found something: "a" is already gone, and "b" exists only under
    // "forum".
    EXPECT_FALSE(accounts.Remove("forum", "a"));
    EXPECT_FALSE(accounts.Remove("other", "b"));
    ASSERT_TRUE(accounts.Save());
    TPosterAccounts reread(Key());
    ASSERT_TRUE(reread.Load(File()));
    const auto users = reread.Users("forum");
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].userName, "b");
}

TEST_F(PosterAccountsTest, NamesThatCannotBeElementsStoreNothing) {
    TPosterAccounts accounts(Key());
    accounts.Load(File());
    // Site names become XML element names, which can neither start with a digit nor contain a
    // space; "12" and "a b" try one rule each.
    accounts.InsertRegistered("12", "u", "p", "", "");
    accounts.InsertRegistered("a b", "u", "p", "", "");
    EXPECT_FALSE(accounts.HasUsers("12"));
    EXPECT_FALSE(accounts.HasUsers("a b"));
    EXPECT_EQ(accounts.RegType("12"), 0);
}

}  // namespace
