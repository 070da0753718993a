// The posting service as Poster reads it: base address setting, request addresses, replies.
#include <gtest/gtest.h>

#include <fstream>

#include "outside/services/poster_service.h"
#include "platform/testing/temp_folder.h"
#include "poster/poster_service_client.h"

namespace {

using poster::TPosterService;

TEST(PosterServiceClient, BaseAddressComesFromTheProgramFoldersSettings) {
    platform::testing::ScopedTempFolder folder;
    const std::string base = folder.Path() + "/";
    EXPECT_EQ(TPosterService::BaseFromSettings(base), "");
    std::ofstream(base + "syscfg.xml") << "<?xml version=\"1.0\"?><lmr><param><debug>0</debug>"
                                          "<poster_url> http://127.0.0.1:8730/poster </poster_url></param></lmr>";
    EXPECT_EQ(TPosterService::BaseFromSettings(base), "http://127.0.0.1:8730/poster/");
}

TEST(PosterServiceClient, EveryQueryValueIsEncoded) {
    TPosterService service("http://h/p/", "a&b=c");
    EXPECT_EQ(service.UserInfoUrl(), "http://h/p/UserInfo?SessionID=a%26b%3Dc");
    EXPECT_EQ(service.DocumentUrl(1), "http://h/p/document?SessionID=a%26b%3Dc&Page=1");
    EXPECT_EQ(service.SitePackUrl(), "http://h/p/sitepack?SessionID=a%26b%3Dc");
    EXPECT_EQ(service.ScriptUrl(12), "http://h/p/site_12.xml");
    EXPECT_EQ(service.ResultUrl(5, "http://t/x?a=1&docid=9&typeid=3"),
              "http://h/p/resulturl?SessionID=a%26b%3Dc&docid=5&url=http%3A%2F%2Ft%2Fx%3Fa%3D1%26docid%3D9%26typeid%3D3"
              "&typeid=0");
}

TEST(PosterServiceClient, UserInformationReplies) {
    struct Case {
        const char* reply;
        bool xml;
        int id;
        const char* company;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\" encoding=\"GBK\"?><userinfo><result>200</result><id>42</id><company>公司</company>"
         "<name/></userinfo>",
         true, 42, "公司"},
        {"<userinfo><result>403</result><id>42</id></userinfo>", true, -1, ""},
        {"<userinfo><result>200</result><id>x</id></userinfo>", true, -1, ""},
        {"<html>busy</html>", false, -1, ""},
        {"not xml at all", false, -1, ""},
        {"", false, -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        int id = 0;
        poster::TUserInfo info;
        EXPECT_EQ(TPosterService::ParseUserInfo(c.reply, &id, &info), c.xml);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(info.company, c.company);
    }
}

TEST(PosterServiceClient, DocumentsAndPacksOfTheDemoData) {
    std::vector<poster::TPosterDocument> docs;
    ASSERT_TRUE(TPosterService::ParseDocuments(services::PosterService::DemoDocuments(), &docs));
    ASSERT_EQ(docs.size(), 3u);
    EXPECT_EQ(docs[0].id, 101);
    EXPECT_EQ(docs[0].title, "新品发布：节能灯");
    EXPECT_EQ(docs[0].body, "<p>第一行<br>第二行&nbsp;价格 $5 } 起</p>");
    EXPECT_EQ(docs[0].url, "{base}/own/101") << "the service's own address, filled in as it is sent";
    EXPECT_EQ(docs[1].url, "");
    EXPECT_FALSE(TPosterService::ParseDocuments("", &docs));

    std::vector<poster::TSitePack> packs;
    ASSERT_TRUE(TPosterService::ParseSitePacks(services::PosterService::DemoSitePacks(), &packs));
    ASSERT_EQ(packs.size(), 4u);
    EXPECT_EQ(packs[0].name, "空站点包");
    EXPECT_TRUE(packs[0].sites.empty());
    EXPECT_EQ(packs[1].sites.size(), 3u);
    EXPECT_EQ(packs[2].sites.size(), 12u);
    ASSERT_EQ(packs[3].sites.size(), 3u);
    EXPECT_EQ(packs[3].sites[1].name, "坏站点");
    EXPECT_EQ(packs[3].sites[1].id, "x1");
}

}  // namespace
