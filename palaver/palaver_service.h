// The hidden chat service: per friend a chat session, a worker thread whose work comes back to
// the service window on the UI thread, and the routing of what arrives.
#pragma once

#include <deque>
#include <list>
#include <map>
#include <memory>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "corekit/http_download.h"
#include "corekit/tcp_upload.h"
#include "corekit/tobject.h"
#include "corekit/worker_loop.h"
#include "palaver/chat_records.h"
#include "palaver/wire_formats.h"
#include "platform/ui/window.h"
#include "veneer/tdialog.h"

// Messages of the service window and its worker.
#define PMS_SEND_CHAT 2025       // wParam friend id
#define PMS_RELAY_DONE 2026      // wParam 1/0, lParam the relay transfer
#define PMS_UPLOAD_DONE 2027     // wParam 1/0, lParam the upload
#define PMS_CHAT_COME 2029       // wParam: PAL_ARRIVAL*, owned by whoever holds the message
#define PMS_RELAY_SPEED 2030     // wParam speed, lParam the relay transfer
#define PMS_STOP_TRANSFERS 2031
#define PMS_SEND_FILE 2032       // wParam friend id, lParam tagFILE_SEND_REQ*
#define PMS_SEND_OBJECT 2033     // wParam PAL_SEND_HEADER*, lParam tagCHAT_OBJ*
#define PMS_SEND_PICTURE 2034    // wParam PAL_SEND_HEADER*, lParam tagCHAT_IMG*
#define PMS_RELAY_PERCENT 2035   // wParam percent, lParam the relay transfer
#define PMS_DOWNLOAD_DONE 2036   // wParam 1/0, lParam the download
#define PMS_REPLAY 2037          // wParam friend id
#define PMS_BODY_TO_RELAY 2038   // lParam tagSENT_BODY*
#define PMS_FILE_SENT 2039       // wParam char* transfer id
#define PMS_FILE_RECEIVED 2040   // wParam char* transfer id
#define PMS_TDLV_EVENT 2043      // lParam PAL_TDLV_EVENT*: a direct-delivery event, copied
#define PMS_END_FILE_TRANSFERS 2044  // wParam friend id: the friend (or this client) went offline
#define PMS_CHAT_SEND_REQUEST 336897  // a chat window asks to send its input (wParam friend id)

// Who gets one object or picture copy, and by which road (0 relay, 1 direct delivery).
struct PAL_SEND_HEADER {
    int friendId = 0;
    int mode = 1;
};

// A chat text handed over by the buddy list, copied so that the caller may free its own.
struct PAL_ARRIVAL {
    int senderId = 0;
    int time = 0;
    std::string body;
    int mode = -1;
};

// A direct-delivery event copied off wirelink's thread for the service window.
struct PAL_TDLV_EVENT {
    int code = 0;
    std::string id;
    int v2 = 0;
    int v3 = 0;
};

