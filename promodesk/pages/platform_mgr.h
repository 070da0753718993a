// The trade platforms' management window: a top-level window with one tab, "平台管理", that holds
// the platform manager: the service's platform classes twice in a tree (every platform offered,
// and the user's own), a paged list of the chosen class's platforms with account, PR and weight,
// and the user's take-over, removal, own additions and stored accounts.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/afx/afxctrls.h"
#include "platform/afx/afxwin.h"
#include "promodesk/engine/mkt_interface.h"
#include "promodesk/pages/platform_dialogs.h"
#include "promodesk/pages/title_bar.h"
#include "promodesk/workspace/list_ctrl.h"
#include "promodesk/workspace/html_edit.h"
#include "veneer/tbutton.h"
#include "veneer/tcmbcfrl.h"
#include "veneer/tdialog.h"

namespace promodesk {

constexpr UINT IDD_T2_MGR_CHILD = 4055;
constexpr UINT IDD_T2_BSM_SYNC = 4047;
constexpr UINT IDC_PLATFORM_TREE = 4072;
constexpr UINT WM_BSM_OPENURL = 2026;     // manager to its window: wParam address, lParam platform name
constexpr UINT WM_BSM_SETCAPTION = 2030;  // manager to its window: wParam the caption (std::string*)
// The manager to itself: edit the account of the platform whose pid is wParam.
constexpr UINT WM_BSM_EDITACCOUNT = 1004;

// The manager's registration with the engine: module 1's events become WM_MKT_EVENT; a check
// item's record is copied here while the engine holds it (it may rewrite it right after), and
// the page reads the copies.
class TPlatformEngineLink {
public:
    struct SeoItem {
        std::string site;
        int item = 0;
        int value = 0;
    };
    TPlatformEngineLink() = default;
    ~TPlatformEngineLink() { Remove(); }
    TPlatformEngineLink(const TPlatformEngineLink&) = delete;
    TPlatformEngineLink& operator=(const TPlatformEngineLink&) = delete;

    int Register(HWND page);
    void Remove();
    std::vector<SeoItem> TakeSeoItems();

    static void CALLBACK Callback(int module, int event, MKT_EVENT_VALUE value, LONG_PTR user);

private:
    std::atomic<HWND> page_{nullptr};
    bool registered_ = false;
    std::mutex lock_;
    std::vector<SeoItem> items_;
};

class T2_bsm_DlgSync : public veneer::TDialog {
public:
    enum { BRANCH_MINE = 0, BRANCH_RESOURCES = 1 };
    enum {
        COL_NO = 0, COL_SELECT, COL_NAME, COL_ACCOUNT, COL_PASSWORD, COL_EDIT, COL_PR, COL_WEIGHT, COL_POST, COL_SITE
    };
    static constexpr int kPageSize = 10;
    static constexpr size_t kTextBytes = 260;

    // One tree item's meaning: its branch and the position of its class (-1 for a root).
    struct TreeEntry {
        int branch = BRANCH_RESOURCES;
        int index = -1;
    };
    // A right-click menu: the menu's number, its popup's name and its one command.
    struct MenuEntry {
        UINT menu;
        const char* popup;
        UINT command;
        int type;
    };
    static const std::vector<MenuEntry>& Menus();

    T2_bsm_DlgSync();
    ~T2_bsm_DlgSync() override;

    // A site address as the list shows it and the checks ask for it: without a leading "http://"
    // (any case) and without trailing slashes.
    static std::string ShownSite(const char* psite);

    // Tests and the window read these.
    CTreeCtrl& Tree() { return tree_; }
    CExplorer_html_edit& Browser() { return browser_; }
    TListCtrl& List() { return list_; }
    const std::vector<tagBSM_CLASS>& Classes() const { return classes_; }
    const std::vector<tagBSM_PLATFORM>& Rows() const { return rows_; }
    const std::map<HTREEITEM, TreeEntry>& TreeItems() const { return items_; }
    HTREEITEM ClassItem(int branch, int index) const;
    int Mode() const { return mode_; }
    int ClassId() const { return cid_; }
    int Start() const { return start_; }
    int Total() const { return total_; }
    bool Pending() const { return pending_; }
    bool ShowPasswords() const { return showPwd_ != 0; }
    const std::vector<int>& Selection() const { return selection_; }
    const std::string& Caption() const { return caption_; }
    const std::string& PageText() const { return pageText_; }
    veneer::TCtrl& AddButton() { return add_; }
    veneer::TCtrl& RemoveButton() { return remove_; }
    veneer::TCtrl& PasswordButton() { return showButton_; }
    veneer::TCtrl& PrevButton() { return prev_; }
    veneer::TCtrl& NextButton() { return next_; }
    T2_Mgr_Add* AddDialog() { return addDlg_.get(); }

