// The mail manager (6000): the sent box and the drafts page by page, the composer, the report
// and the progress window it creates, and the mailing it conducts step by step from the client's
// results. It picks recipients through the address-book plug-in, which it creates on first use.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "corekit/tobject.h"
#include "interfaces/keelson/keelson.h"
#include "letterbox/mail_records.h"
#include "letterbox/ui/addr_book.h"
#include "letterbox/ui/cell_list.h"
#include "letterbox/ui/composer.h"
#include "letterbox/ui/mail_status.h"
#include "corekit/wait_bound.h"
#include "letterbox/ui/window_kit.h"
#include "veneer/tdialog.h"

namespace letterbox {

// Where a mailing stands.
enum class MailingState { kIdle, kPlainSave, kAnnounced, kTemplate, kSynchronising, kTask, kMarking };

class TDlgMail : public veneer::TDialog, public virtual corekit::TObject {
public:
    static constexpr int kPageRows = 28;
    static constexpr int kPageStep = 27;

    TDlgMail();
    ~TDlgMail() override;

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    void DoDataExchange(CDataExchange* dx) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;

    // How long a mailing waits for the services' answer to one of its steps before it is given
    // up and the user is told what is known.
    static constexpr UINT kStepBoundMs = corekit::kServiceBoundMs;
    // How long a page of the sent box or the drafts is waited for before the list says it did not
    // come; a click on the folder then asks again.
    static constexpr UINT kPageBoundMs = corekit::kServiceBoundMs;

    // Operations the buttons run; tests call them as the buttons do.
    int ShowComposer(int mode);
    int ShowAddressBook(int mode);
    void PageBack();
    void PageForward();
    void OpenSelected();
    // A draft or a sent mail into the composer (made when none is open); what is typed there and
    // not stored is asked about first, as when the composer closes.
    void OpenInComposer(const MAIL_MSG& mail);
    void SelectFolder(int data);

    // What the tests read.
    int CurrentFolder() const { return folder_; }
    int PageOffset() const { return offset_; }
    int Busy() const { return busy_; }
    MailingState Mailing() const { return state_; }
    TCellListCtrl& List() { return list_; }
    CTreeCtrl& Tree() { return tree_; }
    TDlgNewMail* Composer() { return composer_.get(); }
    TDlgMailStatus* Report() { return report_.get(); }
    TDlgProgress& Progress() { return progress_; }
    TDlgAddrBook& AddressBook() { return addrBook_; }
    _HPLUGIN* Rolodex() const { return rolodex_; }
    const std::list<MAIL_MSG>& DraftRows() const { return drafts_; }
    TSkinCtrl& NewButton() { return new_; }
    TSkinCtrl& PrevButton() { return prev_; }
    TSkinCtrl& NextButton() { return next_; }
    // The folder item with that data (depth first from the root), or null.
    HTREEITEM FindFolderItem(HTREEITEM item, DWORD_PTR data);

