// The network library's session, users, friends, groups and industry classes, IM commands and
// events, and chat texts, as the suite calls them; plus the host's sign-in and sign-out.
// Texts are code page 936; caller buffers come with their sizes and are always NUL-terminated
// when a size above 0 is given. Reads (DM_*) answer at once from the library's cache; commands
// (CMD_*) only send, and their answers arrive as events on the library's own thread.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/wintypes.h"

namespace wirelink {

// The user record. Callers pass kUserInfoSize as its size; the fields the suite reads by byte
// offset elsewhere (name, telephone, home page) keep those offsets here. Packed to 4 bytes so
// that the record, vtable pointer included, is exactly that size on 64 bits as well (natural
// alignment would pad it to 2600).
#pragma pack(push, 4)
class userinfo {
public:
    userinfo();
    virtual ~userinfo();

    int32_t userId;
    char companyName[640];
    char name[64];
    int32_t sex;  // non-zero: male
    char email[128];
    char mobile[32];
    char address[256];
    char postcode[16];
    char fax[32];
    char position[64];
    char product[512];
    int32_t industryClass;
    int32_t industrySubClass;
    int32_t online;
    char reserved[16];
    char telephone[32];
    char homepage[256];
    char introduction[520];
};
#pragma pack(pop)

// The size callers pass for a userinfo record.
constexpr int kUserInfoSize = 2596;
static_assert(sizeof(userinfo) == kUserInfoSize, "callers pass 2596");

// The fields of a packet event, valid only during the callback.
class tpacket {
public:
    tpacket();
    ~tpacket();

    // Copies the named field, NUL-terminated and cut to `size`; false when it is missing.
    bool get(const char* name, char* buf, int size) const;
    // False when the field is missing or not a number; `*out` is then left as it was.
    bool getint(const char* name, int* out) const;
    // The packet as XML text, NUL-terminated and cut to `size`; false when there is no room.
    bool getdoc(char* buf, int size) const;

    // Building (the library, and tests that inject events).
    void set(const char* name, const std::string& value);
    void setint(const char* name, int value);
    void setdoc(const std::string& xml) { doc_ = xml; }

private:
    std::vector<std::pair<std::string, std::string>> fields_;
    std::string doc_;  // empty: made from the fields
};

}  // namespace wirelink

// A chat text handed from the buddy list to the chat window; made with new, freed with delete.
struct CHAT_MSG {
    CHAT_MSG();
    ~CHAT_MSG();
    int senderId;
    int time;  // seconds since 1970
    std::string body;
};

// Event callback: (event type, data, user data). The return value is not used.
typedef int(__stdcall* TNW_CALLBACK)(int type, void* data, void* user);

// Event types. For the id events the data is a pointer to an int holding the id; for packet
// events a wirelink::tpacket*; the others carry a null pointer, except the sign-in event,
// whose int is the own user id, and the end of a session, whose int is a TNW_LOGOUT_* reason.
// Every end of a session is event 2, whatever ended it: the buddy list takes 2 as "signed out"
// and ignores 1, the marketing engine takes either. 1 is never raised.
enum : int {
    TNW_EVENT_LOGIN = 0,
    TNW_EVENT_LOGOUT = 2,             // reason: TNW_LOGOUT_*
    TNW_EVENT_FRIEND_ONLINE = 4,      // friend id
    TNW_EVENT_FRIEND_OFFLINE = 5,     // friend id
    TNW_EVENT_CLASS_PAGE = 6,         // class id
    TNW_EVENT_QUERY_REPLY = 7,        // packet: getdoc
    TNW_EVENT_FRIEND_REQUEST = 8,     // packet: cmd_type, mkfriend_id, result, command, ask_user, ack_user
    TNW_EVENT_DISJOIN_REPLY = 9,      // packet: userid, result
    TNW_EVENT_CHAT = 10,              // packet: senderid, time, content
    TNW_EVENT_USER_INFO = 11,         // user id
    TNW_EVENT_USER_CHANGED = 12,      // user id
    TNW_EVENT_FRIENDS_CHANGED = 13,
    TNW_EVENT_INDUSTRY_CHANGED = 14,
    TNW_EVENT_RENAME = 17,            // packet: result, friendid, name
    TNW_EVENT_AUDIT = 18,             // int[2]: a published product's id, 1 passed or 0 rejected
    TNW_EVENT_FRIEND_REMOVED = 19,    // friend id: that friend ended the friendship (after 13)
};

