// Faces and offline messages end to end against the local services' own endpoints (the
// addresses the configuration service hands out, nothing replaced).
#include <gtest/gtest.h>

#include <httplib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "corekit/md5.h"
#include "outside/services/face_service.h"
#include "outside/services/leave_service.h"
#include "outside/services/test_controls.h"
#include "palbook/rules.h"
#include "veneer/skin.h"
#include "palbook/tests/client_fixture.h"

namespace palbook {
namespace {

namespace fs = std::filesystem;

using testing::Md5;

class ServiceFacesTest : public testing::PalbookClientTest {
protected:
    bool MakeAtStart() override { return false; }
    void SetUp() override {
        PalbookClientTest::SetUp();
        UseConfigService();
    }
    std::string Own() { return folder.Path() + "/skins/user/" + std::to_string(a); }
    std::string Get(const std::string& path) {
        httplib::Client http(bed.server().BaseUrl());
        auto r = http.Get(path.c_str());
        return r && r->status == 200 ? r->body : std::string("<failed>");
    }
};

TEST_F(ServiceFacesTest, SystemAndCustomFacesFromTheService) {
    const std::string id = std::to_string(b);
    services::SetUserFace(bed.server(), b, services::UserFace{3, "", "", ""});
    Make();  // the worker asks for every friend's face at start
    EXPECT_TRUE(Heard("SetFriendIcon " + id + " " + folder.Path() + "/skins/user/sysfaces/3.png"));
    EXPECT_FALSE(fs::exists(Own() + "/temp"));

    // A custom picture served by the services: downloaded, verified, copied, indexed.
    const std::string picture = Get("/faces/10002.png");
    ASSERT_EQ(picture.substr(0, 4), "\x89PNG");
    services::SetUserFace(bed.server(), b,
                          services::UserFace{0, "t9", bed.server().BaseUrl() + "/faces/10002.png", Md5(picture)});
    Window().QueryFace(b);
    EXPECT_TRUE(Heard("SetFriendIcon " + id + " " + Own() + "/" + id + ".png"));
    std::ifstream copied(Own() + "/" + id + ".png", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copied), {}), picture);
    int fid = -1;
    CString last;
    ASSERT_EQ(GetFriendLogoInfo(a, b, &fid, last), 1);
    EXPECT_EQ(fid, 0);
    EXPECT_STREQ(static_cast<const char*>(last), "t9");
}

// The own picture that cannot be fetched tells the user the operation failed.
TEST_F(ServiceFacesTest, TheOwnPictureThatCannotBeFetchedSaysTheOperationFailed) {
    const std::string missing = bed.server().BaseUrl() + "/faces/no-such-face.png";
    services::SetUserFace(bed.server(), a, services::UserFace{0, "t2", missing, Md5("never served")});
    Make();
    Window().QueryFace(a);
    EXPECT_TRUE(Logged("box 操作失败"));
    EXPECT_FALSE(fs::exists(Own() + "/" + std::to_string(a) + ".png"));
}

// The own face's update arrives at the service as it was given, and the next query answers it.
TEST_F(ServiceFacesTest, TheOwnUpdateIsStoredAsGiven) {
    Make();
    const std::string local = folder.Path() + "/mine.png";
    std::ofstream(local, std::ios::binary) << "my picture";
    const std::string remote = "http://pics.test/a&b.png?q=1#f";
    Window().ShowUserDetails(a);
    Window().UpdateSelfImg(0, remote.c_str(), local.c_str());
    EXPECT_TRUE(Logged("details face updated"));
    services::UserFace face;
    ASSERT_TRUE(services::StoredUserFace(bed.server(), a, &face));
    EXPECT_EQ(face.fid, 0);
    EXPECT_EQ(face.url, remote);
    EXPECT_EQ(face.md5, Md5("my picture"));
}