namespace palaver {

constexpr UINT TMSG_CHAT_MSGARRIVED = 590853;  // a body arrived while the friend's window was closed

class TDlgMbChat;

// What the service keeps per friend. Chat windows and the pending lists come with the window
// code; the lock guards them against the transfer callback's thread.
template <class T>
using RecordList = std::list<std::unique_ptr<T>>;

// A text the user sent to a friend away, held outside the input box until the service's count
// says whether it goes as a leave message or comes back into the box: left in the box, the
// texts sent meanwhile were typed onto it and went or came back as one.
struct HeldLeave {
    enum class State { kAsking, kTaken, kFull, kFailed };
    std::string msgGuid;
    std::string rtf;               // the input's rich text without its objects
    RecordList<tagCHAT_OBJ> objs;  // its emoticons and object files, at their places in the text
    State state = State::kAsking;
    std::string date;  // when the user sent it: the time it shows under, stored or not
};

struct TChatSession {
    int friendId = 0;
    int status = 0;
    IChatWindow* window = nullptr;  // the friend's open chat window, owned by the window code
    RecordList<tagCHAT_OBJ> objs;          // of the message being sent
    RecordList<tagCHAT_OBJ> shownObjs;     // display records in the message view
    RecordList<tagCHAT_OBJ> awaitingObjs;  // of relayed bodies whose files are to come
    RecordList<tagCHAT_OBJ> waitingObjs;   // of sent messages, sent after their body
    RecordList<tagCHAT_OBJ> receivingObjs;
    RecordList<tagCHAT_IMG> imgs;          // of the message being sent
    RecordList<tagCHAT_IMG> shownImgs;
    RecordList<tagCHAT_IMG> waitingImgs;   // with their data
    RecordList<tagCHAT_IMG> receivingImgs;
    // Sent pictures and object files that did not reach the friend, kept (the newest few) so
    // that the friend can ask for them again; the object's file stays in the send folder.
    RecordList<tagCHAT_OBJ> failedObjs;
    RecordList<tagCHAT_IMG> failedImgs;
    // How often the friend had each of ours sent again through the relay, by id, for the life of
    // the session: a copy that reached the friend is still found in the history and the send
    // folder, so a count kept with the failed record began again at each ask after a success.
    // Only ids that were sent again are here, and only the user's own sends can be.
    std::map<std::string, int> sentAgain;
    std::deque<HeldLeave> heldLeaves;  // in the order sent
    // The friend's messages whose broken pictures the chat told of in words (the newest few).
    std::deque<std::string> brokeTold;
    // The held texts that came back into the input box and were not sent again, in the order
    // they came back: each as it came (kept in the history, marked as not sent, if the chat
    // ends while it is still there) and the input's characters it showed as, by which it is
    // found there again wherever the user's typing moved it. One the user deleted or changed is
    // no longer there, and what the user typed in its place is the user's own. The next that
    // comes back goes after the last still there, ahead of what the user typed since.
    struct CameBack {
        HeldLeave held;
        std::vector<std::string> cells;
    };
    std::vector<CameBack> cameBack;
    // Pictures whose data overtook their body (direct buffers keep no order between them), by
    // picture id with their RTF group: the body's placeholder takes them when it shows.
    std::deque<std::pair<std::string, std::string>> earlyImgs;
    RecordList<tagSENT_BODY> sentBodies;
    RecordList<tagARRIVAL> arrivals;       // while the window is closed, in arrival order
    TDlgMbChat* chatWnd = nullptr;         // the window the service made and owns (is `window`)
    long long bufferFlash = -1, fileFlash = -1, relayFlash = -1;  // last flash of each arrival road
    // What the chat owes the user about its history rows, in order (shown once the window is
    // there), and the trouble said last (a HistoryTrouble): a cause is said once, again when it
    // changes, and after a row was stored again.
    std::vector<std::string> historyWords;
    int historyTold = 0;
    std::recursive_mutex lock;
};

// One of the service's six sets of relay transfers, with its own lock.
struct TransferSet {
    std::recursive_mutex lock;
    std::vector<std::unique_ptr<TMbTransfer>> items;
    bool Holds(const TTransfer* t) const;
};

// A leave message being stored: its document waits for its own object uploads.
struct LeaveDocument {
    int friendId = 0;
    std::string envelope;
    int pendingUploads = 0;
};

// One friend's leave messages in the order they were typed: the service stores them in the
// order their notices reach it, and a message waiting for its objects must not be overtaken
// by a later one that has none.
struct LeaveOutbox {
    enum class State { kUploading, kReady, kFailed };
    struct Entry {
        std::string msgGuid;
        State state = State::kUploading;
        std::string url;
        // The text as sent: it shows as sent and reaches the history only once the service has
        // kept it, and otherwise comes back into the input box (shown at once, a text the
        // service then refused stood there as sent and came back as not sent too).
        HeldLeave shown;
        std::string date;
        std::string envelope;
    };
    std::deque<Entry> entries;  // the front one stays while its notice is in flight
    bool noticeInFlight = false;
};

// The configuration values and folders of chat.
struct PalaverSettings {
    std::string relayIp;      // tcp_transfer_srv_ip
    int relayPort = 0;        // tcp_transfer_srv_port
    std::string uploadIp;     // upload_srv_ip
    int uploadPort = 0;       // upload_srv_port
    std::string leaveUrl;     // url_lmsg
    std::string programDir;   // the program folder
    std::string pictureDir;   // <program folder>/users/image
    std::string sendDir;      // files written to be sent
    std::string recvDir;      // files received
};

// Method values of the service's downloads and uploads.
enum { kLeaveCount = 0, kLeaveNotice = 2, kLeaveObject = 3, kLeaveDoc = 4, kLeaveFetch = 5 };

class PalaverService : public veneer::TDialog, public virtual corekit::TObject, public corekit::TWorkerOwner {
public:
    static constexpr UINT kTemplateId = 7000;
    // The largest file the send-file action offers.
    static constexpr long long kMaxSendFile = 64LL * 1024 * 1024;

