#include "promodesk/plugin/plugin.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <string>
#include <system_error>

#include "corekit/config_store.h"
#include "corekit/markup.h"
#include "corekit/text_helpers.h"
#include "interfaces/wirelink/im.h"
#include "promodesk/engine/engine_variants.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/engine/sensitive_words.h"
#include "promodesk/plugin/app_mgr.h"
#include "promodesk/plugin/panel.h"
#include "platform/base/path_open.h"

namespace promodesk {
namespace {

constexpr int kDownloadRetries = 5;

std::string ProgramFolder() {
    char folder[1024] = {};
    GetCurModulePath(folder, sizeof(folder));
    return folder;
}

// The integer a command carries in its pointer-sized argument slot.
int IntegerArgument(const char* arg) { return static_cast<int>(reinterpret_cast<intptr_t>(arg)); }

}  // namespace

TPromodeskPlugin::TPromodeskPlugin(_HPLUGIN* h, const char* name, CWnd* parent) : TPlugin(h, name, parent) {
    RequestPerms(nullptr);
    if (!parent || !parent->GetSafeHwnd()) return;
    auto panel = std::make_unique<TDlgMarketingPnl>();
    TDlgMarketingPnl* window = panel.get();
    SetPanel(std::move(panel));
    const bool made = window->CreatePanel(parent);
    if (h) h->hWnd = made ? window->m_hWnd : nullptr;
    if (made) window->ShowWindow(SW_SHOW);
    DownloadSensitive();
}

TPromodeskPlugin::~TPromodeskPlugin() {
    if (panel_) {
        if (auto* observed = dynamic_cast<corekit::TObject*>(panel_.get())) observed->Unadvise(this);
        panel_.reset();
    }
    ReleaseHolder();
    DropDownload(sensitive_);
    DropDownload(perms_);
}

void TPromodeskPlugin::SetPanel(std::unique_ptr<TPanelLink> panel) {
    if (panel_)
        if (auto* observed = dynamic_cast<corekit::TObject*>(panel_.get())) observed->Unadvise(this);
    panel_ = std::move(panel);
    if (panel_)
        if (auto* observed = dynamic_cast<corekit::TObject*>(panel_.get())) observed->Advise(this);
}

TPanelLink* TPromodeskPlugin::LivePanel() const { return panel_ && panel_->HasWindow() ? panel_.get() : nullptr; }

void TPromodeskPlugin::DropDownload(std::unique_ptr<corekit::THttpDownload>& download) {
    if (!download) return;
    download->Unadvise(this);
    download->Stop();
    download.reset();
}

void TPromodeskPlugin::ReleaseHolder() {
    if (!holder_) return;
    holder_->Unadvise(this);
    holder_->ReleaseManager();
    holder_.reset();
}

void TPromodeskPlugin::RequestPerms(const char* sessionId) {
    char sid[256] = {};
    if (sessionId && *sessionId)
        std::snprintf(sid, sizeof(sid), "%s", sessionId);
    else
        SS_GetSessionId(sid, sizeof(sid));
    char base[1024] = {};
    GetCfg("url_request_marketing_perms", base, sizeof(base));
    // "%s?sid=%s", cut to 1023 characters.
    const std::string url = (std::string(base) + "?sid=" + sid).substr(0, 1023);
    DropDownload(perms_);
    permsFailed_ = false;
    perms_ = std::make_unique<corekit::THttpDownload>();
    perms_->Advise(this);
    perms_->Download(url.c_str(), "", nullptr, kDownloadRetries);
}

void TPromodeskPlugin::RetryPerms(const char* sessionId) {
    if (permsFailed_ && !perms_) RequestPerms(sessionId);
}

void TPromodeskPlugin::DownloadSensitive() {
    const std::filesystem::path upgrade = std::filesystem::path(ProgramFolder()) / "upgrade";
    std::error_code ignored;
    std::filesystem::create_directories(platform::FsPath(upgrade.string()), ignored);
    const std::string target = (upgrade / "sensitive.txt").string();
    DropDownload(sensitive_);
    sensitiveFailed_ = false;
    char url[260] = {};
    if (!GetCfg("maket_sensitive", url, sizeof(url)) || !url[0]) return;
    sensitive_ = std::make_unique<corekit::THttpDownload>();
    sensitive_->Advise(this);
    sensitive_->TSet("local", target.c_str());
    sensitive_->Download(url, "", target.c_str(), kDownloadRetries);
}

int TPromodeskPlugin::SrcTypeOf(const char* body) {
    corekit::CMarkup xml;
    if (!body || !xml.SetDoc(body) || !xml.FindElem() || !xml.FindChildElem("srctype")) return 1;
    return std::atoi(xml.GetChildData());
}

void TPromodeskPlugin::OnPermsReply(const char* body) {
    const int srctype = SrcTypeOf(body);
    ReleaseHolder();
    holder_ = std::make_unique<TMarketMgrHolder>();
    holder_->Advise(this);
    holder_->CreateManager(srctype);
    if (TPanelLink* panel = LivePanel()) panel->RegisterEngine();
}

void TPromodeskPlugin::OnDownloadDone(int ok, void* sender) {
    auto is = [sender](const std::unique_ptr<corekit::THttpDownload>& d) {
        return d && sender == static_cast<corekit::TObject*>(d.get());
    };
    if (is(sensitive_)) {
        if (ok != 1) {
            sensitiveFailed_ = true;  // the old list stays; the failed download is kept until the end
            return;
        }
        char local[260] = {};
        sensitive_->TGet("local", local, sizeof(local));
        const std::string list = ProgramFolder() + "/sensitive.txt";
        std::error_code failed;
        {
            std::lock_guard<std::mutex> fileLock(SensitiveListLock());
            std::filesystem::copy_file(platform::FsPath(local), platform::FsPath(list),
                                       std::filesystem::copy_options::overwrite_existing, failed);
        }
        std::error_code ignored;
        std::filesystem::remove(platform::FsPath(local), ignored);
        if (!failed) MKT_ReloadSensitiveWords();
        DropDownload(sensitive_);
    } else if (is(perms_)) {
        if (ok != 1) {
            // Logged, and asked again with the next session id the host hands over.
            std::fprintf(stderr, "promodesk: the marketing permission request failed\n");
            DropDownload(perms_);
            permsFailed_ = true;
            return;
        }
        const std::string body = perms_->Body();
        DropDownload(perms_);
        OnPermsReply(body.c_str());
    }
}

int TPromodeskPlugin::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    if (message == TMSG_HTTP_COMPLETE) {
        OnDownloadDone(static_cast<int>(wParam), sender);
        return 1;
    }
    // The downloads' progress notices are the plug-in's own; everything else goes up.
    TPostMessage(message, wParam, lParam);
    return 1;
}

