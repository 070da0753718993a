// What a hostile service's list answers may make either mail client hold: every list answer
// with as many minimal entries as the download limit lets through (a listed message is a 33 KB
// record, kept twice), and a document of nodes alone.
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "letterbox/mail_service.h"
#include "platform/testing/heap_peak.h"
#include "platform/testing/temp_folder.h"

namespace letterbox {
namespace {

constexpr size_t kDownloadLimit = 4u << 20;
constexpr size_t kMostHeld = 64u << 20;

// `open`, entries made by `entry(i)` up to (nearly) the download limit and at most `most` of
// them (a document the client still reads), `close`.
template <typename Entry>
std::string Flood(const std::string& open, Entry entry, const std::string& close, int most = 40000) {
    std::string text = open;
    for (int i = 1; i < most && text.size() + 256 < kDownloadLimit; ++i) text += entry(i);
    return text + close;
}

MailImHooks NoIm() {
    MailImHooks hooks;
    hooks.selfId = [] { return 0; };
    hooks.groupName = [](int) { return std::string(); };
    return hooks;
}

TEST(MailHostileReplies, EveryListAnswerHoldsABoundedAmountInBothClients) {
    if (!platform::testing::HeapPeak::Available()) GTEST_SKIP() << "heap use is counted in sanitized builds";
    platform::testing::ScopedProgramFolder folder;
    struct Case {
        const char* name;
        int kind;
        std::string text;
    };
    const auto attr = [](const char* element, const char* name) {
        // Long enough that 40,000 entries fill the download limit.
        return [=](int i) {
            return std::string("<") + element + " " + name + "=\"" + std::to_string(i) + std::string(90, '0') + "\"/>";
        };
    };
    const Case cases[] = {
        {"tasks", 3, Flood("<lmr><tasklist>", attr("taskinfo", "taskid"), "</tasklist></lmr>")},
        {"messages", 17,
         Flood("<lmr><msglist>",
               [](int i) { return "<msg><id>" + std::to_string(i) + "</id><title>" + std::string(70, 't') + "</title></msg>"; },
               "</msglist></lmr>", 30000)},
        {"groups", 18, Flood("<lmr><ueaglist>", attr("ueag", "cid"), "</ueaglist></lmr>")},
        {"contacts", 19, Flood("<lmr><ueailist>", attr("ueai", "addr_id"), "</ueailist></lmr>")},
        {"class contacts", 32, Flood("<lmr><ueailist>", attr("ueai", "addr_id"), "</ueailist></lmr>")},
        {"addresses", 11, Flood("<lmr><maxregdt>5</maxregdt><email>", attr("info", "addr"), "</email></lmr>")},
        {"bare nodes", 17, "<lmr><msglist>" + std::string(kDownloadLimit - 32, '<') + "</msglist></lmr>"},
        {"bare attributes", 17, "<lmr><msglist><msg " + std::string(kDownloadLimit - 64, '=') + "/></msglist></lmr>"},
    };
    for (const MailRevision& revision : {MailRevision::Letterbox(), MailRevision::Rolodex()}) {
        SCOPED_TRACE(revision.subscribers ? "rolodex" : "letterbox");
        TEmailService client(revision, NoIm());
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            platform::testing::HeapPeak peak;
            client.ReadAnswer(c.kind, 1, true, c.text);
            EXPECT_LT(peak.Bytes(), kMostHeld) << c.text.size() << " bytes";
        }
        std::list<MAIL_MSG> listed;
        EXPECT_GT(client.GetMsgList(listed), 0);  // a bounded list, not none
    }
}

}  // namespace
}  // namespace letterbox
