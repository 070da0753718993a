// The bulk-mail address book (6003): the friend groups that wirelink holds and the custom
// groups kept with the mail service in two trees, the contacts of the chosen group in a list,
// context menus and a link label to change custom groups and contacts, and a double click that
// hands a group to the observers. Every change is a client request; the window changes only
// when the client reports the result through the result operations. letterbox's mail manager
// keeps one without a window, where every result operation changes nothing.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>

#include "corekit/tobject.h"
#include "letterbox/mail_records.h"
#include "letterbox/ui/cell_list.h"
#include "letterbox/ui/contact_dialogs.h"
#include "letterbox/ui/hyperlink.h"
#include "corekit/wait_bound.h"
#include "letterbox/ui/window_kit.h"
#include "platform/afx/afxctrls.h"
#include "veneer/tdialog.h"

namespace letterbox {

// What the address book asks of wirelink; tests give a tree of their own.
struct AddrBookIm {
    std::function<std::set<int>(int groupId)> friendsInGroup;  // group 0: the top level
    std::function<std::string(int id)> groupName;
    std::function<int(int groupId)> classId;
    static AddrBookIm Wirelink();
};

class TDlgAddrBook : public veneer::TDialog, public virtual corekit::TObject {
public:
    static constexpr int kFriendPage = 28;
    static constexpr int kFriendStep = 27;
    static constexpr int kGroupPage = 50;

    explicit TDlgAddrBook(AddrBookIm im = AddrBookIm::Wirelink(),
                          AddrBookVariant variant = AddrBookVariant::kLetterbox);
    ~TDlgAddrBook() override;

    // The client's results 12 to 20 with their values; 1 when the window took it.
    int OnResult(int code, int value);
    void FillGroupTree();
    void FillGroupContacts(int cateId);
    void InsertContactRow(int addrId);
    void RemoveContactRow(int addrId);
    void UpdateContactRow(int addrId);
    void InsertGroupItem(int cateId);
    void RemoveGroupItem(int cateId);
    void RenameGroupItem(int cateId);
    void FillFriendContacts(int classId);

    void FillFriendTree();
    void SetColumns(int kind);
    void ClearList();
    HTREEITEM FindGroupItem(HTREEITEM first, int id);
    bool CreateContactDlg();
    // The contact dialog for a new contact of the menu's group, or (`addMode` 0) for `contact`.
    void ShowContactDlg(int addMode, const MAIL_CONTACT* contact = nullptr);
    // Whether the shown page of custom group `groupId` has another contact (not `addrId`) with
    // that e-mail address, letter case aside.
    bool AddressTaken(int groupId, const std::string& email, int addrId);

    void SetPicker(int on) { picker_ = on; }
    void SetPickerMode(int on) { picker_ = on; }
    int PickerMode() const { return picker_; }
    AddrBookVariant Variant() const { return variant_; }
    // rolodex: the list follows the group of the tree given (kind 0 friend tree, 1 group tree).
    void SelectGroupItem(HTREEITEM item, int kind);
    // A top-level friend group's shown name: cut at the first "#", "|", "^" or space, scanning
    // code page 936 characters ("|" and "^" may be the second byte of a double-byte one).
    static std::string CutTopName(const std::string& name);
    int FriendMode() const { return friendMode_; }
    int CurrentGroup() const { return currentGroup_; }
    int PageOffset() const { return pageOffset_; }
    TDlgAddUser* ContactDialog() { return contactDlg_.get(); }
    CTreeCtrl& FriendTree() { return friendTree_; }
    CTreeCtrl& GroupTree() { return groupTree_; }
    TCellListCtrl& List() { return list_; }
    TSkinCtrl& PrevButton() { return prev_; }
    TSkinCtrl& NextButton() { return next_; }
    void PagePrev();
    void PageNext();
    // The commands of the menus and the link label, as the window runs them.
    void RunCommand(UINT id);

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    void DoDataExchange(CDataExchange* dx) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;

protected:
    afx_msg void OnFriendSelChanging(NMHDR* nm, LRESULT* result);
    afx_msg void OnFriendSetFocus(NMHDR* nm, LRESULT* result);
    afx_msg void OnGroupSetFocus(NMHDR* nm, LRESULT* result);
    afx_msg LRESULT OnAddrBookResult(WPARAM code, LPARAM value);
    afx_msg void OnFriendSelChanged(NMHDR* nm, LRESULT* result);
    afx_msg void OnGroupSelChanged(NMHDR* nm, LRESULT* result);
    afx_msg void OnFriendRClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnGroupRClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnListRClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnFriendDblClk(NMHDR* nm, LRESULT* result);
    afx_msg void OnGroupDblClk(NMHDR* nm, LRESULT* result);
    afx_msg void OnAddGroup();
    afx_msg void OnPrevCommand();
    afx_msg void OnNextCommand();
    afx_msg BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    afx_msg LRESULT OnCloseContact(WPARAM, LPARAM);
    afx_msg LRESULT OnContextMenu(WPARAM from, LPARAM point);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void CreateSkinControls();
    void AddFriendRow(const MAIL_CONTACT& c);
    void AddGroupRow(const MAIL_CONTACT& c);
    void WriteGroupRow(int row, const MAIL_CONTACT& c);
    int RowOf(int data) const;
    void RequestFriendPage();
    // A page of contacts asked for (a friend group's from `offset`, a custom group's first),
    // waited for at most the services' bound.
    void AskGroupContacts(int classId, int offset);
    void AskAddrPage(int cateId);
    // The page did not come in time: the list says so, and the group is chosen again to retry.
    void GiveUpPage();
    void Choose(CTreeCtrl& tree, bool friendTree);
    void CloseContactDlg();
    // The menus of a custom group and of the contact list (row -1: none chosen), at a screen point.
    void ShowGroupMenu(HTREEITEM item, CPoint screen);
    void ShowListMenu(int row, CPoint screen);
    static std::string CutAtHash(const std::string& name);
    bool Shown() const { return variant_ == AddrBookVariant::kRolodex; }
    // rolodex: a change refused or failed is reported; true when `value` is such a failure.
    bool ReportFailure(int value);
    void ShowSelectionOf(CTreeCtrl& focused, CTreeCtrl& other);
    void RunGroupNameDialog(int renameMode);

    AddrBookIm im_;
    AddrBookVariant variant_;
    TSkinCtrl title_, close_, minimize_;
    std::unique_ptr<TDlgAddUser> contactDlg_;
    CTreeCtrl friendTree_;
    CTreeCtrl groupTree_;
    TCellListCtrl list_;
    THyperLink addGroup_;
    std::set<int> friendGroupIds_;
    std::list<MAIL_CONTACT> contactPage_;
    int currentGroup_ = 0;
    int menuGroup_ = 0;
    int friendMode_ = 1;
    HTREEITEM menuGroupItem_ = nullptr;
    int menuRow_ = 0;
    int picker_ = 0;
    int pageOffset_ = 0;
    TSkinCtrl prev_, next_;
    corekit::TWaitBound pageBound_{*this};
};

}  // namespace letterbox
