// The trade result list: the user's trade items ten to a page with their publication time and
// one button per page the item was published on; a button opens that page in the browser.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/afx/cedit.h"
#include "platform/afx/clists.h"
#include "promodesk/engine/mkt_records.h"
#include "promodesk/pages/engine_link.h"
#include "promodesk/pages/page_keys.h"
#include "promodesk/pages/title_bar.h"
#include "promodesk/pages/wait_bound.h"
#include "promodesk/workspace/list_ctrl.h"
#include "veneer/tbutton.h"
#include "veneer/tdialog.h"
#include "veneer/twaiting.h"

namespace promodesk {

constexpr UINT WM_BSM_GOTOPAGE = 2026;  // Enter in the page edit: go to the typed page
constexpr int IDC_BSM_RESULT_PAGE = 4001;
constexpr int IDC_BSM_RESULT_SPIN = 4068;

class T2_Reuslt_Check : public veneer::TDialog {
public:
    enum Column { COL_MARK = 0, COL_TITLE, COL_TIME, COL_ADDRESSES, COL_COUNT };
    static constexpr int kWidth = 1002;
    static constexpr int kHeight = 512;
    static constexpr int kPageSize = 10;

    T2_Reuslt_Check();
    ~T2_Reuslt_Check() override;

    // Makes the window from template 4049 as a top-level window (the desktop as parent); its
    // opener sizes, centres and shows it.
    bool CreateResult();

    // Asks the page of `count` items from `first` anew; a request for the page already on its
    // way does nothing (its answer is the one wanted).
    void RequestPage(int first, int count);
    // Goes to the page typed in the page edit (the go button and Enter).
    void GoToTypedPage();

    // State, for the start page and the tests.
    bool Waiting() const { return waiting_; }
    bool Loading() const { return waiting_ || !waitingMap_.empty(); }
    bool WaitingMapEmpty() const { return waitingMap_.empty(); }
    int First() const { return first_; }
    int PageSize() const { return count_; }
    int Total() const { return total_; }
    int Pages() const { return paging_.Pages(); }
    int CurrentPage() const { return current_; }
    const std::string& PageText() const { return pageText_; }
    int Requests() const { return requests_; }
    bool SpinnerRunning() const { return spinning_; }
    int RowOf(int id) const;
    // The normal pictures of an item's address buttons, in order (file names).
    std::vector<std::string> AddressPictures(int id) const;
    TListCtrl& List() { return list_; }
    CEdit& PageEdit() { return pageEdit_; }
    CSpinButtonCtrl& Spin() { return spin_; }
    veneer::TCtrl& NextButton() { return next_; }
    veneer::TCtrl& PrevButton() { return prev_; }
    veneer::TCtrl& GoButton() { return go_; }
    TTitleBar& TitleBar() { return titleBar_; }

    // The publication time as the list shows it (local time).
    static std::string TimeText(int32_t seconds);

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
    afx_msg void OnDeltaPos(NMHDR* header, LRESULT* result);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void OnListEvent();
    void OnUrlsEvent(MKT_EVENT_VALUE value);
    void FillRow(int i, const tagPRD_INFO& item);
    void UpdatePaging();
    void Settle();
    void EnablePaging(bool enable);
    void Relayout(int cx, int cy);

    TPageEngineLink link_;
    TPageEnterFilter enter_;
    TListCtrl list_;
    CEdit pageEdit_;
    CSpinButtonCtrl spin_;
    TTitleBar titleBar_;
    TPlaced<veneer::TButton> next_;
    TPlaced<veneer::TButton> prev_;
    TPlaced<veneer::TButton> go_;
    TPlaced<veneer::TCtrl> pageLabel_;
    veneer::TWaiting spinner_;
    bool spinning_ = false;

    TResultPaging paging_{kPageSize};
    int first_ = 0;
    int count_ = 20;  // until the first request
    int total_ = 0;
    int current_ = 0;
    int rows_ = 0;
    int requests_ = 0;
    std::string pageText_ = "0/0";
    bool waiting_ = false;
    int answers_ = 0;
    std::map<int, int> waitingMap_;  // item id -> row
    std::map<int, std::vector<std::string>> pictures_;  // item id -> its buttons' pictures
    std::string theme_;
    corekit::TWaitBound bound_{*this};  // the list and its addresses
};

}  // namespace promodesk
