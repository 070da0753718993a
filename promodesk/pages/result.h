// The search result list: the user's published items ten to a page, with the publication time,
// the review state (the reviewer's comment as its tip), one button per published page, unread
// rows and read marks; a double click opens the item's published sites.
#pragma once

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "corekit/wait_bound.h"
#include "platform/afx/cedit.h"
#include "platform/afx/clists.h"
#include "promodesk/engine/mkt_records.h"
#include "promodesk/pages/engine_link.h"
#include "promodesk/pages/page_keys.h"
#include "promodesk/pages/release_webs.h"
#include "promodesk/pages/title_bar.h"
#include "promodesk/workspace/list_ctrl.h"
#include "veneer/tbutton.h"
#include "veneer/tdialog.h"
#include "veneer/twaiting.h"

#define TMSG_MKT_MSGREAD 9268  // an unread item was read; wParam its id

namespace promodesk {

constexpr UINT WM_RESULT_GOTOPAGE = 2026;  // Enter in the page edit: go to the typed page
constexpr int IDC_RESULT_SPIN = 4066;
constexpr int IDC_RESULT_PAGE = 4067;

class TDlgResult : public veneer::TDialog {
public:
    enum Column { COL_NUMBER = 0, COL_TITLE, COL_TIME, COL_STATE, COL_ADDRESSES, COL_COUNT };
    static constexpr int kWidth = 902;
    static constexpr int kHeight = 512;
    static constexpr int kPageSize = 10;
    // How long a load waits on the services (the list and its addresses) before it ends in words:
    // the downloader's own retries take minutes.
    static constexpr UINT kLoadBoundMs = corekit::kServiceBoundMs;

    TDlgResult();
    ~TDlgResult() override;

    // Makes the window from its template as a top-level window, 902 x 512, centred.
    bool CreateResult();

    // Loads one page; ignored while a load runs.
    void Load(int begin, int count);
    // Asks the review state of every shown item not yet passed or refused.
    void RefreshPending();
    // A review notice of one item: its row (when shown) turns unread and its state is asked.
    void OnAudit(int id, int passed);

    // What the older search panel calls too.
    void OnListEvent(MKT_EVENT_VALUE value);
    void OnStatusEvent(int id);
    void OnCommentsEvent(int id);
    int CurrentPageIndex() const { return count_ > 0 ? begin_ / count_ : 0; }
    // Reloads the published-sites window for `id` when it is open; -1 when it is not.
    int ReloadReleaseWebs(int id);
    // The row's double click: the published sites of item `id`.
    void OpenReleaseWebs(int id);
    TDlgReleaseWebs* ReleaseWebs() { return webs_ && webs_->m_hWnd ? webs_.get() : nullptr; }

    // Goes to the page typed in the page edit (the go button and Enter).
    void GoToTypedPage();

    // State, for the start page and the tests.
    bool Loading() const { return loading_; }
    int Begin() const { return begin_; }
    int Total() const { return total_; }
    int Pages() const { return pages_; }
    int CurrentPage() const { return current_; }
    const std::string& PageText() const { return pageText_; }
    bool PendingEmpty() const { return pending_.empty(); }
    bool IsUnread(int id) const { return unread_.count(id) != 0; }
    int RowOf(int id) const;
    // The tip last given to an item's state cell (the reviewer's comment).
    std::string TipsOf(int id) const {
        const auto found = tips_.find(id);
        return found == tips_.end() ? std::string() : found->second;
    }
    TListCtrl& List() { return list_; }
    CEdit& PageEdit() { return pageEdit_; }
    veneer::TCtrl& NextButton() { return next_; }
    veneer::TCtrl& PrevButton() { return prev_; }
    veneer::TCtrl& GoButton() { return go_; }
    TTitleBar& TitleBar() { return titleBar_; }
    veneer::TCtrl& Backdrop(int i) { return backdrops_[i >= 0 && i < 3 ? i : 0]; }
    veneer::TWaiting& Spinner() { return spinner_; }
    bool SpinnerRunning() const { return spinning_; }

    // The state text of a review state (2 passed, 3 refused, 4 in review, else not reviewed).
    static const char* StateText(int status);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;
    void OnOK() override {}
    void OnCancel() override { ShowWindow(SW_HIDE); }

protected:
    afx_msg LRESULT OnEngineEvent(WPARAM event, LPARAM value);
    afx_msg LRESULT OnGoToPage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnReleaseWebsClose(WPARAM wParam, LPARAM lParam);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    std::unique_ptr<TDlgReleaseWebs> webs_;
    void FillRow(const tagPRD_INFO& item);
    void OnUrlsEvent(MKT_EVENT_VALUE value);
    void FinishLoad();
    void UpdatePaging(int total);
    void EnablePaging(bool enable);
    void StartSpinner();
    void StopSpinner();
    void MarkUnread(int item, int id);
    void OnSelect(TListRow* row);
    void OnAddressButton(TListRow* row, int button);
    void Relayout(int cx, int cy);

    TPageEngineLink link_;
    TPageEnterFilter enter_;
    TListCtrl list_;
    CEdit pageEdit_;
    CSpinButtonCtrl spin_;
    // The sub-background, the bottom band and the list's frame, under every other control.
    TPlaced<veneer::TCtrl> backdrops_[3];
    TTitleBar titleBar_;
    TPlaced<veneer::TButton> next_;
    TPlaced<veneer::TButton> prev_;
    TPlaced<veneer::TButton> go_;
    TPlaced<veneer::TCtrl> pageLabel_;
    veneer::TWaiting spinner_;
    bool spinning_ = false;

    int begin_ = 0;
    int count_ = kPageSize;
    int total_ = 0;
    int pages_ = 0;
    int current_ = 0;
    std::string pageText_ = "0/0";
    bool loading_ = false;
    corekit::TWaitBound loadBound_{*this};
    int events_ = 0;
    std::list<tagPRD_INFO> items_;
    std::map<int, int> pending_;  // item id -> row
    std::set<int> unread_;
    std::map<int, std::string> tips_;
    std::string theme_;
};

}  // namespace promodesk
