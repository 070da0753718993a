/*
 * Decides which keys and messages a hook offers to an HTML editor, and runs each as an editing
 * command or dispatches it normally.
 */
#include "veneer/htmledit_hook.h"

#include "platform/ui/keys.h"

namespace veneer {

bool IsHtmlEditHookKey(const MSG& msg, bool ctrlHeld) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_KEYUP) return false;
    const WPARAM key = msg.wParam;
    return ctrlHeld || key == VK_RETURN || key == VK_DELETE || key == VK_BACK;
}

bool IsMessageFor(CWnd* wnd, const MSG& msg) {
    HWND hwnd = wnd ? wnd->GetSafeHwnd() : nullptr;
    if (!hwnd || !::IsWindow(hwnd) || !msg.hwnd) return false;
    return msg.hwnd == hwnd || ::IsChild(hwnd, msg.hwnd);
}

void GiveKeyToHtmlEdit(CHtmlEditCtrl2* editor, MSG& msg, bool ctrlHeld) {
    const int key = static_cast<int>(msg.wParam);
    // The key-up of Ctrl+C takes this branch too; HtmlEditKeyProc ignores it, so the copy runs
    // once.
    if (HtmlEditKeyCommand(key, ctrlHeld) != HtmlEditKey::kNone) {
        HtmlEditKeyProc(editor, msg.message, key);
    } else {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

}  // namespace veneer
