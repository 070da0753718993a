/*
 * Joins the mail-service client, the address book window and the plug-in host. Construction
 * subscribes to the client's results and asks for the account of the current session, while the
 * window waits for showplugin. Each result is then sent synchronously into the window, and what
 * the window announces is posted to the creator through OnMessage. A changed sessionid property
 * asks for the account again.
 */
#include "rolodex/plugin.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "corekit/http_download.h"
#include "interfaces/wirelink/im.h"
#include "letterbox/mail_flat.h"
#include "letterbox/ui/ids.h"
#include "letterbox/ui/window_kit.h"

namespace rolodex {

using letterbox::MailRevision;
using letterbox::TEmailService;

TRolodexPlugin::TRolodexPlugin(_HPLUGIN* h, const char* name, CWnd* parent, std::unique_ptr<TEmailService> client,
                               letterbox::AddrBookIm im)
    : TPlugin(h, name, parent), window_(std::move(im), letterbox::AddrBookVariant::kRolodex), parent_(parent),
      handle_(h), client_(client ? std::move(client) : std::make_unique<TEmailService>(MailRevision::Rolodex())) {
    client_->Advise(this);
    // The callback is static, so this object travels as the LPARAM and OnClientResult casts it
    // back.
    MailSvcSubscribe(&TRolodexPlugin::OnClientResult, reinterpret_cast<LPARAM>(this));
    char sid[256] = {};
    SS_GetSessionId(sid, sizeof(sid));
    AskAccount(sid);
}

TRolodexPlugin::~TRolodexPlugin() {
    if (window_.m_hWnd) {
        // Unadvised first, so that nothing the window announces while being destroyed reaches this
        // half-destructed object.
        window_.Unadvise(this);
        window_.DestroyWindow();
    }
    if (client_) {
        client_->Unadvise(this);
        client_.reset();
    }
}

void TRolodexPlugin::AskAccount(const char* sessionId) {
    if (sessionId && *sessionId) MailSvcRequestUserInfo(sessionId);
}

void TRolodexPlugin::CreateAddrBook() {
    if (!parent_ || !parent_->GetSafeHwnd()) return;
    // Advised before Create, so that announcements made during creation are heard; a failed Create
    // takes it back.
    window_.Advise(this);
    tagTDLG_TYPE type{};
    type.round = type.move = type.frame = 1;
    window_.SetType(&type);
    window_.SetSizeBand(2, 2, 2, 2);
    bool made = false;
    {
        // letterbox, loaded first, has templates of its own under the same ids.
        letterbox::ScopedTemplatesModule own;
        made = window_.Create(letterbox::IDD_ADDR_BOOK, nullptr);
    }
    if (!made) {
        window_.Unadvise(this);
        return;
    }
    if (handle_) handle_->hWnd = window_.m_hWnd;
}

int TRolodexPlugin::PluginOnCallPlugin(const char* cmd, const char* arg, _HPLUGIN*) {
    if (!cmd) return 1;
    if (std::strcmp(cmd, "showplugin") == 0) {
        // An account still empty (a sign-in that came later, a request that failed) is asked again.
        MAIL_ACCOUNT account{};
        if (MailSvcGetAccount(&account) >= 0 && account.userName[0] == '\0') {
            char sid[256] = {};
            // The host's session property comes first, and the session service is asked only when
            // that is missing or empty.
            if (TGet("sessionid", sid, sizeof(sid)) <= 0 || !sid[0]) SS_GetSessionId(sid, sizeof(sid));
            AskAccount(sid);
        }
        // A failed creation leaves m_hWnd null, so the steps below are skipped and the next
        // showplugin tries again.
        if (!window_.m_hWnd) CreateAddrBook();
        if (window_.m_hWnd) {
            // "1" gives picker mode; null, "0" or text without a leading number gives plain mode.
            window_.SetPickerMode(arg && std::atoi(arg) != 0 ? 1 : 0);
            window_.ShowWindow(SW_SHOWNORMAL);
        }
    } else if (std::strcmp(cmd, "bringwindowtotop") == 0) {
        if (window_.m_hWnd) window_.BringWindowToTop();
    }
    return 1;
}

int TRolodexPlugin::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void*) {
    if (message == TMSG_HTTP_COMPLETE) return 1;
    const int live = TPostMessage(message, wParam, lParam);
    // A chosen group that reached no creator is nobody's: it is freed here.
    if (!live && message == letterbox::TMSG_RECIPIENTS_CHOSEN) delete reinterpret_cast<MAIL_GROUP*>(wParam);
    return 1;
}

int TRolodexPlugin::OnPropertyChange(const char* name, const char* value) {
    // The host sets the session after creating the plug-in: the client takes the new one.
    if (name && std::strcmp(name, "sessionid") == 0) AskAccount(value);
    return corekit::TObject::OnPropertyChange(name, value);
}

void CALLBACK TRolodexPlugin::OnClientResult(int code, int value, LPARAM userData) {
    auto* self = reinterpret_cast<TRolodexPlugin*>(userData);
    // Results that come before the window is made, or after it is destroyed, are dropped here.
    if (!self || !self->window_.m_hWnd) return;
    self->window_.SendMessage(letterbox::WM_ADDRBOOK_RESULT, static_cast<WPARAM>(code), static_cast<LPARAM>(value));
}

TPlugin* MakeRolodex(_HPLUGIN* h, const char* name, CWnd* parent) {
    return new (std::nothrow) TRolodexPlugin(h, name, parent);
}

}  // namespace rolodex