    PalaverService();
    ~PalaverService() override;
    PalaverService(const PalaverService&) = delete;
    PalaverService& operator=(const PalaverService&) = delete;

    // Makes the hidden service window (skin type "mbchat"), whose start installs the key hook,
    // reads the settings and starts the worker.
    bool CreateService();
    // Reads the configuration values and makes the folders; a missing value stays empty or 0.
    void LoadSettings();
    const PalaverSettings& Settings() const { return settings_; }

    // Stops the worker, ends every relay transfer, download and upload, and empties the
    // sessions, then destroys the window; what the worker or the window still held is freed
    // here. Safe to call twice.
    void StopService();

    // The friend's session, created on first use.
    TChatSession* GetSession(int friendId);
    size_t SessionCount();
    // The texts sent to the friend that wait for the service's count (HeldLeave).
    size_t HeldTextCount(int friendId);

    // ---- chat windows ----
    // Shows the friend's window, making it when there is none; with sendFile the window's
    // send-file action follows. 1.
    int ShowChatWindow(int friendId, int status, bool sendFile);
    int CreateChatWindow(int friendId, int status, bool sendFile);
    int AttachChatWindow(int friendId, TDlgMbChat* window);
    int CloseChatWindow(int friendId, void* window);
    void SetChatStatus(int friendId, int status);
    // The open chat window of that user reloads its picture.
    void RefreshChatLogo(int userId);
    void GoOffline();
    // Friend ids of the open windows, most recently opened first.
    std::list<int> OpenWindows();
    TDlgMbChat* ChatWindowOf(int friendId);
    void SetOnline(bool online) { online_ = online; }
    bool Online() const { return online_; }

    // Every open chat window reloads its background.
    void OnBkgndChange() override;

    // The key offer of the UI thread's message hook: a key message for the active chat window
    // goes to its PreTranslateMessage, then to its dialog keys (Tab and the platform's).
    enum class KeyOffer {
        kNotTaken,    // the message goes on as it came
        kTaken,       // the message is blanked for the host's loop
        kPassAsSkip,  // the Shift key under Control: goes on, with hook code -1 for the next hook
    };
    KeyOffer OfferKey(MSG* msg);

    // Queues work for the worker, which hands it back to the service window.
    bool PostToWorker(UINT message, WPARAM wParam, LPARAM lParam);

    void OnWorkflowStep(UINT message, WPARAM wParam, LPARAM lParam) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;

    // ---- sending ----
    void SendChatMessage(int friendId);
    void SendFileRequest(int friendId, tagFILE_SEND_REQ* request);
    void QueryLeaveMessages(int ok, corekit::THttpDownload* download);
    void SendLeaveMessage(int friendId);
    void UploadLeaveObjects(int friendId, const char* msgGuid);

    // ---- receiving ----
    // wirelink's direct-delivery callback: copies the event to the service window.
    static void __stdcall OnTdlvEvent(int code, const char* id, int v2, int v3, void* user);
    void HandleTdlvEvent(int code, const char* id, int v2, int v3);
    void OnBufferIn(const char* id, int compLen);
    void OnFileIn(const char* id);
    void OnFileOffered(const char* id);
    void OnTransferProgress(const char* id, int value, bool sending, bool percent);
    void OnFileSendDone(const char* id, int kind);
    void OnDirectFailed(const char* id, int reason);
    // Sends an ordinary file on through the relay (the worker's send-file request), after its
    // direct delivery failed on either side.
    void SendFileByRelay(const tagTDLV_INFO& info, const char* path, const char* id);
    void OnChatData(int result, TTransfer* transfer);
    int QueueRelayArrival(int result, TTransfer* transfer);
    void ReplayArrivals(int friendId);
    // The friends' texts stored at an earlier start but never shown (the client ended first)
    // wait as texts that arrived while their chat was closed: pending, shown when the chat
    // opens. Once for the service's life, at the session's start (the buddy list makes the
    // service once signed in).
    void RestoreUnshownTexts();
    void DownloadLinkedObject(int friendId, const char* holder);
    void OnLinkedObjectDownloaded(int ok, corekit::THttpDownload* download);
    // A peer's file name as a new file inside folder: its base name (after either separator)
    // without "..", the fallback when nothing is left, and a number before the extension when
    // the name is taken.
    static std::string SafeReceivePath(const std::string& folder, const std::string& peerName,
                                       const std::string& fallback);
    // The largest object file a friend may push without asking.
    static constexpr long long kMaxObjectFile = 64LL * 1024 * 1024;

