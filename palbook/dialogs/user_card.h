// The hover card of the friend lists: face, company, name, e-mail, phone and web site of one
// user, laid out by the skin's "userinfo" layout. It hides itself a second after the pointer
// leaves it; a click on the face posts TMSG_FRIEND_PROFILE (user id, 0) to its observers.
#pragma once

#include <memory>
#include <string>

#include "corekit/tobject.h"
#include "palbook/dialogs/user_lookup.h"
#include "palbook/main_window.h"
#include "platform/afx/afxwin.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"

namespace palbook {

constexpr UINT IDD_DLG_USERCARD = 9002;
// How long the card stays after the pointer left it.
constexpr UINT kCardHideMs = 1000;

// The layout's name in skins/<theme>/xml.
inline constexpr const char* kUserCardLayout = "userinfo";

// The card's empty template (its size comes from the skin); shared by every module.
void RegisterUserCardTemplate(HINSTANCE module = nullptr);

class TDlgUserCard : public veneer::TDialog, public virtual corekit::TObject {
public:
    // The texts the card shows, in the skin's order.
    enum Line { kCompany, kName, kEmail, kTel, kSite, kLineCount };

    explicit TDlgUserCard(CWnd* parent = nullptr, std::shared_ptr<UserLookup> users = nullptr);
    ~TDlgUserCard() override;

    // A friend list's card: observed by `observer`, theme "blue", the skin's dialog type, size
    // band 8, shadow frame; made hidden. Null when the window could not be made.
    static std::unique_ptr<TDlgUserCard> Make(CWnd* parent, corekit::TObject* observer,
                                              std::shared_ptr<UserLookup> users = nullptr);

    void Fill(int userId);
    BOOL IsShown();
    BOOL IsHovered() const { return hovered_; }

    int UserId() const { return userId_; }
    const std::string& HomePage() const { return homePage_; }
    // The text a line shows ("" when the skin has no such control), and the face's picture.
    std::string Text(Line line) const;
    const std::string& FacePath() const { return face_; }
    // The skin's caption of "lbl_site_text".
    const std::string& SiteCaption() const { return siteCaption_; }
    // Controls the skin placed; null for an entry the skin lacks.
    veneer::TCtrl* Logo() { return logo_.get(); }
    veneer::TCtrl* SiteButton() { return site_.get(); }
    veneer::TCtrl* LineCtrl(Line line) { return lines_[line].get(); }

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnDlgMouseHover(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnDlgMouseLeave(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;

protected:
    afx_msg void OnDestroy();
    afx_msg void OnShowWindow(BOOL show, UINT status);
    DECLARE_MESSAGE_MAP()

private:
    void StopHideTimer();

    std::shared_ptr<UserLookup> users_;
    int userId_ = 0;
    std::string homePage_;
    std::string face_;
    std::string captions_[kLineCount];
    std::string texts_[kLineCount];
    std::string siteCaption_;
    BOOL hovered_ = FALSE;
    UINT hideTimer_ = 0;
    std::unique_ptr<veneer::TCtrl> logo_, site_;
    std::unique_ptr<veneer::TCtrl> lines_[kLineCount];
};

}  // namespace palbook
