// The remark-name requests on their way to the IM server, per friend in the order they were sent.
// The server answers an edit (CMD_EditFriendName) and a query (CMD_QueryFriendName) with the same
// event, each in its turn on the one connection: the oldest request of the friend still without
// an answer is the one an answer belongs to. The friend list sends the queries, the main window
// the edits; both run on the UI thread.
#pragma once

#include <deque>
#include <map>
#include <optional>

namespace palbook {

class RemarkRequests {
public:
    enum class Kind { kQuery, kEdit };

    void Sent(int friendId, Kind kind) { sent_[friendId].push_back(kind); }
    // The kind of the friend's oldest request without an answer, now answered; none when no
    // request of the friend is known (an answer from before the session, say).
    std::optional<Kind> Answered(int friendId);
    // A session ended: no answer of its requests will come.
    void Clear() { sent_.clear(); }

private:
    std::map<int, std::deque<Kind>> sent_;
};

// The UI thread's requests.
RemarkRequests& SessionRemarkRequests();

}  // namespace palbook
