#include "promodesk/plugin/main_window_hook.h"

#include "platform/afx/cdialog.h"
#include "platform/ui/input.h"
#include "platform/ui/keys.h"
#include "promodesk/plugin/main_window.h"

namespace promodesk {

const char kHtmlEditPlaceholder[] = "请勿输入重复内容，重复信息将不能通过审核且不会被搜索引擎收录";

namespace {

// Process-wide, touched only on the UI thread that installed the hook.
veneer::CHtmlEditCtrl2* g_slots[kHtmlEditSlots] = {};
TDlgMarketing* g_window = nullptr;
HHOOK g_hook = nullptr;

bool HasWindow(CWnd* wnd) { return wnd && wnd->GetSafeHwnd() && ::IsWindow(wnd->GetSafeHwnd()); }

// The message is for the window or one of its children (what IsDialogMessage accepts).
bool IsFor(CWnd* wnd, const MSG& msg) {
    if (!HasWindow(wnd) || !msg.hwnd) return false;
    return msg.hwnd == wnd->GetSafeHwnd() || ::IsChild(wnd->GetSafeHwnd(), msg.hwnd);
}

// Only key-downs and key-ups: a typed character such as '.' (46, Delete's code) never counts.
bool IsOfferedKey(const MSG& msg, bool ctrl) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_KEYUP) return false;
    const WPARAM key = msg.wParam;
    return ctrl || key == VK_RETURN || key == VK_DELETE || key == VK_ESCAPE || key == VK_BACK;
}

// The editor takes the key: a key of the editing table runs through the key procedure only
// (the control would otherwise run its own shortcut as well); any other key goes to the editor
// as the dialog manager passes it on.
void GiveToEditor(veneer::CHtmlEditCtrl2* editor, MSG& msg, bool ctrl) {
    const int key = static_cast<int>(msg.wParam);
    if (veneer::HtmlEditKeyCommand(key, ctrl) != veneer::HtmlEditKey::kNone) {
        veneer::HtmlEditKeyProc(editor, msg.message, key);
    } else {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

bool OfferKey(MSG& msg) {
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    if (!IsOfferedKey(msg, ctrl)) return false;
    for (int slot : {1, 2}) {
        if (veneer::CHtmlEditCtrl2* editor = g_slots[slot - 1]; IsFor(editor, msg)) {
            GiveToEditor(editor, msg, ctrl);
            return true;
        }
    }
    if (msg.wParam == VK_RETURN && ::IsDialogMessageA(g_window->GetSafeHwnd(), &msg)) return true;
    if (veneer::CHtmlEditCtrl2* editor = g_slots[2]; IsFor(editor, msg)) {
        GiveToEditor(editor, msg, ctrl);
        return true;
    }
    return false;
}

// Deleting the selected placeholder empties its paragraph but keeps the paragraph and its grey
// style, and what the user types next would be stored inside them: the body goes as well, and
// the caret starts in a plain page.
void EmptyBody(veneer::CHtmlEditCtrl2& editor) {
    platform::com::ComPtr<IHTMLDocument2> document;
    if (FAILED(editor.GetDocument(document.Put())) || !document) return;
    platform::com::ComPtr<IHTMLElement> body;
    if (FAILED(document->get_body(body.Put())) || !body) return;
    BSTR nothing = platform::com::AllocBstrFromAnsi("");
    const HRESULT emptied = body->put_innerHTML(nothing);
    SysFreeString(nothing);
    if (SUCCEEDED(emptied)) editor.MoveCursorPosition(veneer::CHtmlEditCtrl2::MoveToStart);
}

void ClearPlaceholder(const MSG& msg) {
    veneer::CHtmlEditCtrl2* editor = g_slots[0];
    if (!IsFor(editor, msg)) return;
    CString body;
    if (FAILED(editor->GetDocumentBody(body, 1))) return;
    if (body.Find(kHtmlEditPlaceholder) < 0) return;
    editor->SelectAll();
    editor->Delete();
    EmptyBody(*editor);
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
        if (msg->message == WM_LBUTTONDOWN) ClearPlaceholder(*msg);
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

}  // namespace promodesk
