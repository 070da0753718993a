// The SEO service request form: contact person, telephone, QQ number, site and what is wanted,
// sent through the engine; the answer (module 6, event 31) is shown by the diagnosis start page.
// The diagnosis display holds it and makes its window on first use.
#pragma once

#include <string>

#include "platform/afx/afxctrls.h"
#include "promodesk/engine/mkt_records.h"
#include "veneer/tbutton.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"

namespace promodesk {

constexpr UINT IDC_SEO_CONTACTS = 4059;
constexpr UINT IDC_SEO_TEL = 4003;
constexpr UINT IDC_SEO_QQ = 4002;      // digits only
constexpr UINT IDC_SEO_SITE = 4060;
constexpr UINT IDC_SEO_CONTENT = 4087;  // multi-line

// Registers template 4041 (idempotent; also done when the library loads).
void RegisterSeoGuideTemplate();

// The request record from the five texts, each cut at a character boundary to its field
// (contacts 255, tel 23, qq 31, site 255 bytes; the content 255).
tagCHK_SEOSERVICE MakeSeoServiceRecord(const std::string& contacts, const std::string& tel, const std::string& qq,
                                       const std::string& site, const std::string& content);

class TDlgSeoGuide : public veneer::TDialog {
public:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 420;
    static constexpr size_t kContentBytes = 255;

    explicit TDlgSeoGuide(CWnd* parent = nullptr);
    ~TDlgSeoGuide() override;

    // The submit button: refuses empty fields, else empties the content, hides the form and
    // sends the request.
    void Submit();
    // The close and cancel buttons: empties site, content, contact person and telephone (the QQ
    // number stays) and hides the form.
    void ClearAndHide();

    CEdit& ContactsEdit() { return contacts_; }
    CEdit& TelEdit() { return tel_; }
    CEdit& QqEdit() { return qq_; }
    CEdit& SiteEdit() { return site_; }
    CEdit& ContentEdit() { return content_; }
    veneer::TCtrl& SubmitButton() { return submit_; }
    veneer::TCtrl& CancelButton() { return cancel_; }
    veneer::TCtrl& CloseButton() { return close_; }
    veneer::TCtrl& MinimizeButton() { return minimize_; }

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    void OnOK() override {}
    void OnCancel() override { ClearAndHide(); }

private:
    CEdit contacts_;
    CEdit tel_;
    CEdit qq_;
    CEdit site_;
    CEdit content_;
    veneer::TCtrl title_;
    veneer::TButton close_;
    veneer::TButton minimize_;
    veneer::TCtrl heading_;
    veneer::TCtrl captions_[5];
    veneer::TButton submit_;
    veneer::TButton cancel_;
};

}  // namespace promodesk