    // ---- transfers ----
    // The send-file action: checks the file and queues it (2032) for the friend.
    void RequestSendFile(int friendId, const char* path);
    void SetReceiveFileName(int friendId, const char* transferId, const char* path);
    void CancelFileTransfer(int friendId, const char* transferId);
    // The name (without its folder) of a file the user is sending by that transfer id, directly
    // or through the relay; empty when no such send is known.
    std::string SentFileName(const char* transferId);
    // Direct-delivery events, on the callback's thread: the id goes to the window (2039, 2040).
    void OnTdlvFileSent(const char* transferId);
    void OnTdlvFileReceived(const char* transferId);
    // Direct-delivery event of a buffer: a delivered body sends its pictures, then its objects.
    void OnBufferDelivered(const char* id, int kind, int delivered);
    void SendRtfImgs(const char* msgGuid, int mode);
    void SendOleObjs(const char* msgGuid, int mode);
    int RemoveSentBody(const char* id);
    int RemoveWaitingObject(const char* id);
    int RemoveWaitingPicture(const char* id);
    // Asks the friend to offer message msgGuid again through the relay.
    void SendTransferTypeNotice(const char* msgGuid, int friendId);
    // The line of a send that did not reach the friend: what (the message, "信息", or one of its
    // pictures, "图片") was sent at date.
    void ShowSendFailure(TChatSession* session, const char* date, const char* what = "信息");
    // A picture (picture true) or object file of a sent message that did not reach the friend:
    // its waiting record is kept among the session's failed ones and the chat says so, once
    // per message.
    void SendNotDelivered(const char* id, bool picture, const char* date);
    // The friend asks again (the relay-switch text) for a picture or object file of ours that
    // failed, in this run or before it (cut off by the client's end too): sent again through
    // the relay while we still have it and sent it to that friend (1); 0 when we have not (the
    // friend is told so); -1 when nothing is said (already on its way, sent again as often as
    // it may be, or the history could not be read to tell).
    int SendFailedAgain(int friendId, const char* id);
    enum class HistoryFind { kSent, kNotSent, kUnknown };
    // An object file of ours that the friend's rows of the history (the newest few hundred) list
    // in a message this user sent: its record, the path its copy in the send folder was given.
    HistoryFind SentObjectOf(int friendId, const std::string& id, std::unique_ptr<tagCHAT_OBJ>* found);
    // Asks the friend to send a failed picture or object file again (through the relay): the
    // turning wheel takes the failure picture's place until it comes, or until the wait ends.
    void AskAgain(int friendId, TChatSession* s, const std::string& id, bool picture);
    // A picture (kind kKindPicture) or object file asked for again does not come: its failure
    // picture shows again, askable, and the chat says why.
    void PictureNotAgain(TChatSession* s, const std::string& id, int kind, const char* why);
    // The friend answered our ask for id: it no longer has it.
    void NotKeptByFriend(int friendId, const char* id);
    // A friend's picture or object file broke on its way here (its failure picture shows, and
    // a press asks for it again): said in words too, once for its message.
    void TellPictureBroke(TChatSession* s, const std::string& id);
    static constexpr const char* kFriendsPictureBroke = "对方发送的图片未能收到，单击图片可重新接收。";
    static constexpr const char* kFriendOfflineForPicture = "对方不在线，图片无法重新接收。请在对方上线后再单击图片。";
    static constexpr const char* kFriendLacksPicture = "对方已没有这张图片，无法重新接收。";
    static constexpr const char* kFriendSilentForPicture = "对方没有回应，图片未能重新接收。";
    static constexpr const char* kPictureOnItsWay = "图片正在接收中，请稍候。";
    // A press on a friend's picture that is not shown: a broken one is asked for again, one on
    // its way says so, and a placeholder that nothing brings any more is asked for as broken.
    void PressFriendsPicture(int friendId, TChatSession* s, const std::string& id, bool picture);
    // Whether a direct or relayed receive of id, or a wait for the friend's relayed offer of
    // it, is under way. Takes the transfer sets' locks: never called under a chat's lock.
    bool PictureUnderWay(const std::string& id, bool picture);
    // A friend's picture or object file failed on its direct way while its window was closed:
    // queued, so that the window shows it broken, and says so, when it opens.
    void QueueFailedArrival(TChatSession* s, int friendId, int kind, const char* id);
    // An arrival from the friend: the link works, so each failed item not yet asked for that
    // way is asked for again, once.
    void AskFailedByLink(int friendId);
    // How many failed sends the session keeps for the friend to ask for.
    static constexpr size_t kFailedKept = 32;
    // How often one failed item goes again through the relay, however often the friend asks:
    // a friend whose side keeps failing it would otherwise have it sent without end.
    static constexpr int kSentAgainAtMost = 3;
    // Ends every relay transfer of the six sets, without a notification.
    void StopAllTransfers();
    size_t RelayTransferCount();
    // The own relay transfer that the peer's command texts name by its handle, or null.
    TMbTransfer* FindSentTransfer(int handle);
    // Keeps a relayed incoming file of the friend, named by its message id, in the
    // received-files set until it ends or is removed.
    TMbTransfer* TrackReceivedFile(int friendId, const char* msgGuid);
    // The transfer list's accept: the relayed incoming file named msgGuid is received into
    // path. False when no such transfer exists.
    bool AcceptRelayedFile(const char* msgGuid, const char* path);
    // The transfer list's remove: the relayed files named msgGuid are stopped and deleted (an
    // incoming one leaves nothing: it is written under a temporary name until complete).
    void RemoveRelayedFile(const char* msgGuid);
    // Ends every ordinary file to or from the friend, direct or relayed (the friend went offline,
    // or this client did).
    void EndFileTransfersWith(int friendId);
    // Whether an ordinary file from the friend, accepted by the user, is still on its way (direct
    // or relayed).
    bool ReceivesFileFrom(int friendId);
    // How long a file whose direct path failed waits for its sender to offer it again through
    // the relay before its row says it failed: a sender that is gone never does.
    static constexpr ULONGLONG kRelayOfferWaitMs = 30000;

