// The hidden chat service: per friend a chat session, a worker thread whose work comes back to
// the service window on the UI thread, and the routing of what arrives.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corekit/tobject.h"
#include "corekit/worker_loop.h"
#include "platform/afx/cwnd.h"

// Messages of the service window and its worker.
#define PMS_CHAT_COME 2029  // wParam: PAL_ARRIVAL*, owned by whoever holds the message

// A chat text handed over by the buddy list, copied so that the caller may free its own.
struct PAL_ARRIVAL {
    int senderId = 0;
    int time = 0;
    std::string body;
    int mode = -1;
};

namespace palaver {

// What the service keeps per friend. Chat windows and the pending lists come with the window
// code; the lock guards them against the transfer callback's thread.
struct TChatSession {
    int friendId = 0;
    int status = 0;
    CWnd* window = nullptr;  // the friend's open chat window, owned by the window code
    std::recursive_mutex lock;
};

// The configuration values and folders of chat.
struct PalaverSettings {
    std::string relayIp;      // tcp_transfer_srv_ip
    int relayPort = 0;        // tcp_transfer_srv_port
    std::string uploadIp;     // upload_srv_ip
    int uploadPort = 0;       // upload_srv_port
    std::string leaveUrl;     // url_lmsg
    std::string pictureDir;   // <program folder>/users/image
    std::string sendDir;      // files written to be sent
    std::string recvDir;      // files received
};

class PalaverService : public CWnd, public virtual corekit::TObject, public corekit::TWorkerOwner {
public:
    PalaverService();
    ~PalaverService() override;
    PalaverService(const PalaverService&) = delete;
    PalaverService& operator=(const PalaverService&) = delete;

    // Makes the hidden service window and starts the worker.
    bool CreateService();
    // Reads the configuration values and makes the folders; a missing value stays empty or 0.
    void LoadSettings();
    const PalaverSettings& Settings() const { return settings_; }

    // Stops the worker and ends everything still running, then destroys the window; what the
    // worker or the window still held is freed here. Safe to call twice.
    void StopService();

    // The friend's session, created on first use.
    TChatSession* GetSession(int friendId);
    size_t SessionCount();

    void SetChatStatus(int friendId, int status);
    // The friend's session is fetched or made; the chat window comes with the window code.
    void ShowChatWindow(int friendId, int status, bool sendFile);
    // The open chat window of that user reloads its picture; the last id asked for is kept.
    void RefreshChatLogo(int userId) { lastLogo_ = userId; }
    int LastLogoRefresh() const { return lastLogo_; }
    void GoOffline();
    void SetOnline(bool online) { online_ = online; }
    bool Online() const { return online_; }

    // The key offer of the UI thread's message hook: a key message for the active chat window
    // goes to its PreTranslateMessage, then to its dialog keys (Tab); true when one took it.
    // Control+Shift combinations pass on.
    bool OfferKey(MSG* msg);

    // Queues work for the worker, which hands it back to the service window.
    bool PostToWorker(UINT message, WPARAM wParam, LPARAM lParam);

    // Arrivals that reached the window's handler, in order (sender, body); the handler that
    // shows them comes with the receiving code and frees each record as this one does.
    std::vector<std::pair<int, std::string>> RoutedArrivals();

    void OnWorkflowStep(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void CmdMsgCome(PAL_ARRIVAL* arrival);
    void StopWorker();

    HHOOK hook_ = nullptr;
    HANDLE worker_ = nullptr;
    DWORD workerId_ = 0;
    PalaverSettings settings_;
    bool online_ = false;
    int lastLogo_ = 0;
    std::recursive_mutex sessionsLock_;
    std::map<int, std::unique_ptr<TChatSession>> sessions_;
    std::mutex routedLock_;
    std::vector<std::pair<int, std::string>> routed_;
};

}  // namespace palaver
