// The site-script interpreter against the target sites of the local services.
#include <gtest/gtest.h>

#include "outside/services/poster_service.h"
#include "outside/services/test_controls.h"
#include "outside/services/testing/services_fixture.h"
#include "poster/md5_string.h"
#include "poster/poster_text.h"
#include "poster/testing/site_fixture.h"

namespace {

using poster::testing::SiteOnScript;

class PosterSiteTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(services_.Started()); }
    services::PosterService& Service() { return services_.server().Poster(); }
    services::TestControls& Controls() { return services_.server().Controls(); }
    std::string Fill(const std::string& script) const {
        return poster::ReplaceAll(script, "{base}", services_.BaseUrl());
    }
    std::unique_ptr<SiteOnScript> Site(const std::string& script) {
        return std::make_unique<SiteOnScript>(Fill(script), Service().BaseUrl());
    }
    // A script around the given sections and functions, for target site `name`.
    static std::string Script(const std::string& name, const std::string& inner) {
        return "<?xml version=\"1.0\"?>\n<s url=\"{base}/target/" + name + "\" encoding=\"GBK\">" + inner + "</s>";
    }

    services::testing::ScopedServices services_;
};

TEST_F(PosterSiteTest, RegisterLoginAndPostEveryDocument) {
    auto s = Site(services::PosterService::StandardScript(1));
    s->site->Documents().Add(101, "标题<b>一</b>", "第一行<br>第二行&nbsp;x=1&y");
    s->site->Documents().Add(102, "Title 2", "plain");
    EXPECT_TRUE(s->site->RunSection("register"));
    EXPECT_TRUE(s->site->RunSection("login"));
    EXPECT_TRUE(s->site->RunSection("post"));

    const auto accounts = Service().SiteAccounts("s1");
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts.begin()->first, s->site->UserName());
    EXPECT_EQ(accounts.begin()->second, s->site->Password());
    const auto posts = Service().Posts("s1");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].at("title"), "标题一");
    // The converted body keeps its line break inside its own field.
    EXPECT_EQ(posts[0].at("body"), "第一行\r\n第二行 x=1y");
    EXPECT_EQ(posts[0].at("docid"), "101");
    EXPECT_EQ(posts[1].at("docid"), "102");
    ASSERT_EQ(s->site->Results().size(), 2u);
    EXPECT_EQ(s->site->Results()[0].url, services_.BaseUrl() + "/target/s1/t/1");
    EXPECT_EQ(s->site->Results()[0].documentId, 101);
    EXPECT_EQ(s->site->Results()[1].url, services_.BaseUrl() + "/target/s1/t/2");
    EXPECT_EQ(s->site->Results()[1].documentId, 102);
    // Neither the password nor the e-mail's own variable leaks the password into the log.
    for (const std::string& line : s->log) EXPECT_EQ(line.find(s->site->Password()), std::string::npos) << line;
}

TEST_F(PosterSiteTest, ARedirectedLoginKeepsItsCookieAndThePostNeedsIt) {
    const std::string inner =
        "<register action=\"$url$/register\"><para>username=$username$\npassword=$password$</para>"
        "<done>ok id</done></register>"
        "<login action=\"$url$/login?redirect=1&amp;needcookie=1\"><para>username=$username$\npassword=$password$"
        "</para><done>login ok</done></login>"
        "<post action=\"$url$/post\" referer=\"$url$/form\"><para>title=$title$</para><done>ok post</done>"
        "<error>error: .*</error></post>"
        "<badpost action=\"$url$/post\" referer=\"$url$/elsewhere\"><para>title=$title$</para><done>ok post</done>"
        "<error>error: .*</error></badpost>";
    auto s = Site(Script("redir", inner));
    s->site->Documents().Add(1, "t", "b");
    ASSERT_TRUE(s->site->RunSection("register"));
    ASSERT_TRUE(s->site->RunSection("login"));
    EXPECT_FALSE(s->site->RunSection("badpost"));
    EXPECT_EQ(s->site->LastError(), "error: bad referer");
    EXPECT_TRUE(s->site->RunSection("post"));
    EXPECT_EQ(Service().Posts("redir").size(), 1u);

    // Another run has neither cookie.
    auto other = Site(Script("redir", inner));
    other->site->Documents().Add(1, "t", "b");
    other->site->SetAccount(s->site->UserName(), s->site->Password(), "");
    EXPECT_FALSE(other->site->RunSection("login"));
    EXPECT_FALSE(other->site->RunSection("post"));
    EXPECT_EQ(other->site->LastError(), "error: not logged in");
}

