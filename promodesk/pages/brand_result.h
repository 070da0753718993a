// The result windows of the micro-blog and news modules: the user's posts or releases ten to a
// page (the engine is asked one more to learn whether a next page exists), the service's
// processing state with its comment as the state's tips, a status link per row, "刷新全部处理结果";
// a double click lists where the item appeared in the URL window, whose double click opens an
// address in the browser. The two modules' windows are twins: one implementation each for the
// result and the URL window, told apart by a table of looks and the engine calls.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "promodesk/engine/mkt_interface.h"
#include "promodesk/workspace/list_ctrl.h"
#include "veneer/tdialog.h"
#include "veneer/tlabel.h"

namespace promodesk {

constexpr UINT IDD_BRAND_RESULT = 4000;  // the marketing windows' top-level template

// One published place as the URL windows list it.
struct TResultPlace {
    std::string name;
    std::string url;
};

// What differs between the two URL windows.
struct TResultUrlLook {
    const char* title;
    bool boxWithList;  // the white box is drawn with the list (news), else with the controls
    CRect list;
    struct Column {
        const char* caption;
        int width;
        int align;
    } columns[2];
    bool showOnArrival;  // micro-blog: shown and brought to the front when the places arrive
};

class TDlgResultUrl : public veneer::TDialog {
public:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 350;

    ~TDlgResultUrl() override;

    // Empties the list, then asks the engine for the places of item `id`; the engine's result.
    int Load(int id, int a, int b);
    // Fills the list from the engine's last places answer.
    int OnUrlsArrived();
    // Frees every row's address and deletes the rows; the number of rows.
    int ClearList();
    // How many places answers reached the window (the panel's calls, for its tests).
    int UrlsSeen() const { return urlsSeen_; }

    // The address a row opens: the place's address when it is an http(s) address, else "".
    static std::string OpenableAddress(const std::string& url);

    TListCtrl& List() { return list_; }
    // The address kept in a row ("" for a row without one).
    std::string RowAddress(int row) const;
    veneer::TCtrl& CloseButton() { return close_; }
    veneer::TCtrl& MinimiseButton() { return minimise_; }
    const TResultUrlLook& Look() const { return look_; }

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    void OnOK() override {}
    void OnCancel() override { HideWnd(); }

protected:
    TDlgResultUrl(const TResultUrlLook& look, CWnd* parent);
    virtual int RequestPlaces(int id, int a, int b) = 0;
    virtual std::vector<TResultPlace> Places() = 0;

    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void CreateControls();
    void CreateList();
    void DrawBox();
    void LayoutButtons();

    const TResultUrlLook& look_;
    int urlsSeen_ = 0;
    veneer::TLabel hint_;
    veneer::TCtrl title_;
    veneer::TCtrl close_;
    veneer::TCtrl minimise_;
    TListCtrl list_;
    std::string theme_;
};

// Micro-blog: the hosts through which a post went out.
class TDlgMbUrl : public TDlgResultUrl {
public:
    explicit TDlgMbUrl(CWnd* parent = nullptr);

protected:
    int RequestPlaces(int id, int a, int b) override;
    std::vector<TResultPlace> Places() override;
};

// News: the sites that published a release.
class TDlgBrdUrl : public TDlgResultUrl {
public:
    explicit TDlgBrdUrl(CWnd* parent = nullptr);

protected:
    int RequestPlaces(int id, int a, int b) override;
    std::vector<TResultPlace> Places() override;
};

// One listed item as the result windows read it from the engine.
struct TResultItem {
    int id = 0;
    std::string text;  // micro-blog: the content; news: the title
    int32_t time = 0;
    int status = 0;
    std::string remarks;
};

// The module panel's calls of a result window, as the window counted them (for the panel's tests).
struct TResultCalls {
    int requests = 0;
    int lastStart = -1;
    int lastCount = -1;
    int lists = 0;
    int lastStatus = 0;
    int lastComments = 0;
    int comments = 0;
};

// What differs between the two result windows.
struct TResultLook {
    const char* title;
    bool titleIcon;
    CRect whiteBox;
    CRect captions[4];  // previous, next, refresh all, hint
    CRect list;
    struct Column {
        const char* caption;
        int width;
        int align;
    } columns[6];
    int columnCount;
    int textColumn, timeColumn, statusColumn, actionColumn;
    int effectColumn;  // -1: none
    const char* timeFormat;
    const char* processedText;
    const char* actionText;
    bool stripLineBreaks;
};

class TDlgBrandResultBase : public veneer::TDialog {
public:
    enum Caption { CAP_PREV = 0, CAP_NEXT, CAP_REFRESH, CAP_HINT };
    static constexpr int kWidth = 902;
    static constexpr int kHeight = 542;
    static constexpr int kActionCommand = 5;