    // ---- leave messages ----
    // With a held text's id the answer settles that text (HeldLeave); without one it stores or
    // keeps what the input box holds.
    void QueryLeaveCount(int friendId, const std::string& heldGuid = std::string());
    // Keeps the leave document (its envelope) of a message until its objects are uploaded.
    void StoreLeaveDocument(const char* msgGuid, int friendId, const std::string& envelope);
    // Uploads one object file of the leave message msgGuid; false when the file is missing.
    bool UploadLeaveObject(int friendId, const char* path, const char* objGuid, const char* msgGuid);
    // After the objects were handed to UploadLeaveObject: a message none of whose uploads is in
    // flight has its document uploaded at once.
    void UploadLeaveObjectsStarted(int friendId, const char* msgGuid);
    void UploadLeaveDocument(int friendId, const char* msgGuid);
    void NotifyLeaveMessage(int friendId, const char* url);
    void OnLeaveDocumentUploaded(int result, corekit::TTcpUpload* upload);
    void SettleLeaveDocument(int friendId, const std::string& msgGuid, bool stored, const std::string& url);
    void SendLeaveNotices(int friendId);
    void DownloadLeaveObject(const char* url, const char* savePath, const char* objData, int friendId);
    size_t InFlightCount();
    // The stored envelope of a leave message still waiting for its uploads ("" when none).
    std::string LeaveDocumentOf(const char* msgGuid);