    static int __stdcall RolodexCallback(UINT message, WPARAM wParam, LPARAM lParam, _HPLUGIN* h, void* user);

protected:
    afx_msg LRESULT OnNewMail(WPARAM, LPARAM);
    afx_msg LRESULT OnComposerClosed(WPARAM, LPARAM);
    afx_msg LRESULT OnMailServiceResult(WPARAM code, LPARAM value);
    afx_msg LRESULT OnReportClosed(WPARAM, LPARAM);
    afx_msg LRESULT OnPickRecipients(WPARAM, LPARAM);
    afx_msg LRESULT OnSendStarted(WPARAM group, LPARAM);
    afx_msg LRESULT OnRecipientsChosen(WPARAM record, LPARAM);
    afx_msg void OnFolderChanged(NMHDR* nm, LRESULT* result);
    afx_msg void OnFolderClick(NMHDR* nm, LRESULT* result);
    afx_msg void OnListDblClk(NMHDR* nm, LRESULT* result);
    afx_msg void OnSendCommand();
    afx_msg void OnNewCommand();
    afx_msg void OnAddrBookCommand();
    afx_msg void OnSettingsCommand();
    afx_msg void OnPrevCommand();
    afx_msg void OnNextCommand();
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void CreateSkinControls();
    void BuildFolderTree();
    void SetColumns(int folder);
    void RequestPage();
    void SetPager(int rows);
    void EnableTemplateButtons(bool on);
    void OnTaskPage(int value);
    void OnMailPage(int value);
    void OnTaskStatus(int taskId);
    void OnCellClick(THyperLink* cell);
    void OnTaskContent(int eid);
    void OnTaskStats(int taskId);
    void OnMailCount(int value);
    void ShowReport(int taskId);
    bool CreateComposer();
    bool CreateReport();
    void CreateProgress();
    void SetProgress(int value);
    void ShowProgressOverComposer();
    // The composer's word before its save request goes out; false refuses the send.
    bool OnComposerIntent(bool send, int group);
    void OnMailSaved(int eid);
    void FailMailing();
    // The mailing stops where it stands (取消, or a step unanswered in time): no later step is
    // asked for, and the progress window says what was done, what was not and what is unknown.
    void GiveUpMailing(bool byUser);
    void TellGivenUp(const char* what);
    // A late answer to the step a mailing was given up in: only what it tells is taken.
    bool OnGivenUpSave(int eid);
    bool OnGivenUpTask(int taskId);
    // Plain saves unanswered within the bound: the manager is free again, and says what is known.
    void GiveUpPlainSaves();
    // The page asked for did not come, unanswered within its bound (`cause` "服务器没有及时答复")
    // or failed ("网络繁忙"): the list holds none, and says so.
    void GiveUpPage(const char* cause);
    // "<cause>：<what>" in a box over the window, while it is shown.
    void TellNotLoaded(const char* cause, const std::string& what);
    void EndBusy();
    void AppendDraftRow(const MAIL_MSG& m);

    int folder_ = 1;
    int offset_ = 0;
    int busy_ = 0;
    MailingState state_ = MailingState::kIdle;
    int plainSaves_ = 0;  // plain saves whose results are still to come
    int lateSaves_ = 0;   // plain saves given up whose results are still to come
    int groupId_ = 0;
    int eid_ = 0;
    int templateId_ = 0;
    corekit::TWaitBound stepBound_{*this};
    corekit::TWaitBound pageBound_{*this};
    bool pageGivenUp_ = false;  // the folder's page did not come in time; a click asks again
    bool countsUnknown_ = false;  // the last counts failed: the tree shows none, the next page asks again
    // A sent mail to open, and the task whose report 详情>> opens, while their answers are
    // awaited; given up, the late answer is dropped: it opens nothing over what the user does now.
    corekit::TWaitBound contentBound_{*this};
    int openingEid_ = 0;
    int lateContentEid_ = 0;
    corekit::TWaitBound statsBound_{*this};
    int detailsTask_ = 0;
    int lateStatsTask_ = 0;
    MailingState givenUp_ = MailingState::kIdle;  // the step a mailing stopped in, until its answer
    bool givenUpByUser_ = false;
    MAIL_MSG mailing_{};
    std::list<MAIL_TASK> sent_;
    std::list<MAIL_MSG> drafts_;

    CTreeCtrl tree_;
    TCellListCtrl list_;
    std::unique_ptr<TDlgNewMail> composer_;
    std::unique_ptr<TDlgMailStatus> report_;
    TDlgProgress progress_;
    TDlgAddrBook addrBook_;
    _HPLUGIN* rolodex_ = nullptr;
    tagTDLG_TYPE reportType_{};
    TSkinCtrl title_, close_, minimize_, new_, send_, addrBookButton_, settings_, next_, prev_;
};

}  // namespace letterbox
