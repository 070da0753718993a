/*
 * Sits between the host and the friends panel: commands come down through PluginOnCallPlugin,
 * notifications go up through OnMessage. A command ends as a direct call on the panel, a message
 * posted to the panel's list, or an action on the main window. panelLive_ guards the list route
 * and HasWindow the window route, so such a command is dropped quietly when its target is gone.
 * The constructor sets up both targets, and the destructor unhooks the observers before the window
 * is destroyed.
 */
#include "palbook/plugin.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "corekit/text_helpers.h"
#include "platform/afx/winapp.h"
#include "veneer/skin.h"

namespace palbook {

namespace {

int DecimalArg(const char* arg) { return arg ? std::atoi(arg) : 0; }

// Depends on the theme in force at the call; the constructor asks once, while it sets up the
// panel.
std::string PanelBackground() {
    char folder[260] = {};
    GetCurModulePath(folder, sizeof(folder));
    char theme[260] = {};
    GetTheme(theme, sizeof(theme));
    char path[1024] = {};
    std::snprintf(path, sizeof(path), "%s/skins/%s/bg_mask_80.png", folder, theme);
    return path;
}

}  // namespace

// A message not listed here stops at the plug-in, TMSG_FRD_COUNTS among them.
bool IsForwarded(UINT message) {
    switch (message) {
    case TMSG_FRD_RCLICK:
    case TMSG_FRD_DBLCLK:
    case TMSG_FRD_STATUS:
    case TMSG_FRD_FLASH:
    case TMSG_FRD_LOADED:
    case TMSG_FRIEND_PROFILE:
    case TMSG_PENDING_ADDED:
    case TMSG_PENDING_CLEARED:
    case TMSG_CHAT_MSGARRIVED:
    case TMSG_CHAT_SHOWN:
        return true;
    default:
        return false;
    }
}

TPalbookPlugin::TPalbookPlugin(_HPLUGIN* h, std::unique_ptr<TFriendPanel> panel, bool withWindow,
                               std::unique_ptr<TPalbookParts> parts)
    : TPlugin(h, nullptr, nullptr), panel_(panel ? std::move(panel) : std::make_unique<TFriendPanel>()) {
    window_.SetParts(std::move(parts));
    window_.Advise(this);
    // Leaving here or at a later early return keeps panelLive_ false, so list messages are
    // dropped, while panel_ is still an object that commands can call.
    if (!withWindow) return;
    tagTDLG_TYPE type;
    type.shadow = 0;
    type.resize = 1;
    type.round = 0;
    type.move = 1;
    type.frame = 1;
    type.child = 0;
    window_.SetType(&type);
    window_.SetSizeBand(2, 2, 2, 2);
    // No parent: a top-level window under the desktop.
    if (!window_.Create(IDD_DLG_ZOVA, nullptr)) return;
    window_.ShowWindow(SW_SHOW);
    if (!window_.GetSafeHwnd()) return;

    // Observing starts before CreatePanel, so this object is already registered while the panel is
    // being made.
    panel_->Advise(this);
    panelLive_ = true;
    panel_->CreatePanel(RECT{0, 50, 230, 430}, &window_, 2);
    panel_->SetBackground(PanelBackground().c_str());
    CRect rc;
    window_.GetWindowRect(&rc);
    char pos[256] = {};
    // A window of 234 by 600 gives "1,111,232,449"; the text then takes the same path as a
    // setpanelpos from the host.
    std::snprintf(pos, sizeof(pos), "%d,%d,%d,%d", 1, 111, rc.Width() - 2, rc.Height() - 151);
    PluginOnCallPlugin("setpanelpos", pos, h);
    window_.SetPanel(panel_.get());
    if (h) h->hWnd = window_.GetSafeHwnd();
}

TPalbookPlugin::~TPalbookPlugin() {
    // After destroyfrdpnl the observer is already removed, and the flag keeps it from being
    // removed twice.
    if (panelLive_) panel_->Unadvise(this);
    if (window_.GetSafeHwnd()) {
        // Unhooked before DestroyWindow, so the window's teardown does not call back into an
        // object that is itself being destroyed. SetPanel(nullptr) takes back the raw pointer the
        // window was lent.
        window_.Unadvise(this);
        window_.SetPanel(nullptr);
        window_.DestroyWindow();
    } else {
        window_.Unadvise(this);
    }
    // The panel goes before the window, as the members' order says.
}

bool TPalbookPlugin::HasWindow() const { return window_.GetSafeHwnd() != nullptr; }

void TPalbookPlugin::ToHost(UINT message, WPARAM wParam, LPARAM lParam) { TPostMessage(message, wParam, lParam); }

void TPalbookPlugin::ToWindow(UINT message, WPARAM wParam, LPARAM lParam) {
    // Posted, not sent: the window handles it later from its queue, after this call has returned.
    if (HasWindow()) window_.PostMessage(message, wParam, lParam);
}

void TPalbookPlugin::ListMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Once the host dropped the panel there is no list container to hear it.
    if (panelLive_) panel_->PostToList(message, wParam, lParam);
}