TEST_F(PosterSiteTest, DoneAndErrorRules) {
    const std::string inner =
        "<off enable=\"0\" action=\"$url$/fail\"><para>a=1</para></off>"
        "<on enable=\"1\" action=\"$url$/fail\"><para>a=1</para><done>never</done>"
        "<error>error: [a-z ]+</error></on>"
        "<empty action=\"$url$/fail\"><para></para></empty>"
        "<nodone action=\"$url$/register\"><para>username=x1\npassword=p</para></nodone>"
        "<login action=\"$url$/fail\"><para>a=1</para><done>ok</done></login>"
        "<post action=\"$url$/fail\"><para>a=1</para><done>ok</done></post>"
        "<multi action=\"$url$/register?multi=1\"><para>username=m1\npassword=p</para>"
        "<done url=\"$url$/t/$1\">ok id=(\\d+)</done></multi>"
        "<broken action=\"$url$/register\"><para>username=$username$ ${x}</para><done>ok</done></broken>";
    auto s = Site(Script("rules", inner));
    EXPECT_TRUE(s->site->RunSection("off"));
    EXPECT_EQ(Controls().Hits("/target/rules/fail"), 0);
    EXPECT_FALSE(s->site->RunSection("on"));
    EXPECT_EQ(s->site->LastError(), "error: maintenance window");
    EXPECT_FALSE(s->site->RunSection("empty"));  // no body: no request
    EXPECT_EQ(s->site->LastError(), "站点脚本中 empty 没有要发送的内容") << "not the reason of the step before";
    EXPECT_EQ(Controls().Hits("/target/rules/fail"), 1);
    EXPECT_FALSE(s->site->RunSection("nodone"));  // no done text: every reply fails
    EXPECT_EQ(Service().SiteAccounts("rules").size(), 1u);

    auto chain = Site(Script("rules", inner));
    EXPECT_FALSE(chain->site->RunSection("login"));
    EXPECT_FALSE(chain->site->RunSection("post"));
    // Each link of the chain says why its step failed.
    EXPECT_EQ(chain->site->LastError(), "函数 post 失败：站点应答 HTTP 500\r函数 login 失败：站点应答 HTTP 500\r");

    // A page of several lines: the result address is the filled template alone.
    chain->site->Documents().Add(9, "t", "b");
    EXPECT_TRUE(chain->site->RunSection("multi"));
    ASSERT_EQ(chain->site->Results().size(), 1u);
    EXPECT_EQ(chain->site->Results()[0].url, services_.BaseUrl() + "/target/rules/t/2");

    // A template fault in a body fails that section and nothing more.
    EXPECT_FALSE(chain->site->RunSection("broken"));
    EXPECT_TRUE(chain->LogHas("P|broken error:"));
}

