#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "corekit/md5.h"
#include "outside/services/config_service.h"
#include "palbook/rules.h"
#include "palbook/tests/client_fixture.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/net/posix_io.h"
#include "platform/testing/html_loopback_site.h"
#include "veneer/skin.h"

namespace palbook {
namespace {

namespace fs = std::filesystem;

using testing::Md5;

// The service's face and leave-message addresses point at a loopback site of the test's.
class FacesTest : public testing::PalbookClientTest {
protected:
    bool MakeAtStart() override { return false; }
    void SetUp() override {
        PalbookClientTest::SetUp();
        services::SetConfigValue(bed.server(), "url_query_userface", site.Url("/face"));
        services::SetConfigValue(bed.server(), "url_upload_userface", site.Url("/upface"));
        services::SetConfigValue(bed.server(), "url_lmsg", site.Url("/lmsg"));
        UseConfigService();
        char sid[256] = {};
        SS_GetSessionId(sid, sizeof(sid));
        session = QueryEncode(sid);
    }
    std::string FaceQuery(int uid) { return "/face?sessionid=" + session + "&uid=" + std::to_string(uid); }
    // The service's answer for `uid`: a custom face at `url`, stamped t1, with the digest given.
    void AnswerCustomFace(int uid, const std::string& url, const std::string& md5) {
        site.Add(FaceQuery(uid), "text/xml",
                 "<lmr><fid>0</fid><uid>" + std::to_string(uid) + "</uid><last_time>t1</last_time><url>" + url +
                     "</url><md5>" + md5 + "</md5></lmr>");
    }
    std::string Own() { return folder.Path() + "/skins/user/" + std::to_string(a); }

    view_test::LoopbackSite site;
    std::string session;
};

TEST_F(FacesTest, ASystemFaceIsAppliedWithoutADownload) {
    site.Add(FaceQuery(b), "text/xml", "<lmr><fid>3</fid><uid>" + std::to_string(b) + "</uid></lmr>");
    Make();  // the worker asks for every friend's face at start
    const std::string path = folder.Path() + "/skins/user/sysfaces/3.png";
    EXPECT_TRUE(Heard("SetFriendIcon " + std::to_string(b) + " " + path));
    EXPECT_TRUE(Logged("palaver updatelogo " + std::to_string(b)));
    int fid = -1;
    CString last;
    ASSERT_EQ(GetFriendLogoInfo(a, b, &fid, last), 1);
    EXPECT_EQ(fid, 3);
    EXPECT_FALSE(fs::exists(Own() + "/temp"));

    // The seven flash ticks of a new friend ask once while the first query runs.
    const size_t before = Window().FaceRequests();
    for (int tick = 0; tick < 7; ++tick) Window().QueryFace(c);
    EXPECT_EQ(Window().FaceRequests(), before + 1);
}

TEST_F(FacesTest, ACustomFaceIsVerifiedBeforeItReplacesTheOldOne) {
    const std::string picture = "\x89PNG pretend picture";
    site.Add("/pics/bert.png", "image/png", picture);
    const std::string id = std::to_string(b);
    AnswerCustomFace(b, site.Url("/pics/bert.png"), Md5(picture) + "0");  // a wrong digest
    Make();
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return fs::exists(Own() + "/temp/" + id + ".png"); }));
    platform::ui::PumpUntil([&] { return Window().FaceRequests() == 0; });
    EXPECT_FALSE(fs::exists(Own() + "/" + id + ".png"));
    EXPECT_TRUE(parts.Starting("palaver updatelogo").empty());

    // The right digest: copied, indexed, shown everywhere.
    AnswerCustomFace(b, site.Url("/pics/bert.png"), Md5(picture));
    Window().QueryFace(b);
    EXPECT_TRUE(Logged("palaver updatelogo " + id));
    EXPECT_TRUE(Heard("SetFriendIcon " + id + " " + Own() + "/" + id + ".png"));
    std::ifstream copied(Own() + "/" + id + ".png", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copied), {}), picture);
    int fid = -1;
    CString last;
    ASSERT_EQ(GetFriendLogoInfo(a, b, &fid, last), 1);
    EXPECT_EQ(fid, 0);
    EXPECT_STREQ(static_cast<const char*>(last), "t1");
}

// A program folder whose name holds Chinese and a character GBK lacks: the face is fetched into
// its temp folder, verified, copied and shown by the suite's (code page 936) name.
class FacesInHardFolderTest : public FacesTest {
protected:
    void SetUp() override {
        program = folder.Path() + "/" + platform::Cp936ToUtf8("程序😀");
        ASSERT_TRUE(fs::create_directories(program));
        platform::SetProgramFolderOverride(program);
        FacesTest::SetUp();
    }
    std::string ProgramPath() const override { return program; }
    std::string program;
};

TEST_F(FacesInHardFolderTest, ACustomFaceIsCopiedAndShown) {
    const std::string picture = "\x89PNG pretend picture";
    site.Add("/pics/bert.png", "image/png", picture);
    const std::string id = std::to_string(b);
    AnswerCustomFace(b, site.Url("/pics/bert.png"), Md5(picture));
    Make();
    const std::string own = "/skins/user/" + std::to_string(a) + "/" + id + ".png";
    EXPECT_TRUE(Heard("SetFriendIcon " + id + " " + platform::FromNativePath(program) + own));
    std::ifstream copied(program + own, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copied), {}), picture);
}

