/*
 * Runs the application list service in-process and checks over HTTP what a client would receive:
 * the XML list, the icons and archives its URLs point at, and the pages opened with a session. The
 * fixture starts the host, signs the demo user in through the frame client, and passes that
 * session id to the list request. Tests switch the list either by calling the server object
 * directly or by posting to the test control address. The list variant belongs to the host, so a
 * switch lasts until the next one or until the fixture ends.
 */
#include "outside/services/app_service.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>
#include <strings.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "corekit/md5.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/gfx/pictures/picture_codecs.h"
#include "outside/services/server.h"
#include "outside/services/testing/frame_client.h"
#include "outside/services/testing/services_fixture.h"

namespace {

using services::testing::ScopedServices;

// The digest buffer starts zeroed and is returned as a C string, so the result ends at the first
// zero byte. The input goes in by pointer and length, which lets PNG and zip bodies with embedded
// zeros hash in full.
std::string Md5(const std::string& data) {
    char digest[64] = {};
    corekit::CMd5Gen::Gen(reinterpret_cast<const BYTE*>(data.data()), static_cast<int>(data.size()), digest);
    return digest;
}

class AppEndpoints : public ::testing::Test {
protected:
    // The fatal assertions stop a test before its body when the host or the sign-in failed, since
    // an empty session would make later list requests fail for an unrelated reason.
    void SetUp() override {
        ASSERT_TRUE(services_.Started());
        services::SetAppModuleFolder(services_.server(), SERVICES_PROGRAM_DIR);
        session_ = im_.SignIn("zhangwei", "demo1234").Text("session");
        ASSERT_FALSE(session_.empty());
    }
    // A request without any HTTP answer gives status -1 and a placeholder body, so a dead
    // connection shows up as a failed comparison and not as a null dereference.
    std::string Get(const std::string& path, int* status = nullptr) {
        auto r = http_.Get(path.c_str());
        if (status) *status = r ? r->status : -1;
        return r ? r->body : std::string("<no answer>");
    }
    // The returned nodes are handles into the caller's document, so that document has to outlive
    // them. A reply that doesn't parse is recorded as a failure and yields an empty vector.
    std::vector<pugi::xml_node> Apps(pugi::xml_document& doc) {
        EXPECT_TRUE(doc.load_string(Get("/request_lmr_plugin.php?sid=" + session_).c_str()));
        std::vector<pugi::xml_node> apps;
        for (pugi::xml_node a : doc.child("lmr").child("applist").children("app")) apps.push_back(a);
        return apps;
    }
    std::string PathOf(const std::string& url) { return url.substr(services_.BaseUrl().size()); }

    // The host is declared before the two clients because their initializers read its port and
    // address, and it is destroyed after them.
    ScopedServices services_;
    services::testing::FrameClient im_{services_.server().ImPort()};
    httplib::Client http_{services_.BaseUrl()};
    std::string session_;
};

// Every icon and archive the lists name is served with the MD5 the list gives, but for the
// update list's two deliberate mismatches (19, 20) and its upper-case MD5s (12).
TEST_F(AppEndpoints, ListedFilesMatchTheirMd5s) {
    // An unknown session gets the bare text -1, not an XML list.
    EXPECT_EQ(Get("/request_lmr_plugin.php?sid=not-a-session"), "-1");
    for (const char* variant : {"demo", "update"}) {
        SCOPED_TRACE(variant);
        ASSERT_TRUE(services::SetAppList(services_.server(), variant));
        pugi::xml_document doc;
        const auto apps = Apps(doc);
        ASSERT_GE(apps.size(), 8u);
        for (pugi::xml_node a : apps) {
            const int id = a.attribute("id").as_int();
            const bool iconWrong = id == 19, moduleWrong = id == 20;
            SCOPED_TRACE(id);
            // Both sides are booleans, so a deliberate mismatch must really mismatch: for id 19
            // the comparison gives false and the expected value is false too. Ignoring case lets
            // the upper-case MD5s pass.
            EXPECT_EQ(strcasecmp(Md5(Get(PathOf(a.attribute("icon_url").value()))).c_str(),
                                 a.attribute("icon_md5").value()) == 0,
                      !iconWrong);
            const std::string module = a.attribute("module_url").value();
            // An application may have no archive, in which case there is nothing to download or
            // compare.
            if (module.empty()) continue;
            EXPECT_EQ(strcasecmp(Md5(Get(PathOf(module))).c_str(), a.attribute("module_md5").value()) == 0,
                      !moduleWrong);
        }
    }
}

// The demo account has, as a real one, a default page application for each marketing page
// (codes 0 to 4): the check's result rows and the main window's page marks each look one up.
TEST_F(AppEndpoints, DemoListHasADefaultApplicationForEveryPage) {
    pugi::xml_document doc;
    std::set<int> pages;
    for (pugi::xml_node a : Apps(doc)) {
        if (a.attribute("isdefault").as_int() != 1) continue;
        EXPECT_EQ(a.attribute("app_type").as_int(), 1) << a.attribute("id").value();
        EXPECT_STRNE(a.attribute("app_name").value(), "") << a.attribute("id").value();
        // The set folds repeated page codes together, so two defaults for one page pass while a
        // missing or extra code fails.
        pages.insert(std::atoi(a.attribute("param").value()));
    }
    EXPECT_EQ(pages, (std::set<int>{0, 1, 2, 3, 4}));
}

// An application's icon carries the first character of its name in white, as the main
// window's tiles do: two applications of different names show different ink.
TEST_F(AppEndpoints, IconsCarryTheirApplicationsCharacter) {
    std::vector<std::vector<bool>> inks;
    for (int id : {1, 2}) {
        SCOPED_TRACE(id);
        const std::string png = Get("/apps/icon/" + std::to_string(id) + ".png");
        platform::gfx::Picture picture;
        ASSERT_TRUE(platform::gfx::codecs::DecodePng(
            {reinterpret_cast<const uint8_t*>(png.data()), png.size()}, picture));
        cairo_surface_t* s = picture.Surface();
        // Cairo requires a flush before the pixels are read directly.
        cairo_surface_flush(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        std::vector<bool> ink;
        int white = 0;
        for (int y = 0; y < picture.Height(); ++y)
            for (int x = 0; x < picture.Width(); ++x) {
                // The stride counts bytes, so it is applied before the cast to 32-bit pixels. The
                // three colour channels are tested and the top byte is ignored; 0xF0 as the lower
                // limit still accepts slightly blended edge pixels.
                const uint32_t p = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
                const bool isWhite = ((p >> 16) & 0xFF) >= 0xF0 && ((p >> 8) & 0xFF) >= 0xF0 && (p & 0xFF) >= 0xF0;
                ink.push_back(isWhite);
                white += isWhite;
            }
        EXPECT_GT(white, 20);
        inks.push_back(ink);
    }
    EXPECT_NE(inks[0], inks[1]);
}

// ./run.sh's bar lists (tabs, tools) open only pages the services serve, with the session
// query dockyard adds to them.
TEST_F(AppEndpoints, EveryAddressOfTheDemoBarListsIsServed) {
    std::ifstream script(SUITE_RUN_SCRIPT);
    ASSERT_TRUE(script) << SUITE_RUN_SCRIPT;
    const std::regex address(R"(\$SITE(/[^|"\s]*))");
    std::set<std::string> paths;
    std::string line;
    while (std::getline(script, line)) {
        // Keeps lines that call write_bar and lines that start with a quote, either at once or
        // after two spaces, as continued arguments do.
        if (line.find("write_bar ") == std::string::npos && line.find("\"") != 0 && line.find("  \"") != 0) continue;
        // Group 1 leaves out the $SITE prefix and ends at a bar, quote or white space:
        // $SITE/a.php|x gives /a.php.
        for (std::sregex_iterator it(line.begin(), line.end(), address), end; it != end; ++it) paths.insert((*it)[1]);
    }
    ASSERT_GE(paths.size(), 2u);
    for (const std::string& path : paths) {
        int status = 0;
        Get(path + "?sign=" + session_, &status);
        EXPECT_EQ(status, 200) << path;
    }
}