    ~TDlgBrandResultBase() override;

    // Asks `count` + 1 items from `start` (a negative start asks from 0) with both page captions
    // disabled until the answer; the engine's result.
    int RequestPage(int start, int count);
    // The engine's list page (event 4): fills the rows and gives the captions back. `value` is the
    // event's value: below 0 the page failed (the rows stay, the captions as the shown page
    // allows). Returns the number of rows written.
    int OnListArrived(MKT_EVENT_VALUE value);
    // A status answer (event 8) for item `id`: every row of it shows the new state. 1.
    int OnStatus(int id);
    // A comment (event 16) of item `id` becomes the tips of its first row's state cell.
    void OnComments(int id);
    // Asks the state of every listed item; the number of rows.
    int RefreshAll();

    // The state text of a status (2 processed, 3 refused, else not processed).
    const char* StatusText(int status) const;
    // The time cell of a record's time ("-" when it is no time).
    std::string TimeText(int32_t seconds) const;
    // The text cell of a record's text.
    std::string CellText(const std::string& text) const;

    virtual TDlgResultUrl& ResultUrlWindow() = 0;

    int Start() const { return start_; }
    int Count() const { return count_; }
    TListCtrl& List() { return list_; }
    veneer::TLabel& CaptionCtrl(Caption which) { return captions_[which]; }
    veneer::TCtrl& FrameBand() { return band_; }
    std::string TipsOf(int id) const {
        const auto found = tips_.find(id);
        return found == tips_.end() ? std::string() : found->second;
    }
    // Rows' item ids in order.
    std::vector<int> RowIds() const;
    const TResultLook& Look() const { return look_; }
    const TResultCalls& Calls() const { return calls_; }

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    void OnOK() override {}
    void OnCancel() override { HideWnd(); }

protected:
    TDlgBrandResultBase(const TResultLook& look, CWnd* parent);

    virtual int RequestList(int start, int count) = 0;
    virtual std::vector<TResultItem> ListedItems() = 0;
    virtual int RequestItemStatus(int id) = 0;
    // False when the item is not cached (`out` then reads as all zero).
    virtual bool CachedItem(int id, TResultItem& out) = 0;
    virtual int RequestItemComments(int id) = 0;

    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void CreateControls();
    void CreateList();
    void LayoutButtons();
    int CreateUrlWindow();
    void SetStatusCell(int row, int id, int status);
    void GiveCaptionsBack(bool next);
    int RowId(TListRow* row) const;

    const TResultLook& look_;
    TResultCalls calls_;
    veneer::TLabel captions_[4];
    veneer::TCtrl band_;
    veneer::TCtrl title_;
    veneer::TCtrl close_;
    veneer::TCtrl minimise_;
    TListCtrl list_;
    int start_ = 0;
    int count_ = 0;
    // The page the rows show: a failed or empty answer goes back to it.
    int shownStart_ = 0;
    bool shownHasNext_ = false;
    std::map<int, std::string> tips_;
    std::string theme_;
};

class TDlgMbResult : public TDlgBrandResultBase {
public:
    explicit TDlgMbResult(CWnd* parent = nullptr);
    ~TDlgMbResult() override;
    TDlgMbUrl& UrlWindow() { return url_; }
    TDlgResultUrl& ResultUrlWindow() override { return url_; }

protected:
    int RequestList(int start, int count) override;
    std::vector<TResultItem> ListedItems() override;
    int RequestItemStatus(int id) override;
    bool CachedItem(int id, TResultItem& out) override;
    int RequestItemComments(int id) override;

private:
    TDlgMbUrl url_;
};

class TDlgBrdResult : public TDlgBrandResultBase {
public:
    explicit TDlgBrdResult(CWnd* parent = nullptr);
    ~TDlgBrdResult() override;
    TDlgBrdUrl& UrlWindow() { return url_; }
    TDlgResultUrl& ResultUrlWindow() override { return url_; }

protected:
    int RequestList(int start, int count) override;
    std::vector<TResultItem> ListedItems() override;
    int RequestItemStatus(int id) override;
    bool CachedItem(int id, TResultItem& out) override;
    int RequestItemComments(int id) override;

private:
    TDlgBrdUrl url_;
};

}  // namespace promodesk
