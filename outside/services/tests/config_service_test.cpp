/*
 * Checks both ends of the configuration refresh: the service that hands out a stamp and a list of
 * values, and the client store that caches them in SQLite. A start asks for the stamp first and
 * fetches the list only when the stamp or the service's addresses call for it; the CfgRefresh
 * result tells which path was taken. Tests change the service through its server object, restart
 * the store, then look at the values, the request counts or the cache file. The store is closed
 * with UnInitCfg before a test opens that file itself.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <pugixml.hpp>

#include <map>
#include <string>

#include "corekit/config_store.h"
#include "corekit/sqlite_kit.h"
#include "corekit/testing/config_fixture.h"
#include "corekit/testing/runtime_fixture.h"
#include "outside/services/config_service.h"
#include "outside/services/testing/services_fixture.h"
#include "platform/testing/temp_folder.h"

namespace {

using corekit::CfgRefresh;
using corekit::testing::ScopedConfigFolder;
using services::testing::ScopedServices;

const char kStampPath[] = "/reqcfgtime.php";
const char kListPath[] = "/reqcfg.php";

// Joins one services host with a temporary configuration folder whose settings name that host.
// SetUp doesn't start the store, so a test can still change the service or the settings before the
// first refresh.
class ConfigRefresh : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(services_.Started());
        config_.WriteSettings("<debug>0</debug>", Host());
    }

    // Host and port without a scheme, the form in which the tests write it to the settings.
    std::string Host() { return "127.0.0.1:" + std::to_string(server().HttpPort()); }
    services::Server& server() { return services_.server(); }

    // One start of the host program: InitCfg, let the refresh settle, read, UnInitCfg.
    CfgRefresh Restart() {
        // Closing first makes the following start read the cache file again instead of keeping the
        // values in memory. The store is open again on return, so a test that wants to read the
        // file has to call UnInitCfg once more.
        UnInitCfg();
        return ScopedConfigFolder::InitAndRefresh();
    }

    // The stamp the cache holds, read behind the store's back.
    int CachedStamp(const char* file = "syscfg.db") {
        // A missing row gives -1, which no test here uses as a stamp. The connection is local and
        // closes on return, leaving the file free for the next start.
        CppSQLite3DB db;
        db.open(config_.File(file).c_str());
        return db.execScalar("SELECT value FROM param WHERE name = 'reqcfgtime';", -1);
    }

    // Members are destroyed in reverse order: the configuration folder goes first, then the host,
    // and the runtime last.
    corekit::testing::ScopedRuntime runtime_;
    ScopedServices services_;
    ScopedConfigFolder config_;
};

// Covers the whole first path: one list request, addresses filled in with the host's real ports,
// and the service's stamp written to the cache file.
TEST_F(ConfigRefresh, FirstStartFetchesTheValuesAndPointsThemAtTheServices) {
    EXPECT_EQ(ScopedConfigFolder::InitAndRefresh(), CfgRefresh::kValuesStored);
    EXPECT_EQ(ScopedConfigFolder::Value("url_request_lmr_plugin"), services_.BaseUrl() + "/request_lmr_plugin.php");
    EXPECT_EQ(ScopedConfigFolder::Value("UPLOAD_SRV_IP"), "127.0.0.1");
    int port = 0;
    EXPECT_EQ(GetCfgInt("upload_srv_port", &port), 1);
    EXPECT_EQ(port, server().UploadPort());
    EXPECT_EQ(services::ConfigRequestCount(server(), kListPath), 1);

    UnInitCfg();
    EXPECT_EQ(CachedStamp(), std::stoi(services::ConfigStamp(server())));
}

// Values the suite reads besides the url_* endpoints, looked up as the suite spells them.
TEST_F(ConfigRefresh, EveryOtherKeyTheSuiteReadsPointsAtTheServices) {
    ASSERT_EQ(ScopedConfigFolder::InitAndRefresh(), CfgRefresh::kValuesStored);
    const std::string base = services_.BaseUrl();
    struct Case {
        const char* name;
        std::string value;
    };
    // The upload address is asked for in lower case here and in upper case in the first-start
    // test; both spellings must find the same value.
    const Case cases[] = {
        {"url_get_V6_score", base + "/get_V6_score.php"},
        {"maket_sensitive", base + "/maket_sensitive.php"},
        {"microblog_qq_bind", base + "/microblog_qq_bind.php"},
        {"microblog_sina_bind", base + "/microblog_sina_bind.php"},
        {"upload_srv_ip", "127.0.0.1"},
        {"upload_srv_port", std::to_string(server().UploadPort())},
        {"tcp_transfer_srv_ip", "127.0.0.1"},
        {"tcp_transfer_srv_port", std::to_string(server().RelayPort())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScopedConfigFolder::Value(c.name), c.value);
    }
    int port = 0;
    EXPECT_EQ(GetCfgInt("tcp_transfer_srv_port", &port), 1);
    EXPECT_EQ(port, server().RelayPort());
}

TEST_F(ConfigRefresh, AnUnchangedStampFetchesNoList) {
    ASSERT_EQ(ScopedConfigFolder::InitAndRefresh(), CfgRefresh::kValuesStored);
    // The value changes while the stamp stays, so the client has no sign of it. The second start
    // raises the stamp count to 2, leaves the list count at 1 and still shows the old address.
    services::SetConfigValue(server(), "url_lmsg", "changed without a new stamp");
    EXPECT_EQ(Restart(), CfgRefresh::kCurrent);
    EXPECT_EQ(services::ConfigRequestCount(server(), kStampPath), 2);
    EXPECT_EQ(services::ConfigRequestCount(server(), kListPath), 1);
    EXPECT_EQ(ScopedConfigFolder::Value("url_lmsg"), services_.BaseUrl() + "/lmsg.php");
}

TEST_F(ConfigRefresh, ANewStampWithEqualValuesStoresOnlyTheStamp) {
    ASSERT_EQ(ScopedConfigFolder::InitAndRefresh(), CfgRefresh::kValuesStored);
    // The new stamp forces a second list request, but the values turn out equal, so the result is
    // kStampStored and only the number 41 is written.
    services::SetConfigStamp(server(), "41");
    EXPECT_EQ(Restart(), CfgRefresh::kStampStored);
    EXPECT_EQ(services::ConfigRequestCount(server(), kListPath), 2);
    UnInitCfg();
    EXPECT_EQ(CachedStamp(), 41);
}

TEST_F(ConfigRefresh, ChangedValuesReplaceTheCacheAndDropMissingNames) {
    ASSERT_EQ(ScopedConfigFolder::InitAndRefresh(), CfgRefresh::kValuesStored);
    services::RemoveConfigValue(server(), "url_lmsg");
    // The service replaces {base} with its own base address when it answers, so the client sees a
    // complete URL.
    services::SetConfigValue(server(), "url_new", "{base}/new.php");
    // Without a new stamp the restart would end as kCurrent and neither the removal nor the new
    // value would reach the client.
    services::BumpConfigStamp(server());
    EXPECT_EQ(Restart(), CfgRefresh::kValuesStored);
    EXPECT_EQ(ScopedConfigFolder::Value("url_lmsg"), "<missing>");

    // The next start with the service gone reads the same from the cache.
    server().Stop();
    // A failed refresh isn't a failed start: the values are still readable, now from the cache,
    // which proves that the removed name was deleted there too.
    EXPECT_EQ(Restart(), CfgRefresh::kFailed);
    EXPECT_EQ(ScopedConfigFolder::Value("url_lmsg"), "<missing>");
    EXPECT_EQ(ScopedConfigFolder::Value("url_new"), services_.BaseUrl() + "/new.php");
}

TEST_F(ConfigRefresh, NamesAreLowerCasedAndTheFirstOfEqualNamesCounts) {
    // Emptying the defaults first makes the row count below exact.
    services::ClearConfigValues(server());
    services::AddConfigValue(server(), "URL_Mixed", "first");
    services::AddConfigValue(server(), "url_MIXED", "second");
    services::AddConfigValue(server(), "", "nameless");
    services::AddConfigValue(server(), "plain", "kept");
    ASSERT_EQ(ScopedConfigFolder::InitAndRefresh(), CfgRefresh::kValuesStored);
    EXPECT_EQ(ScopedConfigFolder::Value("url_mixed"), "first");
    EXPECT_EQ(ScopedConfigFolder::Value("URL_MIXED"), "first");
    EXPECT_EQ(ScopedConfigFolder::Value("PLAIN"), "kept");

    UnInitCfg();
    CppSQLite3DB db;
    db.open(config_.File("syscfg.db").c_str());
    // Four entries were sent and two rows remain: the second spelling of url_mixed lost to the
    // first, and the entry without a name was dropped.
    EXPECT_EQ(db.execScalar("SELECT COUNT(*) FROM config;"), 2);
    EXPECT_EQ(db.execScalar("SELECT COUNT(*) FROM config WHERE cfgname = 'url_mixed' AND cfgvalue = 'first';"), 1);
}

// Quotes, statement-like text and values far beyond a 1 KB statement are stored as data and
// survive a restart; UTF-8 from the service arrives in code page 936.
TEST_F(ConfigRefresh, QuotesLongAndChineseValuesAreStoredAsData) {
    const std::string longValue(20000, 'v');
    services::ClearConfigValues(server());
    // Pasted into SQL text, this value would end its string literal and start a second statement.
    // Reading it back unchanged shows that it was handled as data.
    services::AddConfigValue(server(), "it's", "o'clock'); DROP TABLE config; --");
    services::AddConfigValue(server(), "long", longValue);
    // The u8 literal fixes the sent bytes as UTF-8, while the expected value below is a plain
    // literal in the program's own character set. The %20 has to arrive as three characters, not
    // as a space.
    services::AddConfigValue(server(), "chinese", reinterpret_cast<const char*>(u8"中文%20值"));
    ASSERT_EQ(ScopedConfigFolder::InitAndRefresh(), CfgRefresh::kValuesStored);

    // With the service stopped, the values compared below can come only from the cache file.
    server().Stop();
    EXPECT_EQ(Restart(), CfgRefresh::kFailed);
    EXPECT_EQ(ScopedConfigFolder::Value("IT'S"), "o'clock'); DROP TABLE config; --");
    EXPECT_EQ(ScopedConfigFolder::Value("long"), longValue);
    EXPECT_EQ(ScopedConfigFolder::Value("chinese"), "中文%20值");
}

TEST_F(ConfigRefresh, AServiceThatIsDownLeavesCacheAndStampForTheNextStart) {
    ASSERT_EQ(ScopedConfigFolder::InitAndRefresh(), CfgRefresh::kValuesStored);
    // The stamp is read before the stop and compared after the failed start, since a changed stamp
    // in the cache could make the next start skip values it had not received.
    const int stamp = std::stoi(services::ConfigStamp(server()));
    server().Stop();
    EXPECT_EQ(Restart(), CfgRefresh::kFailed);
    EXPECT_EQ(ScopedConfigFolder::Value("upload_srv_ip"), "127.0.0.1");
    UnInitCfg();
    EXPECT_EQ(CachedStamp(), stamp);
}

TEST_F(ConfigRefresh, AStampThatIsNotANumberCountsAsZero) {
    services::SetConfigStamp(server(), "not a number");
    EXPECT_EQ(ScopedConfigFolder::InitAndRefresh(), CfgRefresh::kValuesStored);  // -1 stored before
    UnInitCfg();
    EXPECT_EQ(CachedStamp(), 0);
    // The text was stored as 0 and is read as 0 again, so the two stamps agree and this start
    // fetches no list.
    EXPECT_EQ(Restart(), CfgRefresh::kCurrent);
}

TEST_F(ConfigRefresh, DebugModeUsesTheDebugHostAndCache) {
    // The normal host points at port 1, where no service of this test listens. A successful
    // refresh therefore shows that the debug host was the one asked.
    config_.WriteSettings("<debug>1</debug>", "127.0.0.1:1", Host());
    EXPECT_EQ(ScopedConfigFolder::InitAndRefresh(), CfgRefresh::kValuesStored);
    UnInitCfg();
    EXPECT_GE(CachedStamp("sysdbg.db"), 1);
    struct stat st {};
    // A failing stat means that the normal cache file does not exist: debug mode works on
    // sysdbg.db alone.
    EXPECT_NE(stat(config_.File("syscfg.db").c_str(), &st), 0);
}

TEST_F(ConfigRefresh, AReadOnlyCacheIsWrittenAndStaysReadOnly) {
    ASSERT_EQ(ScopedConfigFolder::InitAndRefresh(), CfgRefresh::kValuesStored);
    UnInitCfg();
    // The mode is changed while the store is closed, so the restart meets a file that is already
    // read-only.
    ASSERT_EQ(chmod(config_.File("syscfg.db").c_str(), 0444), 0);
    services::BumpConfigStamp(server());
    services::SetConfigValue(server(), "url_lmsg", "new");
    EXPECT_EQ(Restart(), CfgRefresh::kValuesStored);
    UnInitCfg();
    struct stat st {};
    ASSERT_EQ(stat(config_.File("syscfg.db").c_str(), &st), 0);
    // The mask 0222 covers the write bits of owner, group and others; after the refresh none of
    // them may be set, although new values and a new stamp were written.
    EXPECT_EQ(st.st_mode & 0222, 0u);
    EXPECT_EQ(CachedStamp(), std::stoi(services::ConfigStamp(server())));
}

// A cache that refuses the values keeps its old rows and its old stamp, so the next start
// asks again instead of trusting a cache without the new values.
TEST_F(ConfigRefresh, AWriteTheCacheRefusesStoresNoStamp) {
    ASSERT_EQ(ScopedConfigFolder::InitAndRefresh(), CfgRefresh::kValuesStored);
    UnInitCfg();
    const int stamp = CachedStamp();
    int rows = 0;
    {
        // The block closes this connection before the restart, so the store does not compete with
        // it for the file.
        CppSQLite3DB db;
        db.open(config_.File("syscfg.db").c_str());
        rows = db.execScalar("SELECT COUNT(*) FROM config;");
        // The trigger aborts an insert into the config table, while deletes and the param table
        // stay unaffected. The refusal therefore strikes after the old rows have been deleted, the
        // point at which a missing rollback would show.
        db.execDML("CREATE TRIGGER refuse BEFORE INSERT ON config BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    }
    services::SetConfigValue(server(), "url_lmsg", "new");
    services::BumpConfigStamp(server());
    EXPECT_EQ(Restart(), CfgRefresh::kFailed);
    EXPECT_EQ(ScopedConfigFolder::Value("url_lmsg"), "new") << "this run still has the service's values";
    UnInitCfg();
    // An old stamp differs from the service's bumped one, which is what makes the next start fetch
    // the list again.
    EXPECT_EQ(CachedStamp(), stamp);
    CppSQLite3DB db;
    db.open(config_.File("syscfg.db").c_str());
    EXPECT_EQ(db.execScalar("SELECT COUNT(*) FROM config;"), rows) << "the delete was rolled back";
}

// Talks to the service with a bare HTTP client, without the store. The name holds a quote and the
// value holds markup characters, so the XML parses back to the same text only when the attributes
// were escaped; {base} is filled in along the way.
TEST(ConfigService, AnswersTheStampAndAnEscapedUtf8List) {
    ScopedServices services;
    ASSERT_TRUE(services.Started());
    services::ClearConfigValues(services.server());
    services::AddConfigValue(services.server(), "a\"b", "<&>{base}");
    services::SetConfigStamp(services.server(), "123");
    httplib::Client client("127.0.0.1", services.server().HttpPort());
    auto stamp = client.Get(kStampPath);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->body, "123");
    auto list = client.Get(kListPath);
    ASSERT_TRUE(list);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(list->body.c_str())) << list->body;
    pugi::xml_node item = doc.document_element().first_child();
    EXPECT_STREQ(item.attribute("cfgname").value(), "a\"b");
    EXPECT_EQ(std::string(item.attribute("cfgvalue").value()), "<&>" + services.BaseUrl());
}

// A state file kept from an earlier run: the delivery keys that still hold the old defaults
// move to the delivery service's path and the stamp moves on; a value set by hand stays.
TEST(ConfigService, AKeptStateFileMovesTheDeliveryDefaults) {
    // The folder is declared before both hosts because it has to outlast them: the second one
    // opens the state file that the first one left.
    platform::testing::ScopedTempFolder folder;
    services::ServerOptions options = services::testing::TestOptions();
    options.stateDb = folder.Path() + "/services.db";
    std::string stamp;
    {
        ScopedServices first(options);
        ASSERT_TRUE(first.Started());
        services::SetConfigValue(first.server(), "url_request_email_task", "{base}/request_email_task.php");
        services::SetConfigValue(first.server(), "url_request_email_track", "{base}/request_email_track.php");
        services::SetConfigValue(first.server(), "url_request_email_addtpl", "{base}/mine.php");
        stamp = services::ConfigStamp(first.server());
    }
    ScopedServices second(options);
    ASSERT_TRUE(second.Started());
    std::map<std::string, std::string> values;
    // These are the stored values, with {base} still in place. It is filled in only for an answer,
    // which lets a kept state file work on other ports.
    for (const auto& [name, value] : services::ConfigValues(second.server())) values[name] = value;
    EXPECT_EQ(values["url_request_email_task"], "{base}/maildelivery/api.php");
    EXPECT_EQ(values["url_request_email_track"], "{base}/maildelivery/api.php");
    EXPECT_EQ(values["url_request_email_addtpl"], "{base}/mine.php");
    EXPECT_EQ(values["url_request_email_addcate"], "{base}/maildelivery/api.php");
    EXPECT_EQ(values["url_request_email_msg"], "{base}/request_email_msg.php");
    EXPECT_EQ(values["url_news_case_more"], "{base}/news_case_more.php");
    // Two keys were moved but the stamp rises by one, so the whole move counts as a single change
    // for clients.
    EXPECT_EQ(std::atoi(services::ConfigStamp(second.server()).c_str()), std::atoi(stamp.c_str()) + 1);
}

// A second start of the services (a kept state file, new ports, the settings pointed at them,
// as ./run.sh does) or another service with the same stamp: the fresh values replace the
// cached addresses at once; the cache serves only when the service cannot be reached.
TEST(ConfigCache, FreshAddressesReplaceTheCacheOfAnotherRun) {
    struct Case {
        const char* name;
        bool keptState;  // the second service runs on the first one's state file
    };
    const Case cases[] = {{"the same state on new ports", true}, {"another service with an equal stamp", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        corekit::testing::ScopedRuntime runtime;
        ScopedConfigFolder config;
        platform::testing::ScopedTempFolder state;
        services::ServerOptions options = services::testing::TestOptions();
        // Without a state file the second service starts from fresh defaults and shares nothing
        // with the first one, yet its stamp comes out equal.
        if (c.keptState) options.stateDb = state.Path() + "/services.db";
        auto hostOf = [](services::Server& server) { return "127.0.0.1:" + std::to_string(server.HttpPort()); };
        std::string firstStamp;
        int firstPort = 0;
        {
            ScopedServices first(options);
            ASSERT_TRUE(first.Started());
            config.WriteSettings("<debug>0</debug>", hostOf(first.server()));
            ASSERT_EQ(ScopedConfigFolder::InitAndRefresh(), CfgRefresh::kValuesStored);
            firstStamp = services::ConfigStamp(first.server());
            firstPort = first.server().HttpPort();
            // The store is closed while the first service still runs. Its cache now holds the
            // first run's addresses, which the second part must replace.
            UnInitCfg();
        }
        // The kept port is taken meanwhile: the second run has to move.
        services::testing::HeldPort held(firstPort);
        // If the port could not be taken, the second service might get the same address again and
        // the test would prove nothing.
        ASSERT_TRUE(held.Held());
        ScopedServices second(options);
        ASSERT_TRUE(second.Started());
        if (!c.keptState) {
            // An equal stamp is the condition under test here: comparing stamps alone would make
            // the client keep the addresses of a service that is gone.
            ASSERT_EQ(services::ConfigStamp(second.server()), firstStamp) << "the stamps meet";
        }
        config.WriteSettings("<debug>0</debug>", hostOf(second.server()));
        EXPECT_EQ(ScopedConfigFolder::InitAndRefresh(), CfgRefresh::kValuesStored);
        EXPECT_EQ(ScopedConfigFolder::Value("url_lmsg"), second.BaseUrl() + "/lmsg.php");
        EXPECT_EQ(ScopedConfigFolder::Value("upload_srv_port"), std::to_string(second.server().UploadPort()));
        UnInitCfg();

        // The next start with the service stopped: the cache, which now holds these addresses.
        second.server().Stop();
        // The result is kFailed, yet the second run's address is read, so the earlier refresh must
        // have written it to the file and not only to memory.
        EXPECT_EQ(ScopedConfigFolder::InitAndRefresh(), CfgRefresh::kFailed);
        EXPECT_EQ(ScopedConfigFolder::Value("url_lmsg"), second.BaseUrl() + "/lmsg.php");
        UnInitCfg();
    }
}

// The service's stamp moves on when the addresses it fills in differ from those of the run
// that last answered, so a client of the same host refetches; a new state file starts at 1.
TEST(ConfigService, TheStampFollowsTheAddressesOfTheRun) {
    platform::testing::ScopedTempFolder folder;
    services::ServerOptions options = services::testing::TestOptions();
    options.stateDb = folder.Path() + "/services.db";
    // Takes the stamp over HTTP, as a client does, and turns a missing answer into text that
    // equals no expected stamp.
    auto stampOf = [](services::Server& server) {
        httplib::Client client("127.0.0.1", server.HttpPort());
        auto r = client.Get(kStampPath);
        return r ? r->body : std::string("<none>");
    };
    int firstPort = 0;
    {
        ScopedServices first(options);
        ASSERT_TRUE(first.Started());
        EXPECT_EQ(stampOf(first.server()), "1");
        EXPECT_EQ(stampOf(first.server()), "1") << "the same run keeps its stamp";
        // The port is kept beyond the block, whose end stops the host and frees the port for the
        // next run.
        firstPort = first.server().HttpPort();
    }
    {
        ScopedServices again(options);
        ASSERT_TRUE(again.Started());
        // A fatal check, because the unchanged stamp expected next only makes sense when the
        // address is unchanged too.
        ASSERT_EQ(again.server().HttpPort(), firstPort) << "the state file's port was free again";
        EXPECT_EQ(stampOf(again.server()), "1") << "the same addresses keep the stamp";
    }
    // Another program holds the port: the run moves and the stamp with it.
    services::testing::HeldPort held(firstPort);
    // The port can be held only now that the previous host has been destroyed, and it stays held
    // to the end of the test.
    ASSERT_TRUE(held.Held());
    ScopedServices second(options);
    ASSERT_TRUE(second.Started());
    EXPECT_NE(second.server().HttpPort(), firstPort);
    // The move to a new port takes the stamp from 1 to 2. Asking again still gives 2, so the stamp
    // counts changes of address and not requests.
    EXPECT_EQ(stampOf(second.server()), "2");
    EXPECT_EQ(stampOf(second.server()), "2");
}

}  // namespace
