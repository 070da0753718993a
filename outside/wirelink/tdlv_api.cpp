/*
 * Offers the direct transfer engine as plain TDLV_ functions, each handing its arguments to one
 * engine shared by the whole process. The engine reaches peers through SessionLink, which turns
 * its calls into session calls on kDirectChannel. The first TDLV_ call builds both, the link
 * before the engine. The functions keep no state of their own, so what one call leaves for a later
 * one lives in the engine.
 */
#include "outside/wirelink/session.h"
#include "outside/wirelink/tdlv_engine.h"
#include "outside/wirelink/tdlv_wire.h"

namespace wirelink::detail {
namespace {

// Holds no state itself. The session keeps one handler per channel, so a second link on
// kDirectChannel would take over the handlers of the first.
class SessionLink : public PeerLink {
public:
    bool Send(int peerId, const std::string& payload) override { return SendToPeer(peerId, kDirectChannel, payload); }
    void SetHandler(Handler handler) override { SetPeerHandler(kDirectChannel, std::move(handler)); }
    void SetUnreachableHandler(UnreachableHandler handler) override {
        SetPeerUnreachableHandler(kDirectChannel, std::move(handler));
    }
    // The qualifier is needed: inside the class a plain IsFriend finds this method first, and the
    // call would recurse without end.
    bool IsFriend(int peerId) override { return detail::IsFriend(peerId); }
    // The session reports user id 0 until sign-in, so any other id means that frames can be sent.
    bool Ready() override { return detail::SelfId() != 0; }
};

}  // namespace

DirectEngine& GlobalDirectEngine() {
    // Never destroyed: callbacks and the session's thread may still reach it while the process ends.
    static SessionLink* link = new SessionLink;
    // The engine is given a reference to the link, so the link must be made first and live as long
    // as the engine. Both are function-local statics: when two threads make the first call
    // together, one builds them and the other waits.
    static DirectEngine* engine = new DirectEngine(*link);
    return *engine;
}

}  // namespace wirelink::detail

using wirelink::detail::GlobalDirectEngine;

void TDLV_SetCallback(TDLV_CALLBACK callback, void* user) { GlobalDirectEngine().SetCallback(callback, user); }

// The strings come by value, so the caller may change its own afterwards. These copies end with
// the call, so whatever the engine needs later must be kept by the engine itself.
int TDLV_SendBuffer(int friendId, const char* data, int compLen, int origLen, std::string id, std::string date, int cp,
                    int second, int kind) {
    return GlobalDirectEngine().SendBuffer(friendId, data, compLen, origLen, id, date, cp, second, kind);
}

int TDLV_SendFile(int friendId, std::string path, int fileSize, std::string id, std::string date, int cp, int second,
                  int kind, int silence) {
    return GlobalDirectEngine().SendFile(friendId, path, fileSize, id, date, cp, second, kind, silence);
}

int TDLV_GetSendBufferInfo(const char* id, tagTDLV_INFO* info, int size) {
    return GlobalDirectEngine().GetSendBufferInfo(id, info, size);
}

int TDLV_GetReceivedBufferInfo(const char* id, tagTDLV_INFO* info, int size) {
    return GlobalDirectEngine().GetReceivedBufferInfo(id, info, size);
}

// Pointers, capacity and size reach the engine just as the caller gave them, and its return value
// goes back unchanged.
int TDLV_GetReceivedBuffer(const char* id, char* buffer, int capacity, int* origLen, tagTDLV_INFO* info, int size) {
    return GlobalDirectEngine().GetReceivedBuffer(id, buffer, capacity, origLen, info, size);
}

int TDLV_GetSendFile(const char* id, char* path, int pathSize, tagTDLV_INFO* info, int size) {
    return GlobalDirectEngine().GetSendFile(id, path, pathSize, info, size);
}

int TDLV_GetReceivedFile(const char* id, char* path, int pathSize, tagTDLV_INFO* info, int size) {
    return GlobalDirectEngine().GetReceivedFile(id, path, pathSize, info, size);
}

void TDLV_ReleaseSendBuffer(const char* id) { GlobalDirectEngine().ReleaseSendBuffer(id); }
void TDLV_ReleaseReceiveBuffer(const char* id) { GlobalDirectEngine().ReleaseReceiveBuffer(id); }
void TDLV_ReleaseSendFile(const char* id) { GlobalDirectEngine().ReleaseSendFile(id); }
void TDLV_ReleaseRecvFile(const char* id) { GlobalDirectEngine().ReleaseRecvFile(id); }
void TDLV_SetReceivedFileName(const char* id, const char* path) { GlobalDirectEngine().SetReceivedFileName(id, path); }
void TDLV_CancelSendFile(int friendId, const char* id) { GlobalDirectEngine().CancelSendFile(friendId, id); }
void TDLV_CancelReceivedFile(int friendId, const char* id) { GlobalDirectEngine().CancelReceivedFile(friendId, id); }
void TDLV_MbChatDestroy(int friendId) { GlobalDirectEngine().MbChatDestroy(friendId); }
int TDLV_FilesBeingReceived(int friendId) { return GlobalDirectEngine().FilesBeingReceived(friendId); }