    // The user's choice of a tree item, as the tree's selection change reports it.
    void ChooseItem(HTREEITEM item);
    // A right click on a tree item: the menu it opens (0 for none); the menu is tracked unless
    // the test hook takes it.
    UINT RightClick(HTREEITEM item, CPoint screen);
    // Tests take the tracked menu: (menu number, its command).
    static void SetMenuHook(std::function<void(UINT menu, UINT command)> hook);
    // Opens the add-platform dialog preselecting class position `classIndex`.
    void OpenAddDialog(int classIndex);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    void OnOK() override {}
    void OnCancel() override {}

protected:
    afx_msg LRESULT OnEngineEvent(WPARAM event, LPARAM value);
    afx_msg LRESULT OnEditAccount(WPARAM pid, LPARAM);
    afx_msg LRESULT OnPlatformAdded(WPARAM cid, LPARAM);
    afx_msg void OnTreeSelChanged(NMHDR* hdr, LRESULT* result);
    afx_msg void OnTreeRClick(NMHDR* hdr, LRESULT* result);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void FillTree();
    void FillList(int total, int kind);
    void FillRow(const tagBSM_PLATFORM& p, int i);
    void AccountCells(int row, const tagBSM_PLATFORM& p);
    void ShowSeoItems();
    void RequestPage(int cid, int kind, int start);
    // Asks for the classes afresh; the tree they fill asks for the chosen page once.
    int RequestClasses();
    void SetCaption(const std::string& caption);
    void EnableAddRemove();
    void TogglePasswords();
    void Page(int delta);
    void OnAddRemoveAnswer(bool add, MKT_EVENT_VALUE value);
    int RowOfPid(int pid) const;
    void SetButtonText(veneer::TCtrl& button, const char* text);

    TPlatformEngineLink link_;
    CTreeCtrl tree_;
    CExplorer_html_edit browser_;  // 4078: made with the page and kept hidden
    CImageList images_;
    TListCtrl list_;
    std::vector<tagBSM_CLASS> classes_;
    std::map<HTREEITEM, TreeEntry> items_;
    HTREEITEM roots_[2] = {nullptr, nullptr};
    std::vector<tagBSM_PLATFORM> rows_;
    std::vector<int> selection_;
    int mode_ = 1;
    int cid_ = -1;
    int start_ = 0;
    int total_ = 0;
    bool pending_ = false;
    // A page was asked for since the classes were: the engine tells the classes it keeps at once
    // and again with the service's answer, and only the first of those trees asks for the page
    // (the second came after the page's answer now and then, and asked it again).
    bool pageAsked_ = false;
    bool selecting_ = false;
    int showPwd_ = 0;
    int menuClass_ = -1;
    std::string caption_;
    std::string pageText_ = "0/0 ";
    std::string theme_;
    std::string defaultIcon_;
    // The posting page's address and the platform's name handed to the window, 260 bytes each.
    struct PostTexts {
        char url[kTextBytes] = {};
        char name[kTextBytes] = {};
    };
    std::array<PostTexts, 16> postTexts_{};
    size_t nextPostText_ = 0;
    std::unique_ptr<T2_Mgr_Add> addDlg_;
    veneer::TButton add_;
    veneer::TButton remove_;
    veneer::TButton showButton_;
    veneer::TButton prev_;
    veneer::TCtrl pageLabel_;
    veneer::TButton next_;
};

class T2_Mgr_Child : public veneer::TDialog {
public:
    static constexpr int kWidth = 902;
    static constexpr int kHeight = 602;

    struct Tab {
        std::unique_ptr<T2_bsm_DlgSync> page;
        std::unique_ptr<veneer::TCmbCfrl> ctrl;
        std::string key;
        int counter = 0;
    };

    T2_Mgr_Child();
    ~T2_Mgr_Child() override;

    // The trade start page's opening: the window is made on the first call (a top-level window,
    // 902 x 602, centred) and shown on every call. False when it cannot be made.
    bool CreateManager(HWND owner);

    T2_bsm_DlgSync* Manager() { return tabs_.empty() ? nullptr : tabs_.front().page.get(); }
    const std::vector<Tab>& Tabs() const { return tabs_; }
    const std::string& CaptionText() const { return captionText_; }
    TTitleBar& TitleBar() { return title_; }
    // An address the window opens: only http(s) addresses.
    static bool IsWebAddress(const char* text);

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    int OnTLButtonDown(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    void OnOK() override {}
    void OnCancel() override { HideWnd(); }

protected:
    afx_msg LRESULT OnOpenUrl(WPARAM url, LPARAM name);
    afx_msg LRESULT OnSetCaption(WPARAM caption, LPARAM);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void AddTab(const char* key);
    void Activate(Tab& tab);

    std::vector<Tab> tabs_;
    TTitleBar title_;
    veneer::TCtrl band_;
    veneer::TCtrl captionLabel_;
    std::string captionText_ = "平台资源";
    std::string theme_;
};

}  // namespace promodesk
