// Transfers of the network library: direct delivery between two clients (TDLV_*), relayed
// transfers through the relay server (TTransfer), the command-text parser (TPChat) and the
// message history store (TMsgHistory). Texts are code page 936.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corekit/tnw_async.h"
#include "corekit/tobject.h"
#include "platform/base/cstring.h"
#include "platform/base/wintypes.h"
#include "platform/net/winsock.h"

// ---- Direct delivery ------------------------------------------------------------------------

// Events of the direct-delivery callback. The first value is always the transfer id text.
#define TDLV_EVT_BUFFER_RECEIVED 0x88429  // v2 compressed length
#define TDLV_EVT_FILE_RECEIVED 0x88430    // a file arrived completely
#define TDLV_EVT_BUFFER_SENT 0x88433      // v2 kind, v3 success (1 delivered)
#define TDLV_EVT_FILE_SENT 0x88437        // v2 kind: an own file was delivered
#define TDLV_EVT_SEND_SPEED 0x88438       // v2 bytes per second, sending a file
#define TDLV_EVT_RECV_SPEED 0x88439       // v2 bytes per second, receiving a file
#define TDLV_EVT_SEND_PERCENT 0x88440     // v2 percent, sending a file
#define TDLV_EVT_RECV_PERCENT 0x88441     // v2 percent, receiving a file
#define TDLV_EVT_FILE_OFFERED 0x88442     // a friend offers an ordinary file
#define TDLV_EVT_SEND_CANCELLED 0x88443   // the friend stopped receiving an own file
#define TDLV_EVT_RECV_CANCELLED 0x88444   // the friend cancelled a file it was sending
#define TDLV_EVT_SEND_FAILED 0x88445      // v2 reason
#define TDLV_EVT_RECV_FAILED 0x88446      // v2 reason

// Reasons of the failure events.
#define TDLV_REASON_LOCAL 1  // a local file could not be read or written; the relay will not help
#define TDLV_REASON_RELAY 2  // the direct path failed; the relay may carry it
#define TDLV_REASON_DISK_FULL 3  // receiving: the disk is full (the sender hears TDLV_REASON_LOCAL)

// Kinds of transferred item.
#define TDLV_KIND_BODY 0
#define TDLV_KIND_PICTURE 1
#define TDLV_KIND_OBJECT 2
#define TDLV_KIND_FILE 3

typedef void(__stdcall* TDLV_CALLBACK)(int code, const char* id, int v2, int v3, void* user);

// What the library knows of a transfer. Calls take its size and refuse a smaller one.
struct tagTDLV_INFO {
    int32_t friendId;  // the other party
    int32_t first;     // cp of a picture or object file, -1 for a body, 0 for an ordinary file
    int32_t second;    // -1 for buffers, sysflag of an object file, 0 for an ordinary file
    int32_t kind;      // TDLV_KIND_*
    int32_t silence;   // files: 1 accepted without asking, 0 offered to the user
    char date[128];    // date of a buffer, send time of a file
};
static_assert(sizeof(tagTDLV_INFO) == 148, "callers pass 148");

// Registrations are keyed by user data; a null callback removes that user's registration.
// Callbacks run on a thread of the library, one event at a time.
void TDLV_SetCallback(TDLV_CALLBACK callback, void* user);

// Starts delivering a buffer (kind 0 body, 1 picture) or a file (kind 2 object, 3 ordinary) to
// a friend. The data and path are copied. 1 when started (the outcome comes as events), 0 when
// the arguments are unusable or the session is not signed in (nothing starts, no event follows).
int TDLV_SendBuffer(int friendId, const char* data, int compLen, int origLen, std::string id, std::string date,
                    int cp, int second, int kind);
int TDLV_SendFile(int friendId, std::string path, int fileSize, std::string id, std::string date, int cp,
                  int second, int kind, int silence);

// 0 when the id is known (info filled), -1 otherwise.
int TDLV_GetSendBufferInfo(const char* id, tagTDLV_INFO* info, int size);
int TDLV_GetReceivedBufferInfo(const char* id, tagTDLV_INFO* info, int size);
// Copies the compressed bytes of a received buffer (capacity at least its length; one more
// byte gets a NUL) and its uncompressed length. The compressed length, or -1.
int TDLV_GetReceivedBuffer(const char* id, char* buffer, int capacity, int* origLen, tagTDLV_INFO* info, int size);
// The local path of a sent file; of a received file the path it is written to, or its safe
// base name while it is still only offered. 0, or -1 when unknown.
int TDLV_GetSendFile(const char* id, char* path, int pathSize, tagTDLV_INFO* info, int size);
int TDLV_GetReceivedFile(const char* id, char* path, int pathSize, tagTDLV_INFO* info, int size);

// The library forgets a transfer; a transfer still running is stopped first.
void TDLV_ReleaseSendBuffer(const char* id);
void TDLV_ReleaseReceiveBuffer(const char* id);
void TDLV_ReleaseSendFile(const char* id);
void TDLV_ReleaseRecvFile(const char* id);