int TPromodeskPlugin::OnPropertyChange(const char* name, const char* value) {
    if (!name || std::strcmp(name, "sessionid") != 0 || !value) return -1;
    if (holder_)
        holder_->TSet("sessionid", value);
    else
        RetryPerms(value);
    return 0;
}

int TPromodeskPlugin::OnPropertyChangeInt(const char* name, int value) {
    if (!name || std::strcmp(name, "userid") != 0) return -1;
    if (holder_) holder_->TSetInt("userid", value);
    return 0;
}

int TPromodeskPlugin::PluginOnCallPlugin(const char* cmd, const char* arg, _HPLUGIN*) {
    if (!cmd) return 1;
    auto is = [cmd](const char* name) { return std::strcmp(cmd, name) == 0; };
    auto pair = [arg](int& a, int& b) {
        a = b = 0;
        if (arg) std::sscanf(arg, "%d;%d", &a, &b);
    };
    TPanelLink* panel = LivePanel();
    int a = 0, b = 0;
    if (is("onsize")) {
        pair(a, b);
        if (panel) panel->OnSize(a, b);
    } else if (is("onposition")) {
        pair(a, b);
        if (panel) panel->OnPosition(a, b);
    } else if (is("onsetplgcls")) {
        TSetInt("plgcls", arg ? std::atoi(arg) : 0);
    } else if (is("onsetplgid")) {
        TSetInt("plgid", arg ? std::atoi(arg) : 0);
    } else if (is("transparent")) {
        char background[260] = {};
        if (panel) {
            TGet("parentbg", background, sizeof(background));
            panel->ApplyBackground(background);
        }
    } else if (is("onsessionid")) {
        if (holder_ && arg)
            holder_->TSet("sessionid", arg);
        else if (!holder_)
            RetryPerms(arg);
    } else if (is("biultincall_startup")) {
        if (panel && arg) panel->OnBuiltinCall(std::atoi(arg));
    } else if (is("updategroup")) {
        if (panel) panel->UpdateGroup();
    } else if (is("auditpass")) {
        if (panel) panel->OnAuditNotice(IntegerArgument(arg), 1);
    } else if (is("auditreject")) {
        if (panel) panel->OnAuditNotice(IntegerArgument(arg), 0);
    } else if (is("beginproc")) {
        if (panel) panel->OnBuiltinCall(30011);
    } else if (is("showmarket")) {
        if (panel) panel->ShowMainWindow();
    } else if (is("pretranslatemessage")) {
        // The host's own message record: a key the main window took (dispatched already) is
        // emptied, so that the host's loop does nothing more with it.
        MSG* msg = reinterpret_cast<MSG*>(const_cast<char*>(arg));
        if (panel && msg && panel->PreTranslate(msg)) {
            msg->message = WM_NULL;
            msg->wParam = 0;
            msg->lParam = 0;
        }
    } else if (is("apmcallapp")) {
        APM_CallApps(arg);
    }
    return 1;
}

TPlugin* MakePromodesk(_HPLUGIN* h, const char* name, CWnd* parent) {
    return new (std::nothrow) TPromodeskPlugin(h, name, parent);
}

}  // namespace promodesk