// Background failures show no box; a name from the service stays a picture in the temp folder.
TEST_F(FacesTest, AFriendsFailedPictureIsOnlyLoggedAndKeepsItsName) {
    const std::string id = std::to_string(b);
    site.Add(FaceQuery(b), "text/xml",
             "<lmr><fid>0</fid><uid>" + id + "</uid><last_time>t2</last_time><url>" + site.Url("/pics/..%2F..%2Fevil.sh") +
                 "</url><md5>00</md5></lmr>");
    site.Add(FaceQuery(a), "text/xml", "<lmr><fid>2</fid><uid>" + std::to_string(a) + "</uid></lmr>");
    Make();
    Window().ShowUserDetails(a);  // the own details: a friend's failure must not reach them
    // The own query, B's query, B's picture and the offline list have all been asked.
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return site.Requests() >= 4 && Window().FaceRequests() == 0; }));
    platform::ui::PumpPending();
    EXPECT_TRUE(parts.Starting("box ").empty());
    EXPECT_FALSE(parts.Has("details face failed"));
    EXPECT_FALSE(fs::exists(Own() + "/temp/" + id + ".sh"));
    for (const auto& entry : fs::recursive_directory_iterator(folder.Path()))
        EXPECT_EQ(entry.path().filename().string().find("evil"), std::string::npos) << entry.path();
}

TEST_F(FacesTest, TheOwnFacesUpdateSendsAnEncodedQuery) {
    Make();
    const std::string local = folder.Path() + "/mine.png";
    std::ofstream(local, std::ios::binary) << "my picture";
    const std::string remote = "http://pics.test/a&b.png?q=1#f";
    site.Add("/upface?sessionid=" + session + "&fid=0&url=" + QueryEncode(remote) + "&md5=" + Md5("my picture"), "text/xml", "<ok/>");
    Window().ShowUserDetails(a);
    Window().UpdateSelfImg(0, remote.c_str(), local.c_str());
    EXPECT_TRUE(Logged("details face updated"));
    EXPECT_EQ(QueryEncode(remote), "http%3A%2F%2Fpics.test%2Fa%26b.png%3Fq%3D1%23f");
}

TEST_F(FacesTest, OfflineMessagesBecomeChatTextsOfTheirSenders) {
    const std::string id = std::to_string(b);
    const std::string first = ChatBody("留言一"), second = ChatBody("留言二");
    site.Add("/files/one.txt", "text/plain", first);
    site.Add("/files/..%2F..%2Ftwo.txt", "text/plain", second);
    site.Add("/lmsg?type=1&to=" + std::to_string(a) + "&sessionid=" + session, "text/xml",
             "<lmr><row><from>" + id + "</from><to>" + std::to_string(a) + "</to><date>2026-12-14 10:00:00</date><url>" +
                 site.Url("/files/one.txt") + "</url><md5>" + Md5(first) + "</md5></row><row><from>" + id + "</from><to>" +
                 std::to_string(a) + "</to><date>2026-12-14 10:05:00</date><url>" + site.Url("/files/..%2F..%2Ftwo.txt") +
                 "</url><md5>" + Md5(second) + "</md5></row></lmr>");
    Make();
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return parts.Starting("palaver promsgchatcome").size() == 2; }));
    std::tm when{};
    when.tm_year = 126, when.tm_mon = 11, when.tm_mday = 14, when.tm_hour = 10, when.tm_isdst = -1;
    const std::string at = std::to_string(std::mktime(&when));
    std::vector<std::string> handed = parts.Starting("palaver promsgchatcome");
    std::sort(handed.begin(), handed.end());
    EXPECT_EQ(handed[0], "palaver promsgchatcome " + id + "|" + at + "|" + first);
    EXPECT_EQ(handed[1].find("palaver promsgchatcome " + id + "|"), 0u);
    EXPECT_NE(handed[1].find(second), std::string::npos);
    // Both files stayed inside recv.
    EXPECT_TRUE(fs::exists(folder.Path() + "/users/image/recv/one.txt"));
    EXPECT_TRUE(fs::exists(folder.Path() + "/users/image/recv/_%2F_%2Ftwo.txt"));
}

// A service that takes the connections and never answers: the teardown meets every face
// query, the offline list and the worker's queries still under way.
class SilentServiceTest : public testing::PalbookClientTest {
protected:
    bool MakeAtStart() override { return false; }
};

TEST_F(SilentServiceTest, TheTeardownStopsRequestsInFlight) {
    int port = 0;
    const int silent = platform::net::OpenLoopbackListener(0, 64, &port);
    ASSERT_GE(silent, 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(port);
    services::SetConfigValue(bed.server(), "url_query_userface", url + "/face");
    services::SetConfigValue(bed.server(), "url_lmsg", url + "/lmsg");
    UseConfigService();
    auto bert = bed.SignIn("bert", "pw-bert");
    ASSERT_NE(bert, nullptr);
    Make();
    for (int id = 20000; id < 20040; ++id) Window().QueryFace(id);
    for (int i = 0; i < 20; ++i) plugin->Panel()->PostMsg(328724, 0, 0);  // the list loaded again
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return Window().FaceRequests() >= 40; }));
    EXPECT_EQ(Window().OfflineDownloads(), 0u);  // the list itself is still asked
    plugin.reset();
    platform::ui::PumpPending();
    close(silent);
}

}  // namespace
}  // namespace palbook