    // ---- display of messages ----
    // The input's objects of the service (files and emoticons) and pictures of the message
    // being sent; the count of the service's objects.
    int CollectInputObjects(TChatSession* s, const char* msgGuid);
    void ExtractInputPictures(TChatSession* s, const char* msgGuid);
    // The message's list texts copied into buffer when they fit; the number of items.
    int BuildObjList(TChatSession* s, char* buffer, int size, const char* msgGuid);
    int BuildRtfImgList(TChatSession* s, char* buffer, int size, const char* msgGuid);
    // The message as sent: the rich text given (else the input's), then its objects.
    void ShowOwnMessage(TChatSession* s, const char* msgGuid, const char* date, const char* shownRtf = nullptr);
    // record: writes a history row under a new id (callers that know the message's id write
    // their own on arrival).
    void ShowReceivedMessage(int friendId, TChatSession* s, const char* body, const char* date, int click,
                             bool record = true);
    static bool ParseReceivedBody(const char* body, RecordList<tagCHAT_IMG>* imgs, RecordList<tagCHAT_OBJ>* objs,
                                  std::string* rtf);
    static bool ParseObjList(const char* text, RecordList<tagCHAT_OBJ>* objs);
    void ShowPicturePlaceholders(TChatSession* s, RecordList<tagCHAT_IMG>& imgs, int base);
    void ShowObjectPlaceholders(TChatSession* s, RecordList<tagCHAT_OBJ>& objs, int base, int click);
    int ReplaceOleObj(TChatSession* s, const char* path, const char* objGuid);
    // askable: the friend's file failed on its way, so a press asks the friend for it again.
    int ShowObjectFailed(TChatSession* s, const char* objGuid, bool askable = false);
    int ShowPictureFailed(TChatSession* s, const char* imgGuid, bool askable = false);
    int ShowReceivedPicture(TChatSession* s, const char* imgGuid, const char* pictRtf);
    // A picture's placeholder replaced by one of the skin's pictures (the wheel, the failure).
    int ShowPictureAs(TChatSession* s, const char* imgGuid, const std::string& picture);
    int ReplaceClickedObject(tagCHAT_OBJ* record, TChatSession* s);
    int RemoveReceivingPicture(TChatSession* s, const char* imgGuid);
    int RemoveReceivingObject(TChatSession* s, const char* objGuid);
    int RemoveAnimatorObjects(TChatSession* s);
    int RemoveAllObjects(TChatSession* s);
    void ClearInput(TChatSession* s);
    // The skin pictures of the display.
    std::string ReceivingPicture() const;
    std::string ReceivingClickPicture() const;
    std::string FailurePicture() const;
    std::string EmoticonPicture(int sysid) const;

protected:
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The skinned message box of the service's refusals; tests answer it themselves.
    virtual void ShowMessageBox(const char* text);
    // The chat window object the service opens for a friend.
    virtual TDlgMbChat* NewChatWindow();
    // Flashes an inactive chat window once (on X11 an urgency hint).
    virtual void FlashChatWindow(HWND hwnd) { ::FlashWindow(hwnd, TRUE); }
    // Raises TMSG_CHAT_MSGARRIVED to the plug-in (which passes it to the buddy list).
    virtual void RaiseMessageArrived(int friendId);

private:
    enum { kSetSentBodies, kSetRecvBodies, kSetSentFiles, kSetRecvFiles, kSetSentImgs, kSetRecvImgs, kSetCount };

    void CmdMsgCome(PAL_ARRIVAL* arrival);
    void FlashIfInactive(TChatSession* s, long long* stamp);
    // A received text (dir 1) is stored as shown when its chat window is open, which shows it
    // at once; otherwise as not yet shown, until the window shows its arrivals (TextsShown).
    void WriteHistory(const char* id, const char* date, int dir, int from, int to, const char* body);
    // The friend's chat window shows every text of the friend that arrived: the history's
    // rows of them are marked shown.
    void TextsShown(int friendId);
    void WritePictureRow(int friendId, const char* imgGuid, const char* text);
    // What a history write of the friend's chat gave (TMsgHistory::Insert); a kept row is told
    // once in the chat, when its window is open.
    void NoteHistoryWrite(int friendId, int result, const HistoryStatus& status);
    void TellHistoryKept(TChatSession* s);
    // Takes the typed message out of the input box after a failure and keeps it there.
    void RestoreInput(TChatSession* s, const CString& rtf);
    // Leave messages: the input's message without its objects (now the session's objects of the
    // message being sent), then stored under that id as sent.
    bool TakeLeaveMessage(TChatSession* s, const std::string& msgGuid, CString* rtf);
    void StoreLeaveMessage(TChatSession* s, int friendId, const std::string& msgGuid, const CString& rtf,
                           const std::string& date);
    // The input's message held until the count answers; the held texts settled oldest first.
    void HoldLeaveMessage(TChatSession* s, int friendId);
    void SettleHeldLeaves(TChatSession* s, int friendId);
    // A refused held text back into the input box, on a line of its own.
    void PutBackHeldLeave(TChatSession* s, const HeldLeave& held);
    // The held texts of a chat that closes or a service that stops, which have no input box to
    // come back into: into the history, marked as not sent, instead of gone without a word.
    void KeepHeldLeavesInHistory(TChatSession* s, int friendId);
    // The refused texts that came back into the input box and are still there, not sent again,
    // before the box goes with its chat: each, as it came back, joins the held texts, ahead of
    // them, and so reaches the history with them, marked as not sent. Called while the window
    // still stands.
    void KeepPutBackInHistory(TChatSession* s);
    // The answer of the notice in flight settles the oldest entry of the friend's outbox.
    void OnLeaveNoticeDone(int friendId, bool stored);
    // A leave message the service did not keep: the chat says so and its text comes back.
    void ReturnLeaveMessage(int friendId, const LeaveOutbox::Entry& entry);
    void WriteLeaveHistory(int friendId, const LeaveOutbox::Entry& entry);
    // A leave message the service kept: it shows in the chat as sent, under the time it was sent.
    void ShowStoredLeave(int friendId, const LeaveOutbox::Entry& entry);
    void StopWorker();
    void StartWorker();
    // Tells the test programs' trace the work a handler took (nothing in the module).
    static void Route(UINT message, int friendId, const std::string& text);
    void CloseSessions();
    void StopRequests();

