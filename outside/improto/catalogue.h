// The messages the IM server and the network library exchange, and the user record both keep.
// Texts are code page 936 on the wire, as the suite holds them; integers are decimal texts.
#pragma once

#include <cstdint>
#include <string>

#include "outside/improto/frame.h"

namespace improto {

enum MessageType : uint16_t {
    // Either way.
    kError = 1,  // code, text, ref (the type refused)

    // Client to server. Everything but kSignIn needs a signed-in connection.
    kSignIn = 10,         // account, password
    kSignOut = 11,        //
    kText = 12,           // to, text
    kJoinUp = 13,         // to, text, time
    kJoinBack = 14,       // to (the requester), request, code, time
    kDisJoin = 15,        // to, time
    kGetInfo = 16,        // user
    kGetVocation = 17,    // class, offset, count, flag
    kQuery = 18,          // kind, key, offset, count, online
    kEditName = 19,       // friend, name
    kQueryName = 20,      // friend
    kPeer = 21,           // to, channel, payload
    kTextAck = 22,        // id (repeated): held texts the client has taken; the server then
                          // forgets them

    // Server to client.
    kSignInReply = 100,   // result (0 ok), text (kTryLater: retry); when ok: session, self
                          // (record), group, relay_host, relay_port, store (names the numbers
                          // of held texts), class (records: id, parent, name, count)
    kFriends = 101,       // user (records with remark, online); the buddy list in several frames
    kSignInDone = 102,    // total (friends sent)
    kPresence = 103,      // user, online
    kTextIn = 104,        // from, time, text; held while signed out: offline 1 and id (the
                          // stored text's number, to acknowledge with kTextAck)
    kJoinIn = 105,        // cmd_type, mkfriend_id, result, command, ask_user, ack_user, offline
    kDisJoinReply = 106,  // userid, result
    kInfoReply = 107,     // user, found, record
    kVocationReply = 108, // class, offset, total, user (records)
    kQueryReply = 109,    // kind, offset, total, user (records)
    kNameReply = 110,     // result, friendid, name
    kPeerIn = 111,        // from, channel, payload
    kFriendAdded = 112,   // record (with online)
    kFriendRemoved = 113, // user
    kKicked = 114,        // text: the account signed in elsewhere
    kUserChanged = 115,   // record (with online): a user's profile or industry class changed;
                          // class (records as in kSignInReply) when the class counts changed
    kAudit = 116,         // product, passed (1 or 0): the service reviewed a product the user
                          // published
};

// Error codes of kError and kSignInReply.
enum ErrorCode : int {
    kOk = 0,
    kBadLogin = 1,       // unknown account or wrong password
    kNotSignedIn = 2,
    kUnknownType = 3,
    kBadField = 4,
    kUnknownUser = 5,
    kPeerOffline = 6,
    kMailboxFull = 7,    // the recipient (or the sender) has too many held texts or requests; to
    kTryLater = 8,       // sign-in: too many failed attempts; retry (seconds)
    kServerFull = 9,     // sign-in: the server holds as many signed-in users as it may
};

// Widths the server keeps texts within (bytes, code page 936).
constexpr size_t kMaxChatBytes = 32768;
constexpr size_t kMaxVerifyBytes = 4096;
constexpr size_t kMaxRemarkBytes = 255;
constexpr size_t kMaxKeywordBytes = 256;
constexpr size_t kMaxChannelBytes = 64;
constexpr size_t kMaxPeerPayloadBytes = 512 * 1024;
constexpr int kMaxPageCount = 100;

// A user as both ends keep it.
struct UserRecord {
    int id = 0;
    std::string company;
    std::string name;
    int sex = 0;  // non-zero: male
    std::string email;
    std::string mobile;
    std::string telephone;
    std::string homepage;
    std::string address;
    std::string product;
    int classId = 0;     // industry class
    int subclassId = 0;  // industry sub-class
    std::string remark;  // the owner's name for a friend; only in buddy lists
    bool online = false;

    Message ToMessage() const;
    static UserRecord FromMessage(const Message& record);
};

}  // namespace improto