// Accepts an offered file into `path` (used as given).
void TDLV_SetReceivedFileName(const char* id, const char* path);
// Stops an own file (the friend hears TDLV_EVT_RECV_CANCELLED) or refuses or stops an incoming
// one (the friend hears TDLV_EVT_SEND_CANCELLED).
void TDLV_CancelSendFile(int friendId, const char* id);
void TDLV_CancelReceivedFile(int friendId, const char* id);
// The chat with the friend closed: ordinary files with it, offered or running, are cancelled;
// what the receives among them wrote is gone when this returns.
void TDLV_MbChatDestroy(int friendId);
// Ordinary files from the friend that the user accepted and that have not ended yet.
int TDLV_FilesBeingReceived(int friendId);

// ---- Relayed transfers ----------------------------------------------------------------------

#define TMSG_RELAY_DONE 558098     // wParam 1 success, 0 failure; lParam the transfer
#define TMSG_RELAY_SPEED 558099    // wParam bytes per second; lParam the transfer
#define TMSG_RELAY_PERCENT 558100  // wParam percent; lParam the transfer

// Transfer types of the command texts a transfer sends to its peer.
#define TTRANSFER_OFFER_BODY 2
#define TTRANSFER_OFFER_FILE 3
#define TTRANSFER_OFFER_PICTURE 4
#define TTRANSFER_READY_BODY 5
#define TTRANSFER_READY_FILE 6
#define TTRANSFER_READY_PICTURE 7

// Properties the chat keeps on a relayed transfer (corekit TSet/TSetInt). The transfer itself
// reads msg_guid and date (bodies), send_time (files) and receiver (before OpsReady).
#define TTRANSFER_PROP_FRDID "frdid"          // the friend
#define TTRANSFER_PROP_MSG_GUID "msg_guid"    // message, picture or object id; a file's transfer id
#define TTRANSFER_PROP_SEND_TIME "send_time"  // date text of a picture, object or file
#define TTRANSFER_PROP_DATE "date"            // date text of a body
#define TTRANSFER_PROP_SILENCE "silence"      // 1 object file, 0 ordinary file
#define TTRANSFER_PROP_LOCAL "local"          // local path of a file
#define TTRANSFER_PROP_MSG "msg"              // the offer's command text (receiving side)
#define TTRANSFER_PROP_ID "id"                // picture or object id (receiving side)
#define TTRANSFER_PROP_CP "cp"                // character position (receiving side)
#define TTRANSFER_PROP_TSFTYPE "tsftype"      // 3 for an offered ordinary file
#define TTRANSFER_PROP_SDR "sdr"              // the sender's transfer handle
#define TTRANSFER_PROP_BFL "bfl"              // file size
#define TTRANSFER_PROP_FID "fid"              // the friend, for the transfer list
#define TTRANSFER_PROP_RECEIVER "receiver"    // the receiving transfer's handle (sending side)
#define TTRANSFER_PROP_DISK_FULL "disk_full"  // 1: the receive failed as the disk was full

namespace wirelink::detail {
struct RelayTransferState;
}

// One body, picture or file carried through the relay server. The sender offers it to the peer
// with a command text; the peer's transfer accepts (OnOpsRequest) and answers with its own;
// the sender then starts (OpsReady). Notifications go to observers on the delivery thread.
// Properties read: `msg_guid` and `date` (bodies), `receiver` (before OpsReady).
class TTransfer : public virtual corekit::TObject, public virtual corekit::TNWAsync {
public:
    // flag: 1 (the only value the suite passes) reports progress of files. An empty address or
    // a port of 0 takes the relay the IM server announced at sign-in.
    TTransfer(const char* relayIp, int relayPort, int flag);
    ~TTransfer() override;
    TTransfer(const TTransfer&) = delete;
    TTransfer& operator=(const TTransfer&) = delete;

    // Offers a file (flag 1 object file, accepted silently; 0 ordinary file) with its transfer
    // id and character position.
    int Transfer(int friendId, const char* path, int flag, const char* id, int cp);
    // Offers a picture.
    int Transfer(int friendId, const char* data, int compLen, int origLen, const char* picId, int cp);
    // Offers a message body.
    int Transfer(int friendId, const char* data, int compLen, int origLen);

    // Accepts an offer: type 2 body, 3 file (saved to savePath), 4 picture.
    int OnOpsRequest(int type, int senderId, int senderHandle, int bufLen, int origLen, const char* savePath);
    // The receiver is connected: the sender starts.
    int OpsReady(SOCKET s);
    // Stops; no notification follows.
    void Reset();

    // The number by which the peer's command texts name this transfer.
    int GetHandle() const;
    // Of a received body or picture: the compressed bytes, their length and the length once
    // uncompressed.
    int GetBufLen() const;
    int GetOrgLen() const;
    const char* GetData() const;

    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;
    int OnSocket(UINT socket, LONG event, ULONG error) override;

private:
    std::unique_ptr<wirelink::detail::RelayTransferState> m_state;
};

// ---- Command texts --------------------------------------------------------------------------

