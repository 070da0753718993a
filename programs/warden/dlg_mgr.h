// warden's manager dialogs: a hidden parent that owns the screenshot tool, and the working
// instance that runs the heartbeat server, prunes the shared user list every 2 s, ends a hung
// client after asking the user, and ends the program when no client runs.
#pragma once

#include <memory>
#include <string>

#include "corekit/tobject.h"
#include "platform/afx/cdialog.h"
#include "programs/warden/heartbeat_server.h"
#include "programs/warden/scrnshot_dlg.h"
#include "programs/warden/share_memory.h"

namespace warden {

constexpr UINT IDD_MGR = 130;
constexpr UINT kListTimerFirstMs = 100;
constexpr UINT kListTimerMs = 2000;
constexpr UINT kClientTimerMs = 10000;
constexpr UINT kClientTimerAfterReportMs = 1000;

struct WardenOptions {
    int heartbeatPort = kHeartbeatPort;
    int commandPort = kScrnCommandPort;
    int mgrMsgBox = -1;  // -1: the local setting `mgrmsgbox`
    std::string listName = "lumora_TShareMemory";
    std::string listMutex = "lumora_TMutexShareMem";
    std::string shotsDir;  // unattended: the overlay's screenshot goes here (native)
    // Unattended, with a client whose run presses its chat's screenshot button: the tool waits
    // for that press instead of opening itself.
    bool clientOpensTool = false;
};

// What both manager instances share: the process-wide server, tool and list.
struct WardenContext {
    explicit WardenContext(WardenOptions o)
        : options(std::move(o)), list(options.listName.c_str(), options.listMutex.c_str()) {}
    WardenOptions options;
    TShareMemory list;
    std::unique_ptr<THeartbeatServer> server;
    std::unique_ptr<TDlgScrnShot> shot;
};

// Registers templates 130 and 131 for `module`.
void RegisterWardenTemplates(HINSTANCE module);

// Processes as warden sees them: clients are programs of this installation run by this user.
bool ProcessExists(DWORD pid);
bool IsMainProgramRunning();
// Ends the client only when it is still alive and still a program of this installation run by
// this user (the pid came from a list anyone of this user may write).
bool KillProcessById(DWORD pid);

class TDlgMgr : public CDialog, public virtual corekit::TObject {
public:
    TDlgMgr(CWnd* parent, int working, WardenContext& context);
    ~TDlgMgr() override;

    BOOL OnInitDialog() override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;

    bool Ended() const { return ended_; }
    UINT ClientTimer() const { return clientTimer_; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void OnHeartbeatTimeout(int id);
    void StopWork();
    void TakeUnattendedShot();

    int working_;
    WardenContext& context_;
    UINT listTimer_ = 0;
    UINT clientTimer_ = 0;
    UINT shotTimer_ = 0;
    bool ended_ = false;
    bool shotOpened_ = false;
    int shotPolls_ = 0;
    size_t shotScreen_ = 0;
};

}  // namespace warden
