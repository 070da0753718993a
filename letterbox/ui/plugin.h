// The bulk-mail plug-in object the host creates through keelson: it owns the mail-service
// client of the module and the mail manager window, which it creates on the first showplugin,
// and hands every client result but the account's to that window as WM_MAILSVC_RESULT.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "interfaces/keelson/keelson.h"
#include "letterbox/mail_service.h"
#include "letterbox/ui/kept_mail.h"
#include "letterbox/ui/mail_window.h"

namespace letterbox {

class TLetterboxPlugin : public TPlugin, public virtual corekit::TObject {
public:
    // `client` null makes the module's client against the product's server (tests pass theirs).
    TLetterboxPlugin(_HPLUGIN* h, const char* name, CWnd* parent, std::unique_ptr<TEmailService> client = nullptr);
    ~TLetterboxPlugin() override;

    int PluginOnCallPlugin(const char* cmd, const char* arg, _HPLUGIN* h) override;
    int OnPropertyChange(const char* name, const char* value) override;
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;

    TDlgMail& MainWindow() { return window_; }
    TEmailService* Client() { return client_.get(); }

    static void CALLBACK OnClientResult(int code, int value, LPARAM userData);
    static void CALLBACK OnKeptResult(int code, int value, LPARAM userData);
    // Kept mails whose store was asked for and not answered yet.
    size_t KeptMailsInFlight() const { return keptAsked_.size(); }

private:
    void CreateMainWindow();
    void AskAccount(const char* sessionId);
    // The mails kept on disk when this account's last session ended without the server taking
    // them (kept_mail.h) are stored as drafts under the new session, each file removed only once
    // the server answered that it holds the mail; the user is told when they are in the drafts,
    // and of those that can never be stored or that lie in a folder that is not theirs alone.
    // A client of their own carries them, so that their answers never reach the manager's
    // mailing.
    // `atSignIn`: the session's sign-in asks, else the manager's opening.
    void StoreKeptMails(const char* sessionId, bool atSignIn);
    void TellKeptStored();

    TDlgMail window_;
    CWnd* parent_ = nullptr;
    _HPLUGIN* handle_ = nullptr;
    std::unique_ptr<TEmailService> client_;
    std::unique_ptr<TEmailService> keptClient_;
    std::vector<KeptMailFile> keptAsked_;  // in the order their answers come
    int keptStored_ = 0;
    bool keptAtSignIn_ = false;  // the store asked last is the sign-in's
    std::string keptTitle_;  // the first stored one's, as the user reads it
    std::string keptWords_;  // what else the user is told of the kept mails: set aside, or a folder not theirs
    bool keptFolderTold_ = false;
    UINT tellTimer_ = 0;
};

// Makes the plug-in object for keelson's PlgCreate.
TPlugin* MakeLetterbox(_HPLUGIN* h, const char* name, CWnd* parent);

}  // namespace letterbox