// Reads a command text by element names, in any order; a text that does not parse reads as
// empty (integers -1, texts empty).
class TPChat {
public:
    explicit TPChat(const char* text);

    int GetType();          // <command><type>
    int GetTransferType();  // <param_msg><transfer_type>
    // Texts are copied NUL-terminated and cut to the size; the result is the length copied.
    int GetMsgGuid(char* buffer, int size);
    int GetDate(char* buffer, int size);
    int GetReserved();
    int GetReserved2();
    int GetBufLen();
    int GetOrgLen();
    int GetIndex(char* buffer, int size);
    int GetCp();
    int GetSilence();
    int GetFileName(char* buffer, int size);
    SOCKET GetSocketHandle();

private:
    std::string Text(const char* name) const;
    int Int(const char* name) const;

    bool m_ok = false;
    std::vector<std::pair<std::string, std::string>> m_fields;  // command and param_msg children
};

// ---- History --------------------------------------------------------------------------------

// One stored message as QueryHistory gives it. Callers pass kHistoryWrapSize as its size. It
// holds a std::string, so it is never filled or copied as bytes: QueryHistory writes its fields,
// and the size only tells that the caller's record has them. On 64 bits the record is larger
// than 292 (the string alone takes 32 bytes, aligned to 8) and cannot be packed to 292 without
// misaligning the string.
struct __HISTORY_WRAP {
    int senderId = 0;
    std::string body;    // the body document or leave envelope
    char time[260] = {};  // the message's date text
};
constexpr int kHistoryWrapSize = 292;
static_assert(sizeof(__HISTORY_WRAP) >= kHistoryWrapSize, "a record of the size callers pass is never overrun");

namespace wirelink::detail {
class HistoryStore;
}

// What keeps the history from storing or reading as it should, for the words a user is shown.
enum class HistoryTrouble {
    kNone = 0,
    kDiskFull,     // no room left where the store lives
    kNotWritable,  // the store's file or folder may not be written (read-only, a folder in its place)
    kDamaged,      // the store's file is damaged and could not be set aside for a new one
    kKeptFull,     // the rows kept in memory reached their bound: further texts are not stored
};

// The cause in the few words a user is told (code page 936); "" for kNone.
const char* HistoryTroubleWords(HistoryTrouble trouble);

// Writes the rows the signed-in user's history kept while it refused them, if it takes them
// now. The texts still kept (in memory only: they are lost when the process ends); a kept
// picture's row alone counts as one.
int WriteKeptHistoryRows();

struct HistoryStatus {
    HistoryTrouble trouble = HistoryTrouble::kNone;  // why the last write was refused, else kNone
    bool unreadable = false;  // the last read could not read the store at all (trouble says why)
    std::string file;         // the store's file (code page 936)
    // A damaged store found in this process was kept, untouched, under this name (code page
    // 936), and new rows go to a new file; empty when none was.
    std::string setAside;
};

// The chat history of the signed-in user, in a database in the user's folder. Several stores
// (the buddy list's and the chat's) share the file.
class TMsgHistory {
public:
    TMsgHistory();
    ~TMsgHistory();
    TMsgHistory(const TMsgHistory&) = delete;
    TMsgHistory& operator=(const TMsgHistory&) = delete;

    // dir 0 sent, 1 received. 1 when stored; 0 when the id is already stored, or for no id, no
    // body or no signed-in user; -1 when the store could not write it (a full disk): the row is
    // kept in memory and written by the next use of a store of the user's history that can;
    // -2 when it could neither be stored nor kept (the kept rows reached their bound).
    int Insert(const char* id, const char* date, int dir, int fromId, int toId, const char* body);
    // A received text (dir 1) stored as not yet shown to the user when `shown` is false: the row
    // keeps that mark until MarkShown, across the client's end. 1, 0, -1 and -2 as for Insert.
    int Insert(const char* id, const char* date, int dir, int fromId, int toId, const char* body, bool shown);
    // The friend's received texts not yet shown are shown now. The rows changed; -1 when the
    // store would not write.
    int MarkShown(int friendId);
    struct UnshownRow {
        int friendId = 0;
        std::string id, date, body;
    };
    // Every received text not yet shown, in the order stored. The count.
    int QueryUnshown(std::vector<UnshownRow>* rows);
    // The uncompressed RTF picture group of a picture; a second insert replaces it. 1, 0, -1
    // and -2 as for Insert.
    int InsertRtfImg(const char* imgGuid, const char* pictText);
    // Why this store's last write or read did not go as it should.
    HistoryStatus Status();
    // The conversation's message ids in the order this client stored them. The count.
    int QueryGuids(int friendId, std::vector<std::string>* ids);
    // 1 when found, 0 when not, -1 for a size below kHistoryWrapSize or a null record.
    int QueryHistory(const char* msgId, __HISTORY_WRAP* rec, int size);
    // 1 when found (text filled), else 0.
    int QueryRtfImg(const char* imgGuid, std::string& rtfText);
    int QueryRtfImg(const char* imgGuid, CString& rtfText);

private:
    std::unique_ptr<wirelink::detail::HistoryStore> m_store;
};
