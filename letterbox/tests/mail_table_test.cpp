// The mail table and list keep each mail by the size of its texts and fill the 33 KB record when
// it is asked for: the record handed out must be the one a 33 KB copy would have given.
#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <memory>
#include <string>

#include "letterbox/mail_service.h"
#include "platform/testing/temp_folder.h"

namespace letterbox {
namespace {

MailImHooks NoImHooks() {
    MailImHooks hooks;
    hooks.selfId = [] { return 0; };
    hooks.groupName = [](int) { return std::string(); };
    return hooks;
}

struct Listed {
    int eid;
    std::string cateName, title, content;
    int created, status, updated, taskId;
};

std::string Element(const char* name, const std::string& text) {
    return std::string("<") + name + "><![CDATA[" + text + "]]></" + name + ">";
}

// The record as the client used to keep it: zeroed, then each field read into it.
std::unique_ptr<MAIL_MSG> Expected(const Listed& m) {
    auto r = std::make_unique<MAIL_MSG>();
    std::memset(r.get(), 0, sizeof(MAIL_MSG));
    r->eid = m.eid;
    r->cateId = 7;
    SetField(r->cateName, m.cateName.c_str());
    SetField(r->title, m.title.c_str());
    SetField(r->content, m.content.c_str());
    r->created = m.created;
    r->status = m.status;
    r->updated = m.updated;
    r->taskId = m.taskId;
    return r;
}

TEST(MailTable, ListedMailsAreHandedOutAsTheRecordsTheyWereReadInto) {
    platform::testing::ScopedProgramFolder folder;
    TEmailService client(MailRevision::Letterbox(), NoImHooks());
    // Two-byte characters across every cut: a content longer than its 32 KB field, a title
    // longer than its field, empty texts, and a short mail.
    std::string longContent;
    while (longContent.size() < 40000) longContent += "a\xD6\xD0";  // "a中"
    const Listed mails[] = {
        {11, "\xBF\xCD\xBB\xA7", std::string(254, 't') + "\xD6\xD0", longContent, 1700000000, 1, 1700000100, 5},
        {12, "", "", "", 0, 0, 0, 0},
        {13, std::string(300, 'c'), "hello", "<p>short</p>", -1, 3, 2, -7},
    };
    std::string answer = "<lmr><msglist>";
    for (const Listed& m : mails)
        answer += "<msg><id>" + std::to_string(m.eid) + "</id><cid>7</cid>" + Element("cname", m.cateName) +
                  Element("title", m.title) + Element("content", m.content) + "<createdt>" + std::to_string(m.created) +
                  "</createdt><status>" + std::to_string(m.status) + "</status><updatedt>" +
                  std::to_string(m.updated) + "</updatedt><taskid>" + std::to_string(m.taskId) + "</taskid></msg>";
    client.ReadAnswer(17, 0, true, answer + "</msglist></lmr>");

    std::list<MAIL_MSG> listed;
    ASSERT_EQ(client.GetMsgList(listed), 3);
    auto it = listed.begin();
    auto got = std::make_unique<MAIL_MSG>();
    for (const Listed& m : mails) {
        SCOPED_TRACE(m.eid);
        const auto expected = Expected(m);
        EXPECT_EQ(std::memcmp(&*it++, expected.get(), sizeof(MAIL_MSG)), 0);
        std::memset(got.get(), 0xAB, sizeof(MAIL_MSG));  // nothing of an earlier record shows through
        ASSERT_EQ(client.GetMsg(got.get(), m.eid), m.eid);
        EXPECT_EQ(std::memcmp(got.get(), expected.get(), sizeof(MAIL_MSG)), 0);
    }
    EXPECT_EQ(client.GetMsg(got.get(), 99), 0);

    // Listed again with other texts, a mail's entry is replaced; the others stay.
    client.ReadAnswer(17, 0, true, "<lmr><msglist><msg><id>12</id><title>new</title></msg></msglist></lmr>");
    ASSERT_EQ(client.GetMsg(got.get(), 12), 12);
    EXPECT_STREQ(got->title, "new");
    ASSERT_EQ(client.GetMsg(got.get(), 11), 11);
    EXPECT_EQ(std::memcmp(got.get(), Expected(mails[0]).get(), sizeof(MAIL_MSG)), 0);
}

// A saved mail is kept as the caller's record was: a field filled to its last byte (no NUL)
// comes back whole, and the rest of every field is zero.
TEST(MailTable, AStoredMailFillsTheRecordItWasMadeFrom) {
    auto full = std::make_unique<MAIL_MSG>();
    std::memset(full.get(), 'x', sizeof(MAIL_MSG));
    full->eid = 3;
    full->cateId = 4;
    full->created = 5;
    full->updated = 6;
    full->taskId = 7;
    full->status = 8;
    auto shortTexts = std::make_unique<MAIL_MSG>(*full);
    shortTexts->title[3] = '\0';
    shortTexts->content[0] = '\0';
    for (const MAIL_MSG* record : {full.get(), shortTexts.get()}) {
        auto expected = std::make_unique<MAIL_MSG>(*record);
        for (char* field : {expected->cateName, expected->title, expected->content}) {
            const size_t width = field == expected->content ? sizeof(expected->content) : 256;
            const size_t used = strnlen(field, width);
            std::memset(field + used, 0, width - used);
        }
        auto filled = std::make_unique<MAIL_MSG>();
        StoredMail(*record).Fill(filled.get());
        EXPECT_EQ(std::memcmp(filled.get(), expected.get(), sizeof(MAIL_MSG)), 0);
    }
}

}  // namespace
}  // namespace letterbox
