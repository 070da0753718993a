#include "programs/warden/dlg_mgr.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "corekit/config_store.h"
#include "corekit/text_helpers.h"
#include "platform/afx/msgbox.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "platform/ui/winpos.h"
#include "veneer/pictures.h"
#include "veneer/skin.h"

namespace warden {
namespace {

// The unattended run's screenshot: the overlay opens once the screen shows something (the
// client's window) that stayed the same between two looks, or after 10 s; with a client that
// presses its chat's screenshot button, when it does. A selection is drawn on it a little later.
constexpr UINT kShotPollMs = 200;
constexpr int kShotPolls = 50;
// A client that opens the tool itself does so once its run reaches a chat: minutes, sanitized.
constexpr int kShotPollsForTheClient = 1500;
constexpr UINT kShotDrawMs = 500;

// A fingerprint of the screen; 0 while it shows nothing but black.
size_t ScreenFingerprint() {
    const SIZE screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    std::vector<uint32_t> argb;
    if (!platform::ui::CaptureScreen(RECT{0, 0, screen.cx, screen.cy}, argb)) return 0;
    if (std::none_of(argb.begin(), argb.end(), [](uint32_t px) { return (px & 0xFFFFFF) != 0; })) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(argb.data()), argb.size() * sizeof(uint32_t));
    return std::hash<std::string_view>{}(bytes) | 1;
}

void RegisterTemplate(UINT id, DWORD exStyle, short cx, short cy, HINSTANCE module) {
    platform::ui::DialogTemplate t;
    t.style = WS_POPUP | DS_SETFONT;
    t.exStyle = exStyle;
    t.cx = cx;
    t.cy = cy;
    platform::ui::RegisterDialogTemplate(id, t, module);
}

// skins/<theme>/tss_cursor.cur of the program folder, in code page 936 as the suite's paths are.
std::string CursorFile() {
    char folder[MAX_PATH] = {};
    char theme[260] = {};
    GetCurModulePath(folder, sizeof(folder));
    GetTheme(theme, sizeof(theme));
    char path[1024];
    std::snprintf(path, sizeof(path), "%s/skins/%s/tss_cursor.cur", folder, theme);
    return path;
}

}  // namespace

void RegisterWardenTemplates(HINSTANCE module) {
    RegisterTemplate(IDD_MGR, 0, 186, 95, module);
    RegisterTemplate(IDD_SCRNSHOT, WS_EX_TOPMOST | WS_EX_TOOLWINDOW, 186, 95, module);
}

bool ProcessExists(DWORD pid) { return platform::ProcessExists(static_cast<int>(pid)); }

bool IsMainProgramRunning() {
    for (int pid : platform::ListProcesses("LMR.exe"))
        if (platform::ProcessRunsFrom(pid, platform::ProgramFolder())) return true;
    return false;
}

bool KillProcessById(DWORD pid) {
    // The handle binds to the process before it is checked, so a pid reused meanwhile is never
    // the one that is ended.
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    if (!process) return false;
    bool ended = false;
    if (platform::ProcessRunsFrom(static_cast<int>(pid), platform::ProgramFolder()))
        ended = TerminateProcess(process, 4) != FALSE;
    CloseHandle(process);
    return ended;
}

TDlgMgr::TDlgMgr(CWnd* parent, int working, WardenContext& context)
    : CDialog(IDD_MGR, parent), working_(working), context_(context) {}

TDlgMgr::~TDlgMgr() {
    StopWork();
    if (m_hWnd) DestroyWindow();
}

BOOL TDlgMgr::OnInitDialog() {
    CDialog::OnInitDialog();
    ShowWindow(SW_HIDE);
    ModifyStyleEx(WS_EX_APPWINDOW, WS_EX_TOOLWINDOW);
    TransDialog(m_hWnd, 0);
    // A modal dialog is shown after this returns, and without a compositor a transparent window
    // shows opaque: off the screen it is seen nowhere. The display never maps a window that lies
    // wholly off the screen, so no X window manager can place it back in the middle of it. The
    // working (modal) one is shown there at once: made at its hidden owner's place, which is that
    // same spot, a modal dialog still hidden where it was made is centred on the screen.
    ::SetWindowPos(m_hWnd, nullptr, -32000, -32000, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | (working_ ? SWP_SHOWWINDOW : 0));
    if (working_) {
        listTimer_ = SetTTimer(kListTimerFirstMs, 0, 0);
        clientTimer_ = SetTTimer(kClientTimerMs, 0, 0);
        int mgrMsgBox = context_.options.mgrMsgBox;
        if (mgrMsgBox < 0 && !GetCfgSetting("mgrmsgbox", &mgrMsgBox)) mgrMsgBox = 0;
        if (!context_.server) {
            context_.server = std::make_unique<THeartbeatServer>(context_.options.heartbeatPort, mgrMsgBox);
            context_.server->Advise(this);
        }
        if (!context_.options.shotsDir.empty()) shotTimer_ = SetTTimer(kShotPollMs, 0, 0);
    }
    // The hidden instance initialises first, so the tool belongs to it.
    if (!context_.shot) {
        auto shot = std::make_unique<TDlgScrnShot>(this, context_.options.commandPort, CursorFile());
        if (shot->Create(IDD_SCRNSHOT, this)) context_.shot = std::move(shot);
    }
    return TRUE;
}

void TDlgMgr::StopWork() {
    if (listTimer_) KillTTimer(listTimer_);
    if (clientTimer_) KillTTimer(clientTimer_);
    if (shotTimer_) KillTTimer(shotTimer_);
    listTimer_ = clientTimer_ = shotTimer_ = 0;
    if (working_ && context_.server) {
        context_.server->Unadvise(this);
        context_.server.reset();
    }
}

