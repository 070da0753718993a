// What the client does with each frame from the server: the cache first, then the event.
#include <filesystem>

#include "corekit/markup.h"
#include "outside/wirelink/client.h"
#include "platform/base/paths.h"

namespace wirelink::detail {

namespace {

// Applies the server's frames to the cache and tells the callbacks. Dispatch picks a handler by
// frame type; the handler changes the shared maps under lock_, lets the lock go and then raises
// its event, because a callback may call the read methods, which take the same non-recursive
// mutex. Sign-in takes two steps: OnSignInReply stores who we are, and OnSignInDone opens the
// session and ends the wait in Login. Held texts leave their numbers in acks_ for FlushAcks to
// send together.
std::string Attr(const std::string& text) { return corekit::CMarkup::EscapeText(text.c_str(), true).GetString(); }

}  // namespace

void Client::Dispatch(const improto::Message& m) {
    switch (m.Type()) {
        case improto::kSignInReply: OnSignInReply(m); break;
        case improto::kFriends: KeepFriends(m.Records("user")); break;
        case improto::kSignInDone: OnSignInDone(); break;
        case improto::kPresence: OnPresence(m); break;
        case improto::kTextIn: OnTextIn(m); break;
        case improto::kJoinIn: {
            tpacket p;
            for (const char* name : {"cmd_type", "mkfriend_id", "result", "ask_user", "ack_user"})
                p.setint(name, m.Int(name));
            p.set("command", m.Text("command"));
            RaiseKept(TNW_EVENT_FRIEND_REQUEST, std::move(p), m.Int("offline") != 0);
            break;
        }
        case improto::kDisJoinReply: {
            const int other = m.Int("userid");
            // A result of 0 leaves the friend in the cache; the event carries the result either
            // way.
            if (m.Int("result")) {
                std::lock_guard<std::mutex> lock(lock_);
                friends_.erase(other);
            }
            tpacket p;
            p.setint("userid", other);
            p.setint("result", m.Int("result"));
            Raise(TNW_EVENT_DISJOIN_REPLY, &p);
            break;
        }
        case improto::kInfoReply: OnInfo(m); break;
        case improto::kVocationReply: OnVocation(m); break;
        case improto::kQueryReply: OnQuery(m); break;
        case improto::kNameReply: OnName(m); break;
        case improto::kPeerIn: OnPeer(m); break;
        case improto::kFriendAdded: OnFriendAdded(m); break;
        case improto::kFriendRemoved: OnFriendRemoved(m); break;
        case improto::kUserChanged: OnUserChanged(m); break;
        case improto::kAudit: {
            // The event data is a bare array of two ints, the product and then a verdict reduced
            // to 0 or 1, so a "passed" of 5 arrives as 1. It lives on this stack frame, so a
            // callback must copy what it wants to keep.
            int verdict[2] = {m.Int("product"), m.Int("passed") != 0 ? 1 : 0};
            Raise(TNW_EVENT_AUDIT, verdict);
            break;
        }
        case improto::kError: OnError(m); break;
        case improto::kKicked: {
            // The account signed in elsewhere; the server closes the connection next.
            std::lock_guard<std::mutex> lock(lock_);
            signedInElsewhere_ = true;
            break;
        }
        default: break;  // kinds this client does not know change nothing
    }
}

void Client::OnSignInReply(const improto::Message& m) {
    const int result = m.Int("result", TNW_LOGIN_FAILED);
    if (result != improto::kOk) {
        // Only a bad login has a result of its own; other refusals reach the caller of Login as
        // TNW_LOGIN_FAILED. The cache is not touched.
        Finish(result == improto::kBadLogin ? TNW_LOGIN_BAD_PASSWORD : TNW_LOGIN_FAILED);
        return;
    }
    // Success neither sets signedIn_ nor calls Finish. Both wait for OnSignInDone, so during a
    // first sign-in SelfId still gives 0 after this reply.
    std::lock_guard<std::mutex> lock(lock_);
    session_ = m.Text("session");
    store_ = m.Text("store");
    for (const auto& r : m.Records("self")) self_ = improto::UserRecord::FromMessage(r);
    selfId_ = self_.id;
    // Our own record also goes into users_, so that User and ClassOf answer for our own id as for
    // anyone else's.
    users_[self_.id] = self_;
    defaultGroup_ = m.Int("group");
    relayHost_ = m.Text("relay_host");
    relayPort_ = m.Int("relay_port");
    for (const auto& r : m.Records("class"))
        classes_[r.Int("id")] = ClassInfo{r.Int("parent"), r.Text("name"), r.Int("count")};
}

void Client::OnSignInDone() {
    int self;
    {
        std::lock_guard<std::mutex> lock(lock_);
        // Ignored until a reply has brought a self record with a positive id, since the user
        // folder and the login event are both named by it.
        if (selfId_ <= 0) return;
        self = selfId_;
        std::string root = dataRoot_.empty() ? platform::ProgramFolder() + "users" : dataRoot_;
        // One trailing slash is dropped because the join below adds its own: "/data/" and user 7
        // give "/data/7".
        if (!root.empty() && root.back() == '/') root.pop_back();
        const std::string dir = root + "/" + std::to_string(selfId_);
        // Made by the platform, which keeps a folder of the user data to its owner.
        userDir_ = platform::CreateNativeFolders(dir) ? dir : std::string();
        signedIn_ = true;
    }
    // signedIn_ is already true here, so both the caller released from Login and a callback on the
    // login event can read self at once.
    Finish(TNW_LOGIN_OK);
    RaiseId(TNW_EVENT_LOGIN, self);
}

namespace {

// Held texts remembered as raised, per store and user.
constexpr size_t kMaxShownHeld = 10000;

}  // namespace

void Client::OnTextIn(const improto::Message& m) {
    const bool held = m.Int("offline") != 0;
    // A live text gets id 0, which keeps it out of both the repeat check and the acknowledgements.
    const int id = held ? m.Int("id") : 0;
    bool repeat = false;
    if (id > 0) {
        std::lock_guard<std::mutex> lock(lock_);
        // Stored numbers mean something only within one store and for one user. Without this
        // reset, text 5 of a new store would be dropped because text 5 of the old one had been
        // shown.
        if (shownStore_ != store_ || shownUser_ != selfId_) {
            shownStore_ = store_;
            shownUser_ = selfId_;
            shownIds_.clear();
            shownOrder_.clear();
        }
        repeat = shownIds_.count(id) != 0;
    }
    if (!repeat) {
        tpacket p;
        p.setint("senderid", m.Int("from"));
        p.setint("time", m.Int("time"));
        p.set("content", m.Text("text"));
        RaiseKept(TNW_EVENT_CHAT, std::move(p), held);
    }
    // A repeat skips the raise and the bookkeeping but still gets acknowledged below; otherwise
    // the server would go on holding it.
    if (id <= 0) return;
    if (!repeat) {
        std::lock_guard<std::mutex> lock(lock_);
        shownIds_.insert(id);
        shownOrder_.push_back(id);
        // The set answers the lookup and the queue remembers the age of the same numbers, so both
        // must change together. With 10000 remembered, the next one pushes out the oldest.
        if (shownOrder_.size() > kMaxShownHeld) {
            shownIds_.erase(shownOrder_.front());
            shownOrder_.pop_front();
        }
    }
    // Acknowledged only once raised (or kept for the listeners to come): the server forgets it then.
    acks_.push_back(id);
}

void Client::FlushAcks() {
    if (acks_.empty()) return;
    improto::Message ack(improto::kTextAck);
    for (int id : acks_) ack.AddInt("id", id);
    // acks_ needs no lock as long as this runs on the network thread. If an acknowledgement is
    // lost and the server repeats the text, OnTextIn drops the repeat but queues its number again.
    acks_.clear();
    WriteFrame(ack);
}

void Client::OnUserChanged(const improto::Message& m) {
    int id = 0;
    bool ownClassChanged = false;
    {
        std::lock_guard<std::mutex> lock(lock_);
        for (const auto& r : m.Records("record")) {
            auto u = improto::UserRecord::FromMessage(r);
            if (u.id <= 0) continue;
            id = u.id;
            // For a user not seen before this makes an empty entry, so the remark carried over is
            // empty too.
            auto& slot = users_[u.id];
            u.remark = slot.remark;  // the remark is ours, not the user's
            slot = u;
            if (u.id == selfId_) {
                // Compared before self_ is overwritten below. A move from class 3, subclass 31 to
                // class 3, subclass 32 counts as a change.
                ownClassChanged = self_.classId != u.classId || self_.subclassId != u.subclassId;
                // Our online state stays as self_ had it, whatever the record says.
                u.online = self_.online;
                self_ = std::move(u);
            }
        }
        for (const auto& r : m.Records("class"))
            classes_[r.Int("id")] = ClassInfo{r.Int("parent"), r.Text("name"), r.Int("count")};
    }
    // Without a usable record there is no user to name in an event, though class records in the
    // frame have been stored by now.
    if (id <= 0) return;
    RaiseId(TNW_EVENT_USER_CHANGED, id);
    if (ownClassChanged) Raise(TNW_EVENT_INDUSTRY_CHANGED, nullptr);
}

void Client::OnPresence(const improto::Message& m) {
    const int id = m.Int("user");
    const bool online = m.Int("online") != 0;
    {
        std::lock_guard<std::mutex> lock(lock_);
        auto it = users_.find(id);
        // An unknown user gets no cache entry, since only an id and a state are read here; the
        // event is raised all the same.
        if (it != users_.end()) it->second.online = online;
    }
    RaiseId(online ? TNW_EVENT_FRIEND_ONLINE : TNW_EVENT_FRIEND_OFFLINE, id);
}

void Client::KeepFriends(const std::vector<improto::Message>& records) {
    for (const auto& r : records) {
        auto u = improto::UserRecord::FromMessage(r);
        if (u.id <= 0) continue;
        std::lock_guard<std::mutex> lock(lock_);
        friends_.insert(u.id);
        // The record replaces the entry whole, remark included, unlike in OnInfo and OnVocation,
        // which carry the old remark over.
        users_[u.id] = std::move(u);
    }
}

void Client::OnFriendAdded(const improto::Message& m) {
    KeepFriends(m.Records("record"));
    Raise(TNW_EVENT_FRIENDS_CHANGED, nullptr);
}

void Client::OnFriendRemoved(const improto::Message& m) {
    const int other = m.Int("user");
    {
        std::lock_guard<std::mutex> lock(lock_);
        // Only the membership goes. The record stays in users_, so User can still give a name for
        // this id.
        friends_.erase(other);
    }
    Raise(TNW_EVENT_FRIENDS_CHANGED, nullptr);
    // Which friend went: a list that only adds on a roster change drops that one row.
    RaiseId(TNW_EVENT_FRIEND_REMOVED, other);
}

void Client::OnInfo(const improto::Message& m) {
    const int id = m.Int("user");
    if (m.Int("found")) {
        for (const auto& r : m.Records("record")) {
            auto u = improto::UserRecord::FromMessage(r);
            if (u.id <= 0) continue;
            std::lock_guard<std::mutex> lock(lock_);
            auto& slot = users_[u.id];
            u.remark = slot.remark;  // a details answer carries no remark of ours
            slot = std::move(u);
        }
    }
    // Raised even when the user was not found, so a listener learns that its question was
    // answered; what User then gives is whatever was cached before.
    RaiseId(TNW_EVENT_USER_INFO, id);
}

void Client::OnVocation(const improto::Message& m) {
    const int classId = m.Int("class");
    std::vector<int> page;
    {
        std::lock_guard<std::mutex> lock(lock_);
        for (const auto& r : m.Records("user")) {
            auto u = improto::UserRecord::FromMessage(r);
            if (u.id <= 0) continue;
            page.push_back(u.id);
            auto& slot = users_[u.id];
            u.remark = slot.remark;
            slot = std::move(u);
        }
        // The new page replaces the last one for this class, so Members gives the latest page and
        // not the sum of those fetched.
        pages_[classId] = std::move(page);
        auto it = classes_.find(classId);
        // An answer without a total keeps the old count, which GroupName shows after the class
        // name.
        if (it != classes_.end()) it->second.count = m.Int("total", it->second.count);
    }
    RaiseId(TNW_EVENT_CLASS_PAGE, classId);
}

void Client::OnQuery(const improto::Message& m) {
    const auto users = m.Records("user");
    // "ret" counts the users in this answer and "total" is the server's figure: 10 users from
    // offset 20 out of 45 give offset 20, ret 10, total 45. The users found are not cached, so the
    // packet is the only place to read them.
    std::string xml = "<result><row><userinfo offset=\"" + std::to_string(m.Int("offset")) + "\" ret=\"" +
                      std::to_string(users.size()) + "\" total=\"" + std::to_string(m.Int("total")) + "\">";
    for (const auto& r : users) {
        const auto u = improto::UserRecord::FromMessage(r);
        xml += "<user userid=\"" + std::to_string(u.id) + "\" companyname=\"" + Attr(u.company) + "\" product=\"" +
               Attr(u.product) + "\" name=\"" + Attr(u.name) + "\"/>";
    }
    xml += "</userinfo></row></result>";
    tpacket p;
    p.setint("kind", m.Int("kind"));
    p.setint("offset", m.Int("offset"));
    p.setint("total", m.Int("total"));
    p.setdoc(xml);
    Raise(TNW_EVENT_QUERY_REPLY, &p);
}

void Client::OnName(const improto::Message& m) {
    const int friendId = m.Int("friendid");
    const int result = m.Int("result");
    if (result) {
        std::lock_guard<std::mutex> lock(lock_);
        auto it = users_.find(friendId);
        // An empty name clears the remark, and DM_GetFriendRealname then falls back to the user's
        // own name.
        if (it != users_.end()) it->second.remark = m.Text("name");
    }
    tpacket p;
    p.setint("result", result);
    p.setint("friendid", friendId);
    p.set("name", m.Text("name"));
    Raise(TNW_EVENT_RENAME, &p);
}

}  // namespace wirelink::detail
