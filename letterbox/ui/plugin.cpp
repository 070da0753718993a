#include "letterbox/ui/plugin.h"

#include <cstring>
#include <new>

#include "interfaces/wirelink/im.h"
#include "letterbox/mail_flat.h"
#include "letterbox/ui/ids.h"
#include "letterbox/ui/window_kit.h"
#include "platform/base/paths.h"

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
    if (tellTimer_) KillTTimer(tellTimer_);
    // Its requests stop with it; a mail whose answer did not come stays on disk for the next time.
    keptClient_.reset();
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
    StoreKeptMails(sessionId, true);
}

void TLetterboxPlugin::StoreKeptMails(const char* sessionId, bool atSignIn) {
    if (!sessionId || !*sessionId || !client_ || !keptAsked_.empty()) return;
    keptAtSignIn_ = atSignIn;
    KeptMailList list = KeptMails(client_->SelfId());
    const std::string folder = platform::FromNativePath(list.folder);
    if (list.notOurs && !keptFolderTold_) {
        keptFolderTold_ = true;
        keptWords_ += "保存未发邮件的文件夹“" + folder + "”其他用户也能改写，其中的邮件没有存入草稿件箱。";
    }
    if (list.setAside > 0)
        keptWords_ += "上次退出时保存在本机的邮件有" + std::to_string(list.setAside) +
                      "封无法存入草稿件箱，已改名为“*.unstored”留在“" + folder + "”中。";
    std::vector<KeptMailFile>& kept = list.mails;
    if (kept.empty()) {
        if (!keptWords_.empty() && !tellTimer_) tellTimer_ = SetTTimer(1, 0, 0);
        return;
    }
    if (!keptClient_) {
        keptClient_ = std::make_unique<TEmailService>();
        keptClient_->SetCallback(&TLetterboxPlugin::OnKeptResult, reinterpret_cast<LPARAM>(this));
    }
    keptClient_->OnPropertyChange("sessionid", sessionId);
    auto msg = std::make_unique<MAIL_MSG>();
    for (KeptMailFile& k : kept) {
        std::memset(msg.get(), 0, sizeof(MAIL_MSG));
        msg->eid = k.mail.eid;
        msg->cateId = k.mail.cateId;
        SetField(msg->cateName, k.mail.cateName.c_str());
        SetField(msg->title, k.mail.title.c_str());
        SetField(msg->content, k.mail.content.c_str());
        if (k.mail.eid > 0) keptClient_->SaveMail(*msg);
        else keptClient_->SaveMail(*msg, k.mail.key);
        keptAsked_.push_back(std::move(k));
    }
}

void CALLBACK TLetterboxPlugin::OnKeptResult(int code, int value, LPARAM userData) {
    auto* self = reinterpret_cast<TLetterboxPlugin*>(userData);
    if (!self || code != MSR_MAIL_SAVED || self->keptAsked_.empty()) return;
    // The client saves one mail at a time: answers come in the order asked.
    const KeptMailFile done = std::move(self->keptAsked_.front());
    self->keptAsked_.erase(self->keptAsked_.begin());
    if (value > 0 && ForgetKeptMail(done.path)) {
        if (self->keptStored_++ == 0) self->keptTitle_ = FromMarker(done.mail.title);
    }
    // Told once every answer came, and outside the client's own handler: the box waits for the
    // user.
    if (self->keptAsked_.empty() && (self->keptStored_ > 0 || !self->keptWords_.empty()) && !self->tellTimer_)
        self->tellTimer_ = self->SetTTimer(1, 0, 0);
}

int TLetterboxPlugin::OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) {
    if (timerId == 0 || timerId != tellTimer_) return corekit::TObject::OnTTimer(timerId, value1, value2);
    KillTTimer(tellTimer_);
    tellTimer_ = 0;
    TellKeptStored();
    return 0;
}

void TLetterboxPlugin::TellKeptStored() {
    const int stored = keptStored_;
    keptStored_ = 0;
    // A long title is cut at a whole character: the box says which mail, not all of it.
    char title[61] = {};
    SetField(title, keptTitle_.c_str());
    // At a sign-in the disk's mails are the last session's; stored when the manager opens, they
    // may have been kept in this one, where no quit happened.
    const std::string which = keptAtSignIn_ ? "上次退出时未能保存到服务器的" : "保存在本机的";
    std::string words;
    if (stored == 1) {
        words = which + "邮件“" + title + (keptTitle_.size() >= sizeof(title) ? "…" : "") + "”已存入草稿件箱。";
    } else if (stored > 1) {
        words = which + std::to_string(stored) + "封邮件已存入草稿件箱。";
    }
    words += keptWords_;
    keptWords_.clear();
    if (words.empty()) return;
    // Nothing of this object is used after the box: the session may end while it is open.
    MailMessageBox(words.c_str(), 0, parent_);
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
    // Kept mails whose store failed at the sign-in are asked for again.
    {
        char sid[1024] = {};
        if (TGet("sessionid", sid, sizeof(sid)) <= 0 || !sid[0]) SS_GetSessionId(sid, sizeof(sid));
        StoreKeptMails(sid, false);
    }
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
