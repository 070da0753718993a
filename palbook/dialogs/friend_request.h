// The dialog of a user who asks to become a friend. It shows the request at once and fills in
// the asker's name and e-mail when the details arrive; it never takes the keyboard from the
// window the user is typing in, and Enter or Escape answer it only once the user has
// activated it.
#pragma once

#include <memory>
#include <string>

#include "corekit/tobject.h"
#include "palbook/parts.h"
#include "platform/afx/afxwin.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"

namespace palbook {

constexpr UINT IDD_DLG_FRDREQUEST = 163;
constexpr int IDC_REQUEST_TEXT = 1075;
constexpr int IDC_REQUEST_LINE = 1077;
constexpr int IDC_REQUEST_DETAILS = 1020;
// How long the dialog waits for the asker's details before it stops waiting.
constexpr UINT kRequestDetailsWaitMs = 5000;

// What the request dialog asks of the IM service.
class FriendRequestLink {
public:
    virtual ~FriendRequestLink() = default;
    virtual size_t FriendCount();                    // the default group's members
    virtual void AskDetails(int userId);             // event 11 follows
    // The asker's name and e-mail once the service has the record.
    virtual bool ReadDetails(int userId, std::string* name, std::string* email);
    virtual bool Accept(int userId, int requestNo);  // CMD_JoinBack; false when it could not be sent
    virtual void Refuse(int userId);                 // CMD_DisJoin
};

class TDlgFrdRequestWnd;

void RegisterRequestTemplate(HINSTANCE module);

// The request as the main window holds it: answers with WM_FRDREQUEST_DONE (itself, 1 for
// accepted, 0 refused, kAcceptNotSent for an acceptance that could not be sent) to the parent
// window.
class FriendRequestDialog : public TDlgFrdRequest {
public:
    explicit FriendRequestDialog(std::unique_ptr<FriendRequestLink> link = nullptr);
    ~FriendRequestDialog() override;

    void SetParent(CWnd* parent) override { parent_ = parent; }
    void Open(int userId, const std::string& text, int requestNo) override;
    void OnDetails(int userId) override;

    TDlgFrdRequestWnd* Window() { return window_.get(); }
    // The request line as shown.
    std::string RequestLine() const;
    bool Waiting() const;

    // Answers; the dialog answers once.
    void Answer(bool accept);
    void ShowDetails();

private:
    std::unique_ptr<FriendRequestLink> link_;
    std::unique_ptr<TDlgFrdRequestWnd> window_;
    CWnd* parent_ = nullptr;
    corekit::TObject* observer_ = nullptr;
    int requestNo_ = 0;
    bool answered_ = false;
};

class TDlgFrdRequestWnd : public veneer::TDialog, public virtual corekit::TObject {
public:
    TDlgFrdRequestWnd(FriendRequestDialog* owner, int userId, std::string text);

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    void OnOK() override;
    void OnCancel() override;

    // The details were read: the request line names the asker, and the wait ends.
    void ShowAsker(const std::string& name, const std::string& email);
    void StopWaiting();
    bool Waiting() const { return waiting_; }
    bool Activated() const { return activated_; }
    const std::string& RequestLine() const { return line_; }

    veneer::TCtrl& AcceptButton() { return accept_; }
    veneer::TCtrl& RefuseButton() { return refuse_; }
    veneer::TCtrl& CloseButton() { return close_; }
    veneer::TCtrl& DetailsButton() { return details_; }

    // The colour hook of the native edits and statics: the dialog's grey text.
    virtual HBRUSH CtlColor(CDC* dc, CWnd* ctrl, UINT kind);

protected:
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* ctrl, UINT kind);
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void SetLine(const std::string& name, const std::string& email);

    FriendRequestDialog* owner_;
    int userId_;
    std::string text_;
    std::string line_;
    bool waiting_ = false;
    bool activated_ = false;
    veneer::TCtrl title_, close_, lineCtrl_, label_, details_, accept_, refuse_;
};

}  // namespace palbook