int TDlgMgr::OnTTimer(UINT timerId, UINT_PTR, LONG_PTR) {
    if (timerId == listTimer_) {
        KillTTimer(listTimer_);
        context_.list.PruneDeadUsers(ProcessExists);
        listTimer_ = SetTTimer(kListTimerMs, 0, 0);
    } else if (timerId == clientTimer_) {
        KillTTimer(clientTimer_);
        clientTimer_ = 0;
        if (IsMainProgramRunning()) {
            clientTimer_ = SetTTimer(kClientTimerMs, 0, 0);
        } else {
            ended_ = true;
            EndDialog(IDCANCEL);
        }
    } else if (timerId == shotTimer_) {
        if (context_.shot && !shotOpened_) {
            // Opened by the client's screenshot button, the selection is drawn over what the
            // client shows; a client that never presses it leaves the tool to open itself.
            const bool pressed = ::IsWindowVisible(context_.shot->GetSafeHwnd());
            const size_t seen = ScreenFingerprint();
            const bool steady = seen != 0 && seen == shotScreen_ && !context_.options.clientOpensTool;
            shotScreen_ = seen;
            const int polls = context_.options.clientOpensTool ? kShotPollsForTheClient : kShotPolls;
            if (!pressed && ++shotPolls_ < polls && !steady) return 0;
            KillTTimer(shotTimer_);
            shotOpened_ = true;
            if (!pressed) context_.shot->QueueCommand("ctrl_shift_a");
            shotTimer_ = SetTTimer(kShotDrawMs, 0, 0);
        } else {
            KillTTimer(shotTimer_);
            shotTimer_ = 0;
            TakeUnattendedShot();
        }
    }
    return 0;
}

int TDlgMgr::OnMessage(UINT message, WPARAM wParam, LPARAM, void*) {
    if (message == TMSG_HEARTBEAT_TIMEOUT) OnHeartbeatTimeout(static_cast<int>(wParam));
    return 0;
}

void TDlgMgr::OnHeartbeatTimeout(int id) {
    THeartbeatServer* server = context_.server.get();
    const DWORD pid = context_.list.GetProcessOfUser(id, false);
    if (pid == 0 || !ProcessExists(pid)) {
        // Gone or never listed: a later client of the same user is watched again.
        if (server) server->Forget(id);
        return;
    }
    if (clientTimer_) KillTTimer(clientTimer_);
    clientTimer_ = 0;
    char text[256];
    std::snprintf(text, sizeof(text), "程序异常（ID:%d），确定退出！", id);
    const int answer = ::MessageBoxA(m_hWnd, text, "Lumora", MB_OK | MB_ICONSTOP | MB_SETFOREGROUND);
    // The box is modal and heartbeats go on meanwhile: only a client that is still silent,
    // still alive and still the one listed for this user is ended.
    if (answer == IDOK && context_.server && !context_.server->HeardSinceReport(id) && ProcessExists(pid) &&
        context_.list.GetProcessOfUser(id, false) == pid && KillProcessById(pid)) {
        context_.list.RemoveUserFromList(std::to_string(id).c_str());
        std::printf("%s terminate app of user(ID:%d)\n", ConsoleTime().c_str(), id);
        std::fflush(stdout);
    }
    if (!ended_) clientTimer_ = SetTTimer(kClientTimerAfterReportMs, 0, 0);
    if (context_.server) context_.server->Forget(id);
}

void TDlgMgr::TakeUnattendedShot() {
    TDlgScrnShot* shot = context_.shot.get();
    if (!shot || !::IsWindowVisible(shot->GetSafeHwnd())) return;
    // A selection as a user would draw it, so the picture shows the tracker too.
    const SIZE screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const POINT from{screen.cx / 4, screen.cy / 4}, to{screen.cx * 3 / 4, screen.cy * 3 / 4};
    ::SendMessageA(shot->GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
    ::SendMessageA(shot->GetSafeHwnd(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
    ::SendMessageA(shot->GetSafeHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
    ::SetForegroundWindow(shot->GetSafeHwnd());
    ::UpdateWindow(shot->GetSafeHwnd());
    // The tracker's top-left grip is blue once the display shows the overlay with it.
    platform::ui::PumpUntil(
        [&] {
            std::vector<uint32_t> px;
            return platform::ui::CaptureScreen(RECT{from.x, from.y, from.x + 1, from.y + 1}, px) && px[0] == 0xFF0000FF;
        },
        3000);
    std::vector<uint32_t> argb;
    const std::string path = context_.options.shotsDir + "/screenshot_overlay.png";
    if (platform::ui::CaptureScreen(RECT{0, 0, screen.cx, screen.cy}, argb) &&
        platform::gfx::SaveOpaqueArgbPngNative(argb, screen.cx, screen.cy, path)) {
        std::printf("LMRMgr: %s\n", path.c_str());
    } else {
        std::fprintf(stderr, "LMRMgr: the overlay could not be saved to %s\n", path.c_str());
    }
    std::fflush(stdout);
    // Then copied as a double click in the selection copies it (which hides the tool): the
    // picture the client's run pastes into a chat.
    const POINT middle{screen.cx / 2, screen.cy / 2};
    ::SendMessageA(shot->GetSafeHwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(middle.x, middle.y));
    if (::IsWindowVisible(shot->GetSafeHwnd())) shot->HideTool();
}

LRESULT TDlgMgr::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        StopWork();
        if (!working_ && context_.shot) {
            if (context_.shot->GetSafeHwnd()) context_.shot->DestroyWindow();
            context_.shot.reset();
        }
    }
    if (message == WM_COPYDATA) return TRUE;
    return CDialog::WindowProc(message, wParam, lParam);
}

}  // namespace warden
