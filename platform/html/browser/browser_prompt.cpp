// The address prompt of the link and picture commands run without an address: a small modal
// dialog over the browser (Enter takes the address, Esc cancels). Tests answer it by script.
#include <mutex>

#include "platform/afx/afxwin.h"
#include "platform/afx/cdialog.h"
#include "platform/base/cstring.h"
#include "platform/controls/edit.h"
#include "platform/controls/static.h"
#include "platform/html/browser/browser.h"
#include "platform/html/browser/browser_window.h"
#include "platform/html/objects/mshtml.h"
#include "platform/ui/dialog_templates.h"

namespace platform::html {
namespace {

constexpr UINT kTemplateId = 0x7A51;  // private to this library
constexpr int kEditId = 1001;

// Allocated on the heap and not freed, so the lock and the script below stay usable for code that
// still runs while static objects are being destroyed.
std::mutex& ScriptLock() {
    static std::mutex* m = new std::mutex;
    return *m;
}
Browser::UrlPromptScript& Script() {
    static Browser::UrlPromptScript* s = new Browser::UrlPromptScript;
    return *s;
}

// The static initializer runs once even when threads race here, so later prompts skip the
// registration.
void RegisterTemplate() {
    static const bool done = [] {
        platform::ui::DialogTemplate t;
        t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
        t.cx = 240;
        t.cy = 46;
        t.caption = "URL";
        platform::ui::DialogItem label;
        label.id = 0xFFFF;
        label.className = "STATIC";
        label.text = "URL:";
        label.style = WS_VISIBLE | SS_LEFT;
        label.x = 7;
        label.y = 9;
        label.cx = 24;
        label.cy = 10;
        platform::ui::DialogItem edit;
        edit.id = kEditId;
        edit.className = "EDIT";
        edit.style = WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
        edit.x = 34;
        edit.y = 7;
        edit.cx = 199;
        edit.cy = 14;
        t.items = {label, edit};
        platform::ui::RegisterDialogTemplate(kTemplateId, t);
        return true;
    }();
    (void)done;
}

class UrlDialog : public CDialog {
public:
    // Keeps a reference and a raw pointer, so both the string and the caption must outlive the
    // dialog.
    UrlDialog(CWnd* owner, std::string& url, const char* caption) : CDialog(kTemplateId, owner), url_(url), caption_(caption) {}

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        SetWindowText(caption_);
        SetDlgItemText(kEditId, url_.c_str());
        if (CWnd* edit = GetDlgItem(kEditId)) {
            // Focus is placed by hand, which is why the method returns FALSE: TRUE would let the
            // dialog manager set its own default focus. The whole address is selected, so typing
            // replaces it.
            edit->SetFocus();
            edit->SendMessage(EM_SETSEL, 0, -1);
        }
        return FALSE;
    }
    void OnOK() override {
        CString text;
        GetDlgItemText(kEditId, text);
        // Read before the base call ends the dialog. Cancelling skips this method, and the string
        // keeps its old text.
        url_ = static_cast<LPCSTR>(text);
        CDialog::OnOK();
    }

private:
    std::string& url_;
    const char* caption_;
};

}  // namespace

void Browser::SetUrlPromptScript(UrlPromptScript script) {
    std::lock_guard<std::mutex> g(ScriptLock());
    Script() = std::move(script);
}

// The script is copied under the lock but called after its release, so it may itself call
// SetUrlPromptScript without deadlock. A script's answer replaces the dialog entirely.
bool PromptForUrl(HWND owner, unsigned command, std::string& url) {
    Browser::UrlPromptScript script;
    {
        std::lock_guard<std::mutex> g(ScriptLock());
        script = Script();
    }
    if (script) return script(command, url);
    RegisterTemplate();
    // The dialog edits a copy, so a cancelled prompt leaves the caller's address as it was.
    std::string answer = url;
    UrlDialog dialog(CWnd::FromHandle(owner), answer, command == IDM_HYPERLINK ? "超链接" : "图片");
    if (dialog.DoModal() != IDOK) return false;
    url = answer;
    return true;
}

}  // namespace platform::html
