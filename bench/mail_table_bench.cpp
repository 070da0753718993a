// What the mail client holds for the mails a user pages through: the mail table keeps every mail
// listed (and saved) since the client started, so a user who pages through 772 pages of 28 sent
// mails, 21,616 mails, has all of them in memory. The answers are read as the client reads a
// completed download (no request goes out); the mails' texts are a few hundred bytes to 8 KB of
// HTML, as bulk mails are. Prints the heap and resident memory the mails hold, per mail, beside
// the bytes of their texts.
// Goal: a mail held costs at most its texts and 256 bytes.
// Run by hand on an optimised build: bench/mail_table_bench [pages]
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <list>
#include <string>

#include "bench/memory.h"
#include "bench/timing.h"
#include "letterbox/mail_service.h"
#include "platform/testing/temp_folder.h"

namespace {

constexpr int kPerPage = 28;
constexpr size_t kGoalOverTexts = 256;

size_t HeapBytes() { return mallinfo2().uordblks; }

// Mail `i`'s content: HTML of a few hundred bytes to 8 KB, Chinese text in code page 936.
std::string Content(int i) {
    // In size_t: i * 7919 passes int's limit from mail 271,184 on (12.5 times the default pages).
    const size_t size = 300 + static_cast<size_t>(i) * 7919 % 7700;
    std::string html = "<html><body><p>";
    while (html.size() + 20 < size) html += "\xC4\xFA\xBA\xC3 offer ";  // "您好"
    return html + "</p></body></html>";
}

}  // namespace

int main(int argc, char** argv) {
    const bench::WholeRun wholeRun;
    const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 772;
    platform::testing::ScopedProgramFolder folder;
    letterbox::MailImHooks hooks;
    hooks.selfId = [] { return 0; };
    hooks.groupName = [](int) { return std::string(); };
    letterbox::TEmailService client(letterbox::MailRevision::Letterbox(), hooks);

    // The answers made first, outside the figures.
    std::vector<std::string> answers;
    size_t texts = 0;
    for (int page = 0; page < pages; ++page) {
        std::string xml = "<?xml version=\"1.0\" encoding=\"gb2312\"?><lmr><msglist>";
        for (int k = 0; k < kPerPage; ++k) {
            const int eid = page * kPerPage + k + 1;
            const std::string title = "\xD0\xC2\xC6\xB7\xCD\xC6\xB9\xE3 " + std::to_string(eid);  // "新品推广"
            const std::string content = Content(eid);
            const std::string cname = "\xBF\xCD\xBB\xA7";  // "客户"
            texts += title.size() + content.size() + cname.size();
            xml += "<msg><id>" + std::to_string(eid) + "</id><cid>7</cid><cname>" + cname + "</cname><title><![CDATA[" +
                   title + "]]></title><content><![CDATA[" + content + "]]></content><createdt>1700000000</createdt>"
                   "<status>1</status><updatedt>1700000100</updatedt><taskid>" + std::to_string(eid) + "</taskid></msg>";
        }
        answers.push_back(xml + "</msglist></lmr>");
    }
    const int mails = pages * kPerPage;
    malloc_trim(0);
    const size_t heapBefore = HeapBytes();
    const long residentBefore = bench::ResidentKb();
    const bench::Span span;
    for (const std::string& answer : answers) client.ReadAnswer(17, 0, true, answer);
    const std::string took = span.Text(pages);
    malloc_trim(0);
    const double heapPer = static_cast<double>(HeapBytes() - heapBefore) / mails;
    const double residentPer = (bench::ResidentKb() - residentBefore) * 1024.0 / mails;
    const double textsPer = static_cast<double>(texts) / mails;

    // The table answers every mail listed, whole.
    MAIL_MSG* probe = new MAIL_MSG;
    const bool found = client.GetMsg(probe, 1) == 1 && client.GetMsg(probe, mails) == mails &&
                       std::strlen(probe->content) == Content(mails).size();
    delete probe;
    std::printf("mail table: %d pages of %d mails listed, %d mails held (%s, every mail found: %s)\n", pages, kPerPage,
                mails, took.c_str(), found ? "yes" : "NO");
    std::printf("mail table: heap %.1f MB, resident %+.1f MB for %d mails: %.0f bytes of heap a mail, %.0f resident; "
                "its texts %.0f bytes (goal: at most the texts + %zu = %.0f bytes a mail: %s)\n",
                heapPer * mails / 1048576.0, residentPer * mails / 1048576.0, mails, heapPer, residentPer, textsPer,
                kGoalOverTexts, textsPer + kGoalOverTexts,
                bench::Verdict(found && heapPer <= textsPer + kGoalOverTexts && residentPer <= textsPer + kGoalOverTexts));
    return found ? 0 : 1;
}
