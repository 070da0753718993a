// The marketing plug-in object the host creates through keelson: it asks the service for the
// account's marketing permissions, makes the engine variant the answer names, keeps the
// sensitive-word list fresh and turns the host's commands into calls on its panel.
#pragma once

#include <memory>

#include "corekit/http_download.h"
#include "interfaces/keelson/keelson.h"
#include "promodesk/plugin/panel_link.h"

namespace promodesk {

class TMarketMgrHolder;

// The numbers of the notifications the plug-in hands up to the host.
#define TMSG_MKT_RELOGIN 9265
#define TMSG_MKT_UNREAD 9271
#define TMSG_PENDING_ADDED 394242
#define TMSG_PENDING_CLEARED 394243
#define TMSG_CHAT_MSGARRIVED 590853
#define TMSG_CHAT_SHOWN 590854

class TPromodeskPlugin : public TPlugin, public virtual corekit::TObject {
public:
    TPromodeskPlugin(_HPLUGIN* h, const char* name, CWnd* parent);
    ~TPromodeskPlugin() override;

    // The fourteen commands: the first exact (case-sensitive) match runs; always 1.
    int PluginOnCallPlugin(const char* cmd, const char* arg, _HPLUGIN* h) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    int OnPropertyChange(const char* name, const char* value) override;
    int OnPropertyChangeInt(const char* name, int value) override;

    // Downloads the sensitive-word list into upgrade/sensitive.txt; a completed download is
    // copied over sensitive.txt under the list's file lock and the engine reads it again.
    void DownloadSensitive();
    // Makes the engine variant that the permission reply's srctype names (1 when absent).
    void OnPermsReply(const char* body);
    // The srctype a permission reply names: 1 for a body that is not XML or has no srctype.
    static int SrcTypeOf(const char* body);

    // The panel the commands reach; null when the host gave no parent window. The object
    // observes it when it is a corekit object.
    void SetPanel(std::unique_ptr<TPanelLink> panel);
    TPanelLink* Panel() const { return panel_.get(); }
    bool PermsPending() const { return perms_ != nullptr; }
    bool SensitivePending() const { return sensitive_ != nullptr && !sensitiveFailed_; }
    bool SensitiveFailed() const { return sensitiveFailed_; }

private:
    // Asks the account's permissions with this session id (wirelink's when null or empty).
    void RequestPerms(const char* sessionId);
    // A new session id after a failed permission request asks again.
    void RetryPerms(const char* sessionId);
    void OnDownloadDone(int ok, void* sender);
    // The panel, when it exists and has a window.
    TPanelLink* LivePanel() const;
    void DropDownload(std::unique_ptr<corekit::THttpDownload>& download);
    void ReleaseHolder();

    std::unique_ptr<TPanelLink> panel_;
    std::unique_ptr<corekit::THttpDownload> sensitive_;
    std::unique_ptr<corekit::THttpDownload> perms_;
    std::unique_ptr<TMarketMgrHolder> holder_;
    // A permission request failed: the next session id the host hands over asks again.
    bool permsFailed_ = false;
    bool sensitiveFailed_ = false;
};

TPlugin* MakePromodesk(_HPLUGIN* h, const char* name, CWnd* parent);

}  // namespace promodesk
