// The bulk-mail plug-in object the host creates through keelson: it owns the mail-service
// client of the module and the mail manager window, which it creates on the first showplugin,
// and hands every client result but the account's to that window as WM_MAILSVC_RESULT.
#pragma once

#include <memory>

#include "interfaces/keelson/keelson.h"
#include "letterbox/mail_service.h"
#include "letterbox/ui/mail_window.h"

namespace letterbox {

class TLetterboxPlugin : public TPlugin, public virtual corekit::TObject {
public:
    // `client` null makes the module's client against the product's server (tests pass theirs).
    TLetterboxPlugin(_HPLUGIN* h, const char* name, CWnd* parent, std::unique_ptr<TEmailService> client = nullptr);
    ~TLetterboxPlugin() override;

    int PluginOnCallPlugin(const char* cmd, const char* arg, _HPLUGIN* h) override;
    int OnPropertyChange(const char* name, const char* value) override;

    TDlgMail& MainWindow() { return window_; }
    TEmailService* Client() { return client_.get(); }

    static void CALLBACK OnClientResult(int code, int value, LPARAM userData);

private:
    void CreateMainWindow();
    void AskAccount(const char* sessionId);

    TDlgMail window_;
    CWnd* parent_ = nullptr;
    _HPLUGIN* handle_ = nullptr;
    std::unique_ptr<TEmailService> client_;
};

// Makes the plug-in object for keelson's PlgCreate.
TPlugin* MakeLetterbox(_HPLUGIN* h, const char* name, CWnd* parent);

}  // namespace letterbox