// Two waiting messages become chat texts of their sender at their times; once fetched, the
// service lists them no more, so the next sign-in does not bring them again.
TEST_F(ServiceFacesTest, OfflineMessagesAreDeliveredOnce) {
    const std::string id = std::to_string(b);
    const std::string first = ChatBody("留言一"), second = ChatBody("留言二");
    ASSERT_TRUE(services::SeedLeaveMessage(bed.server(), b, a, "2026-12-14 10:00:00", "one.txt", first));
    ASSERT_TRUE(services::SeedLeaveMessage(bed.server(), b, a, "2026-12-14 10:05:00", "..\\..\\two.txt", second));
    char sid[256] = {};
    SS_GetSessionId(sid, sizeof(sid));
    const std::string list = "/lmsg.php?type=1&to=" + std::to_string(a) + "&sessionid=" + QueryEncode(sid);
    const std::string waiting = Get(list);
    size_t rows = 0;
    for (size_t at = waiting.find("<row>"); at != std::string::npos; at = waiting.find("<row>", at + 1)) ++rows;
    ASSERT_EQ(rows, 2u) << waiting;
    Make();
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return parts.Starting("palaver promsgchatcome").size() == 2; }));
    std::tm when{};
    when.tm_year = 126, when.tm_mon = 11, when.tm_mday = 14, when.tm_hour = 10, when.tm_isdst = -1;
    std::vector<std::string> handed = parts.Starting("palaver promsgchatcome");
    std::sort(handed.begin(), handed.end());
    EXPECT_EQ(handed[0], "palaver promsgchatcome " + id + "|" + std::to_string(std::mktime(&when)) + "|" + first);
    when.tm_min = 5;
    EXPECT_EQ(handed[1], "palaver promsgchatcome " + id + "|" + std::to_string(std::mktime(&when)) + "|" + second);
    EXPECT_TRUE(fs::exists(folder.Path() + "/users/image/recv/one.txt"));
    EXPECT_TRUE(fs::exists(folder.Path() + "/users/image/recv/two.txt")) << "named inside recv";
    EXPECT_TRUE(platform::ui::PumpUntil([&] { return Get(list).find("<row>") == std::string::npos; }))
        << Get(list);
}

// Messages left one after another reach the chat in that order, whichever of their downloads
// ends first: here the oldest one's text comes last.
TEST_F(ServiceFacesTest, OfflineMessagesReachTheChatInTheOrderTheyWereLeft) {
    constexpr int kMessages = 10;
    std::vector<std::string> bodies;
    for (int i = 0; i < kMessages; ++i) {
        bodies.push_back(ChatBody("留言" + std::to_string(i)));
        ASSERT_TRUE(services::SeedLeaveMessage(bed.server(), b, a, "2026-12-14 10:0:" + std::to_string(i),
                                               "m" + std::to_string(i) + ".txt", bodies.back()));
    }
    char sid[256] = {};
    SS_GetSessionId(sid, sizeof(sid));
    const std::string waiting = Get("/lmsg.php?type=1&to=" + std::to_string(a) + "&sessionid=" + QueryEncode(sid));
    const size_t url = waiting.find("<url>"), end = waiting.find("</url>");
    ASSERT_NE(end, std::string::npos) << waiting;
    const std::string first = waiting.substr(url + 5, end - url - 5);
    ASSERT_NE(first.find("/m0.txt"), std::string::npos) << waiting;
    services::ScriptedReply slow = services::ScriptedReply::Of(200, bodies[0]);
    slow.delayBeforeHeadersMs = 1500;
    bed.server().Controls().Script(first.substr(first.find("/lmsg/")), slow, 1);
    Make();
    ASSERT_TRUE(platform::ui::PumpUntil(
        [&] { return parts.Starting("palaver promsgchatcome").size() == static_cast<size_t>(kMessages); }, 30000));
    std::vector<std::string> handed;
    for (const std::string& call : parts.Starting("palaver promsgchatcome"))
        handed.push_back(call.substr(call.rfind('|') + 1));
    EXPECT_EQ(handed, bodies);
}

// The service lists waiting messages a page at a time and says when more wait: once a page's
// messages have arrived the next page is asked for, until every message has come, once each.
TEST_F(ServiceFacesTest, OfflineMessagesComeAPageAtATime) {
    constexpr size_t kMessages = 60;  // past the service's page of 50
    for (size_t i = 0; i < kMessages; ++i)
        ASSERT_TRUE(services::SeedLeaveMessage(bed.server(), b, a, "2026-12-14 10:00:00",
                                               "page" + std::to_string(i) + ".txt", ChatBody("留言" + std::to_string(i))));
    Make();
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return parts.Starting("palaver promsgchatcome").size() == kMessages; }));
    std::vector<std::string> handed = parts.Starting("palaver promsgchatcome");
    std::sort(handed.begin(), handed.end());
    EXPECT_EQ(std::unique(handed.begin(), handed.end()), handed.end()) << "each message once";
    char sid[256] = {};
    SS_GetSessionId(sid, sizeof(sid));
    const std::string list = "/lmsg.php?type=1&to=" + std::to_string(a) + "&sessionid=" + QueryEncode(sid);
    EXPECT_TRUE(platform::ui::PumpUntil([&] { return Get(list).find("<row>") == std::string::npos; })) << Get(list);
}

}  // namespace
}  // namespace palbook
