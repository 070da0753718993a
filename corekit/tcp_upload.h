// Sends one local file to the upload server over TCP: header "ext;size", the server's
// "code;value;text" replies, the data in blocks of at most 10240 bytes. Notifications go to
// observers with lParam the uploader.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "corekit/runtime.h"
#include "corekit/tnw_async.h"
#include "corekit/tobject.h"
#include "platform/base/cfile.h"
#include "platform/base/cstring.h"
#include "platform/base/msgqueue.h"
#include "platform/net/winsock.h"

#define TMSG_UPLOAD_COMPLETE 558085  // wParam 1 success, 0 failure
#define TMSG_UPLOAD_SPEED 558086     // wParam bytes per second since the last report
#define TMSG_UPLOAD_PROGRESS 558087  // wParam percent of the file sent
namespace corekit {

// The upload server's replies as they arrive: "code;value;text" without a terminator, cut or
// joined by the reads in any way.
class TUploadReplies {
public:
    // A reply is three short fields; more than this waiting without them is not the protocol.
    static constexpr size_t kMaxPending = 4 * 10240;

    struct Reply {
        int code = 0;
        int value = 0;
        CString text;
    };
    enum class Step {
        kNone,     // nothing whole: what waited was dropped (final) or nothing waits
        kWait,     // a reply may still be growing: ask again after a pause or at the end
        kSkipped,  // what waited was taken, but it was no reply
        kReply,    // *out holds a reply
    };

    // Keeps received bytes; false (nothing kept) when they would make more than kMaxPending
    // wait: checked on every read, so a flooding peer cannot grow the buffer.
    bool Append(const char* data, size_t size);
    // The next reply. A reply is there once it has three fields and runs to the end of what
    // has arrived; the URL of code 2, and anything short of three fields, is taken only when
    // `final` (the peer closed or paused).
    Step Next(bool final, Reply* out);
    bool Empty() const { return pending_.empty(); }
    size_t Pending() const { return pending_.size(); }
    void Clear() { pending_.clear(); }

private:
    std::string pending_;
};

class TTcpUpload : public virtual TNWAsync, public virtual TObject {
public:
    TTcpUpload();
    // Ends the worker; a socket still open is unregistered and closed first, so destroying
    // an uploader without stop() is safe. No notification follows.
    ~TTcpUpload() override;
    TTcpUpload(const TTcpUpload&) = delete;
    TTcpUpload& operator=(const TTcpUpload&) = delete;

    // Starts one upload; the outcome comes as TMSG_UPLOAD_COMPLETE, exactly once.
    void upload(const char* address, int port, const char* filePath);
    // The signed-in session the next uploads are stored under (empty: none, as older senders
    // upload). The server keeps a session's files as its user's own: no stranger's upload makes
    // room from them.
    void SetSession(const std::string& session);
    // Ends the upload at once, after a block being written has gone; no notification follows.
    void stop();
    int GetContentId();
    CString GetRemoteUrl();

    int OnSocket(UINT socket, LONG event, ULONG error) override;
    // The pause that completes a stored-file reply the server did not close after.
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;

private:
    static DWORD WINAPI Thread(LPVOID param);
    void ProcThreadMsg(const MSG& msg);
    void CmdUpload();
    void CmdRead();
    void WriteData(WPARAM reason);
    void ProcResponseReady();
    void ProcResponseUploadSucceeded(int contentId);
    void ProcResponseUploadFail(int value);
    void OnUploadComplete(int ok);
    void OnUploadSpeed(int bytesSent);
    void OnUploadProgress(int bytesSent);
    void OnSkClose(UINT socket);
    void OnSkError(UINT socket);
    void CleanSocket();

    SOCKET CurrentSocket();
    bool Stopped();
    int ReadBlock(int offset, char* buffer, int count);
    void CloseFile();
    // Handles the next whole reply gathered so far; false when none is whole yet. `final`:
    // nothing more will come (the server closed or paused).
    bool ParseReply(bool final);

    HANDLE m_hThread = nullptr;
    DWORD m_dwThreadId = 0;
    SOCKET m_socket = INVALID_SOCKET;  // guarded by m_lock
    char m_szServer[260] = {};
    int m_nPort = 0;
    char m_szFilePath[260] = {};
    std::string m_session;  // guarded by m_lock
    CFile m_file;  // guarded by m_fileLock
    std::atomic<int> m_nFileSize{0};
    std::atomic<int> m_nSendBytes{0};
    std::atomic<int> m_nContentId{0};
    CString m_strRemoteUrl;  // guarded by m_lock
    HANDLE m_hStopEvent = nullptr;
    HANDLE m_hIdleEvent = nullptr;

    std::mutex m_lock;
    std::mutex m_fileLock;
    std::atomic<bool> m_bCompleted{false};
    std::atomic<bool> m_bWriting{false};  // the server asked for the data
    std::atomic<int> m_nReadyQueued{0};   // code-1 replies with the worker, not yet judged
    TUploadReplies m_replies;             // reply bytes not parsed yet; delivery thread only
    std::atomic<UINT> m_nSettleTimer{0};

    // Pacing of this upload's speed and progress reports.
    std::mutex m_paceLock;
    bool m_bSpeedStarted = false;
    bool m_bProgressStarted = false;
    DWORD m_dwSpeedTime = 0;
    int m_nSpeedBytes = 0;
    DWORD m_dwProgressTime = 0;
};

}  // namespace corekit
