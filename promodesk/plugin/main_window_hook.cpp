#include "promodesk/plugin/main_window_hook.h"

#include "platform/afx/cdialog.h"
#include "platform/ui/input.h"
#include "platform/ui/keys.h"
#include "promodesk/plugin/main_window.h"
#include "veneer/htmledit_hook.h"

namespace promodesk {

namespace {

// Process-wide, touched only on the UI thread that installed the hook.
veneer::CHtmlEditCtrl2* g_slots[kHtmlEditSlots] = {};
TDlgMarketing* g_window = nullptr;
HHOOK g_hook = nullptr;

bool HasWindow(CWnd* wnd) { return wnd && wnd->GetSafeHwnd() && ::IsWindow(wnd->GetSafeHwnd()); }

using veneer::IsMessageFor;

bool OfferKey(MSG& msg) {
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    if (!veneer::IsHtmlEditHookKey(msg, ctrl)) return false;
    for (int slot : {1, 2}) {
        if (veneer::CHtmlEditCtrl2* editor = g_slots[slot - 1]; IsMessageFor(editor, msg)) {
            veneer::GiveKeyToHtmlEdit(editor, msg, ctrl);
            return true;
        }
    }
    if (msg.wParam == VK_RETURN) {
        // Enter presses the button the keyboard reached on a page (the start page's), as in every
        // skinned window; the window's dialog handling would take it as its own OK, which does
        // nothing.
        auto* page = dynamic_cast<veneer::TDialog*>(CWnd::FromHandlePermanent(msg.hwnd));
        if (msg.message == WM_KEYDOWN && page && IsMessageFor(g_window, msg) && page->KeyFocusButton())
            return page->PreTranslateMessage(&msg) != FALSE;
        if (::IsDialogMessageA(g_window->GetSafeHwnd(), &msg)) return true;
    }
    if (veneer::CHtmlEditCtrl2* editor = g_slots[2]; IsMessageFor(editor, msg)) {
        veneer::GiveKeyToHtmlEdit(editor, msg, ctrl);
        return true;
    }
    return false;
}

}  // namespace

void SetHtmlEditSlot(int slot, veneer::CHtmlEditCtrl2* editor) {
    if (slot >= 1 && slot <= kHtmlEditSlots) g_slots[slot - 1] = editor;
}

veneer::CHtmlEditCtrl2* GetHtmlEditSlot(int slot) {
    return slot >= 1 && slot <= kHtmlEditSlots ? g_slots[slot - 1] : nullptr;
}

bool InstallMainWindowHook(TDlgMarketing* window) {
    g_window = window;
    if (!g_hook) g_hook = SetWindowsHookExA(WH_GETMESSAGE, &HookProc, nullptr, GetCurrentThreadId());
    return g_hook != nullptr;
}

void RemoveMainWindowHook(TDlgMarketing* window) {
    if (window && window != g_window) return;
    if (g_hook) UnhookWindowsHookEx(g_hook);
    g_hook = nullptr;
    g_window = nullptr;
}

LRESULT CALLBACK HookProc(int code, WPARAM wParam, LPARAM lParam) {
    auto* msg = reinterpret_cast<MSG*>(lParam);
    if (code >= 0 && wParam == PM_REMOVE && msg && HasWindow(g_window)) {
        if (OfferKey(*msg)) {
            msg->message = WM_NULL;
            msg->wParam = 0;
            msg->lParam = 0;
            return CallNextHookEx(g_hook, -1, wParam, lParam);
        }
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

}  // namespace promodesk
