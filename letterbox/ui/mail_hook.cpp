/*
 * Filters the messages the UI thread retrieves, so that editing keys and Enter are handled before
 * normal dispatch. MailHookProc offers each removed message to OfferKey and blanks it when taken,
 * using the window and editor pointers set beforehand.
 */
#include "letterbox/ui/mail_hook.h"

#include "letterbox/ui/mail_window.h"
#include "platform/afx/cdialog.h"
#include "platform/ui/keys.h"
#include "veneer/htmledit_hook.h"

namespace letterbox {

namespace {

// Module-wide, set and read only on the UI thread that runs the manager.
TDlgMail* g_window = nullptr;
HHOOK g_hook = nullptr;
veneer::CHtmlEditCtrl2* g_editor = nullptr;

bool OfferKey(MSG& msg) {
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    if (!veneer::IsHtmlEditHookKey(msg, ctrl)) return false;
    if (veneer::IsMessageFor(g_editor, msg)) {
        veneer::GiveKeyToHtmlEdit(g_editor, msg, ctrl);
        return true;
    }
    // MailHookProc has already checked g_window; keys other than Enter stay untaken here.
    return msg.wParam == VK_RETURN && ::IsDialogMessageA(g_window->GetSafeHwnd(), &msg);
}

}  // namespace

bool InstallMailHook(TDlgMail* window) {
    g_window = window;
    if (!g_hook) g_hook = SetWindowsHookExA(WH_GETMESSAGE, &MailHookProc, nullptr, GetCurrentThreadId());
    return g_hook != nullptr;
}

void RemoveMailHook(TDlgMail* window) {
    if (window != g_window) return;
    if (g_hook) UnhookWindowsHookEx(g_hook);
    g_hook = nullptr;
    g_window = nullptr;
}

void PublishComposerEditor(veneer::CHtmlEditCtrl2* editor) { g_editor = editor; }
veneer::CHtmlEditCtrl2* PublishedComposerEditor() { return g_editor; }

LRESULT CALLBACK MailHookProc(int code, WPARAM wParam, LPARAM lParam) {
    auto* msg = reinterpret_cast<MSG*>(lParam);
    HWND main = g_window ? g_window->GetSafeHwnd() : nullptr;
    // A message peeked without PM_REMOVE is retrieved again, so taking it then would run the key
    // twice.
    if (code >= 0 && wParam == PM_REMOVE && msg && main && ::IsWindow(main) && OfferKey(*msg)) {
        // The message loop still receives the message; as WM_NULL it cannot act as a key again.
        msg->message = WM_NULL;
        msg->wParam = 0;
        msg->lParam = 0;
        // By hook convention, a negative code is passed along without processing.
        return CallNextHookEx(g_hook, -1, wParam, lParam);
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

}  // namespace letterbox
