/*
 * Turns message box calls into a choice dialog, or into a call of the script when one is set. The
 * CWnd member and the AfxMessageBox overloads only settle caption, owner and text; they end in the
 * global MessageBoxA, which derives the buttons, the default and the Esc answer from the type
 * bits. The script is shared by all threads and guarded by a lock.
 */
#include "platform/afx/msgbox.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "platform/afx/choice_dialog_internal.h"
#include "platform/afx/winapp.h"

namespace {

std::mutex g_scriptLock;
std::function<int(const platform::ui::testing::MessageBoxRequest&)> g_script;

// The order of the buttons matters, since the MB_DEFBUTTON bits pick one by position. A type with
// no case here, MB_OK among them, gets the single OK button.
std::vector<platform::afx::detail::ChoiceButton> Buttons(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL: return {{"确定", IDOK}, {"取消", IDCANCEL}};
        case MB_ABORTRETRYIGNORE: return {{"中止", IDABORT}, {"重试", IDRETRY}, {"忽略", IDIGNORE}};
        case MB_YESNOCANCEL: return {{"是", IDYES}, {"否", IDNO}, {"取消", IDCANCEL}};
        case MB_YESNO: return {{"是", IDYES}, {"否", IDNO}};
        case MB_RETRYCANCEL: return {{"重试", IDRETRY}, {"取消", IDCANCEL}};
        default: return {{"确定", IDOK}};
    }
}

}  // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    platform::ui::testing::MessageBoxRequest request{owner, text ? text : "", caption ? caption : "错误", type};
    std::function<int(const platform::ui::testing::MessageBoxRequest&)> script;
    {
        // The script is copied under the lock and run after it is released, so a script may show
        // another box or replace itself without a deadlock.
        std::lock_guard<std::mutex> g(g_scriptLock);
        script = g_script;
    }
    if (script) return script(request);
    platform::afx::detail::ChoiceSpec spec;
    spec.caption = request.caption;
    spec.message = request.text;
    spec.buttons = Buttons(type);
    // The index is cut to the last button: MB_YESNO with MB_DEFBUTTON3 gives 2, which becomes 1,
    // so No is the default.
    size_t defIndex = (type & MB_DEFBUTTON3) ? 2 : (type & MB_DEFBUTTON2) ? 1 : 0;
    spec.defaultId = spec.buttons[std::min(defIndex, spec.buttons.size() - 1)].id;
    // Esc answers Cancel where there is one, else the only button (as the system box does);
    // with Yes/No alone it does nothing useful, so it answers No.
    UINT kind = type & MB_TYPEMASK;
    // Abort/Retry/Ignore has no Cancel button either; there Esc answers Abort.
    spec.cancelId = kind == MB_OK ? IDOK : kind == MB_YESNO ? IDNO : kind == MB_ABORTRETRYIGNORE ? IDABORT : IDCANCEL;
    return platform::afx::detail::RunChoiceDialog(owner, spec).id;
}

int CWnd::MessageBoxA(LPCSTR text, LPCSTR caption, UINT type) {
    if (!caption) {
        CWinApp* app = AfxGetApp();
        // With no application, or one whose name is null or empty, the caption stays null and the
        // global function puts in its default.
        caption = app && app->m_pszAppName && *app->m_pszAppName ? app->m_pszAppName : nullptr;
    }
    // The :: is needed, as the bare name would find this member.
    return ::MessageBoxA(m_hWnd, text, caption, type);
}

int AfxMessageBox(LPCSTR text, UINT type, UINT) {
    CWinApp* app = AfxGetApp();
    LPCSTR caption = app && app->m_pszAppName && *app->m_pszAppName ? app->m_pszAppName : nullptr;
    return MessageBoxA(GetActiveWindow(), text, caption, type);
}

int AfxMessageBox(UINT stringId, UINT type, UINT helpId) {
    // No string resources exist here; the id is shown so the message is not lost.
    char text[16];
    // The largest 32-bit id, 4294967295, takes 12 bytes with the # and the terminator, so 16 are
    // enough.
    std::snprintf(text, sizeof text, "#%u", stringId);
    return AfxMessageBox(text, type, helpId);
}

namespace platform::ui::testing {

void ScriptMessageBox(std::function<int(const MessageBoxRequest&)> script) {
    // A box that has already copied the old script still answers with it.
    std::lock_guard<std::mutex> g(g_scriptLock);
    g_script = std::move(script);
}

}  // namespace platform::ui::testing
