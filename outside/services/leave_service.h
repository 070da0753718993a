// The leave-message endpoint of the product's web service (configuration value url_lmsg,
// /lmsg.php): type=0 counts the leave messages the session's user has stored for a friend
// (<lmr><count>N</count></lmr>), type=2 stores one (from, to, date, url, md5 of a form body).
// The session id comes in the query or the form body; `from` must be the session's user.
// Faults for tests are scripts on the path (test_controls.h).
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

}  // namespace services
