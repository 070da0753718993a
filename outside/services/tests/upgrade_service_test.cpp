// The upgrade service: the information reply by baseline, packages and installer, and faults.
#include <gtest/gtest.h>

#include <httplib.h>

#include "corekit/md5.h"
#include "outside/services/testing/services_fixture.h"
#include "outside/services/upgrade_service.h"

namespace services {
namespace {

// Runs the upgrade service inside a real local server and talks to it over HTTP, as a client
// would. Each test starts its own server, registers packages straight on the server object, then
// checks replies by body and status. The server also counts requests per path, and those counts
// are read at the end, so adding or removing a request in a test changes the expected totals.
std::string Md5(const std::string& bytes) {
    // 32 hex digits plus the terminating zero, which the zero fill supplies.
    char digest[33] = {};
    corekit::CMd5Gen::Gen(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<int>(bytes.size()), digest);
    return digest;
}

TEST(UpgradeService, OffersPackagesAboveTheBaselineAndServesThem) {
    testing::ScopedServices services;
    ASSERT_TRUE(services.Started());
    Server& s = services.server();
    httplib::Client client("127.0.0.1", s.HttpPort());

    auto info = client.Get("/requpgradeinfo.php?baseline=1");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->body, "-1");

    AddUpgradePackage(s, {"p1.zip", "PK-one", "1.10", 2, 3, "first & <best>", 100, ""});
    // The fifth field is the highest baseline served: 2 is within p1's 3 but past p2's 1.
    AddUpgradePackage(s, {"p2.zip", "PK-two", "1.10", 3, 1, "second", 200, "0123"});
    info = client.Get("/requpgradeinfo.php?baseline=2");
    ASSERT_TRUE(info);
    EXPECT_EQ(LastUpgradeBaseline(s), 2);
    // Refers into info, so info must not be assigned again while body is in use.
    const std::string& body = info->body;
    EXPECT_NE(body.find("url=\"" + s.BaseUrl() + "/upgrade/p1.zip\""), std::string::npos) << body;
    EXPECT_NE(body.find("md5=\"" + Md5("PK-one") + "\""), std::string::npos);
    // The ampersand must be escaped before the angle brackets, or &lt; would turn into &amp;lt;.
    EXPECT_NE(body.find("udesc=\"first &amp; &lt;best&gt;\""), std::string::npos);
    EXPECT_EQ(body.find("p2.zip"), std::string::npos) << "p2 is only for baselines up to 1";

    auto package = client.Get("/upgrade/p1.zip");
    ASSERT_TRUE(package);
    EXPECT_EQ(package->body, "PK-one");
    FailUpgradeDownloads(s, 1);
    package = client.Get("/upgrade/p1.zip");
    ASSERT_TRUE(package);
    EXPECT_EQ(package->status, 503);
    EXPECT_EQ(client.Get("/upgrade/none.zip")->status, 404);
    // One served and one failed with 503: a failed download counts too.
    EXPECT_EQ(UpgradeRequestCount(s, "/upgrade/p1.zip"), 2);

    SetUpgradeInstaller(s, "installer bytes");
    EXPECT_EQ(client.Get("/download/LMRSetup.exe")->body, "installer bytes");
    SetUpgradeReply(s, std::string("<html>busy"));
    EXPECT_EQ(client.Get("/requpgradeinfo.php?baseline=1")->body, "<html>busy");
    // Baselines 1, 2 and 1 again; the scripted reply is counted like the others.
    EXPECT_EQ(UpgradeRequestCount(s, "/requpgradeinfo.php"), 3);
}

// Anyone may ask for any name: names without a package share one count instead of a row each.
TEST(UpgradeService, NamesWithoutAPackageShareOneCount) {
    testing::ScopedServices services;
    ASSERT_TRUE(services.Started());
    Server& s = services.server();
    AddUpgradePackage(s, {"p1.zip", "PK-one", "1.10", 2, 3, "first", 100, ""});
    httplib::Client client("127.0.0.1", s.HttpPort());
    const std::string name(2000, 'z');
    for (int i = 0; i < 300; ++i) {
        // The number appended makes 300 distinct names, each over 2000 characters.
        auto r = client.Get("/upgrade/" + name + std::to_string(i));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 404);
    }
    ASSERT_TRUE(client.Get("/upgrade/p1.zip"));
    // The bare folder path is the key of the shared count.
    EXPECT_EQ(UpgradeRequestCount(s, "/upgrade/"), 300);
    EXPECT_EQ(UpgradeRequestCount(s, "/upgrade/" + name + "0"), 0);
    EXPECT_EQ(UpgradeRequestCount(s, "/upgrade/p1.zip"), 1);
}

}  // namespace
}  // namespace services
