/*
 * Checks what the mail client sends for the request kinds in a table, first as text and then over
 * HTTP. Two parallel tables drive it: kGolden holds the kinds and their inputs, kExpected the URLs
 * and bodies that Compose must build from them. One test compares the composed text with those
 * literals, another sends the same requests to the services program and compares its log with what
 * went out, and a third covers a session id set as a property. The two table-driven tests run once
 * per revision, each time with a newly signed-in client.
 */
#include <gtest/gtest.h>

#include "corekit/text_helpers.h"
#include "letterbox/testing/mail_fixture.h"

namespace {

using letterbox::MailRevision;
using letterbox::testing::MailFixture;

// `values` are positional and fill the query in order: for kind 27, "-1", "700002" and "new g&"
// become vid, cid and cname. The session id, user name and password are not among them, as the
// signed-in client adds those itself. `body` holds the pieces of the posted text.
struct Golden {
    int kind;
    std::vector<std::string> values;
    std::vector<std::string> body;
};

// Many texts carry &, =, # or a space, which would split or end the query if they went out raw. An
// empty value still counts: the last one of kind 9 is sent as "cname=". Kinds 8, 26 and 30 give
// the same text twice because name and description are separate values.
const Golden kGolden[] = {
    {0, {}, {}},
    {3, {"0", "10"}, {}},
    {4, {"5"}, {}},
    {5, {"5"}, {}},
    {6, {}, {"n&a=me", "sub ject#1", "<p>a&b%LM#R@</p>"}},
    {7, {"21"}, {}},
    {8, {"grp #3", "grp #3"}, {}},
    {9, {"21", "700001", ""}, {}},
    {10, {"21", "700001"}, {}},
    {11, {"21", "1001", "10", "10"}, {}},
    {12, {"700001"}, {"a@x.test;A;\r\nb@x.test;b&c;\r\n"}},
    {13, {"21", "2025"}, {}},
    {14, {"update", "12"}, {"<lmr/>"}},
    {15, {"3", "mail.test", "news@mail.test", "we & co", "700001", "2026-12-14 10:30"}, {}},
    {16, {"12", "7", "1"}, {}},
    {17, {"0", "20"}, {}},
    {18, {}, {}},
    {19, {"700001", "0", "50"}, {}},
    {20, {"700001", "a&b=c#d@x.test", "N&id=9", "1"}, {}},
    {21, {"77", "700001", "e@x.test", "na me", "m", "1 2:3&x=4", "8", "9", "rd 1#", "d&e"}, {}},
    {22, {"77"}, {}},
    {23, {"77"}, {}},
    {24, {"77", "e@x.test", "nm", "f", "123", "8", "9", "rd"}, {}},
    {25, {"77", "e@x.test", "nm"}, {}},
    {26, {"new g&", "new g&"}, {}},
    {27, {"-1", "700002", "new g&"}, {}},
    {28, {"700002"}, {}},
    {29, {"700002", "true"}, {}},
    {30, {"re&name", "re&name", "700002"}, {}},
    {31, {"700002", "re&name"}, {}},
    {32, {"21", "0", "50"}, {}},
    {33, {}, {}},
    {34, {"12"}, {}},
    {35, {"12", "7", "2"}, {}},
};

// What each kind sends for the values above: the URL after the base ("{sid}" stands for the
// session id of the IM sign-in, as encoded), and the body. Both revisions send the same for these
// values (rolodex differs in what it gives kinds 20 and 32).
struct Expected {
    int kind;
    const char* url;
    const char* body;
};
// Encoding depends on where a value goes. A query text has its punctuation encoded, so the date of
// kind 15 turns "-" into %2D, while the vid of kind 27 goes out as a plain -1. The body of kind 12
// keeps "@" and "." but encodes ";", "&" and the line breaks, and the content of kind 6 keeps its
// angle brackets. A new row needs the same position here as in kGolden.
const Expected kExpected[] = {
    {0, "/request_email_userinfo.php?sid={sid}", ""},
    {3, "/request_email_tasklist.php?sid={sid}&b=0&c=10", ""},
    {4, "/maildelivery/api.php?do=task-list&username=mailer%261&password=p%40ss%3Dw%23rd&id=5", ""},
    {5, "/maildelivery/api.php?do=overview&username=mailer%261&password=p%40ss%3Dw%23rd&id=5", ""},
    {6, "/maildelivery/api.php?do=add-tpl&username=mailer%261&password=p%40ss%3Dw%23rd", "name=n%26a%3Dme&subject=sub+ject%231&content=<p>a%26b%25LM%23R@</p>"},
    {7, "/request_email_cateid.php?sid={sid}&vid=21", ""},
    {8, "/maildelivery/api.php?do=pool-cate-add&username=mailer%261&password=p%40ss%3Dw%23rd&name=grp+%233&description=grp+%233", ""},
    {9, "/memory_email_cid.php?sid={sid}&vid=21&cid=700001&cname=", ""},
    {10, "/request_email_mdt.php?sid={sid}&vid=21&cid=700001", ""},
    {11, "/request_email_addr.php?sid={sid}&vid=21&mdt=1001&b=10&c=10", ""},
    {12, "/maildelivery/api.php?do=pool-addr-add&username=mailer%261&password=p%40ss%3Dw%23rd&cate_id=700001", "pool_addr=a@x.test%3BA%3B%0D%0Ab@x.test%3Bb%26c%3B%0D%0A"},
    {13, "/update_email_mdt.php?sid={sid}&vid=21&mdt=2025", ""},
    {14, "/lmr_email_ctx.php?sid={sid}&func=update&eid=12", "body=<lmr/>"},
    {15, "/maildelivery/api.php?do=add-task&username=mailer%261&password=p%40ss%3Dw%23rd&tpl_id=3&send_domain=mail%2Etest&send_account=news%40mail%2Etest&send_fullname=we+%26+co&cate_id=700001&time=2026%2D12%2D14+10%3A30", ""},
    {16, "/update_email_status.php?sid={sid}&eid=12&taskid=7&status=1", ""},
    {17, "/request_email_msg.php?sid={sid}&b=0&c=20", ""},
    {18, "/request_email_ueaglist.php?sid={sid}", ""},
    {19, "/request_email_addrinfo.php?sid={sid}&cid=700001&b=0&c=50", ""},
    {20, "/maildelivery/api.php?do=pool-addr-add&username=mailer%261&password=p%40ss%3Dw%23rd&cate_id=700001&address=a%26b%3Dc%23d%40x%2Etest&fullname=N%26id%3D9&return_id=1", ""},
    {21, "/append_email_addr.php?sid={sid}&addr_id=77&cid=700001&eaddr=e%40x%2Etest&rname=na+me&rsex=m&phone=1+2%3A3%26x%3D4&lmrnum=8&qqnum=9&postaddr=rd+1%23&adesc=d%26e", ""},
    {22, "/delete_email_addr.php?sid={sid}&addr_id=77", ""},
    {23, "/maildelivery/api.php?do=pool-addr-del&username=mailer%261&password=p%40ss%3Dw%23rd&id=77", ""},
    {24, "/update_email_addr.php?sid={sid}&addr_id=77&eaddr=e%40x%2Etest&rname=nm&rsex=f&phone=123&lmrnum=8&qqnum=9&postaddr=rd", ""},
    {25, "/maildelivery/api.php?do=pool-addr-edit&username=mailer%261&password=p%40ss%3Dw%23rd&id=77&address=e%40x%2Etest&fullname=nm", ""},
    {26, "/maildelivery/api.php?do=pool-cate-add&username=mailer%261&password=p%40ss%3Dw%23rd&name=new+g%26&description=new+g%26", ""},
    {27, "/memory_email_cid.php?sid={sid}&vid=-1&cid=700002&cname=new+g%26", ""},
    {28, "/delete_email_cate.php?sid={sid}&cid=700002", ""},
    {29, "/maildelivery/api.php?do=pool-cate-del&username=mailer%261&password=p%40ss%3Dw%23rd&cate_id=700002&addr_del=true", ""},
    {30, "/maildelivery/api.php?do=pool-cate-edit&username=mailer%261&password=p%40ss%3Dw%23rd&name=re%26name&description=re%26name&cate_id=700002", ""},
    {31, "/update_email_cate.php?sid={sid}&cid=700002&cname=re%26name", ""},
    {32, "/request_email_userctn.php?sid={sid}&vid=21&b=0&c=50", ""},
    {33, "/request_email_msgcount.php?sid={sid}", ""},
    {34, "/request_email_taskcontent.php?sid={sid}&eid=12", ""},
    {35, "/update_email_status.php?sid={sid}&eid=12&taskid=7&status=2", ""},
};

using MailGolden = MailFixture;

// The session id is known only at run time, so its expected form is computed, while the other
// query values are literals in kExpected.
std::string Enc(const std::string& text) {
    CString out;
    TStr2Url(out, text.c_str());
    return out.GetString();
}

TEST_F(MailGolden, EveryKindsUrlAndBody) {
    // The loop below indexes both tables by the size of one, so unequal sizes must stop the test
    // first.
    ASSERT_EQ(std::size(kGolden), std::size(kExpected));
    for (const MailRevision& revision : {MailRevision::Letterbox(), MailRevision::Rolodex()}) {
        SCOPED_TRACE(revision.subscribers ? "rolodex" : "letterbox");
        letterbox::TEmailService& c = MakeSignedIn(revision);
        for (size_t i = 0; i < std::size(kGolden); ++i) {
            const Golden& g = kGolden[i];
            const letterbox::MailRequestText t = c.Compose(g.kind, g.values, g.body);
            // Equal sizes do not prove equal order; this stops at the first row where the two
            // tables have drifted apart.
            ASSERT_EQ(kExpected[i].kind, g.kind);
            std::string url = kExpected[i].url;
            // The 5 is the length of "{sid}". Rows for /maildelivery/api.php have no placeholder
            // and stay as they are; without the npos check, replace would throw for them.
            if (const size_t at = url.find("{sid}"); at != std::string::npos) url.replace(at, 5, Enc(Sid()));
            EXPECT_EQ(t.url, BaseUrl() + url) << g.kind;
            EXPECT_EQ(t.body, kExpected[i].body) << g.kind;
        }
        // The second revision must not start with the client or the results of the first. `c` is
        // not used past this point.
        client_.reset();
        results_.clear();
    }
}

// The session id comes from MailSvcRequestUserInfo or the "sessionid" property, cut to 127.
TEST_F(MailGolden, TheSessionIdProperty) {
    // No sign-in here, so the id in the URL can only be the one set through the property.
    letterbox::TEmailService& c = Make(MailRevision::Letterbox());
    EXPECT_EQ(c.TSet("sessionid", "a b&c"), 1);
    EXPECT_EQ(c.Compose(18, {}).url, BaseUrl() + "/request_email_ueaglist.php?sid=a+b%26c");
    // A null value is answered with -1 and a property of another name with 0, against 1 for the id
    // accepted above.
    EXPECT_EQ(c.OnPropertyChange("sessionid", nullptr), -1);
    EXPECT_EQ(c.OnPropertyChange("other", "x"), 0);
    c.TSet("sessionid", std::string(200, 'x').c_str());
    // An "x" needs no encoding, so the 127 characters kept out of 200 can be counted directly in
    // the URL.
    EXPECT_EQ(c.Compose(18, {}).url, BaseUrl() + "/request_email_ueaglist.php?sid=" + std::string(127, 'x'));
}

// Every kind reaches a route of the services program, and the program's request log holds what
// was sent: the method, the query decoded to the values given (the password masked) and the
// body as it went out.
TEST_F(MailGolden, EveryKindReachesAServiceRouteAsSent) {
    for (const MailRevision& revision : {MailRevision::Letterbox(), MailRevision::Rolodex()}) {
        SCOPED_TRACE(revision.subscribers ? "rolodex" : "letterbox");
        letterbox::TEmailService& c = MakeSignedIn(revision);
        for (const Golden& g : kGolden) {
            const letterbox::MailRequestText t = c.Compose(g.kind, g.values, g.body);
            httplib::Client http(BaseUrl());
            http.set_url_encode(false);  // the URL goes as the client made it
            const std::string target = t.url.substr(BaseUrl().size());
            // An empty body decides for GET. By the tables only kinds 6, 12 and 14 have one to
            // post.
            auto res = t.body.empty() ? http.Get(target) : http.Post(target, t.body, "application/x-www-form-urlencoded");
            ASSERT_TRUE(res) << g.kind;
            EXPECT_EQ(res->status, 200) << g.kind << " " << target;

            const std::string path = target.substr(0, target.find('?'));
            // Many kinds share the path /maildelivery/api.php, so its log also holds earlier
            // requests; the last entry is the one just sent.
            const auto log = Log(path);
            ASSERT_FALSE(log.empty()) << g.kind;
            const services::RecordedRequest& r = log.back();
            EXPECT_EQ(r.method, t.body.empty() ? "GET" : "POST") << g.kind;
            EXPECT_EQ(r.body, t.body) << g.kind;
            // A multimap sorts by name, so kind 3 is walked as b, c, sid and not in URL order.
            // Comparing pair by pair relies on the logged parameters coming in that same order.
            std::multimap<std::string, std::string> sent;
            httplib::detail::parse_query_text(target.substr(target.find('?') + 1), sent);
            // Must hold before the walk, or `it` could run past the end. Only the query is
            // counted, so form fields of a posted body must not appear among the logged
            // parameters.
            ASSERT_EQ(r.params.size(), sent.size()) << g.kind;
            auto it = sent.begin();
            for (const auto& [name, value] : r.params) {
                EXPECT_EQ(name, it->first) << g.kind;
                EXPECT_EQ(value, name == "password" ? std::string("***") : it->second) << g.kind << " " << name;
                ++it;
            }
        }
        client_.reset();
        results_.clear();
        controls().ClearAll();
    }
}

}  // namespace