// Why a session ended (the int of TNW_EVENT_LOGOUT).
enum : int {
    TNW_LOGOUT_SIGNED_OUT = 0,            // TNW_Logout, or a new TNW_Login
    TNW_LOGOUT_CONNECTION_LOST = 1,       // the server closed or broke off
    TNW_LOGOUT_SIGNED_IN_ELSEWHERE = 2,   // the account signed in on another client, which took over
};
// Whether a session's end took the connection away from the user (not the user's own sign-out).
inline bool TNW_ConnectionTaken(int reason) { return reason != TNW_LOGOUT_SIGNED_OUT; }

// cmd_type of a friend-request packet, and the result of an accepted request.
enum : int { TNW_JOIN_REQUEST = 10, TNW_JOIN_ANSWER = 11, TNW_JOIN_ACCEPTED = 12 };

// Sign-in results.
enum : int {
    TNW_LOGIN_OK = 0,
    TNW_LOGIN_BAD_PASSWORD = 1,  // unknown account or wrong password
    TNW_LOGIN_NO_SERVER = -1,    // cannot connect, or not a local server
    TNW_LOGIN_FAILED = -2,       // the server broke off or did not answer in time
    TNW_LOGIN_BAD_ARGUMENT = -3,
};

// The host's sign-in: connects to the IM server at server:port (a loopback address: the
// protocol is not encrypted) and signs in; returns when the buddy list has arrived, with a
// TNW_LOGIN_* result. Event 0 follows on the library's thread, then texts held while away as
// event 10 (kept until a callback is registered). A previous session is ended first.
int TNW_Login(const char* server, int port, const char* account, const char* password);
// Ends the session; event 2 (TNW_LOGOUT_SIGNED_OUT) follows.
void TNW_Logout();
int TNW_IsLoggedIn();

// Registers `cb` for `user`; a second call with the same user data replaces it, and a null
// callback removes it. Several registrations coexist.
int TNW_SetCallback(TNW_CALLBACK cb, void* user);

// Session and self. The session id is copied NUL-terminated; the result is its length, 0 when
// not signed in. The three-argument form takes a reserved first argument (pass null).
int SS_GetSessionId(char* buf, int size);
int SS_GetSessionId(void* reserved, char* buf, int size);
int DM_GetSelfID();
// Records: 0 when `size` is below kUserInfoSize; an unknown user gives id 0 and empty texts.
int DM_GetSelfInfo(wirelink::userinfo* rec, int size);
int DM_GetFriendInfo(wirelink::userinfo* rec, int size, int id);
// The remark name when one is set, else the full name.
int DM_GetFriendRealname(char* buf, int size, int id);
int DM_GetFriendCompanyname(char* buf, int size, int id);
int DM_IsFriendOnline(int id);
// Asks the server for a user's record; event 11 follows and DM_GetFriendInfo then has it.
int DM_GetUserID(int id);

// Groups and classes share one id space. 0 lists the top industry classes; the default group
// its friends; a class with sub-classes those; another class the page last fetched.
int DM_GetDefaultGroup();
int DM_GetFriendsInGroup(std::set<int>& ids, int groupId);
int DM_GetFriendsInGroup(std::set<int>* ids, int groupId);
// "name#count"; empty for the default group and unknown ids.
int DM_GetGroupName(char* buf, int size, int groupId);
int DM_GetGroupId(int* first, int* second, int userId);
int DM_GetClassId(int groupId);
int DM_GetGroupIdByClassId(int classId);

// Commands: non-zero when sent.
int CMD_TextUp(int userId, const char* text);
int CMD_JoinUp(int userId, const char* verifyText, int now);
int CMD_JoinBack(int requesterId, int requestNo, int code, int reserved, int now);
int CMD_DisJoin(int userId, int now);
int CMD_GetInfoUp(int userId);
int CMD_GetVocationUp(int classId, int offset, int count, int flag);
// kind 0: key is an int* user number; 1: a char* keyword; 2: an int* class id (-1: any);
// 3: no key.
int CMD_QueryUp(int kind, const void* key, int offset, int count, int onlineOnly);
int CMD_EditFriendName(int friendId, const char* name);
int CMD_QueryFriendName(int friendId);