void TPalbookPlugin::ApmCall(const char* text) {
    if (!HasWindow() || !text) return;
    std::vector<std::string> parts;
    std::string field;
    // The closing zero counts as a separator too, so the last field is stored before the loop
    // ends. "328721;3;4" gives three fields and posts the show message with 3 and 4.
    for (const char* p = text;; ++p) {
        if (*p == ';' || *p == '\0') {
            parts.push_back(field);
            field.clear();
            if (!*p) break;
        } else {
            field += *p;
        }
    }
    // Fewer than three fields are ignored, as is anything after the third; a field that is not a
    // number reads as 0.
    if (parts.size() <= 2) return;
    const int code = std::atoi(parts[0].c_str());
    const WPARAM a = static_cast<WPARAM>(std::atoi(parts[1].c_str()));
    const LPARAM b = static_cast<LPARAM>(std::atoi(parts[2].c_str()));
    if (code == kApmCallShow) ToWindow(WM_ZOVA_APMCALL_SHOW, a, b);
    else if (code == kApmCallHide) ToWindow(WM_ZOVA_APMCALL_HIDE, a, b);
}

// The result is 1 for a null, unknown or dropped command as well, so it tells the host nothing
// about success.
int TPalbookPlugin::PluginOnCallPlugin(const char* cmd, const char* arg, _HPLUGIN*) {
    if (!cmd) return 1;
    const std::string c(cmd);
    // showpanel carries an integer in the pointer-sized text slot.
    const auto intArg = static_cast<int>(reinterpret_cast<std::intptr_t>(arg));
    if (c == "setpanelpos") {
        int x = 0, y = 0, w = 0, hgt = 0;
        if (arg) std::sscanf(arg, "%d,%d,%d,%d", &x, &y, &w, &hgt);
        panel_->SetPanelPos(x, y, w, hgt);
    } else if (c == "showpanel") {
        // Here the pointer's value is the argument and must not be read as text; anything but 5,
        // null included, hides the panel.
        if (intArg == 5) panel_->ShowPanel();
        else panel_->HidePanel();
    } else if (c == "showplugin") {
        if (HasWindow()) window_.ShowWindow(SW_RESTORE);
    } else if (c == "resize") {
        int dx = 0, dy = 0;
        if (arg) std::sscanf(arg, "%d,%d", &dx, &dy);
        // A copy, so the arithmetic does not depend on the panel's own rectangle while SetPanelPos
        // changes it. The argument is a change in size: 232 by 449 with "10,-20" becomes 242 by
        // 429, the corner staying put.
        const RECT rc = *panel_->GetPanelRect();
        panel_->SetPanelPos(rc.left, rc.top, rc.right - rc.left + dx, rc.bottom - rc.top + dy);
    } else if (c == "destroyfrdpnl") {
        // The flag falls before DestroyPanel, so ListMessage posts nothing to the list from then
        // on. The panel object itself stays owned until the destructor, which keeps later direct
        // calls on panel_ valid.
        if (panelLive_) panel_->Unadvise(this);
        panelLive_ = false;
        panel_->DestroyPanel();
    } else if (c == "repaint") {
        panel_->RepaintPanel();
    } else if (c == "addfriend") {
        ListMessage(WM_FRD_ADD, DecimalArg(arg), 0);
    } else if (c == "delfriend") {
        ListMessage(WM_FRD_DEL, DecimalArg(arg), 0);
    } else if (c == "friendcome") {
        ListMessage(WM_FRD_COME, DecimalArg(arg), 0);
    } else if (c == "friendgo") {
        ListMessage(WM_FRD_GO, DecimalArg(arg), 0);
    } else if (c == "setfriendstatus") {
        int id = 0, status = 0;
        // "1234;4" means friend 1234, status 4; a part that is missing stays 0.
        if (arg) std::sscanf(arg, "%d;%d", &id, &status);
        ListMessage(WM_FRD_STATUS, id, status);
    } else if (c == "setfriendicon") {
        char path[1024] = {};
        int id = 0;
        // The path comes first and is cut at 1023 characters to leave room for the closing zero. A
        // path without an id is accepted with id 0; an empty path matches nothing and the command
        // is dropped.
        if (arg && std::sscanf(arg, "%1023[^;];%d", path, &id) >= 1) panel_->SetFriendIcon(id, path);
    } else if (c == "offline") {
        ListMessage(WM_FRD_OFFLINE, 0, 0);
    } else if (c == "updatefriendinfo") {
        ListMessage(WM_FRD_UPDATEINFO, DecimalArg(arg), 0);
    } else if (c == "updategroup") {
        panel_->UpdateGroups();
    } else if (c == "updatefriendlist") {
        ListMessage(WM_FRD_UPDATELIST, 0, 0);
    } else if (c == "searchvocation") {
        ListMessage(WM_FRD_VOCATION, DecimalArg(arg), 0);
    } else if (c == "getfrdstatus") {
        panel_->GetFriendStatus(DecimalArg(arg));
    } else if (c == "getpanelrect") {
        // The host reads the rectangle during this synchronous call.
        ToHost(TMSG_FRD_GETPANELRECT, reinterpret_cast<WPARAM>(panel_->GetPanelRect()), 0);
    } else if (c == "onfriendnamechange") {
        panel_->OnFriendNameChange(arg);
    } else if (c == "promsgapmcall") {
        ApmCall(arg);
    }
    return 1;
}

int TPalbookPlugin::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void*) {
    if (IsForwarded(message)) ToHost(message, wParam, lParam);
    return 1;
}

}  // namespace palbook
