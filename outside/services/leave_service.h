// The leave-message endpoint of the product's web service (configuration value url_lmsg,
// /lmsg.php): type=0 counts the leave messages the session's user has waiting for a friend
// (<lmr><count>N</count></lmr>), type=2 stores one (from, to, date, url, md5 of a form body),
// type=1 lists those left for the session's user (`to`) whose text has not been fetched yet
// (<lmr><row><from/><to/><date/><url/><md5/></row>...</lmr>). A row's url is
// /lmsg/<token>/<name> on this host: it serves the text (kept in the store, or the upload
// server's file the stored address names) and, once the whole text has gone out, marks the
// message delivered, so it is listed no more; while it is being sent it is not listed either,
// and a cut transfer makes it wait again.
// The session id comes in the query or the form body; `from` must be the session's user.
// What waits for one receiver is capped as the IM server's held texts are (ImStore::HeldLimits:
// in all, then from one sender): a store past a cap is answered 403 with "mailbox full" or "too
// many held messages". A list holds the oldest 50 waiting rows and <more>1</more> after them
// when further ones wait; the client lists again once it has fetched a page.
// Faults for tests are scripts on the path, and the test controls' gate holds its answers
// (test_controls.h).
#pragma once

#include <string>
#include <vector>

namespace services {

class Server;

struct LeaveMessageRow {
    int from = 0;
    int to = 0;
    std::string date, url, md5;
};

void InstallLeaveService(Server& server);
// The stored leave messages from `from` to `to`, oldest first.
std::vector<LeaveMessageRow> StoredLeaveMessages(Server& server, int from, int to);
// A message waiting for `to` as its list shows it: the path on this host that serves its text,
// and the text. Oldest first. Reading them changes nothing (tests script a path's reply).
struct WaitingLeaveText {
    std::string path, text;
};
std::vector<WaitingLeaveText> WaitingLeaveTexts(Server& server, int to);
// Stores a message whose text the store keeps itself (tests, demo data); `name` is the file
// name the receiver's row shows.
bool SeedLeaveMessage(Server& server, int from, int to, const std::string& date, const std::string& name,
                      const std::string& text);

}  // namespace services