    // Transfer handlers of the window.
    void CmdSendOleObj(PAL_SEND_HEADER* header, tagCHAT_OBJ* obj);
    void CmdSendRtfImg(PAL_SEND_HEADER* header, tagCHAT_IMG* img);
    void ProChangeSendTsfByTcp(tagSENT_BODY* body);
    void OnFileSent(char* transferId);
    void OnFileReceived(char* transferId);
    void OnRelaySpeed(int value, TTransfer* transfer, bool percent);
    // An incoming file whose direct path failed waits for the relay offer of its sender.
    void AwaitRelayOffer(const char* transferId, int friendId, const char* path, int kind = kKindFile);
    void EndRelayOfferWait(const char* transferId);
    // The service window's timer: waits past their time end as failed receives.
    void OnRelayOfferWaitTimer();
    TMbTransfer* AddTransfer(int set, int friendId, const char* msgGuid);
    // The session holding a window for friendId, or null.
    template <class Fn>
    void WithWindow(int friendId, Fn fn);

    // Leave-message requests.
    corekit::THttpDownload* StartDownload(int friendId, int method);
    // A leave object's fetch under way for the placeholder with that identifier.
    bool LinkedFetchUnderWay(const std::string& holder) const;
    void OnDownloadDone(int ok, corekit::THttpDownload* download);
    void OnUploadDone(int ok, corekit::TTcpUpload* upload);

    // Inserts a picture through the window's service, the failure picture when that file does
    // not show, a blank when neither does (so later positions hold); the new identifier.
    std::string InsertPicture(IChatWindow* w, const std::string& path, int cp, int sysflag, int sysid);
    std::string SkinPicture(const char* file) const;

    HHOOK hook_ = nullptr;
    std::recursive_mutex historyLock_;
    std::unique_ptr<TMsgHistory> history_;
    bool unshownRestored_ = false;  // RestoreUnshownTexts ran
    std::string setAsideTold_;  // the damaged store set aside that the user was told of; under historyLock_
    HANDLE worker_ = nullptr;
    DWORD workerId_ = 0;
    PalaverSettings settings_;
    bool online_ = true;
    std::list<int> openWindows_;
    std::recursive_mutex sessionsLock_;
    std::map<int, std::unique_ptr<TChatSession>> sessions_;
    static constexpr UINT_PTR kRelayOfferWaitTimer = 1;
    struct RelayOfferWait {
        int friendId = 0;
        std::string path;  // the name the row shows, or the path it was to be saved to
        ULONGLONG due = 0;
        int kind = kKindFile;  // a picture or object file asked for again waits as well
    };
    std::mutex relayWaitsLock_;
    std::map<std::string, RelayOfferWait> relayWaits_;  // by transfer id
    TransferSet sets_[kSetCount];
    std::map<corekit::THttpDownload*, std::unique_ptr<corekit::THttpDownload>> downloads_;
    std::map<corekit::TTcpUpload*, std::unique_ptr<corekit::TTcpUpload>> objectUploads_;
    std::map<corekit::TTcpUpload*, std::unique_ptr<corekit::TTcpUpload>> docUploads_;
    std::map<std::string, LeaveDocument> leaveDocs_;
    std::map<int, LeaveOutbox> leaveOutboxes_;  // by friend
};

}  // namespace palaver
