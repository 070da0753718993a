// The user details window: personal and company data of one user, the face, the home page and,
// in the own user's window, the button that opens the avatar dialog.
#pragma once

#include <memory>
#include <string>

#include "corekit/tobject.h"
#include "palbook/dialogs/avatar.h"
#include "palbook/dialogs/user_lookup.h"
#include "palbook/parts.h"
#include "platform/afx/afxwin.h"
#include "platform/afx/cedit.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"

namespace palbook {

// The window's size.
constexpr int kUserInfoWidth = 496;
constexpr int kUserInfoHeight = 380;
// The read-only boxes' colours.
constexpr COLORREF kUserInfoText = 0x606061;

void RegisterUserInfoTemplate(HINSTANCE module);

class TDlgUserInfoWnd : public veneer::TDialog, public virtual corekit::TObject {
public:
    // The boxes, in their order.
    enum Box { kName, kSex, kScore, kCompany, kIndustry, kEmail, kMobile, kHomePage, kAddress, kBoxCount };

    explicit TDlgUserInfoWnd(CWnd* parent = nullptr, std::shared_ptr<UserLookup> users = nullptr);
    ~TDlgUserInfoWnd() override;

    void SetOwner(CWnd* owner) { owner_ = owner; }
    CWnd* GetOwner() const { return owner_; }
    void LoadUser(int userId);
    void SetFace(const char* path);
    void OnFaceUpdateFailed();
    void OnFaceUpdated(int ok);
    void Shutdown();

    int UserId() const { return userId_; }
    std::string BoxText(Box box);
    bool BoxShown(Box box);
    const std::string& Title() const { return title_; }
    const std::string& FacePath() const { return face_; }
    veneer::TCtrl& CloseButton() { return close_; }
    veneer::TCtrl& MinimizeButton() { return minimize_; }
    veneer::TCtrl& FaceButton() { return faceCtrl_; }
    // Null outside the own user's window.
    veneer::TCtrl* AvatarButton() { return avatar_.get(); }
    veneer::TCtrl& CompanyLabel(int i) { return company_[i]; }
    TDlgUf* Avatar() { return avatarDialog_.get(); }
    // The avatar dialog's call into the main window; set for tests, else the owner's.
    void SetFaceUpdater(TDlgUf::UpdateSelfImgFn update) { updater_ = std::move(update); }

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    void OnBkgndChange() override;

protected:
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void OpenAvatarDialog();
    void CloseAvatarDialog();
    bool UpdateSelfImg(int face, const std::string& url, const std::string& local);

    std::shared_ptr<UserLookup> users_;
    CWnd* owner_ = nullptr;
    int userId_ = 0;
    std::string title_;
    std::string face_;
    std::unique_ptr<TDlgUf> avatarDialog_;
    TDlgUf::UpdateSelfImgFn updater_;
    CBrush fill_;
    veneer::TCtrl title_ctrl_, close_, minimize_, faceCtrl_, personalHeader_, companyHeader_;
    std::unique_ptr<veneer::TCtrl> avatar_;
    veneer::TCtrl personal_[3];
    veneer::TCtrl company_[6];
    CEdit boxes_[kBoxCount];
};

// The details window as the main window holds it.
class UserInfoDialog : public TDlgUserInfo {
public:
    explicit UserInfoDialog(std::shared_ptr<UserLookup> users = nullptr);
    ~UserInfoDialog() override;

    bool HasWindow() const override;
    void SetOwner(CWnd* owner) override { owner_ = owner; }
    void Open(int userId, const std::string& title) override;
    void Show(int how) override;
    void SetFace(const char* path) override;
    void OnFaceUpdated(bool ok) override;
    void OnFaceUpdateFailed() override;
    void Shutdown() override;

    TDlgUserInfoWnd* Window() { return window_.get(); }

private:
    std::shared_ptr<UserLookup> users_;
    std::unique_ptr<TDlgUserInfoWnd> window_;
    CWnd* owner_ = nullptr;
    corekit::TObject* observer_ = nullptr;
};

}  // namespace palbook