TEST_F(PosterSiteTest, NamedFunctionsOfEveryType) {
    const std::string inner =
        "<function>"
        "<question>你的城市 $username$?</question>"
        "<question2 type=\"TEXT\">second</question2>"
        "<bmp type=\"image\">{base}/target/captcha.bmp</bmp>"
        "<jpg type=\"image\">{base}/target/captcha.jpg</jpg>"
        "<png type=\"image\">{base}/target/captcha.png</png>"
        "<gif type=\"image\">{base}/target/captcha.gif</gif>"
        "<notpicture type=\"image\">{base}/target/captcha.html</notpicture>"
        "<city type=\"select\" caption=\"城市 $url$\">1=北京&amp;2=上海</city>"
        "<token type=\"html\" url=\"$url$/page\" referer=\"{base}/target/fn/ref\">tk-[a-z]+</token>"
        "<nilpage type=\"html\" url=\"$url$/page\">nil</nilpage>"
        "<nourl type=\"html\">as $written</nourl>"
        "<code type=\"htmlpost\" url=\"$url$/form\" para=\"q=$username$\">C0DE-\\w+</code>"
        "<digits type=\"pattern\" para=\"x&#10;id=77;\">\\d+</digits>"
        "<odd type=\"strange\">v$lcase{X}$</odd>"
        "</function>";
    auto s = Site(Script("fn", inner));
    Service().SetAnswer("上海");
    EXPECT_EQ(s->site->RunFunction("question"), "上海");  // the default is the suggestion
    ASSERT_EQ(Service().Answers().size(), 1u);
    const auto asked = Service().Answers()[0];
    const std::string q = "你的城市 aaaaaaaa?";
    EXPECT_EQ(asked.q, q);
    EXPECT_EQ(asked.m, poster::MD5String(q));
    EXPECT_EQ(asked.s, s->site->SiteName());
    const auto raw = Controls().Requests("/poster/answer");
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(raw[0].query.find(' '), std::string::npos);
    EXPECT_EQ(raw[0].query.find("?&"), std::string::npos);
    s->textAnswer = "typed";
    EXPECT_EQ(s->site->RunFunction("question2"), "typed");

    for (const char* f : {"bmp", "jpg", "png", "gif"}) {
        SCOPED_TRACE(f);
        s->pictures.clear();
        EXPECT_EQ(s->site->RunFunction(f), "c4ptch4");
        ASSERT_EQ(s->pictures.size(), 1u);
    }
    s->pictures.clear();
    EXPECT_EQ(s->site->RunFunction("notpicture"), "");
    EXPECT_TRUE(s->pictures.empty());

    s->listAnswer = "2";
    EXPECT_EQ(s->site->RunFunction("city"), "2");
    ASSERT_EQ(s->lists.size(), 1u);
    EXPECT_EQ(s->lists[0], (std::vector<std::string>{"1=北京", "2=上海"}));
    EXPECT_EQ(s->prompts.back(), "城市 " + services_.BaseUrl() + "/target/fn");

    EXPECT_EQ(s->site->RunFunction(" token "), "tk-fn");
    EXPECT_EQ(Controls().Requests("/target/fn/page")[0].Header("Referer"), services_.BaseUrl() + "/target/fn/ref");
    EXPECT_EQ(s->site->RunFunction("nilpage"), "");
    EXPECT_EQ(Controls().Hits("/target/fn/page"), 2);
    EXPECT_EQ(s->site->RunFunction("nourl"), "as $written");
    EXPECT_EQ(s->site->ExpandVariables("[$function{code}$]"), "[C0DE-aaaaaaaa]");
    EXPECT_EQ(s->site->RunFunction("digits"), "77");
    EXPECT_EQ(s->site->ExpandVariables("$function{odd}$"), "vx");
    EXPECT_EQ(s->site->RunFunction("missing"), "");  // an empty text function: asks nothing
    // Every prompt carried the site's name; no answer was written to the log.
    for (const std::string& t : s->titles) EXPECT_EQ(t, s->site->SiteName());
    EXPECT_FALSE(s->LogHas("c4ptch4"));
    EXPECT_FALSE(s->LogHas("typed"));
}

TEST_F(PosterSiteTest, AScriptWithoutAddressOrEncodingIsRefused) {
    for (const char* script : {"<?xml version=\"1.0\"?><s encoding=\"GBK\"/>", "<?xml version=\"1.0\"?><s url=\"u\"/>"}) {
        pugi::xml_document doc;
        ASSERT_TRUE(poster::ParseGbkXml(script, doc));
        EXPECT_THROW(poster::TPosterSite(poster::ScriptRoot(doc), "n", "", "", ""), poster::SiteError);
    }
    // The root must be the second of exactly two top-level nodes.
    for (const char* script : {"<s url=\"u\" encoding=\"e\"/>", "<?xml version=\"1.0\"?><!-- c --><s url=\"u\" encoding=\"e\"/>"}) {
        pugi::xml_document doc;
        ASSERT_TRUE(poster::ParseGbkXml(script, doc));
        EXPECT_FALSE(poster::ScriptRoot(doc));
    }
}

}  // namespace
