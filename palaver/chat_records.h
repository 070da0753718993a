// The records a chat session keeps and hands between threads, the relay transfer object, and
// what the service asks of a friend's chat window.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/controls/richedit/richedit.h"

#include "interfaces/wirelink/transfer.h"
#include "platform/base/wintypes.h"

class CWnd;
class COleRichEditCtrl;
struct IAnimator;

// Window messages of the chat window that the service posts.
#define PMC_SCROLL_END 2041   // scroll the message view to the end
#define PMC_NOTICE_LINE 2042  // wParam: char[1024] notice text, freed by the window

namespace palaver {

// The colours of the line above each message: the user's own and the friend's. The history
// viewer uses the same two, so a conversation reads alike in both windows.
constexpr COLORREF kOwnHeaderColour = 0x50C8;
constexpr COLORREF kFriendHeaderColour = 0xFF5000;

// One embedded object of a message: an emoticon (sysflag 1) or a file that travels on its own.
// Also the display record of an object shown in the message view.
struct tagCHAT_OBJ {
    std::string msgGuid;  // ctx_guid
    std::string objGuid;  // obj_guid
    int base = -1;
    int cp = -1;          // in the message; in a display record, in the message view
    std::string path;     // name: the object's local file
    std::string url;      // of an object of a leave message
    int reserved = 0;
    std::string holder;   // the picture-object service's identifier of the shown object
    int sysflag = 0;
    int sysid = 0;
    // A display record of a friend's file that failed on its way: a press on its failure
    // picture asks the friend for it again, and so does, once, the next arrival that shows the
    // link works again (askedByLink).
    bool askable = false;
    bool askedByLink = false;
};

// One picture of a message; its compressed RTF group travels on its own.
struct tagCHAT_IMG {
    std::string msgGuid;  // ctx_guid
    std::string imgGuid;  // img_guid
    int base = -1;
    int cp = -1;
    std::vector<unsigned char> data;  // compressed picture text
    int compLen = 0;
    int orgLen = 0;
    std::string holder;
    // As tagCHAT_OBJ's: a failed picture of the friend that may be asked for again.
    bool askable = false;
    bool askedByLink = false;
};

// A sent body waiting for its delivery result.
struct tagSENT_BODY {
    int value = 0;
    int friendId = 0;
    std::string msgGuid;
    std::vector<unsigned char> data;  // compressed document
    int compLen = 0;
    int orgLen = 0;
    std::string date;
};

// A file to offer to a friend (window message 2032); whoever handles it frees it.
struct tagFILE_SEND_REQ {
    int friendId = 0;
    int value = 0;
    int second = 0;
    int kind = 0;
    int silence = 0;
    int mode = 1;  // 0 through the relay, 1 direct delivery
    std::string sendTime;
    std::string path;
    std::string msgGuid;  // the transfer id
};

// What arrived for a friend whose chat window was closed, replayed when it opens.
struct tagARRIVAL {
    int result = 0;                 // relay: the end's wParam
    TTransfer* transfer = nullptr;  // relay: the ended transfer, still in its set
    int friendId = 0;
    int delivery = 0;               // 0 relay, 1 direct delivery
    int kind = 0;                   // direct: 0 body, 1 picture, 2 object file
    std::string id;
    int cp = -1;
    std::string text;               // direct body or picture text
    std::string path;               // direct object file
    std::string date;
    bool failed = false;            // direct: the picture or object file did not come
};

// A relayed transfer of the chat: wirelink's transfer through the configured relay.
class TMbTransfer : public TTransfer {
public:
    TMbTransfer(const char* relayIp, int relayPort) : TTransfer(relayIp, relayPort, 1) {}
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override {
        return TTransfer::OnMessage(message, wParam, lParam, sender);
    }
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override {
        return TTransfer::OnTTimer(timerId, value1, value2);
    }
    int OnSocket(UINT socket, LONG event, ULONG error) override { return TTransfer::OnSocket(socket, event, error); }
};

// A receive failed as the disk was full (ShowRecvFileResult).
constexpr int kRecvDiskFull = 5;

// What the service uses of a friend's chat window. Every call comes on the UI thread.
class IChatWindow {
public:
    virtual ~IChatWindow() = default;
    // The window itself (for its handle, its keys and the posted messages 2041 and 2042).
    virtual CWnd* Wnd() = 0;
    // The transfer list of the window: progress of a relayed file by its transfer id.
    virtual void TsfSetSpeed(const char* transferId, int speed) = 0;
    virtual void TsfSetPercent(const char* transferId, int percent) = 0;
    // The end of a file transfer (file name, transfer id, kind of outcome: 0 done, 1 failed,
    // 2 stopped by the friend, 3 signed out, 4 the friend went offline, kRecvDiskFull).
    virtual void ShowSendFileResult(const char* fileName, const char* transferId, int kind) = 0;
    virtual void ShowRecvFileResult(const char* fileName, const char* transferId, int kind) = 0;
    // A notice line in the message view.
    virtual void AppendSysLine(const char* text) = 0;
    // Reloads the background after the skin changed.
    virtual void ChangeBkgnd() {}
    // The friend's status, its picture, and the send-file action (file-choosing dialog).
    virtual void ApplyFriendStatus(int status) { (void)status; }
    virtual void ReloadFriendLogo(int userId) { (void)userId; }
    virtual void OnSendFile() {}
    // The transfer list: whether the window has one, and a new row (ferryboard `onadd`).
    virtual bool HasTransferList() { return false; }
    virtual void TsfAdd(const char* path, int receiving, const char* transferId) {
        (void)path, (void)receiving, (void)transferId;
    }

    // What the display of messages writes into: the message view and the input box, the lock
    // that serialises changes of the view, the header formats, and the window's picture-object
    // service. Null when the window has none yet.
    virtual COleRichEditCtrl* ViewEdit() { return nullptr; }
    virtual COleRichEditCtrl* InputEdit() { return nullptr; }
    virtual std::recursive_mutex& ViewLock() = 0;
    virtual CHARFORMAT2A OwnHeaderFormat() { return CHARFORMAT2A{}; }
    virtual CHARFORMAT2A FriendHeaderFormat() { return CHARFORMAT2A{}; }
    virtual IAnimator* Animator() { return nullptr; }
};

}  // namespace palaver
