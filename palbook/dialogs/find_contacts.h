// The find-contacts window: searches the IM server's directory by number, keyword, industry or
// among all users, ten a page, and offers details and adding for the chosen user.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "corekit/tobject.h"
#include "palbook/dialogs/contact_rules.h"
#include "palbook/parts.h"
#include "platform/afx/afxwin.h"
#include "platform/afx/clists.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"

namespace palbook {

constexpr UINT IDD_DLG_FINDFRD = 160;
constexpr int IDC_FIND_LIST = 1073;
constexpr int IDC_FIND_NUMBER = 1061;
constexpr int IDC_FIND_KEYWORD = 1252;
constexpr int IDC_FIND_INDUSTRY = 1246;
constexpr int IDC_FIND_SUBCLASS = 1248;
constexpr int IDC_FIND_MODE[4] = {1070, 1251, 1253, 1071};
constexpr int IDC_FIND_ONLINE[3] = {1210, 1211, 1212};
constexpr int IDC_FIND_SEARCH = 1018, IDC_FIND_PREV = 1022, IDC_FIND_NEXT = 1019, IDC_FIND_DETAILS = 1020, IDC_FIND_ADD = 1021;

// What the window asks of the IM service and of the user.
class FindLink {
public:
    virtual ~FindLink() = default;
    virtual void Query(const FindQuery& query);  // CMD_QueryUp
    // The members of a class group with their names cut before "#", ascending by id.
    virtual std::vector<std::pair<int, std::string>> Classes(int group);
    virtual void Say(const char* text, CWnd* owner);  // the skinned message box
};

void RegisterFindTemplate(HINSTANCE module);

class TDlgFindFrdWnd : public veneer::TDialog, public virtual corekit::TObject {
public:
    // `sender` is what the close message names (the holder the main window keeps).
    TDlgFindFrdWnd(CWnd* notify, FindLink* link, const void* sender);

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;

    void SetMode(int mode);
    int Mode() const { return mode_; }
    void Search();
    void Next();
    void Previous();
    void Details();
    void Add();
    void OnAnswer(const std::string& doc);
    // The rows' first column, top to bottom.
    std::vector<std::string> Rows() const;
    int Offset() const { return paging_.Offset(); }
    // The captions the skin draws beside the mode and online boxes.
    veneer::TCtrl& ModeCaption(int mode) { return modeCaptions_[mode]; }
    veneer::TCtrl& OnlineCaption(int i) { return onlineCaptions_[i]; }
    int RowPictureCount() { return rowPictures_.GetSafeHandle() ? rowPictures_.GetImageCount() : 0; }
    veneer::TCtrl& CloseButton() { return close_; }
    veneer::TCtrl& MinimizeButton() { return minimize_; }
    veneer::TCtrl& TitleCtrl() { return title_; }
    veneer::TCtrl& SearchButton() { return search_; }
    veneer::TCtrl& DetailsButton() { return details_; }
    veneer::TCtrl& AddButton() { return add_; }

    // The colour hook of the native edits and statics: black text.
    virtual HBRUSH CtlColor(CDC* dc, CWnd* ctrl, UINT kind);
    // A new background: the title chooses its caption colour again.
    void OnBkgndChange() override;

protected:
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* ctrl, UINT kind);
    DECLARE_MESSAGE_MAP()

private:
    FindForm Form() const;
    void Send(const FindStep& step);
    void FillSubclasses();
    int SelectedUser() const;

    CWnd* notify_;
    FindLink* link_;
    const void* sender_;
    int mode_ = 0;
    FindPaging paging_;
    veneer::TCtrl title_, close_, minimize_, search_, prev_, next_, details_, add_;
    veneer::TCtrl modeCaptions_[4], onlineCaptions_[3];
    CImageList rowPictures_;
};

// The find window as the main window holds it.
class FindContactsDialog : public TDlgFindFrd {
public:
    explicit FindContactsDialog(std::unique_ptr<FindLink> link = nullptr);
    ~FindContactsDialog() override;

    void SetParent(CWnd* parent) override;
    bool HasWindow() const override { return window_ && window_->GetSafeHwnd(); }
    CWnd* Window() override { return window_.get(); }
    void PrefillNumber(int number) override;
    void ShowAt(int x, int y, int cx, int cy) override;
    void OnQueryReply(const std::string& doc) override;
    TDlgFindFrdWnd* FindWindow() { return window_.get(); }

private:
    std::unique_ptr<FindLink> link_;
    std::unique_ptr<TDlgFindFrdWnd> window_;
    corekit::TObject* observer_ = nullptr;
};

}  // namespace palbook
