// The suite's calls, on the current client.
#include <cstring>

#include "interfaces/wirelink/im.h"
#include "outside/wirelink/client.h"
#include "outside/wirelink/text_copy.h"

using wirelink::detail::Client;
using wirelink::detail::CopyText;
using wirelink::detail::CurrentClient;

namespace {

// Carries the suite's C calls to the calling thread's current client. The DM_* and SS_* reads copy
// cached data into the caller's memory, except DM_GetUserID, which sends a request; the CMD_*
// calls check their arguments, build one frame and send it. A 1 from a CMD_* call means that the
// client accepted the frame, not that the server agreed: an answer arrives later as an event
// through the callback.
void FillRecord(wirelink::userinfo* rec, const improto::UserRecord& u) {
    rec->userId = u.id;
    CopyText(rec->companyName, sizeof(rec->companyName), u.company);
    CopyText(rec->name, sizeof(rec->name), u.name);
    rec->sex = u.sex;
    CopyText(rec->email, sizeof(rec->email), u.email);
    CopyText(rec->mobile, sizeof(rec->mobile), u.mobile);
    CopyText(rec->address, sizeof(rec->address), u.address);
    CopyText(rec->product, sizeof(rec->product), u.product);
    rec->industryClass = u.classId;
    rec->industrySubClass = u.subclassId;
    rec->online = u.online ? 1 : 0;
    CopyText(rec->telephone, sizeof(rec->telephone), u.telephone);
    CopyText(rec->homepage, sizeof(rec->homepage), u.homepage);
}

// Must run before FillRecord, which does not write postcode, fax, position, reserved or
// introduction; those would otherwise keep what the caller's memory held. Zeroing the first byte
// is enough to make each text an empty C string.
void ClearRecord(wirelink::userinfo* rec) {
    rec->userId = rec->sex = rec->industryClass = rec->industrySubClass = rec->online = 0;
    for (char* text : {rec->companyName, rec->name, rec->email, rec->mobile, rec->address, rec->postcode, rec->fax,
                       rec->position, rec->product, rec->reserved, rec->telephone, rec->homepage, rec->introduction})
        text[0] = 0;
}

int Sent(bool ok) { return ok ? 1 : 0; }

}  // namespace

int TNW_Login(const char* server, int port, const char* account, const char* password) {
    // Checked before the call because Login takes std::string, which must not be built from a null
    // pointer.
    if (!server || !account || !password) return TNW_LOGIN_BAD_ARGUMENT;
    return CurrentClient().Login(server, port, account, password);
}

void TNW_Logout() { CurrentClient().Logout(); }

int TNW_IsLoggedIn() { return CurrentClient().SignedIn() ? 1 : 0; }

int TNW_SetCallback(TNW_CALLBACK cb, void* user) {
    CurrentClient().SetCallback(cb, user);
    return 1;
}

int SS_GetSessionId(char* buf, int size) {
    const std::string session = CurrentClient().SessionId();
    CopyText(buf, size, session);
    // Measured in the buffer and not in the session, so the result is the length the caller can
    // really read there; it is 0 when not signed in.
    return buf && size > 0 ? static_cast<int>(std::strlen(buf)) : 0;
}

int SS_GetSessionId(void* /*reserved*/, char* buf, int size) { return SS_GetSessionId(buf, size); }

int DM_GetSelfID() { return CurrentClient().SelfId(); }

int DM_GetSelfInfo(wirelink::userinfo* rec, int size) {
    // A size below the full record is refused with the memory untouched, since the clearing and
    // filling write across the whole structure. Not being signed in also gives 0, but leaves a
    // cleared record.
    if (!rec || size < wirelink::kUserInfoSize) return 0;
    improto::UserRecord self;
    if (!CurrentClient().Self(&self)) {
        ClearRecord(rec);
        return 0;
    }
    ClearRecord(rec);
    FillRecord(rec, self);
    return 1;
}

int DM_GetFriendInfo(wirelink::userinfo* rec, int size, int id) {
    if (!rec || size < wirelink::kUserInfoSize) return 0;
    // Cleared before the lookup, so an unknown id leaves an empty record and not the previous
    // friend's data.
    ClearRecord(rec);
    improto::UserRecord u;
    if (!CurrentClient().User(id, &u)) return 0;
    FillRecord(rec, u);
    return 1;
}

int DM_GetFriendRealname(char* buf, int size, int id) {
    improto::UserRecord u;
    const bool known = CurrentClient().User(id, &u);
    // Our own remark wins over the name the user gave; an unknown id gives an empty text and a
    // result of 0.
    CopyText(buf, size, !known ? std::string() : u.remark.empty() ? u.name : u.remark);
    return known ? 1 : 0;
}

int DM_GetFriendCompanyname(char* buf, int size, int id) {
    improto::UserRecord u;
    const bool known = CurrentClient().User(id, &u);
    CopyText(buf, size, known ? u.company : std::string());
    return known ? 1 : 0;
}

int DM_IsFriendOnline(int id) { return CurrentClient().IsOnline(id) ? 1 : 0; }

// Returns whether a details request was sent, 1 or 0, and not an id. The answer comes as
// TNW_EVENT_USER_INFO, after which the DM_* reads have the record if the user was found.
int DM_GetUserID(int id) { return CMD_GetInfoUp(id); }

