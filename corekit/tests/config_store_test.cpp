/*
 * Exercises the configuration store through its C-style calls: InitCfg loads syscfg.xml and a
 * cached SQLite database, the GetCfg family reads them, SetCfgSetting writes back to the XML file,
 * and UnInitCfg drops the manager. Tests prepare the files first and call InitCfg afterwards,
 * because a later change on disk is not seen until UnInitCfg. ConfigStore works on local files,
 * while DamagedCache adds a running service, so that a refresh can compare its stamp with the
 * cached one and replace the values.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "corekit/config_store.h"
#include "corekit/markup.h"
#include "corekit/sqlite_kit.h"
#include "corekit/testing/config_fixture.h"
#include "corekit/testing/runtime_fixture.h"
#include "outside/services/config_service.h"
#include "outside/services/testing/services_fixture.h"

namespace {

using corekit::CfgRefresh;

class ConfigStore : public ::testing::Test {
protected:
    // A cache as an earlier run left it; rows are (name, value), a null value as nullptr.
    void WriteCache(const char* file, const std::vector<std::pair<const char*, const char*>>& rows, int stamp) {
        // The tables are created without IF NOT EXISTS, so a file can be written just once unless
        // the test removes it first.
        CppSQLite3DB db;
        db.open(config_.File(file).c_str());
        db.execDML("CREATE TABLE config(cfgname text, isattach integer, cfgvalue text, cfgdesc text, remarks text)");
        db.execDML("CREATE TABLE param(name text, data text, value integer, remarks text)");
        // Rows go in one by one in the given order, which matters to the test where two names
        // differ in case only.
        CppSQLite3Statement insert = db.compileStatement("INSERT INTO config(cfgname, cfgvalue) VALUES(?, ?)");
        for (const auto& [name, value] : rows) {
            insert.bind(1, name);
            insert.bind(2, value);
            insert.execDML();
        }
        insert.finalize();
        // The stamp sits in the param table under reqcfgtime. A refresh that finds the service's
        // own stamp here reports kCurrent and keeps the cached values.
        CppSQLite3Statement param = db.compileStatement("INSERT INTO param(name, value) VALUES('reqcfgtime', ?)");
        param.bind(1, stamp);
        param.execDML();
    }

    std::string ReadFile(const std::string& name) {
        std::ifstream in(config_.File(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Declared first and so destroyed last: the runtime is still there while the configuration
    // folder is taken down.
    corekit::testing::ScopedRuntime runtime_;
    corekit::testing::ScopedConfigFolder config_;
};

TEST_F(ConfigStore, EveryReadFailsBeforeInitCfg) {
    // Both files exist and hold the names asked for, so the missing InitCfg alone explains the
    // zeros below.
    config_.WriteSettings("<debug>1</debug>");
    WriteCache("syscfg.db", {{"url_abc", "x"}}, 1);
    char buffer[16] = "untouched";
    int value = 77;
    EXPECT_EQ(GetCfg("url_abc", buffer, sizeof(buffer)), 0);
    EXPECT_STREQ(buffer, "untouched");
    EXPECT_EQ(GetCfgInt("url_abc", &value), 0);
    EXPECT_EQ(GetCfgSetting("debug", &value), 0);
    EXPECT_EQ(value, 77);
    EXPECT_EQ(corekit::CfgRefreshState(), CfgRefresh::kNotStarted);
}

TEST_F(ConfigStore, LoadsSettingsAndCachedValues) {
    // Covers the number reading of settings: of two equal elements the first counts, "x" reads as
    // 0 and "-12abc" as -12.
    config_.WriteSettings("<log>1</log><log>2</log><mgrmsgbox>x</mgrmsgbox><baseline>-12abc</baseline>");
    WriteCache("syscfg.db",
               {{"URL_Abc", "http://h/a%20b?x=1"},
                {"url_abc", "second of equal names"},
                {"", "nameless"},
                {"port", "8080tail"},
                {"nulled", nullptr},
                {"big", "99999999999"}},
               5);
    // No configuration host: the refresh fails at once and the cache is what is read.
    EXPECT_EQ(corekit::testing::ScopedConfigFolder::InitAndRefresh(), CfgRefresh::kFailed);

    char buffer[64];
    // Names match without regard to case and the first matching row wins. The value comes back as
    // stored, with %20 not decoded.
    ASSERT_EQ(GetCfg("url_ABC", buffer, sizeof(buffer)), 1);
    EXPECT_STREQ(buffer, "http://h/a%20b?x=1");
    EXPECT_EQ(corekit::testing::ScopedConfigFolder::Value("nulled"), "");

    int value = -1;
    EXPECT_EQ(GetCfgInt("PORT", &value), 1);
    EXPECT_EQ(value, 8080);
    // A null value counts as present: the call succeeds with 0, unlike a missing name, which
    // returns 0 and leaves the output alone.
    EXPECT_EQ(GetCfgInt("nulled", &value), 1);
    EXPECT_EQ(value, 0);
    // 99999999999 is larger than an int can hold and is clamped to INT_MAX.
    EXPECT_EQ(GetCfgInt("big", &value), 1);
    EXPECT_EQ(value, INT_MAX);
    // An empty name is refused although the cache holds a row with that very name.
    EXPECT_EQ(GetCfgInt("", &value), 0);

    EXPECT_EQ(GetCfgSetting("LOG", &value), 1);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(GetCfgSetting("mgrmsgbox", &value), 1);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(GetCfgSetting("baseline", &value), 1);
    EXPECT_EQ(value, -12);
    EXPECT_EQ(GetCfgSetting("debug", &value), 0);
}

TEST_F(ConfigStore, GetCfgCopiesOnlyWhatFitsWithItsNul) {
    config_.WriteSettings("");
    WriteCache("syscfg.db", {{"url_abc", "12345"}}, 1);
    InitCfg();
    char buffer[8];
    // Seven characters and the NUL fill the buffer, so a partial copy would show.
    std::memcpy(buffer, "keepme!", 8);
    // "12345" needs six bytes. With five the call fails and writes nothing, rather than cutting
    // the value short.
    EXPECT_EQ(GetCfg("url_abc", buffer, 5), 0);
    EXPECT_STREQ(buffer, "keepme!");
    EXPECT_EQ(GetCfg("url_abc", buffer, 6), 1);
    EXPECT_STREQ(buffer, "12345");
    EXPECT_EQ(GetCfg("url_abc", buffer, 0), 0);
    EXPECT_EQ(GetCfg(nullptr, buffer, 6), 0);
}

TEST_F(ConfigStore, DebugSettingSelectsTheDebugCache) {
    config_.WriteSettings("<debug>1</debug>");
    // The same name with a different value in each cache shows which of the two files was opened.
    WriteCache("syscfg.db", {{"which", "normal"}}, 1);
    WriteCache("sysdbg.db", {{"which", "debug"}}, 1);
    InitCfg();
    EXPECT_EQ(corekit::testing::ScopedConfigFolder::Value("which"), "debug");
}

TEST_F(ConfigStore, SecondInitCfgLoadsNothingAgain) {
    config_.WriteSettings("<log>1</log>");
    WriteCache("syscfg.db", {{"a", "1"}}, 1);
    InitCfg();
    // The file changes behind the loaded manager. The second InitCfg still returns 1 but keeps the
    // old value; the new one appears after UnInitCfg and another InitCfg.
    config_.WriteSettings("<log>2</log>");
    EXPECT_EQ(InitCfg(), 1);
    int value = 0;
    EXPECT_EQ(GetCfgSetting("log", &value), 1);
    EXPECT_EQ(value, 1);

    // After UnInitCfg the next call starts from an empty manager.
    UnInitCfg();
    EXPECT_EQ(GetCfgSetting("log", &value), 0);
    InitCfg();
    EXPECT_EQ(GetCfgSetting("log", &value), 1);
    EXPECT_EQ(value, 2);
}

TEST_F(ConfigStore, SetCfgSettingCreatesAMissingFile) {
    // No InitCfg ran and no file exists: the first write makes both the manager and the file, and
    // the setting can be read at once.
    EXPECT_EQ(SetCfgSetting("autorun", 1), 1);
    int value = 0;
    EXPECT_EQ(GetCfgSetting("autorun", &value), 1);
    EXPECT_EQ(value, 1);

    corekit::CMarkup doc;
    ASSERT_TRUE(doc.Load(config_.File("syscfg.xml").c_str()));
    ASSERT_TRUE(doc.FindElem("lmr"));
    ASSERT_TRUE(doc.FindChildElem("param"));
    // CMarkup searches children of the current element, so the position must move into param
    // before its settings can be found.
    doc.IntoElem();
    ASSERT_TRUE(doc.FindChildElem("autorun"));
    EXPECT_EQ(std::string(doc.GetChildData().GetString()), "1");
    // No second child: the new file holds the one setting and no defaults.
    EXPECT_FALSE(doc.FindChildElem());
}

TEST_F(ConfigStore, SetCfgSettingKeepsTheRestOfTheFile) {
    config_.WriteSettings("<debug>0</debug><log>1</log>", "127.0.0.1:1");
    InitCfg();
    EXPECT_EQ(SetCfgSetting("log", 0), 1);
    EXPECT_EQ(SetCfgSetting("newone", 7), 1);
    const std::string text = ReadFile("syscfg.xml");
    EXPECT_NE(text.find("<debug>0</debug>"), std::string::npos);
    EXPECT_NE(text.find("<log>0</log>"), std::string::npos);
    EXPECT_NE(text.find("<newone>7</newone>"), std::string::npos);
    // The host lies outside the settings but in the same file; losing it would leave the next
    // refresh without a server to ask.
    EXPECT_NE(text.find("<host>127.0.0.1:1</host>"), std::string::npos);
}

TEST_F(ConfigStore, SetCfgSettingWithTheStoredValueLeavesTheFileAlone) {
    // The blanks read as 3 all the same. A rewrite would be likely to drop them, so comparing the
    // whole text shows whether the file was written.
    config_.WriteSettings("<log>  3  </log>");
    InitCfg();
    const std::string before = ReadFile("syscfg.xml");
    EXPECT_EQ(SetCfgSetting("log", 3), 1);
    EXPECT_EQ(ReadFile("syscfg.xml"), before);
}

TEST_F(ConfigStore, SetCfgSettingWritesAReadOnlyFileAndKeepsItReadOnly) {
    config_.WriteSettings("<log>1</log>");
    ASSERT_EQ(chmod(config_.File("syscfg.xml").c_str(), 0444), 0);
    InitCfg();
    EXPECT_EQ(SetCfgSetting("log", 4), 1);
    EXPECT_NE(ReadFile("syscfg.xml").find("<log>4</log>"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(config_.File("syscfg.xml").c_str(), &st), 0);
    // None of the three write bits may be set after the call, although the content had to change.
    EXPECT_EQ(st.st_mode & 0222, 0u);
}

TEST_F(ConfigStore, SetCfgSettingRefusesANameThatCannotBeAnElement) {
    config_.WriteSettings("<log>1</log>");
    const std::string before = ReadFile("syscfg.xml");
    // An XML element name cannot contain a blank.
    EXPECT_EQ(SetCfgSetting("two words", 1), 0);
    EXPECT_EQ(SetCfgSetting("", 1), 0);
    EXPECT_EQ(SetCfgSetting(nullptr, 1), 0);
    EXPECT_EQ(ReadFile("syscfg.xml"), before);
}

// Threads that reach the store at once, before anything made the manager, share one manager
// and one file: no setting is lost from memory or from syscfg.xml.
TEST_F(ConfigStore, ConcurrentFirstUseLosesNothing) {
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([i] { SetCfgSetting(("k" + std::to_string(i)).c_str(), i + 100); });
    // All writers must have ended before the file and the values are looked at; the threads do not
    // check anything themselves.
    for (auto& t : threads) t.join();

    const std::string text = ReadFile("syscfg.xml");
    for (int i = 0; i < kThreads; ++i) {
        const std::string name = "k" + std::to_string(i);
        int value = 0;
        EXPECT_EQ(GetCfgSetting(name.c_str(), &value), 1) << name;
        EXPECT_EQ(value, i + 100);
        EXPECT_NE(text.find("<" + name + ">" + std::to_string(i + 100) + "</" + name + ">"), std::string::npos) << name;
    }
}

// A settings file that does not load keeps everything it holds (the configuration host among
// it): the call fails instead of putting a file with only the new setting in its place.
TEST_F(ConfigStore, SetCfgSettingLeavesAFileThatDoesNotLoadAsItWas) {
    // In turn: a missing end tag for the root, a log element closed by the wrong tag, and binary
    // data. The last needs its explicit length of 10, since the constructor would otherwise stop
    // at the NUL after two bytes.
    const std::string cases[] = {
        "<?xml version=\"1.0\"?>\r\n<lmr><param><log>1</log></param><cfgsrv><host>10.0.0.1:80</host></cfgsrv>",
        "<lmr><param><log>1</param></lmr>",
        std::string("\xff\xfe\0\x01<lmr/>", 10),
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        // Drops the manager of the previous case; otherwise InitCfg would keep it and not read
        // this text.
        UnInitCfg();
        std::ofstream(config_.File("syscfg.xml"), std::ios::binary | std::ios::trunc) << text;
        InitCfg();
        EXPECT_EQ(SetCfgSetting("autorun", 1), 0);
        EXPECT_EQ(ReadFile("syscfg.xml"), text);
    }
    EXPECT_EQ(SetCfgSetting("two words", 1), 0) << "a bad name is still refused";
}

TEST_F(ConfigStore, SetCfgSettingFillsAnEmptyFile) {
    // A file of zero length has no content to lose, so it is filled, whereas a file with
    // unreadable content makes the call fail.
    std::ofstream(config_.File("syscfg.xml"), std::ios::binary | std::ios::trunc).flush();
    EXPECT_EQ(SetCfgSetting("autorun", 1), 1);
    EXPECT_NE(ReadFile("syscfg.xml").find("<autorun>1</autorun>"), std::string::npos);
}

// A cache that cannot be read whole, beside a service whose stamp it holds.
class DamagedCache : public ConfigStore {
protected:
    void SetUp() override { ASSERT_TRUE(services_.Started()); }

    std::string Host() { return "127.0.0.1:" + std::to_string(services_.server().HttpPort()); }

    // A cache of several pages as a refresh at the service's stamp left it, but for a stale value.
    void WriteCurrentCache() {
        // The rows keep bare pointers into these strings. Both vectors are therefore filled
        // completely before the first c_str(), because growing them could move the text.
        std::vector<std::string> names, values;
        for (int i = 0; i < 300; ++i) {
            names.push_back("name" + std::to_string(i));
            values.push_back("value of some length, enough to fill a few pages " + std::to_string(i));
        }
        // The stale value differs from what the service sends, so reading it back tells whether
        // the cache or the service was the source.
        std::vector<std::pair<const char*, const char*>> rows = {{"url_lmsg", "stale"}};
        for (size_t i = 0; i < names.size(); ++i) rows.emplace_back(names[i].c_str(), values[i].c_str());
        WriteCache("syscfg.db", rows, std::stoi(services::ConfigStamp(services_.server())));
    }

    // Overwrites the bytes of a page (1-based) with a pattern that is no b-tree page.
    void SpoilPage(int page) {
        std::fstream f(config_.File("syscfg.db"), std::ios::binary | std::ios::in | std::ios::out);
        unsigned char header[18] = {};
        f.read(reinterpret_cast<char*>(header), sizeof(header));
        // Bytes 16 and 17 of an SQLite file hold the page size, high byte first: 0x10 0x00 is
        // 4096, and page 2 then starts at offset 4096.
        const int pageSize = header[16] << 8 | header[17];
        f.seekp(static_cast<std::streamoff>(page - 1) * pageSize);
        const std::string junk(static_cast<size_t>(pageSize), '\x5a');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }

    bool Exists(const std::string& name) { return std::filesystem::exists(config_.File(name)); }

    services::testing::ScopedServices services_;
};

TEST_F(DamagedCache, IsSetAsideAndRebuiltByTheRefresh) {
    struct Case {
        const char* name;
        std::function<void()> damage;
    };
    // Page 1 with the header and the schema survives in the first case, the leading half of the
    // file in the second, and nothing usable in the third.
    const Case cases[] = {
        {"a page of the values spoilt", [this] { SpoilPage(2); }},
        {"cut to half its size",
         [this] {
             const auto path = config_.File("syscfg.db");
             std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
         }},
        {"random bytes",
         [this] {
             std::string junk(8192, '\0');
             // A fixed seed gives the same bytes in each run. The multiplication wraps as unsigned
             // arithmetic does, and the top byte is taken because the low bits of such a generator
             // repeat quickly.
             unsigned x = 12345;
             for (char& c : junk) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
             std::ofstream(config_.File("syscfg.db"), std::ios::binary | std::ios::trunc) << junk;
         }},
    };
    const std::string fresh = services_.BaseUrl() + "/lmsg.php";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnInitCfg();
        // WriteCache needs the database gone to create its tables, and a .bad file from the
        // previous case must not pass for this one's.
        for (const char* name : {"syscfg.db", "syscfg.db.bad"}) std::filesystem::remove(config_.File(name));
        config_.WriteSettings("<debug>0</debug>", Host());
        WriteCurrentCache();
        c.damage();
        const std::string damaged = ReadFile("syscfg.db");

        // The cache was written with the service's current stamp, yet the values are fetched: a
        // damaged cache must not be taken as up to date.
        EXPECT_EQ(corekit::testing::ScopedConfigFolder::InitAndRefresh(), CfgRefresh::kValuesStored);
        EXPECT_EQ(corekit::testing::ScopedConfigFolder::Value("url_lmsg"), fresh);
        UnInitCfg();
        EXPECT_EQ(ReadFile("syscfg.db.bad"), damaged) << "kept as it was found";

        // The rebuilt cache serves the next start.
        EXPECT_EQ(corekit::testing::ScopedConfigFolder::InitAndRefresh(), CfgRefresh::kCurrent);
        EXPECT_EQ(corekit::testing::ScopedConfigFolder::Value("url_lmsg"), fresh);
    }
}

TEST_F(DamagedCache, AReadableCacheIsNotSetAside) {
    config_.WriteSettings("<debug>0</debug>", Host());
    WriteCurrentCache();
    // The counterpart to the damaged cases: with the same stamp and a readable file nothing is
    // fetched, so even the stale value stays.
    EXPECT_EQ(corekit::testing::ScopedConfigFolder::InitAndRefresh(), CfgRefresh::kCurrent);
    EXPECT_EQ(corekit::testing::ScopedConfigFolder::Value("url_lmsg"), "stale");
    EXPECT_FALSE(Exists("syscfg.db.bad"));
}

}  // namespace
