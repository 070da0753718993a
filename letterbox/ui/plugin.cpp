#include "letterbox/ui/plugin.h"

#include <cstring>
#include <new>

#include "interfaces/wirelink/im.h"
#include "letterbox/mail_flat.h"
#include "letterbox/ui/ids.h"

namespace letterbox {

TLetterboxPlugin::TLetterboxPlugin(_HPLUGIN* h, const char* name, CWnd* parent, std::unique_ptr<TEmailService> client)
    : TPlugin(h, name, parent), parent_(parent), handle_(h),
      client_(client ? std::move(client) : std::make_unique<TEmailService>()) {
    client_->Advise(this);
    MailSvcSetCallback(&TLetterboxPlugin::OnClientResult, reinterpret_cast<LPARAM>(this));
    char sid[1024] = {};
    SS_GetSessionId(sid, sizeof(sid));
    AskAccount(sid);
}

TLetterboxPlugin::~TLetterboxPlugin() {
    if (client_) {
        client_->Unadvise(this);
        MailSvcSetCallback(nullptr, 0);
        client_.reset();
    }
    if (window_.m_hWnd) {
        window_.Unadvise(this);
        window_.DestroyWindow();
    }
}

void TLetterboxPlugin::AskAccount(const char* sessionId) {
    if (sessionId && *sessionId) MailSvcRequestUserInfo(sessionId);
}

void TLetterboxPlugin::CreateMainWindow() {
    if (!parent_ || !parent_->GetSafeHwnd()) return;
    window_.Advise(this);
    tagTDLG_TYPE type{};
    type.move = 1;
    type.frame = 1;
    window_.SetType(&type);
    window_.SetSizeBand(2, 2, 2, 2);
    if (!window_.Create(IDD_MAIL, nullptr)) {
        window_.Unadvise(this);
        return;
    }
    if (handle_) handle_->hWnd = window_.m_hWnd;
}

int TLetterboxPlugin::PluginOnCallPlugin(const char* cmd, const char* arg, _HPLUGIN*) {
    (void)arg;
    if (!cmd || std::strcmp(cmd, "showplugin") != 0) return 0;
    // An account still empty (a sign-in that came later, a request that failed) is asked again.
    MAIL_ACCOUNT account{};
    if (MailSvcGetAccount(&account) >= 0 && account.userName[0] == '\0') {
        char sid[1024] = {};
        if (TGet("sessionid", sid, sizeof(sid)) <= 0 || !sid[0]) SS_GetSessionId(sid, sizeof(sid));
        AskAccount(sid);
    }
    std::memset(&account, 0, sizeof(account));
    if (!window_.m_hWnd) CreateMainWindow();
    if (window_.m_hWnd) window_.ShowWindow(SW_SHOWNORMAL);
    return 0;
}

int TLetterboxPlugin::OnPropertyChange(const char* name, const char* value) {
    // The host sets the session after creating the plug-in: the client takes the new one.
    if (name && std::strcmp(name, "sessionid") == 0) AskAccount(value);
    return corekit::TObject::OnPropertyChange(name, value);
}

void CALLBACK TLetterboxPlugin::OnClientResult(int code, int value, LPARAM userData) {
    auto* self = reinterpret_cast<TLetterboxPlugin*>(userData);
    if (!self || code == MSR_USER_INFO || !self->window_.m_hWnd) return;
    self->window_.SendMessage(WM_MAILSVC_RESULT, static_cast<WPARAM>(code), static_cast<LPARAM>(value));
}

TPlugin* MakeLetterbox(_HPLUGIN* h, const char* name, CWnd* parent) {
    return new (std::nothrow) TLetterboxPlugin(h, name, parent);
}

}  // namespace letterbox
