// What the IM server does with each frame of a connection.
#include <openssl/rand.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <ctime>

#include "outside/services/im_connection.h"
#include "outside/services/im_server.h"
#include "outside/services/server.h"

namespace services {

namespace {

using improto::Message;

constexpr int kDefaultGroup = 1;
constexpr int kAccepted = 12;
constexpr int kMaxFailedSignIns = 5;
constexpr size_t kFriendsPerFrame = 500;

int Now() { return static_cast<int>(std::time(nullptr)); }

std::string NewSessionId() { return RandomHex(16); }

bool Frame(const Message& m, std::string* out) { return improto::EncodeFrame(m, out); }

void AddClasses(Message& m, const std::vector<ImStore::ClassRow>& classes) {
    for (const auto& row : classes) {
        Message cls;
        cls.AddInt("id", row.id).AddInt("parent", row.parent).Add("name", row.name).AddInt("count", row.count);
        m.AddRecord("class", cls);
    }
}

}  // namespace

void ImServer::SendError(const ConnectionPtr& c, int code, const std::string& text, int ref) {
    Message e(improto::kError);
    e.AddInt("code", code).Add("text", text).AddInt("ref", ref);
    Send(c, e);
}

bool ImServer::Handle(const ConnectionPtr& c, const Message& m) {
    if (m.Type() == improto::kSignIn) return HandleSignIn(c, m);
    if (c->userId == 0) {
        SendError(c, improto::kNotSignedIn, "not signed in", m.Type());
        return true;
    }
    switch (m.Type()) {
        case improto::kSignOut: return false;
        case improto::kText: HandleText(c, m); break;
        case improto::kJoinUp: HandleJoinUp(c, m); break;
        case improto::kJoinBack: HandleJoinBack(c, m); break;
        case improto::kDisJoin: HandleDisJoin(c, m); break;
        case improto::kGetInfo: HandleGetInfo(c, m); break;
        case improto::kGetVocation: HandleGetVocation(c, m); break;
        case improto::kQuery: HandleQuery(c, m); break;
        case improto::kEditName: HandleEditName(c, m); break;
        case improto::kQueryName: HandleQueryName(c, m); break;
        case improto::kPeer: HandlePeer(c, m); break;
        case improto::kTextAck: return HandleTextAck(c, m);
        default: SendError(c, improto::kUnknownType, "unknown message", m.Type()); break;
    }
    return true;
}

bool ImServer::HandleSignIn(const ConnectionPtr& c, const Message& m) {
    if (c->userId != 0) {
        SendError(c, improto::kBadField, "already signed in", m.Type());
        return true;
    }
    const ImStore::Login login = store_.LookUpLogin(m.Text("account"));
    const auto gone = [&] { return stopping_ || PeerClosed(c->fd.Get()); };
    std::optional<SignInGuard::Turn> turn;
    const auto tryLater = [&](int ms) {
        Message reply(improto::kSignInReply);
        reply.AddInt("result", improto::kTryLater).Add("text", "登录失败次数过多，请稍后再试");
        reply.AddInt("retry", (std::max(1, ms) + 999) / 1000);
        Send(c, reply);
    };
    // An attempt that gave its place in line to a newcomer is told so, unchecked, and ended.
    const auto gaveWay = [&] {
        if (turn->Held() || Counted(c)) return false;
        tryLater(guard_.RetryAfterMs(login.id, c->address));
        return true;
    };
    int wait = guard_.RetryAfterMs(login.id, c->address);
    // Names the connection to the line: the server takes a newcomer's place from the attempt a
    // line would check last.
    const uint64_t key = reinterpret_cast<uintptr_t>(c.get());
    if (wait > 0 && login.id != 0) {
        // Inside the account's wait its attempts are checked one at a time: the owner's right
        // password still gets in while a crowd guesses, and each guesser waits its turn. In the
        // line it is no connection that only waits: it gives way only as the attempt its line
        // would check last, and is then answered unchecked.
        turn.emplace(guard_, login.id, c->address, gone, key);
        if (gone() || gaveWay()) return false;
    } else if (wait > 0) {
        // A guesser's connection is held idle for a while rather than answered at once to try
        // again; the attempt goes on if the wait has passed by then. No account: it may make
        // room for a newcomer meanwhile, as an idle connection does.
        c->signingIn = false;
        guard_.Hold(std::min(wait, guard_.Policy().holdMs), gone);
        if (gone()) return false;
    }
    // Counted as failed until it succeeds: of the attempts held for one wait, one goes on.
    wait = guard_.Begin(login.id, c->address, turn && turn->Held());
    if (wait > 0 && login.id != 0 && !turn) {
        // The account's wait began after it was looked at (another attempt failed meanwhile):
        // this one takes its place in line as any attempt inside the wait, rather than being
        // answered unchecked.
        turn.emplace(guard_, login.id, c->address, gone, key);
        if (gone() || gaveWay()) return false;
        wait = guard_.Begin(login.id, c->address, turn->Held());
    }
    if (wait > 0) {
        // Inside a wait no password is checked, right or wrong: guessing costs nothing here.
        tryLater(wait);
        return ++c->failedSignIns < kMaxFailedSignIns;
    }
    bool verified = false;
    if (login.id) {
        // Its password is to be checked: no newcomer's place is made from it meanwhile, nor was
        // one while it waited in the account's line. An attempt without an account held for an
        // address's wait above is only waiting, as an idle connection is.
        c->signingIn = true;
        SignInGuard::Check check(guard_, login.id, gone);
        if (!check.Held()) return false;  // nobody is left to answer
        verified = ImStore::VerifyPassword(login, m.Text("password"));
    }
    const int userId = verified ? login.id : 0;
    // Only the right password reads the user's record: a guess leaves the state lock alone.
    ImStore::SignInView view;
    if (userId) view = store_.LookUpSignIn(userId);
    auto self = std::move(view.self);
    if (!self) {
        Message reply(improto::kSignInReply);
        if (turn && turn->Held()) {
            // A wrong guess inside the wait is answered after a pause, as any attempt inside a
            // wait is. Its connection is one of the paused meanwhile, not of the address's
            // places: guessers in their pauses must not leave the owner no place to connect.
            PauseBegins(c);
            turn->Pause(gone);
            const bool placed = PauseEnds(c);
            if (gone()) return false;
            const int left = std::max(1, guard_.RetryAfterMs(login.id, c->address));
            reply.AddInt("result", improto::kTryLater).Add("text", "登录失败次数过多，请稍后再试");
            reply.AddInt("retry", (left + 999) / 1000);
            if (!placed) {
                // No place to wait in again after the pause: told, then ended.
                Send(c, reply);
                return false;
            }
        } else {
            reply.AddInt("result", improto::kBadLogin).Add("text", "帐号或密码错误");
        }
        Send(c, reply);
        // Guessing goes no further on this connection.
        return ++c->failedSignIns < kMaxFailedSignIns;
    }
    guard_.Succeeded(userId, c->address);
    // The turn is for the check alone: the next attempt in line must not wait while this one is
    // admitted and sent its lists, and one that finds the turn still held past its wait is
    // refused unchecked.
    turn.reset();
    if (!AdmitSignedIn(c, userId)) {
        Message reply(improto::kSignInReply);
        reply.AddInt("result", improto::kServerFull).Add("text", "服务器繁忙，请稍后再试");
        Send(c, reply);
        return false;
    }
    const std::string session = NewSessionId();
    if (session.empty()) return false;

    ConnectionPtr previous;
    {
        // Held across the lists so that presence changes reach this connection after them.
        std::lock_guard<std::mutex> sending(c->sendLock);
        {
            std::lock_guard<std::mutex> lock(lock_);
            auto it = online_.find(userId);
            if (it != online_.end()) previous = it->second;
            online_[userId] = c;
            c->userId = userId;
            c->sessionId = session;
            sessions_[session] = userId;
        }
        Message reply(improto::kSignInReply);
        reply.AddInt("result", improto::kOk)
            .Add("session", session)
            .AddRecord("self", self->ToMessage())
            .AddInt("group", kDefaultGroup)
            .Add("relay_host", "127.0.0.1")
            .AddInt("relay_port", server_.RelayPort())
            .Add("store", store_.StoreId());
        AddClasses(reply, view.classes);
        std::string frame;
        if (!Frame(reply, &frame) || !c->WriteLocked(frame)) return false;

        auto friends = store_.Friends(userId);
        for (size_t i = 0; i < friends.size(); i += kFriendsPerFrame) {
            Message chunk(improto::kFriends);
            for (size_t j = i; j < std::min(friends.size(), i + kFriendsPerFrame); ++j) {
                friends[j].online = IsOnline(friends[j].id);
                chunk.AddRecord("user", friends[j].ToMessage());
            }
            if (!Frame(chunk, &frame) || !c->WriteLocked(frame)) return false;
        }
        Message done(improto::kSignInDone);
        done.AddInt("total", static_cast<int64_t>(friends.size()));
        if (!Frame(done, &frame) || !c->WriteLocked(frame)) return false;
    }
    if (previous && previous != c) {
        Send(previous, Message(improto::kKicked).Add("text", "帐号已在别处登录"));
        previous->Shutdown();
    } else {
        AnnouncePresence(userId, true);
    }

    // Held texts go a page at a time and stay held until the client acknowledges them: a
    // connection or a server that goes down may repeat one, never lose it.
    if (!SendOfflinePage(c)) return false;
    for (const auto& r : store_.PendingRequestsTo(userId)) {
        Message in(improto::kJoinIn);
        in.AddInt("cmd_type", 10).AddInt("mkfriend_id", r.id).AddInt("result", 0).Add("command", r.text);
        in.AddInt("ask_user", r.from).AddInt("ack_user", r.to).AddInt("offline", 1);
        Send(c, in);
    }
    return true;
}

bool ImServer::SendOfflinePage(const ConnectionPtr& c) {
    if (!c->offlineUnacked.empty()) return true;
    for (const auto& held : store_.OfflinePage(c->userId, c->offlineCursor, std::max(1, Limits().offlinePage))) {
        Message text(improto::kTextIn);
        text.AddInt("from", held.from).AddInt("time", held.time).Add("text", held.text);
        text.AddInt("offline", 1).AddInt("id", held.id);
        c->offlineCursor = held.id;
        c->offlineUnacked.insert(held.id);
        if (!Send(c, text)) return false;  // still held for the next sign-in
    }
    return true;
}

bool ImServer::HandleTextAck(const ConnectionPtr& c, const Message& m) {
    if (ignoreAcks_) return true;
    std::vector<int> ids;
    for (std::string_view field : m.All("id")) {
        int id = 0;
        if (std::from_chars(field.data(), field.data() + field.size(), id).ec != std::errc()) continue;
        // Only what this connection was sent: the client names no other texts.
        if (c->offlineUnacked.erase(id)) ids.push_back(id);
    }
    store_.AckOffline(c->userId, ids);
    return SendOfflinePage(c);
}

void ImServer::SendHeldRefusal(const ConnectionPtr& c, ImStore::Held why, int to, int ref) {
    if (why == ImStore::Held::Stored) return;
    Message e(improto::kError);
    if (why == ImStore::Held::Failed) {
        e.AddInt("code", improto::kBadField).Add("text", "not stored");
    } else {
        e.AddInt("code", improto::kMailboxFull)
            .Add("text", why == ImStore::Held::RecipientFull ? "mailbox full" : "too many held messages");
    }
    e.AddInt("ref", ref).AddInt("to", to);
    Send(c, e);
}

bool ImServer::UpdateProfile(const improto::UserRecord& record) {
    const auto before = store_.User(record.id);
    if (!before || !store_.UpdateUser(record)) return false;
    auto after = store_.User(record.id);
    if (!after) return false;
    after->online = IsOnline(record.id);
    Message changed(improto::kUserChanged);
    changed.AddRecord("record", after->ToMessage());
    // Moving to another class changes the classes' counts, which the clients show.
    if (before->classId != after->classId || before->subclassId != after->subclassId)
        AddClasses(changed, store_.Classes());
    SendToUser(record.id, changed);
    for (int f : store_.FriendIds(record.id)) SendToUser(f, changed);
    return true;
}

void ImServer::AnnouncePresence(int userId, bool online) {
    Message presence(improto::kPresence);
    presence.AddInt("user", userId).AddInt("online", online ? 1 : 0);
    for (int f : store_.FriendIds(userId)) SendToUser(f, presence);
}

void ImServer::HandleText(const ConnectionPtr& c, const Message& m) {
    const int to = m.Int("to");
    const std::string_view text = m.TextView("text");
    if (text.size() > improto::kMaxChatBytes) return SendError(c, improto::kBadField, "text too long", m.Type());
    const int now = Now();
    Message in(improto::kTextIn);
    in.Reserve(3);
    in.AddInt("from", c->userId).AddInt("time", now).Add("text", text);
    // A text the recipient's connection did not take is held, as for a recipient offline. It
    // may run after `m` is gone, so it keeps its own copy of the text.
    std::function<void()> hold = [this, c, to, now, kept = std::string(text), type = m.Type()] {
        SendHeldRefusal(c, store_.StoreOffline(to, c->userId, now, kept, Limits().held), to, type);
    };
    if (to > 0 && SendToUser(to, in, std::move(hold))) return;  // online: a known user, no look-up needed
    if (to <= 0 || !store_.User(to)) return SendError(c, improto::kUnknownUser, "unknown user", m.Type());
    hold();
}

void ImServer::HandlePeer(const ConnectionPtr& c, const Message& m) {
    const int to = m.Int("to");
    const std::string channel = m.Text("channel");
    if (channel.empty() || channel.size() > improto::kMaxChannelBytes ||
        m.Text("payload").size() > improto::kMaxPeerPayloadBytes)
        return SendError(c, improto::kBadField, "bad peer frame", m.Type());
    Message in(improto::kPeerIn);
    in.AddInt("from", c->userId).Add("channel", channel).Add("payload", m.Text("payload"));
    if (!SendToUser(to, in)) {
        Message e(improto::kError);
        e.AddInt("code", improto::kPeerOffline).Add("text", "peer offline").AddInt("ref", m.Type());
        e.AddInt("to", to).Add("channel", channel);
        Send(c, e);
    }
}

void ImServer::HandleJoinUp(const ConnectionPtr& c, const Message& m) {
    const int to = m.Int("to");
    const std::string text = m.Text("text");
    if (text.size() > improto::kMaxVerifyBytes) return SendError(c, improto::kBadField, "text too long", m.Type());
    if (to <= 0 || to == c->userId || !store_.User(to))
        return SendError(c, improto::kUnknownUser, "unknown user", m.Type());
    ImStore::Held why = ImStore::Held::Failed;
    const int request = store_.AddRequest(c->userId, to, text, Now(), Limits().held, &why);
    if (!request) return SendHeldRefusal(c, why, to, m.Type());
    Message in(improto::kJoinIn);
    in.AddInt("cmd_type", 10).AddInt("mkfriend_id", request).AddInt("result", 0).Add("command", text);
    in.AddInt("ask_user", c->userId).AddInt("ack_user", to);
    SendToUser(to, in);  // otherwise delivered at the next sign-in
}

void ImServer::HandleJoinBack(const ConnectionPtr& c, const Message& m) {
    const int requester = m.Int("to");
    const int request = m.Int("request");
    const int code = m.Int("code");
    if (!store_.TakeRequest(request, requester, c->userId))
        return SendError(c, improto::kBadField, "no such request", m.Type());
    Message answer(improto::kJoinIn);
    answer.AddInt("cmd_type", 11).AddInt("mkfriend_id", request).AddInt("result", code).Add("command", "");
    answer.AddInt("ask_user", requester).AddInt("ack_user", c->userId);
    if (code == kAccepted && store_.AddFriendship(requester, c->userId)) {
        if (auto me = store_.User(c->userId)) {
            me->online = true;
            SendToUser(requester, Message(improto::kFriendAdded).AddRecord("record", me->ToMessage()));
        }
        if (auto other = store_.User(requester)) {
            other->online = IsOnline(requester);
            Send(c, Message(improto::kFriendAdded).AddRecord("record", other->ToMessage()));
        }
    }
    SendToUser(requester, answer);
}

void ImServer::HandleDisJoin(const ConnectionPtr& c, const Message& m) {
    const int other = m.Int("to");
    int result = 0;
    if (const int request = store_.PendingRequest(other, c->userId); request && store_.TakeRequest(request, other, c->userId)) {
        Message answer(improto::kJoinIn);
        answer.AddInt("cmd_type", 11).AddInt("mkfriend_id", request).AddInt("result", 0).Add("command", "");
        answer.AddInt("ask_user", other).AddInt("ack_user", c->userId);
        SendToUser(other, answer);
        result = 1;
    } else if (store_.RemoveFriendship(c->userId, other)) {
        SendToUser(other, Message(improto::kFriendRemoved).AddInt("user", c->userId));
        result = 1;
    }
    Send(c, Message(improto::kDisJoinReply).AddInt("userid", other).AddInt("result", result));
}

void ImServer::HandleGetInfo(const ConnectionPtr& c, const Message& m) {
    const int id = m.Int("user");
    Message reply(improto::kInfoReply);
    reply.AddInt("user", id);
    if (auto user = id > 0 ? store_.User(id) : std::nullopt) {
        user->online = IsOnline(id);
        reply.AddInt("found", 1).AddRecord("record", user->ToMessage());
    } else {
        reply.AddInt("found", 0);
    }
    Send(c, reply);
}

void ImServer::HandleGetVocation(const ConnectionPtr& c, const Message& m) {
    const int classId = m.Int("class");
    const int offset = std::max(0, m.Int("offset"));
    const int count = std::clamp(m.Int("count", 10), 1, improto::kMaxPageCount);
    int total = 0;
    auto members = store_.ClassMembers(classId, offset, count, &total);
    Message reply(improto::kVocationReply);
    reply.AddInt("class", classId).AddInt("offset", offset).AddInt("total", total);
    for (auto& u : members) {
        u.online = IsOnline(u.id);
        reply.AddRecord("user", u.ToMessage());
    }
    Send(c, reply);
}

void ImServer::HandleQuery(const ConnectionPtr& c, const Message& m) {
    const int kind = m.Int("kind", -1);
    const int offset = std::max(0, m.Int("offset"));
    int count = m.Int("count");
    if (count <= 0 || count > improto::kMaxPageCount) count = improto::kMaxPageCount;
    const std::string keyword = m.Text("key");
    if (kind < 0 || kind > 3 || keyword.size() > improto::kMaxKeywordBytes)
        return SendError(c, improto::kBadField, "bad query", m.Type());
    std::vector<int> ids;
    if (kind != 1 || !keyword.empty()) ids = store_.Search(kind, m.Int("key"), keyword);
    if (m.Int("online")) std::erase_if(ids, [this](int id) { return !IsOnline(id); });
    Message reply(improto::kQueryReply);
    reply.AddInt("kind", kind).AddInt("offset", offset).AddInt("total", static_cast<int64_t>(ids.size()));
    for (size_t i = static_cast<size_t>(offset); i < ids.size() && i < static_cast<size_t>(offset) + count; ++i) {
        if (auto u = store_.User(ids[i])) {
            u->online = IsOnline(u->id);
            reply.AddRecord("user", u->ToMessage());
        }
    }
    Send(c, reply);
}

void ImServer::HandleEditName(const ConnectionPtr& c, const Message& m) {
    const int friendId = m.Int("friend");
    const std::string name = m.Text("name");
    const bool ok = name.size() <= improto::kMaxRemarkBytes && store_.SetRemark(c->userId, friendId, name);
    Message reply(improto::kNameReply);
    reply.AddInt("result", ok ? 1 : 0).AddInt("friendid", friendId).Add("name", ok ? name : std::string());
    Send(c, reply);
}

void ImServer::HandleQueryName(const ConnectionPtr& c, const Message& m) {
    const int friendId = m.Int("friend");
    const std::string remark = store_.Remark(c->userId, friendId);
    // No remark answers 0, which leaves the shown name alone.
    Message reply(improto::kNameReply);
    reply.AddInt("result", remark.empty() ? 0 : 1).AddInt("friendid", friendId).Add("name", remark);
    Send(c, reply);
}

}  // namespace services