int DM_GetDefaultGroup() { return CurrentClient().DefaultGroup(); }

int DM_GetFriendsInGroup(std::set<int>& ids, int groupId) {
    // Replaces what the set held. The ids may be classes or users, depending on the group;
    // DM_GetClassId gives nonzero for a known class.
    ids = CurrentClient().Members(groupId);
    return static_cast<int>(ids.size());
}

int DM_GetFriendsInGroup(std::set<int>* ids, int groupId) { return ids ? DM_GetFriendsInGroup(*ids, groupId) : 0; }

int DM_GetGroupName(char* buf, int size, int groupId) {
    const std::string name = CurrentClient().GroupName(groupId);
    CopyText(buf, size, name);
    return name.empty() ? 0 : 1;
}

int DM_GetGroupId(int* first, int* second, int userId) {
    // ClassOf writes through both pointers without a check, so it gets locals, and the caller may
    // pass null for a half it does not need. An unknown user gives 0 and 0.
    int a = 0, b = 0;
    const bool known = CurrentClient().ClassOf(userId, &a, &b);
    if (first) *first = a;
    if (second) *second = b;
    return known ? 1 : 0;
}

// Classes and their groups share ids here, so the mapping is the identity for a known class.
int DM_GetClassId(int groupId) { return CurrentClient().IsClass(groupId) ? groupId : 0; }
int DM_GetGroupIdByClassId(int classId) { return CurrentClient().IsClass(classId) ? classId : 0; }

int CMD_TextUp(int userId, const char* text) {
    if (userId <= 0 || !text) return 0;
    improto::Message m(improto::kText);
    m.AddInt("to", userId).Add("text", text);
    // The limit counts bytes, not characters, and a longer text is refused whole, not cut. The
    // length test comes first, so such a text never reaches Send.
    return Sent(std::strlen(text) <= improto::kMaxChatBytes && CurrentClient().Send(m));
}

int CMD_JoinUp(int userId, const char* verifyText, int now) {
    if (userId <= 0) return 0;
    // A null verify text is allowed and goes out as an empty one.
    std::string text = verifyText ? verifyText : "";
    if (text.size() > improto::kMaxVerifyBytes) return 0;
    improto::Message m(improto::kJoinUp);
    m.AddInt("to", userId).Add("text", text).AddInt("time", now);
    return Sent(CurrentClient().Send(m));
}

int CMD_JoinBack(int requesterId, int requestNo, int code, int /*reserved*/, int now) {
    improto::Message m(improto::kJoinBack);
    m.AddInt("to", requesterId).AddInt("request", requestNo).AddInt("code", code).AddInt("time", now);
    // The frame is built first, but the && stops it here when the id is not positive.
    return Sent(requesterId > 0 && CurrentClient().Send(m));
}

int CMD_DisJoin(int userId, int now) {
    improto::Message m(improto::kDisJoin);
    m.AddInt("to", userId).AddInt("time", now);
    return Sent(userId > 0 && CurrentClient().Send(m));
}

int CMD_GetInfoUp(int userId) {
    improto::Message m(improto::kGetInfo);
    m.AddInt("user", userId);
    return Sent(userId > 0 && CurrentClient().Send(m));
}

int CMD_GetVocationUp(int classId, int offset, int count, int flag) {
    improto::Message m(improto::kGetVocation);
    m.AddInt("class", classId).AddInt("offset", offset).AddInt("count", count).AddInt("flag", flag);
    // The numbers go out as given, with no range check here. OnVocation stores the answer as the
    // class's page, where DM_GetFriendsInGroup finds it.
    return Sent(CurrentClient().Send(m));
}

int CMD_QueryUp(int kind, const void* key, int offset, int count, int onlineOnly) {
    improto::Message m(improto::kQuery);
    m.AddInt("kind", kind);
    // The kind decides what key points to: an int for 0 and 2, a C string for 1, and for 3 it is
    // not read. A wrong pairing would read the memory as the wrong type.
    switch (kind) {
        case 0:
        case 2:
            if (!key) return 0;
            m.AddInt("key", *static_cast<const int*>(key));
            break;
        case 1: {
            if (!key) return 0;
            // Reads at most one byte past the limit, so a missing terminator cannot make it run
            // on. That extra byte lets the next line tell a keyword of exactly the limit, which
            // passes, from a longer one.
            const std::string keyword(static_cast<const char*>(key), strnlen(static_cast<const char*>(key), improto::kMaxKeywordBytes + 1));
            if (keyword.size() > improto::kMaxKeywordBytes) return 0;
            m.Add("key", keyword);
            break;
        }
        case 3: break;
        default: return 0;
    }
    m.AddInt("offset", offset).AddInt("count", count).AddInt("online", onlineOnly);
    return Sent(CurrentClient().Send(m));
}

int CMD_EditFriendName(int friendId, const char* name) {
    // An empty name passes, while a null one is refused.
    if (friendId <= 0 || !name || std::strlen(name) > improto::kMaxRemarkBytes) return 0;
    improto::Message m(improto::kEditName);
    m.AddInt("friend", friendId).Add("name", name);
    return Sent(CurrentClient().Send(m));
}

int CMD_QueryFriendName(int friendId) {
    improto::Message m(improto::kQueryName);
    m.AddInt("friend", friendId);
    return Sent(friendId > 0 && CurrentClient().Send(m));
}
