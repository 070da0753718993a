// The client against the stateful services host: requests as they arrive, replies, and the
// chains end to end with the UI loop pumped by the test.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

#include "letterbox/addr_group_cache.h"
#include "letterbox/mail_flat.h"
#include "letterbox/testing/mail_fixture.h"
#include "platform/base/codepage.h"

namespace {

using letterbox::MailRevision;
using letterbox::testing::MailFixture;
using services::ScriptedReply;

// Zeroing leaves addrId at 0, which suits a contact still to be added. Tests that update one set
// addrId themselves, since it names the record to change.
MAIL_CONTACT Contact(const char* email, const char* name, const char* phone = "") {
    MAIL_CONTACT c = {};
    letterbox::SetField(c.email, email);
    letterbox::SetField(c.name, name);
    letterbox::SetField(c.phone, phone);
    return c;
}

// An id of 0 stands for a group still to be created, whose id arrives as the result of AddGroup;
// renames pass the existing id.
MAIL_GROUP Group(int id, const char* name) {
    MAIL_GROUP g = {};
    g.id = id;
    letterbox::SetField(g.name, name);
    return g;
}

// Turns a service key into the path the host logs and scripts under: the first four characters are
// dropped, so "url_lmr_email_ctx" gives "/lmr_email_ctx.php". A key shorter than four characters
// would make substr throw.
std::string Path(const char* key) { return "/" + std::string(key).substr(4) + ".php"; }

using MailRequests = MailFixture;

// Values holding separators come back as they were given, and the account only where the
// delivery service expects it, masked in the log.
TEST_F(MailRequests, ValuesArriveWholeAndTheAccountIsMasked) {
    for (const MailRevision& revision : {MailRevision::Letterbox(), MailRevision::Rolodex()}) {
        SCOPED_TRACE(revision.subscribers ? "rolodex" : "letterbox");
        controls().Clear(Delivery());
        letterbox::TEmailService& c = MakeSignedIn(revision);
        // Each field carries characters that separate a query string. Left unescaped, "&id=9" in
        // the name would arrive as a parameter of its own, and the "#" in the address would end
        // the query.
        MAIL_CONTACT contact = Contact("a&b=c#d@x.test", "名 字&id=9", "1 2:3&cate_id=4");
        c.AddContact(0, contact);  // category 0 does not exist: the pool still takes it
        WaitFor(MSR_CONTACT_ADDED);
        auto pool = Log(Delivery());
        ASSERT_FALSE(pool.empty());
        const auto& add = pool.back();
        EXPECT_EQ(add.method, "GET");
        EXPECT_EQ(add.Param("do"), "pool-addr-add");
        EXPECT_EQ(add.Param("username"), "mailer&1");
        EXPECT_EQ(add.Param("password"), "***");
        // Param gives decoded values, so the raw query is searched as well, for the escaped form
        // in which "@" is written %40.
        EXPECT_EQ(add.query.find("p%40ss"), std::string::npos);
        EXPECT_EQ(add.Param("address"), "a&b=c#d@x.test");
        EXPECT_EQ(add.Param("cate_id"), "0");
        EXPECT_EQ(add.Param("return_id"), "1");
        // letterbox sends the name in UTF-8; rolodex the address as the full name.
        EXPECT_EQ(add.Param("fullname"), revision.poolNameIsAddress ? std::string("a&b=c#d@x.test")
                                                                    : std::string("\xE5\x90\x8D \xE5\xAD\x97&id=9"));
        auto own = Log(Path("url_append_email_addr"));
        ASSERT_FALSE(own.empty());
        EXPECT_EQ(own.back().Param("phone"), "1 2:3&cate_id=4");
        // The literal is compared byte for byte as it stands in this source, while the delivery
        // service got the same name as UTF-8 above. One AddContact thus sends two encodings, one
        // per server.
        EXPECT_EQ(own.back().Param("rname"), "名 字&id=9");  // code page 936 bytes
        EXPECT_EQ(own.back().Param("sid"), Sid());
        // The client goes first, so that no late result can land in the list after it is emptied.
        // WaitFor counts results by code, and the next revision has to start again from its first.
        client_.reset();
        results_.clear();
    }
}

TEST_F(MailRequests, FormBodiesAndTheMailXmlAreEncoded) {
    letterbox::TEmailService& c = MakeSignedIn(MailRevision::Letterbox());
    MAIL_TEMPLATE tpl;
    // The struct is not value-initialised here, so this plain field gets its value by hand.
    tpl.reserved = 0;
    letterbox::SetField(tpl.name, "n&a=me");
    letterbox::SetField(tpl.subject, "主题 #1");
    // The text mixes "&", "%", "#" and "@". In a form body a bare "&" would cut the content short,
    // and a "%" followed by "LM" is no valid escape, so the marker survives only if it is encoded.
    tpl.content = "<p>a&b%LM#R@c</p>";
    c.AddTemplate(tpl);
    EXPECT_GT(WaitFor(MSR_TEMPLATE_ADDED), 0);
    auto tplLog = Log(Delivery());
    ASSERT_FALSE(tplLog.empty());
    EXPECT_EQ(tplLog.back().method, "POST");
    std::multimap<std::string, std::string> form;
    // A form body has the syntax of a query string, so the query parser also undoes its escapes
    // and the checks below see plain values.
    httplib::detail::parse_query_text(tplLog.back().body, form);
    EXPECT_EQ(form.find("name")->second, "n&a=me");
    EXPECT_EQ(form.find("subject")->second, "\xE4\xB8\xBB\xE9\xA2\x98 #1");
    EXPECT_EQ(form.find("content")->second, "<p>a&b%LM#R@c</p>");

    auto msg = std::make_unique<MAIL_MSG>();
    // The texts are fixed arrays inside the struct, so zero bytes give empty strings and zero ids.
    std::memset(msg.get(), 0, sizeof(MAIL_MSG));
    msg->cateId = 7;
    letterbox::SetField(msg->cateName, "<a&b>");
    // "]]>" closes a CDATA section in XML. Written as it is, the title would end its section after
    // "t" and leave "x" outside it; the content adds a tag behind the same sequence, and the
    // category name holds markup characters.
    letterbox::SetField(msg->title, "t]]>x");
    letterbox::SetField(msg->content, "c]]><x/>%LM#R@");
    c.SaveMail(*msg);
    const int eid = WaitFor(MSR_MAIL_SAVED);
    ASSERT_GT(eid, 0);
    auto stored = std::make_unique<MAIL_MSG>();
    // This read is answered by the client that did the saving, so it shows only that the mail is
    // known under its new id. The check of what the server holds needs another client, which
    // follows.
    EXPECT_EQ(c.GetMsg(stored.get(), eid), eid);
    // What the server stored is what was written, "]]>" and the marker included.
    client_.reset();
    results_.clear();
    letterbox::TEmailService& again = MakeSignedIn(MailRevision::Letterbox());
    // The second client took no part in the saving. Listing the mails first makes GetMsg return
    // the copy that went through the server and back through the XML parser.
    again.RequestMsgList(0, 10);
    ASSERT_EQ(WaitFor(MSR_MAIL_LIST), 1);
    EXPECT_EQ(again.GetMsg(stored.get(), eid), eid);
    EXPECT_STREQ(stored->title, "t]]>x");
    EXPECT_STREQ(stored->content, "c]]><x/>%LM#R@");
    EXPECT_STREQ(stored->cateName, "<a&b>");
}

TEST_F(MailRequests, TheRetryBudgetIsCountedWithFailures) {
    struct Case {
        MailRevision revision;
        int kind18Attempts;
        int kind24Attempts;
    };
    // Each case gives the attempts after the first, for the group list (kind 18) and the contact
    // update (kind 24). Only the first differs between the revisions.
    for (const Case& k : {Case{MailRevision::Letterbox(), 5, 1}, Case{MailRevision::Rolodex(), 1, 1}}) {
        controls().ClearAll();
        letterbox::TEmailService& c = MakeSignedIn(k.revision);
        // The 503 is scripted without a count because it has to outlast every attempt. If it ran
        // out early, a later attempt would succeed, and both the result and the number of hits
        // would change.
        controls().Script(Path("url_request_email_ueaglist"), ScriptedReply::Of(503, ""));
        controls().Script(Path("url_update_email_addr"), ScriptedReply::Of(503, ""));
        // For letterbox the group list is requested 1 + 5 = 6 times before -1 is reported, for
        // rolodex 1 + 1 = 2 times. The contact update goes out twice in both.
        c.RequestGroups();
        EXPECT_EQ(WaitFor(MSR_GROUP_LIST), -1);
        c.UpdateContact(Contact("x@y.test", "x"));
        EXPECT_EQ(WaitFor(MSR_CONTACT_UPDATED), -1);
        // The budget counts the attempts after the first.
        EXPECT_EQ(controls().Hits(Path("url_request_email_ueaglist")), 1 + k.kind18Attempts);
        EXPECT_EQ(controls().Hits(Path("url_update_email_addr")), 1 + k.kind24Attempts);
        // Compose builds a request without sending it, so the budget of a kind can be read
        // directly. The order of the conditions matters: 6, 8 and 15 give 0 in either revision,
        // then 21 and 24 give 1 even in letterbox, and the rest follow the revision. Kind 14
        // without parameters falls under the rest.
        for (int kind : {0,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                         19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35})
            EXPECT_EQ(c.Compose(kind, {}).retries,
                      kind == 6 || kind == 8 || kind == 15 ? 0  // they make something: sent once
                      : k.revision.singleRetry || kind == 21 || kind == 24 ? 1
                                                                          : 5)
                << kind;
        // A new mail goes once, unless the client's key lets the services store it once.
        EXPECT_EQ(c.Compose(14, {"save", ""}).retries, 0);
        // The third parameter is the key. With "k" the kind gets its revision's usual budget back,
        // 1 or 5, because a repeated request can no longer store a second mail.
        EXPECT_EQ(c.Compose(14, {"save", "", "k"}).retries, k.revision.singleRetry ? 1 : 5);
        client_.reset();
        results_.clear();
    }
}

TEST_F(MailRequests, ARequestTooLongFailsInsteadOfGoingOutCut) {
    letterbox::TEmailService& c = MakeSignedIn(MailRevision::Letterbox());
    auto msg = std::make_unique<MAIL_MSG>();
    std::memset(msg.get(), 0, sizeof(MAIL_MSG));
    // The last byte stays 0 from the memset, so the content is a proper string of the greatest
    // length the field can hold.
    std::memset(msg->content, 'a', sizeof(msg->content) - 1);
    c.SaveMail(*msg);
    EXPECT_EQ(WaitFor(MSR_MAIL_SAVED), -1);
    // No hit at all shows that the request was given up before it reached the network, and not
    // refused by the server. The caller still learns of it through the ordinary result, -1.
    EXPECT_EQ(controls().Hits(Path("url_lmr_email_ctx")), 0);
}

// ---- replies ------------------------------------------------------------------------------

using MailReplies = MailFixture;

// Every handler against replies that are not what it expects: the result's value for an
// empty reply, a bare number, a negative number, text that is no XML, malformed XML and a failed
// download (the connection dropped on every attempt), for both revisions. Follow-up steps meet
// the same reply, so a chain ends at its next step.
TEST_F(MailReplies, OddRepliesGiveTheFailureValues) {
    using Call = std::function<void(letterbox::TEmailService&)>;
    struct Op {
        // The columns of values follow the order of the shapes array below and are picked by the
        // same index. A shape added or moved there needs the same change in every row here.
        const char* name;
        int code;
        Call call;
        int values[6];  // "", "7", "-3", "hello", "<lmr><a></lmr>", failed
    };
    // The id is 0 for the addition and 5 for the update; one builder serves both rows.
    auto contact = [](int id) {
        MAIL_CONTACT c = Contact("e@x.test", "e");
        c.addrId = id;
        return c;
    };
    // Several rows read the reply as a number: for "groups" an empty reply and plain text give 0,
    // "7" gives 7, "-3" gives -3, and only a failed download gives -1. Others answer with the id
    // that was asked for, such as 5 for the task status, whatever came back, so for them the
    // result alone says nothing about success. A change in a handler shows up as one cell of this
    // table.
    const Op ops[] = {
        {"user info", MSR_USER_INFO, [](auto& c) { c.RequestUserInfo(Sid().c_str()); }, {-1, 0, -1, -1, -1, 0}},
        {"task list", MSR_TASK_LIST, [](auto& c) { c.RequestTaskList(0, 10); }, {-1, 0, -1, -1, -1, -1}},
        {"task status", MSR_TASK_STATUS, [](auto& c) { c.RequestTaskStatus(5); }, {5, 5, 5, 5, 5, 5}},
        {"task stats", MSR_TASK_STATS, [](auto& c) { c.RequestTaskStats(5); }, {5, 5, 5, 5, 5, 5}},
        {"template", MSR_TEMPLATE_ADDED, [](auto& c) { c.AddTemplate(MAIL_TEMPLATE{}); }, {-1, -1, -1, -1, -1, -1}},
        {"save", MSR_MAIL_SAVED, [](auto& c) { c.SaveMail(MAIL_MSG{}); }, {0, 7, -3, 0, 0, -1}},
        {"task", MSR_TASK_ADDED, [](auto& c) { c.AddTask("s", 1, 2, ""); }, {-1, -1, -1, -1, -1, -1}},
        {"sent", MSR_MAIL_SENT, [](auto& c) { c.SetMsgSent(12, 3); }, {-1, 12, -1, -1, -1, -1}},
        {"mail list", MSR_MAIL_LIST, [](auto& c) { c.RequestMsgList(0, 10); }, {0, 7, -3, 0, 0, -1}},
        {"groups", MSR_GROUP_LIST, [](auto& c) { c.RequestGroups(); }, {0, 7, -3, 0, 0, -1}},
        {"addr page", MSR_ADDR_PAGE, [](auto& c) { c.RequestAddrPage(5, 0, 50); }, {0, 7, -3, 0, 0, -1}},
        {"class contacts",
         MSR_GROUP_CONTACTS,
         [](auto& c) { c.RequestGroupContacts(21, 0, 50); },
         {0, 7, -3, 0, 0, -1}},
        {"add contact", MSR_CONTACT_ADDED, [&](auto& c) { c.AddContact(5, contact(0)); }, {0, 0, -3, 0, 0, -1}},
        {"delete contact", MSR_CONTACT_DELETED, [](auto& c) { c.DeleteContact(5); }, {0, -1, -3, 0, 0, -1}},
        {"update contact", MSR_CONTACT_UPDATED, [&](auto& c) { c.UpdateContact(contact(5)); }, {0, -1, -3, 0, 0, -1}},
        {"add group", MSR_GROUP_ADDED, [](auto& c) { c.AddGroup(Group(0, "g")); }, {-1, -1, -1, -1, -1, -1}},
        {"delete group", MSR_GROUP_DELETED, [](auto& c) { c.DeleteGroup(5); }, {-1, -1, -1, -1, -1, -1}},
        {"rename group", MSR_GROUP_RENAMED, [](auto& c) { c.RenameGroup(Group(5, "g")); }, {-1, 5, -1, -1, -1, -1}},
        {"mail count", MSR_MAIL_COUNT, [](auto& c) { c.RequestMsgCount(); }, {1, 1, 1, 1, 1, -1}},
        {"task content", MSR_TASK_CONTENT, [](auto& c) { c.RequestTaskContent(12); }, {12, 12, 12, 12, 12, 12}},
    };
    // The status is 200 with no body, as in the "empty" shape, but the connection drops at byte 0.
    // The client must tell the two apart: the groups row expects 0 for an empty reply and -1 for
    // this one.
    ScriptedReply reset = ScriptedReply::Of(200, "");
    reset.resetAfterBytes = 0;
    const std::pair<const char*, ScriptedReply> shapes[] = {
        {"empty", ScriptedReply::Of(200, "")},
        {"number", ScriptedReply::Of(200, "7")},
        {"negative", ScriptedReply::Of(200, "-3")},
        {"not xml", ScriptedReply::Of(200, "hello")},
        {"malformed", ScriptedReply::Of(200, "<lmr><a></lmr>")},
        {"failed", reset},
    };
    // The list goes beyond the first request of each row, so that the later steps of a chain meet
    // the scripted shape too. The delivery service has no key here and is scripted on its own
    // below.
    const char* keys[] = {"url_request_email_userinfo",   "url_request_email_tasklist", "url_lmr_email_ctx",
                          "url_update_email_status",      "url_request_email_msg",      "url_request_email_ueaglist",
                          "url_request_email_addrinfo",   "url_request_email_userctn",  "url_append_email_addr",
                          "url_delete_email_addr",        "url_update_email_addr",      "url_delete_email_cate",
                          "url_update_email_cate",        "url_memory_email_cid",       "url_request_email_msgcount",
                          "url_request_email_taskcontent"};
    for (const MailRevision& revision : {MailRevision::Letterbox(), MailRevision::Rolodex()}) {
        for (size_t shape = 0; shape < std::size(shapes); ++shape) {
            SCOPED_TRACE(std::string(revision.subscribers ? "rolodex, " : "letterbox, ") + shapes[shape].first);
            // The scripts of the round before are removed ahead of the sign-in and the new ones
            // are set after it. Otherwise the sign-in itself would meet the odd replies, and every
            // row would start from a client that has no account.
            controls().ClearAll();
            letterbox::TEmailService& c = MakeSignedIn(revision);
            for (const char* key : keys) controls().Script(Path(key), shapes[shape].second);
            controls().Script(Delivery(), shapes[shape].second);
            for (const Op& op : ops) {
                // One client serves all the rows, and WaitFor and Count go by code, so results
                // left from an earlier row have to go first.
                results_.clear();
                op.call(c);
                EXPECT_EQ(WaitFor(op.code), op.values[shape]) << op.name;
                // WaitFor returns at the first result. Settling gives a second one time to arrive,
                // since without it the count of 1 would hold simply because the count was taken
                // early.
                Settle();
                EXPECT_EQ(Count(op.code), 1) << op.name << ": one result";
            }
            // Nothing that was no answer replaced a table.
            std::list<MAIL_GROUP> groups;
            std::list<MAIL_TASK> tasks;
            EXPECT_EQ(c.GetTaskList(tasks), 0);
            // The status and stats requests for task 5 reported 5 in all six shapes. The tables
            // show that nothing came of it: the status is 0 and the figures are missing, which
            // GetTaskStats reports as -1.
            EXPECT_EQ(c.GetTaskStatus(5), 0);
            MAIL_STATS stats;
            EXPECT_EQ(c.GetTaskStats(&stats, 5), -1);
            client_.reset();
            results_.clear();
        }
    }
}

// Every single-request handler against the reply it expects: the result's value and the table
// it fills, for both revisions. The own server's replies are code page 936 as the client reads
// them raw, the delivery service's UTF-8; rolodex reads kinds 18 and 19 as UTF-8, so the same
// Chinese names come back in code page 936 from either form.
TEST_F(MailReplies, NormalRepliesFillTheTables) {
    using Call = std::function<void(letterbox::TEmailService&)>;
    using Check = std::function<void(letterbox::TEmailService&)>;
    struct Op {
        // A row scripts one reply, makes one call, expects one result value and then lets check
        // read the table through the getters. The replies are written in this source's own
        // encoding, and the loop converts those that a server sends as UTF-8.
        const char* name;
        int code;
        std::string path;  // where the reply is scripted
        const char* reply;
        bool utf8;  // the product's server answers in UTF-8 (kinds 18 and 19), to either client
        Call call;
        int value;
        Check check;
    };
    const std::string delivery = Delivery();
    const Op ops[] = {
        {"user info", MSR_USER_INFO, Path("url_request_email_userinfo"),
         "<lmr><mailusername>u1</mailusername><mailpwd>p1</mailpwd><senderdomain>d.test</senderdomain>"
         "<senderaddr>s@d.test</senderaddr></lmr>",
         false, [](auto& c) { c.RequestUserInfo(Sid().c_str()); }, 1,
         [](auto& c) {
             // The result 1 says only that an account arrived, so its fields are read back
             // separately.
             MAIL_ACCOUNT a = {};
             c.GetAccount(&a);
             EXPECT_STREQ(a.userName, "u1");
             EXPECT_STREQ(a.senderAddr, "s@d.test");
         }},
        {"task list", MSR_TASK_LIST, Path("url_request_email_tasklist"),
         "<lmr><tasklist><taskinfo taskid=\"5\" eid=\"12\" tpl_name=\"模板\" cid=\"700001\" cname=\"c\" "
         "send_time=\"100\" time_end=\"200\" send_status=\"1\"/><taskinfo taskid=\"6\" eid=\"13\"/></tasklist></lmr>",
         false, [](auto& c) { c.RequestTaskList(0, 10); }, 2,
         [](auto& c) {
             // The second entry of the reply has just a taskid and an eid and still counts, hence
             // 2. Attributes that are left out do not drop a task from the list.
             std::list<MAIL_TASK> tasks;
             ASSERT_EQ(c.GetTaskList(tasks), 2);
             EXPECT_EQ(tasks.front().taskId, 5);
             EXPECT_EQ(tasks.front().eid, 12);
             EXPECT_STREQ(tasks.front().tplName, "模板");
             EXPECT_EQ(tasks.front().sendStatus, 1);
         }},
        {"task status", MSR_TASK_STATUS, delivery,
         "<result><task><id>5</id><send_status>2</send_status></task></result>", false,
         [](auto& c) { c.RequestTaskStatus(5); }, 5, [](auto& c) { EXPECT_EQ(c.GetTaskStatus(5), 2); }},
        {"task stats", MSR_TASK_STATS, delivery,
         "<result><task_id>5</task_id><send_count>9</send_count><real_send>8</real_send><error_send>1</error_send>"
         "<click_unique>2</click_unique><open_unique>3</open_unique></result>",
         false, [](auto& c) { c.RequestTaskStats(5); }, 5,
         [](auto& c) {
             // The return value here is 0 for figures that were found, where most of the other
             // getters return an id or a count.
             MAIL_STATS st = {};
             EXPECT_EQ(c.GetTaskStats(&st, 5), 0);
             EXPECT_EQ(st.sendCount, 9);
             EXPECT_EQ(st.realSend, 8);
             EXPECT_EQ(st.openUnique, 3);
         }},
        {"template", MSR_TEMPLATE_ADDED, delivery, "<result><status>success</status><data>33</data></result>", false,
         [](auto& c) { c.AddTemplate(MAIL_TEMPLATE{}); }, 33, [](auto&) {}},
        {"save", MSR_MAIL_SAVED, Path("url_lmr_email_ctx"), "42;1765000000", false,
         [](auto& c) {
             // The reply "42;1765000000" holds the new id before the semicolon and no text of the
             // mail. The title found under 42 afterwards must therefore be the one handed to
             // SaveMail here.
             auto m = std::make_unique<MAIL_MSG>();
             std::memset(m.get(), 0, sizeof(MAIL_MSG));
             letterbox::SetField(m->title, "标题");
             c.SaveMail(*m);
         },
         42,
         [](auto& c) {
             auto m = std::make_unique<MAIL_MSG>();
             EXPECT_EQ(c.GetMsg(m.get(), 42), 42);
             EXPECT_STREQ(m->title, "标题");
         }},
        {"task", MSR_TASK_ADDED, delivery, "<result><status>success</status><id>8</id></result>", false,
         [](auto& c) { c.AddTask("s", 1, 2, ""); }, 8, [](auto&) {}},
        {"sent", MSR_MAIL_SENT, Path("url_update_email_status"), "1", false, [](auto& c) { c.SetMsgSent(12, 3); }, 12,
         [](auto&) {}},
        {"mail list", MSR_MAIL_LIST, Path("url_request_email_msg"),
         "<lmr><msglist><msg><id>4</id><cid>0</cid><cname></cname><title>标题</title><content>c</content>"
         "<createdt>1</createdt><status>0</status><updatedt>2</updatedt><taskid>0</taskid></msg></msglist></lmr>",
         false, [](auto& c) { c.RequestMsgList(0, 10); }, 1,
         [](auto& c) {
             std::list<MAIL_MSG> mails;
             ASSERT_EQ(c.GetMsgList(mails), 1);
             EXPECT_EQ(mails.front().eid, 4);
             EXPECT_STREQ(mails.front().title, "标题");
         }},
        {"groups", MSR_GROUP_LIST, Path("url_request_email_ueaglist"),
         "<lmr><ueaglist><ueag cid=\"700001\" cname=\"朋友\"/><ueag cid=\"700002\" cname=\"b\"/></ueaglist></lmr>", true,
         [](auto& c) { c.RequestGroups(); }, 2,
         [](auto& c) {
             // For this request the result is the number of groups, 2, the same as the getter's
             // count.
             std::list<MAIL_GROUP> groups;
             ASSERT_EQ(c.GetGroupList(groups), 2);
             EXPECT_EQ(groups.front().id, 700001);
             EXPECT_STREQ(groups.front().name, "朋友");
         }},
        {"addr page", MSR_ADDR_PAGE, Path("url_request_email_addrinfo"),
         "<lmr><ueailist><ueai addr_id=\"77\" eaddr=\"e@x.test\" rname=\"名字\" rsex=\"m\" phone=\"1\" "
         "lmrnum=\"2\" qqnum=\"3\" postaddr=\"p\" adesc=\"d\"/></ueailist></lmr>",
         true, [](auto& c) { c.RequestAddrPage(5, 0, 50); }, 5,
         [](auto& c) {
             // The result value is the category that was asked for, 5, not the number of contacts.
             // The count comes from GetAddrList, which gives 1 for this page.
             std::list<MAIL_CONTACT> contacts;
             ASSERT_EQ(c.GetAddrList(contacts), 1);
             EXPECT_EQ(contacts.front().addrId, 77);
             EXPECT_STREQ(contacts.front().name, "名字");
             EXPECT_STREQ(contacts.front().email, "e@x.test");
         }},
        {"class contacts", MSR_GROUP_CONTACTS, Path("url_request_email_userctn"),
         "<lmr><ueailist><ueai addr_id=\"78\" eaddr=\"f@x.test\" rname=\"名字\"/></ueailist></lmr>", false,
         [](auto& c) { c.RequestGroupContacts(21, 0, 50); }, 21,
         [](auto& c) {
             // This row fills the same table as the page before it. One contact and not two shows
             // that a reply replaces the earlier content instead of adding to it.
             std::list<MAIL_CONTACT> contacts;
             ASSERT_EQ(c.GetAddrList(contacts), 1);
             EXPECT_STREQ(contacts.front().name, "名字");
         }},
        {"mail count", MSR_MAIL_COUNT, Path("url_request_email_msgcount"), "3;4", false,
         [](auto& c) { c.RequestMsgCount(); }, 1,
         [](auto& c) {
             // "3;4" goes into the two counters in that order. The result value 1 marks an answer
             // that arrived and is no count.
             int counters[2] = {};
             c.GetMsgCount(counters);
             EXPECT_EQ(counters[0], 3);
             EXPECT_EQ(counters[1], 4);
         }},
        {"task content", MSR_TASK_CONTENT, Path("url_request_email_taskcontent"), "<p>x</p>", false,
         [](auto& c) { c.RequestTaskContent(12); }, 12,
         [](auto& c) {
             char text[32] = {};
             c.GetTaskContent(text, sizeof(text), 12);
             EXPECT_STREQ(text, "<p>x</p>");
         }},
    };
    for (const MailRevision& revision : {MailRevision::Letterbox(), MailRevision::Rolodex()}) {
        SCOPED_TRACE(revision.subscribers ? "rolodex" : "letterbox");
        letterbox::TEmailService& c = MakeSignedIn(revision);
        for (const Op& op : ops) {
            SCOPED_TRACE(op.name);
            controls().ClearAll();
            // The delivery service's replies and those marked utf8 are converted, the others go
            // out as they are. The checks compare with unconverted literals, so a client that
            // skipped its own conversion, or made one too many, would fail on the Chinese names.
            const bool utf8 = op.path == delivery || op.utf8;
            // The count of 1 spends the script on the request under test, so a follow-up request
            // to the same path would get the host's own answer.
            controls().Script(op.path, ScriptedReply::Of(200, utf8 ? platform::Cp936ToUtf8(op.reply) : op.reply), 1);
            results_.clear();
            op.call(c);
            EXPECT_EQ(WaitFor(op.code), op.value);
            Settle();
            EXPECT_EQ(Count(op.code), 1) << "one result";
            // Checks run on the client that handled the rows before, so a check must not assume
            // that the other tables are empty.
            op.check(c);
        }
        client_.reset();
        results_.clear();
    }
}

// A task status that the download did not bring, or that names another task, stays as it was.
TEST_F(MailReplies, TaskStatusChangesOnlyOnAnAnswerAboutTheTask) {
    letterbox::TEmailService& c = MakeSignedIn(MailRevision::Letterbox());
    controls().Script(Delivery(), ScriptedReply::Of(200, "<r><task><id>5</id><send_status>2</send_status></task></r>"),
                      1);
    c.RequestTaskStatus(5);
    EXPECT_EQ(WaitFor(MSR_TASK_STATUS), 5);
    EXPECT_EQ(c.GetTaskStatus(5), 2);
    // The first answer also sets off a report to the product's server. Letting it finish here
    // keeps it apart from the steps below, for the hit count at the end.
    Settle();
    // This reply is well formed but speaks of task 6. The request still ends with the result 5,
    // while the stored status has to stay at 2 and not become 1.
    controls().Script(Delivery(), ScriptedReply::Of(200, "<r><task><id>6</id><send_status>1</send_status></task></r>"),
                      1);
    c.RequestTaskStatus(5);
    // The results are not cleared in this test, so the second argument asks for the second one
    // with this code; without it the wait would be satisfied by the first.
    EXPECT_EQ(WaitFor(MSR_TASK_STATUS, 2), 5);
    ScriptedReply reset = ScriptedReply::Of(200, "");
    reset.resetAfterBytes = 0;
    controls().Script(Delivery(), reset, 5);
    c.RequestTaskStatus(5);
    EXPECT_EQ(WaitFor(MSR_TASK_STATUS, 3), 5);
    Settle();
    EXPECT_EQ(c.GetTaskStatus(5), 2);
    EXPECT_EQ(controls().Hits(Path("url_update_email_status")), 1) << "only the first answer reached the server";
}

// ---- chains -------------------------------------------------------------------------------

using MailChains = MailFixture;

TEST_F(MailChains, AMailingAsFlatCalls) {
    // The last argument rises with each address, from 2001 to 2025. The highest of them is the
    // mark the synchronisation has to store, checked below as "2025".
    for (int i = 1; i <= 25; ++i)
        services::AddClassAddress(server(), 91, "m" + std::to_string(i) + "@x.test", "m" + std::to_string(i), 2000 + i);
    MakeSignedIn(MailRevision::Letterbox());
    auto msg = std::make_unique<MAIL_MSG>();
    std::memset(msg.get(), 0, sizeof(MAIL_MSG));
    letterbox::SetField(msg->title, "hello");
    letterbox::SetField(msg->content, "<p>hi%LM#R@</p>");
    // The flat functions take no client and work on the one that MakeSignedIn has set up. Their
    // return value says only that the request was accepted; the new id comes later as a result.
    EXPECT_EQ(MailSvcSaveMail(*msg), 1);
    const int eid = WaitFor(MSR_MAIL_SAVED);
    ASSERT_GT(eid, 0);
    MAIL_TEMPLATE tpl;
    tpl.reserved = 0;
    letterbox::SetField(tpl.name, "hello");
    letterbox::SetField(tpl.subject, "hello");
    tpl.content = msg->content;
    MailSvcAddTemplate(tpl);
    const int tplId = WaitFor(MSR_TEMPLATE_ADDED);
    ASSERT_GT(tplId, 0);

    // A friend group without a category: created with the group's name, 25 addresses in 3
    // pages and 3 uploads, the new mark stored.
    MailSvcSyncFriendGroup(91);
    // The result is the id of the delivery category, which the task below needs as its recipients.
    // It has to differ from 91, the id of the friend group.
    const int cateId = WaitFor(MSR_GROUP_SYNCED);
    ASSERT_GT(cateId, 0);
    EXPECT_NE(cateId, 91);
    EXPECT_EQ(services::PoolAddresses(server(), cateId).size(), 25u);
    EXPECT_EQ(services::StoredMark(server(), kUser, 91), "2025");
    auto pool = Log(Delivery());
    // The log holds every request to the delivery service, the template among them, so the two
    // kinds of interest are picked out by their "do" parameter.
    int uploads = 0, created = 0;
    for (const auto& r : pool) {
        if (r.Param("do") == "pool-addr-add") ++uploads;
        if (r.Param("do") == "pool-cate-add") {
            ++created;
            EXPECT_EQ(r.Param("name"), "group 91#3");
            EXPECT_EQ(r.Param("description"), "group 91#3");
        }
    }
    EXPECT_EQ(uploads, 3);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(controls().Hits(Path("url_request_email_addr")), 3);

    // Again: the mark did not change, nothing is uploaded.
    MailSvcSyncFriendGroup(91);
    // The category made the first time is found again and keeps its id. One more address request
    // is made, 3 + 1 = 4, and the chain stops there, since the mark still stands at 2025.
    EXPECT_EQ(WaitFor(MSR_GROUP_SYNCED, 2), cateId);
    EXPECT_EQ(controls().Hits(Path("url_request_email_addr")), 4);
    EXPECT_EQ(services::PoolAddresses(server(), cateId).size(), 25u);

    MailSvcAddTask(nullptr, "我们 & co", tplId, cateId, "2026-12-14 10:30");
    const int taskId = WaitFor(MSR_TASK_ADDED);
    ASSERT_GT(taskId, 0);
    // The time is given as text and has to arrive unchanged, with its space and colon intact after
    // the escaping.
    EXPECT_EQ(Log(Delivery()).back().Param("time"), "2026-12-14 10:30");
    // Links the mail to its task. The request goes to the same path as the later progress report,
    // so it is the first of the two entries counted below.
    MailSvcSetMsgSent(eid, taskId);
    EXPECT_EQ(WaitFor(MSR_MAIL_SENT), eid);

    // The task's progress reaches the product's server.
    MailSvcRequestTaskList(0, 10);
    EXPECT_EQ(WaitFor(MSR_TASK_LIST), 1);
    // The task moves one step here and a second one through the HTTP call, so both ways of
    // advancing are covered and the status read below is 3.
    services::AdvanceMailTasks(server());
    {
        // The same control for another process.
        httplib::Client http(BaseUrl());
        auto res = http.Post("/_test/mail/advance");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
    }
    MailSvcRequestTaskStatus(taskId);
    EXPECT_EQ(WaitFor(MSR_TASK_STATUS), taskId);
    EXPECT_EQ(MailSvcGetTaskStatus(taskId), 3) << "two steps on: done";
    // The result for the status arrives on its own, without waiting for the report to the
    // product's server, so the test pumps until the server shows it.
    corekit::testing::ScopedRuntime::PumpUntil([&] { return services::ProductMailStatus(server(), eid) == 3; });
    auto report = Log(Path("url_update_email_status"));
    ASSERT_EQ(report.size(), 2u);
    EXPECT_EQ(report.back().Param("eid"), std::to_string(eid)) << "the eid of the task list, not 0";
    EXPECT_EQ(report.back().Param("status"), "3");
    // Asked again with nothing changed: nothing more reaches the product's server.
    MailSvcRequestTaskStatus(taskId);
    // The status is 3 as before, so the answer is delivered to the caller but not passed on. The
    // log stays at 2 entries: the one from MailSvcSetMsgSent and the one report.
    EXPECT_EQ(WaitFor(MSR_TASK_STATUS, 2), taskId);
    Settle();
    EXPECT_EQ(Log(Path("url_update_email_status")).size(), 2u);
    // The figures are positional: the second, 24, comes back as realSend and the last, 9, as
    // openUnique.
    services::SetMailTaskFigures(server(), taskId, {25, 24, 1, 3, 9});
    MailSvcRequestTaskStats(taskId);
    EXPECT_EQ(WaitFor(MSR_TASK_STATS), taskId);
    MAIL_STATS stats = {};
    EXPECT_EQ(MailSvcGetTaskStats(&stats, taskId), 0);
    EXPECT_EQ(stats.realSend, 24);
    EXPECT_EQ(stats.openUnique, 9);
    // Downloads may run elsewhere, but each result recorded over this whole test has to carry the
    // id of the thread that runs the test and pumps the loop.
    for (const auto& r : results_) EXPECT_EQ(r.thread, std::this_thread::get_id()) << "results on the UI thread";
}

// Two mailings started at once: the second synchronisation waits for the first, so neither
// uploads the other's addresses or stores the other's mark.
TEST_F(MailChains, TwoSynchronisationsOneAfterTheOther) {
    // The two groups differ in size and in range, 12 addresses up to 4012 and 3 up to 5003. Any
    // mixing of the two chains would show in a pool's size or in a stored mark.
    for (int i = 1; i <= 12; ++i)
        services::AddClassAddress(server(), 93, "p" + std::to_string(i) + "@x.test", "p", 4000 + i);
    for (int i = 1; i <= 3; ++i)
        services::AddClassAddress(server(), 94, "q" + std::to_string(i) + "@x.test", "q", 5000 + i);
    letterbox::TEmailService& c = MakeSignedIn(MailRevision::Letterbox());
    c.SyncFriendGroup(93);
    c.SyncFriendGroup(94);
    // Results carry a category id and no group id, so they are told apart by order: the first
    // belongs to group 93 because its synchronisation was asked for first.
    const int first = WaitFor(MSR_GROUP_SYNCED, 1), second = WaitFor(MSR_GROUP_SYNCED, 2);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(services::PoolAddresses(server(), first).size(), 12u);
    EXPECT_EQ(services::PoolAddresses(server(), second).size(), 3u);
    EXPECT_EQ(services::StoredMark(server(), kUser, 93), "4012");
    EXPECT_EQ(services::StoredMark(server(), kUser, 94), "5003");
}

// A custom group picked as recipients comes as its category id: the synchronisation answers
// the category itself and uploads nothing (its contacts are in the pool already).
TEST_F(MailChains, ACustomGroupAsRecipients) {
    letterbox::TEmailService& c = MakeSignedIn(MailRevision::Letterbox());
    c.AddGroup(Group(0, "customers"));
    const int cid = WaitFor(MSR_GROUP_ADDED);
    ASSERT_GT(cid, 0);
    // The contact enters the pool here, through the ordinary addition. The synchronisation below
    // must find it there and add nothing.
    c.AddContact(cid, Contact("c@x.test", "c"));
    ASSERT_GT(WaitFor(MSR_CONTACT_ADDED), 0);
    c.SyncFriendGroup(cid);
    EXPECT_EQ(WaitFor(MSR_GROUP_SYNCED), cid);
    // Pool entries are given as address and name with a semicolon between them.
    EXPECT_EQ(services::PoolAddresses(server(), cid), (std::vector<std::string>{"c@x.test;c"}));
    int uploads = 0;
    // The addition above went out under the same "do", but as a GET without a body. An upload of a
    // group's addresses carries them in the body, so only requests with one are counted.
    for (const auto& r : Log(Delivery())) uploads += r.Param("do") == "pool-addr-add" && r.body.size() > 0;
    EXPECT_EQ(uploads, 0);
}

TEST_F(MailChains, AFailedCategoryLookupEndsTheSynchronisation) {
    letterbox::TEmailService& c = MakeSignedIn(MailRevision::Letterbox());
    ScriptedReply reset = ScriptedReply::Of(200, "");
    reset.resetAfterBytes = 0;
    // The drop is scripted without a count, so the retries fail as well and the lookup as a whole
    // ends without an answer.
    controls().Script(Path("url_request_email_cateid"), reset);
    c.SyncFriendGroup(21);
    EXPECT_EQ(WaitFor(MSR_GROUP_SYNCED), -1);
    // No hit on the following step shows that the chain stopped at the lookup. Had it gone on
    // without an answer, a missing category could have been taken for one that must be created.
    EXPECT_EQ(controls().Hits(Path("url_request_email_mdt")), 0);
}

// A new mail saved again under its key (a retry, a second 发送 after an answer that was lost) is
// the mail stored the first time; another key is another mail.
TEST_F(MailChains, ANewMailSavedAgainUnderItsKeyIsStoredOnce) {
    letterbox::TEmailService& c = MakeSignedIn(MailRevision::Letterbox());
    auto msg = std::make_unique<MAIL_MSG>();
    std::memset(msg.get(), 0, sizeof(MAIL_MSG));
    msg->cateId = 3;
    letterbox::SetField(msg->title, "keyed");
    letterbox::SetField(msg->content, "body");
    // The key travels with the mail, and the struct itself is the same in all three saves.
    // Whatever tells the mails apart below is therefore the key and not the title or the content.
    c.SaveMail(*msg, "k1");
    const int first = WaitFor(MSR_MAIL_SAVED);
    ASSERT_GT(first, 0);
    c.SaveMail(*msg, "k1");
    // The repeated save is a success like the first and gives the id of the mail already stored,
    // so the caller needs no special case for a retry.
    EXPECT_EQ(WaitFor(MSR_MAIL_SAVED, 2), first);
    c.SaveMail(*msg, "k2");
    const int other = WaitFor(MSR_MAIL_SAVED, 3);
    EXPECT_GT(other, 0);
    EXPECT_NE(other, first);
    // Each of the three requests has to go out as a new mail. If the second had been sent as a
    // change to a known mail, the equal ids would prove nothing about the key.
    for (const auto& r : Log(Path("url_lmr_email_ctx"))) EXPECT_EQ(r.Param("func"), "save");
    c.RequestMsgCount();
    WaitFor(MSR_MAIL_COUNT);
    int counters[2] = {};
    c.GetMsgCount(counters);
    EXPECT_EQ(counters[1], 2) << "two drafts, one per key";
}

TEST_F(MailChains, ASavedMailWithoutUpdatedTimeIsKept) {
    letterbox::TEmailService& c = MakeSignedIn(MailRevision::Letterbox());
    // Other replies to a save have the form "42;1765000000". Here the part behind the semicolon is
    // missing, and the id alone has to be enough for the mail to be kept.
    controls().Script(Path("url_lmr_email_ctx"), ScriptedReply::Of(200, "42"), 1);
    auto msg = std::make_unique<MAIL_MSG>();
    std::memset(msg.get(), 0, sizeof(MAIL_MSG));
    letterbox::SetField(msg->title, "kept");
    c.SaveMail(*msg);
    EXPECT_EQ(WaitFor(MSR_MAIL_SAVED), 42);
    auto stored = std::make_unique<MAIL_MSG>();
    EXPECT_EQ(MailSvcGetMsg(stored.get(), 42), 42);
    EXPECT_STREQ(stored->title, "kept");
}

TEST_F(MailChains, ContactsAndGroupsOnBothSides) {
    for (const MailRevision& revision : {MailRevision::Letterbox(), MailRevision::Rolodex()}) {
        SCOPED_TRACE(revision.subscribers ? "rolodex" : "letterbox");
        letterbox::TEmailService& c = MakeSignedIn(revision);
        // The quotes would break an SQL statement put together as text, and "%d" would be replaced
        // if the name were ever used as a format string. The name has to come back unchanged in
        // both revisions.
        c.AddGroup(Group(0, "朋友 'a' %d"));
        const int cid = WaitFor(MSR_GROUP_ADDED);
        ASSERT_GT(cid, 0);
        std::list<MAIL_GROUP> groups;
        ASSERT_GE(c.GetGroupList(groups), 1);
        // The group just added is the last of the list; the check before it asks for at least one
        // entry, so that back() is valid.
        EXPECT_STREQ(groups.back().name, "朋友 'a' %d");

        // Two quick additions: the second waits for the first.
        c.AddContact(cid, Contact("one@x.test", "one"));
        c.AddContact(cid, Contact("two@x.test", "two"));
        const int one = WaitFor(MSR_CONTACT_ADDED, 1), two = WaitFor(MSR_CONTACT_ADDED, 2);
        ASSERT_GT(one, 0);
        ASSERT_GT(two, 0);
        EXPECT_NE(one, two);
        // The server's entries hold id, address and name. They tie each result to its own contact,
        // so a result given out for the wrong one of the two would be noticed.
        auto contacts = services::ProductContacts(server(), kUser, cid);
        ASSERT_EQ(contacts.size(), 2u);
        EXPECT_EQ(contacts[0], std::to_string(one) + ":one@x.test:one");
        EXPECT_EQ(contacts[1], std::to_string(two) + ":two@x.test:two");

        MAIL_CONTACT changed = Contact("uno@x.test", "uno");
        // addrId picks the record; the address and the name are the new values. The update keeps
        // the id, so the result equals the one from the addition.
        changed.addrId = one;
        c.UpdateContact(changed);
        EXPECT_EQ(WaitFor(MSR_CONTACT_UPDATED), one);
        EXPECT_EQ(services::PoolAddresses(server(), cid)[0],
                  std::string("uno@x.test;") + (revision.poolNameIsAddress ? "uno" : "uno"));
        c.DeleteContact(two);
        EXPECT_EQ(WaitFor(MSR_CONTACT_DELETED), two);
        EXPECT_EQ(services::PoolAddresses(server(), cid).size(), 1u);

        c.RenameGroup(Group(cid, "renamed"));
        EXPECT_EQ(WaitFor(MSR_GROUP_RENAMED), cid);
        // A rename involves both the product's server and the delivery service, yet the caller
        // gets one result for it.
        EXPECT_EQ(Count(MSR_GROUP_RENAMED), 1);
        MAIL_GROUP g;
        EXPECT_EQ(c.GetGroup(&g, cid), cid);
        EXPECT_STREQ(g.name, "renamed");
        c.DeleteGroup(cid);
        EXPECT_EQ(WaitFor(MSR_GROUP_DELETED), cid);
        EXPECT_EQ(c.GetGroup(&g, cid), -1);
        // The second revision works for the same user on the same server, so the group has to be
        // gone there too and not just from the client's list.
        EXPECT_TRUE(services::ProductGroups(server(), kUser).empty());
        Settle();
        client_.reset();
        results_.clear();
    }
}

TEST_F(MailChains, RolodexAcceptsAddrExistAndUndoesARefusedAddition) {
    letterbox::TEmailService& c = MakeSignedIn(MailRevision::Rolodex());
    // An address the pool already has is taken as a success in this revision, and the id in the
    // reply, 77, becomes the contact's id. The scripts here use upper and lower case for the
    // status, and both are accepted.
    controls().Script(Delivery(), ScriptedReply::Of(200, "<r><status>ADDR_EXIST</status><id>77</id></r>"), 1);
    c.AddContact(5, Contact("dup@x.test", "dup"));
    EXPECT_EQ(WaitFor(MSR_CONTACT_ADDED), 77);

    // This time only the product's server refuses. The pool has accepted the address by then,
    // which leaves it on one side only until it is removed again.
    controls().Script(Path("url_append_email_addr"), ScriptedReply::Of(200, "0"), 1);
    c.AddContact(5, Contact("no@x.test", "no"));
    EXPECT_EQ(WaitFor(MSR_CONTACT_ADDED, 2), 0);
    // The result 0 is reported without waiting for the removal, so its request may not be in the
    // log yet when WaitFor returns.
    EXPECT_TRUE(corekit::testing::ScopedRuntime::PumpUntil([&] {
        for (const auto& r : Log(Delivery()))
            if (r.Param("do") == "pool-addr-del") return true;
        return false;
    })) << "the pool's address is taken back";
    Settle();
    EXPECT_EQ(Count(MSR_CONTACT_ADDED), 2);
    EXPECT_EQ(Count(MSR_CONTACT_DELETED), 0) << "the undo is silent";

    // An address the pool already had, refused by the product's server: the pool keeps it, for
    // the contacts that use it.
    controls().Script(Delivery(), ScriptedReply::Of(200, "<r><status>addr_exist</status><id>78</id></r>"), 1);
    // The refusal is the same as in the second addition, but the pool has just said that it
    // already held the address. That answer decides whether the refusal is followed by a removal.
    controls().Script(Path("url_append_email_addr"), ScriptedReply::Of(200, "0"), 1);
    c.AddContact(5, Contact("dup@x.test", "dup again"));
    EXPECT_EQ(WaitFor(MSR_CONTACT_ADDED, 3), 0);
    // A later addition runs after whatever the refused one set off.
    controls().Script(Delivery(), ScriptedReply::Of(200, "<r><status>success</status><id>79</id></r>"), 1);
    c.AddContact(5, Contact("new@x.test", "new"));
    EXPECT_EQ(WaitFor(MSR_CONTACT_ADDED, 4), 79);
    Settle();
    // The log already holds the justified removal from the second addition, so the check looks at
    // the id as well as at the kind of request.
    for (const auto& r : Log(Delivery()))
        EXPECT_FALSE(r.Param("do") == "pool-addr-del" && r.Param("id") == "78") << "an address the pool had is kept";
}

TEST_F(MailChains, RolodexListsCachedGroupsBeforeAnyReply) {
    {
        // The scope ends this cache before the client opens the same database for the same user.
        letterbox::TAddrGroupCache cache;
        ASSERT_TRUE(cache.Open(kUser));
        ASSERT_TRUE(cache.Save({Group(1, "a"), Group(2, "Friends"), Group(3, "c")}));
    }
    // The client is made without a sign-in and no request is sent, so the three groups can only
    // come from the cache.
    letterbox::TEmailService& c = Make(MailRevision::Rolodex());
    std::list<MAIL_GROUP> groups;
    corekit::testing::ScopedRuntime::PumpUntil([&] { return c.GetGroupList(groups) == 3; });
    EXPECT_EQ(groups.size(), 3u);
    EXPECT_EQ(MailSvcGroupNameExists("Friends"), 1);
    // The comparison of names respects case: "Friends" is taken, "friends" is free.
    EXPECT_EQ(MailSvcGroupNameExists("friends"), 0);
}

// The product finds the mail user by the IM server's session: a session it issued to a signed-in
// user reaches that user's account; a signed-in user without one gets no account ("0", read as
// -1) but keeps its own mails; a made-up session id and the session of a user who has signed out
// are refused, for reads and writes alike.
TEST_F(MailChains, OnlyAnImSessionReachesTheMailUser) {
    std::unique_ptr<services::testing::FrameClient> other;
    // The connection is kept in a variable of its own because the session lives as long as it
    // does. Resetting it further down is what ends the session.
    const std::string otherSid = SignIn("other", kUser + 1, &other);
    ASSERT_FALSE(otherSid.empty());
    struct Case {
        const char* name;
        std::string sid;
        int info;   // MSR_USER_INFO
        // Only the sign is used: a negative value asks for a refusal, while 1 stands for any eid
        // above 0, since the server picks the number.
        int saved;  // MSR_MAIL_SAVED: the eid, -1 when refused
    };
    auto run = [&](const Case& k) {
        SCOPED_TRACE(k.name);
        results_.clear();
        // Each case gets a new client that has not signed in, so the session id handed to
        // RequestUserInfo is the only one it can use. A client shared between cases could still
        // hold the session of the case before.
        letterbox::TEmailService& c = Make(MailRevision::Letterbox());
        c.RequestUserInfo(k.sid.c_str());
        EXPECT_EQ(WaitFor(MSR_USER_INFO), k.info);
        MAIL_MSG msg = {};
        letterbox::SetField(msg.title, k.name);
        c.SaveMail(msg);
        // SaveMail is given no session id. It runs under the one from RequestUserInfo, which makes
        // this the check for writes.
        const int eid = WaitFor(MSR_MAIL_SAVED);
        if (k.saved < 0)
            EXPECT_EQ(eid, -1);
        else
            EXPECT_GT(eid, 0);
        client_.reset();
    };
    const Case live[] = {
        {"its own sign-in", Sid(), 1, 1},
        {"signed in without a delivery account", otherSid, -1, 1},
        {"a session id the IM server never issued", "s-1001", -1, -1},
        {"the old demo's made-up id", "demo-10001", -1, -1},
    };
    for (const Case& k : live) run(k);
    // Closing the connection ends the sign-in, but the server notices it in its own time. The wait
    // that follows is needed, because a request sent at once might still find the session valid
    // and be accepted.
    other.reset();
    ASSERT_TRUE(services::testing::WaitUntil([&] { return server().Im().UserOfSession(otherSid) == 0; }));
    // The id is the same one that could save a mail in the second case. The refusal now shows that
    // sessions are checked again when they are used.
    run({"a session that ended with its sign-in", otherSid, -1, -1});
}

// A friend group's addresses are the IM members of its class; the demo account has mails,
// tasks in every state and a custom group with contacts.
TEST_F(MailChains, ImMembersAndTheDemoAccount) {
    letterbox::TEmailService& c = MakeSignedIn(MailRevision::Letterbox());
    c.SyncFriendGroup(20);
    const int cateId = WaitFor(MSR_GROUP_SYNCED);
    ASSERT_GT(cateId, 0);
    // The whole vector is compared, so the number of members, their order and the names' encoding
    // are all fixed by this one check.
    EXPECT_EQ(services::PoolAddresses(server(), cateId),
              (std::vector<std::string>{"lina@example.com;\xE6\x9D\x8E\xE5\xA8\x9C",  // the names in UTF-8
                                        "liuyang@example.com;\xE5\x88\x98\xE6\xB4\x8B"}));
    client_.reset();
    results_.clear();

    // The demo account is reached with the session of the demo user's IM sign-in.
    services::testing::FrameClient zhangwei(server().ImPort());
    const std::string session = zhangwei.SignIn("zhangwei", "demo1234").Text("session");
    ASSERT_EQ(server().Im().UserOfSession(session), 10001);
    letterbox::TEmailService& demo = Make(MailRevision::Letterbox());
    demo.RequestUserInfo(session.c_str());
    EXPECT_EQ(WaitFor(MSR_USER_INFO), 1);
    // More than a page of sent mails, every state on the first.
    demo.RequestTaskList(0, 28);
    EXPECT_EQ(WaitFor(MSR_TASK_LIST), 28);
    std::list<MAIL_TASK> tasks;
    demo.GetTaskList(tasks);
    std::set<int> states;
    // The set reduces the 28 tasks to the different states found among them; how many tasks are in
    // each does not matter here.
    for (const MAIL_TASK& t : tasks) states.insert(t.sendStatus);
    EXPECT_EQ(states, (std::set<int>{0, 2, 3}));
    demo.RequestGroups();
    EXPECT_EQ(WaitFor(MSR_GROUP_LIST), 2);
    std::list<MAIL_GROUP> groups;
    demo.GetGroupList(groups);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_STREQ(groups.back().name, "供应商") << "the service's UTF-8 read as the suite's text";
    demo.RequestAddrPage(groups.front().id, 0, 50);
    // As with other address pages the result is the group's id, and the number of contacts is
    // asked from the list.
    EXPECT_EQ(WaitFor(MSR_ADDR_PAGE), groups.front().id);
    std::list<MAIL_CONTACT> contacts;
    EXPECT_EQ(demo.GetAddrList(contacts), 2);
}

// A subscriber that runs a nested loop (a modal message box) while it handles a result gets
// the next result from inside it, on the same thread, without a deadlock.
struct Nested {
    // Subscribe takes a plain function, which has no object to keep its state in, so the state is
    // static and the test empties codes before it starts.
    static inline std::vector<int> codes;
    static inline int depth = 0, deepest = 0;
    static void CALLBACK OnResult(int code, int, LPARAM) {
        codes.push_back(code);
        ++depth;
        deepest = std::max(deepest, depth);
        // Only the first call pumps. The second result is then delivered inside that loop, at
        // depth 2, and makes codes.size() reach 2, which ends it. If the second call pumped as
        // well, the nesting could go deeper than the test expects. The 20000 keeps a lost result
        // from hanging the test.
        if (codes.size() == 1) corekit::testing::ScopedRuntime::PumpUntil([] { return codes.size() >= 2; }, 20000);
        --depth;
    }
};

TEST_F(MailChains, ASubscriberMayRunANestedLoop) {
    letterbox::TEmailService& c = MakeSignedIn(MailRevision::Rolodex());
    Nested::codes.clear();
    c.Subscribe(&Nested::OnResult, 1);
    // Subscribing the same function again changes its user data and adds no second entry. With two
    // entries the two results would make four calls, not two.
    c.Subscribe(&Nested::OnResult, 2);  // the same subscriber, new user data
    c.RequestGroups();
    c.RequestMsgCount();
    corekit::testing::ScopedRuntime::PumpUntil([] { return Nested::codes.size() >= 2; }, 20000);
    EXPECT_EQ(Nested::codes.size(), 2u) << "one call per result: one subscriber";
    // A depth of 2 proves the nesting. If the second result had waited for the first handler to
    // return, the deepest call would be at 1.
    EXPECT_EQ(Nested::deepest, 2);
    // User data of 0 removes the subscriber. The fixture goes on receiving results, so the wait
    // for the second mail count shows that one was delivered while codes did not grow.
    c.Subscribe(&Nested::OnResult, 0);
    c.RequestMsgCount();
    WaitFor(MSR_MAIL_COUNT, 2);
    EXPECT_EQ(Nested::codes.size(), 2u) << "removed";
}

// A rename and an addition at once: the addition waits for the rename's result, and the
// delivery category is renamed after the renamed group, not after the next pending group.
TEST_F(MailChains, ARenameFollowedAtOnceByAnAddition) {
    letterbox::TEmailService& c = MakeSignedIn(MailRevision::Letterbox());
    c.AddGroup(Group(0, "first"));
    const int cid = WaitFor(MSR_GROUP_ADDED);
    ASSERT_GT(cid, 0);
    c.RenameGroup(Group(cid, "renamed"));
    // Sent without waiting for the rename, so that "second" is pending while the rename's later
    // step still has to pick its name. Taking the wrong one would rename the category to "second".
    c.AddGroup(Group(0, "second"));
    EXPECT_EQ(WaitFor(MSR_GROUP_RENAMED), cid);
    EXPECT_GT(WaitFor(MSR_GROUP_ADDED, 2), 0);
    Settle();
    // The loop keeps the name of the last edit in the log, and stays empty if no edit was sent,
    // which fails the check as well.
    std::string renamedTo;
    for (const auto& r : Log(Delivery()))
        if (r.Param("do") == "pool-cate-edit") renamedTo = r.Param("name");
    EXPECT_EQ(renamedTo, "renamed");
}

// A cache that refuses a write does not stop the chain: the result is reported, the list in
// memory follows the server, and the cache keeps its rows.
TEST_F(MailChains, RolodexSurvivesACacheThatRefusesAWrite) {
    std::string path;
    {
        letterbox::TAddrGroupCache cache;
        ASSERT_TRUE(cache.Open(kUser));
        // The save also creates the user's table, which has to exist before a trigger can be
        // attached to it.
        ASSERT_TRUE(cache.Save({Group(1, "old")}));
        path = cache.Path();
    }
    {
        CppSQLite3DB db;
        // This second connection closes at the end of its scope, before the client opens the file;
        // the trigger stays behind in the database.
        db.open(path.c_str());
        db.execDML(
            "CREATE TRIGGER refuse BEFORE INSERT ON cate_info_1001 WHEN NEW.cname = 'boom' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    }
    letterbox::TEmailService& c = MakeSignedIn(MailRevision::Rolodex());
    // The name is the one the trigger refuses. The server accepts it, so the addition succeeds
    // there and fails only when the list is written to the cache.
    c.AddGroup(Group(0, "boom"));
    const int cid = WaitFor(MSR_GROUP_ADDED);
    ASSERT_GT(cid, 0);
    MAIL_GROUP g;
    EXPECT_EQ(c.GetGroup(&g, cid), cid);
    client_.reset();
    letterbox::TAddrGroupCache cache;
    ASSERT_TRUE(cache.Open(kUser));
    std::list<MAIL_GROUP> cached;
    // A single row named "old" shows that the failed write left the cache as it was: neither
    // emptied nor holding part of the new list.
    EXPECT_EQ(cache.Load(cached), 1);
    EXPECT_STREQ(cached.front().name, "old");
}

// ---- life ---------------------------------------------------------------------------------

TEST_F(MailChains, DeletedWhileDownloadsAndAChainRun) {
    // With 25 addresses the synchronisation takes several pages and uploads, so it is still under
    // way when the client is deleted.
    for (int i = 1; i <= 25; ++i)
        services::AddClassAddress(server(), 92, "d" + std::to_string(i) + "@x.test", "d", 3000 + i);
    letterbox::TEmailService& c = MakeSignedIn(MailRevision::Letterbox());
    ScriptedReply slow = ScriptedReply::Of(200, "<r/>");
    // The delay keeps the group list unanswered, so a plain download is in flight as well as a
    // chain.
    slow.delayBeforeHeadersMs = 200;
    controls().Script(Path("url_request_email_ueaglist"), slow);
    c.RequestGroups();
    c.SyncFriendGroup(92);
    // Waits until the chain has reached its address step. Deleting the client any sooner might
    // catch the chain before its first download.
    corekit::testing::ScopedRuntime::PumpUntil([&] { return controls().Hits(Path("url_request_email_addr")) > 0; });
    client_.reset();
    EXPECT_EQ(letterbox::MailSvcClient(), nullptr);
    // Without a client a flat call returns -1 at once and no result follows, so callers have to
    // look at the return value.
    EXPECT_EQ(MailSvcRequestGroups(), -1);
    const size_t before = results_.size();
    // The condition is never met, so the loop runs for the full 300 and hands out whatever the
    // deleted client may have left in the queue.
    corekit::testing::ScopedRuntime::PumpUntil([] { return false; }, 300);
    EXPECT_EQ(results_.size(), before) << "no handler after the client is gone";
}

}  // namespace
