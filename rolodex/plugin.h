// The address-book plug-in object the bulk-mail window creates through keelson: it owns the
// module's mail-service client and the shown address book, which it creates on the first
// showplugin and puts in picker mode or plain mode; every client result goes to that window as
// WM_ADDRBOOK_RESULT, and whatever the address book announces goes up to the creator.
#pragma once

#include <memory>

#include "interfaces/keelson/keelson.h"
#include "letterbox/mail_service.h"
#include "letterbox/ui/addr_book.h"

namespace rolodex {

class TRolodexPlugin : public TPlugin, public virtual corekit::TObject {
public:
    // `client` null makes the module's client against the product's server; `im` the friend
    // tree's source (tests pass theirs).
    TRolodexPlugin(_HPLUGIN* h, const char* name, CWnd* parent, std::unique_ptr<letterbox::TEmailService> client = nullptr,
                   letterbox::AddrBookIm im = letterbox::AddrBookIm::Wirelink());
    ~TRolodexPlugin() override;

    int PluginOnCallPlugin(const char* cmd, const char* arg, _HPLUGIN* h) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    int OnPropertyChange(const char* name, const char* value) override;

    letterbox::TDlgAddrBook& AddrBook() { return window_; }
    letterbox::TEmailService* Client() { return client_.get(); }

    static void CALLBACK OnClientResult(int code, int value, LPARAM userData);

private:
    void CreateAddrBook();
    void AskAccount(const char* sessionId);

    letterbox::TDlgAddrBook window_;
    CWnd* parent_ = nullptr;
    _HPLUGIN* handle_ = nullptr;
    std::unique_ptr<letterbox::TEmailService> client_;
};

// Makes the plug-in object for keelson's PlgCreate.
TPlugin* MakeRolodex(_HPLUGIN* h, const char* name, CWnd* parent);

}  // namespace rolodex