TEST_F(AppEndpoints, VariantsSwitchOnlyThroughTheControls) {
    // The order matters: the refused name comes right after the empty list and expects that same
    // list again, which shows that a 400 leaves the current variant in place.
    const struct {
        const char* name;
        int status;
        const char* reply;  // the start of the list's reply afterwards
    } cases[] = {
        {"empty", 200, "<?xml version=\"1.0\" encoding=\"GBK\"?><lmr><applist/></lmr>"},
        {"no-such-list", 400, "<?xml version=\"1.0\" encoding=\"GBK\"?><lmr><applist/></lmr>"},
        {"broken", 200, "\xb7\xfe\xce\xf1\xc6\xf7\xc3\xa6 <applist>"},
        {"demo", 200, "<?xml version=\"1.0\" encoding=\"GBK\"?><lmr><applist><app id=\"1\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = http_.Post((std::string("/_test/applist?name=") + c.name).c_str(), "", "text/plain");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status);
        const std::string reply = Get("/request_lmr_plugin.php?sid=" + session_);
        EXPECT_EQ(reply.rfind(c.reply, 0), 0u) << reply.substr(0, 120);
    }
    // The last id has twelve digits, more than a 32-bit integer holds, and must end in the same
    // 404 as an ordinary unknown id.
    for (const char* unknown : {"/apps/module/corekit.zip", "/apps/icon/999.png", "/apps/icon/123456789012.png"}) {
        int status = 0;
        Get(unknown, &status);
        EXPECT_EQ(status, 404) << unknown;
    }
    // Archives are told apart by name, not only by the binary they pack.
    const std::string climbing = Get("/apps/module/app_escape.zip");
    // Zip headers store entry names uncompressed, so a plain search of the archive bytes finds
    // them.
    EXPECT_NE(climbing.find("../../app_escape.so"), std::string::npos);
    EXPECT_EQ(Get("/apps/module/app_demo_module.zip").find("app_escape"), std::string::npos);

    // Without the test controls the list cannot be switched from outside.
    services::Server plain(services::testing::TestOptions());
    // This host is built without ScopedServices, which would switch the test controls on.
    ASSERT_TRUE(plain.Start());
    httplib::Client other(plain.BaseUrl());
    auto r = other.Post("/_test/applist?name=empty", "", "text/plain");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404);
}

// A valid session is turned into its user number without being echoed. The second request decodes
// to a script tag, which must not come back as markup.
TEST_F(AppEndpoints, OnlineServicePageShowsOnlyTheUserNumber) {
    const std::string signedIn = Get("/online_service.php?sessionid=" + session_);
    EXPECT_NE(signedIn.find("10001"), std::string::npos);
    EXPECT_EQ(signedIn.find(session_), std::string::npos);
    const std::string anonymous = Get("/online_service.php?sessionid=%3Cscript%3E");
    EXPECT_EQ(anonymous.find("<script>"), std::string::npos);
    EXPECT_EQ(anonymous.find("10001"), std::string::npos);
}

}  // namespace
