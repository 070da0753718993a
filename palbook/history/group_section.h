// One collapsible section of the contact pane: a header (dot, caption with the member counts,
// waiting animation, page buttons for named groups) over one row per member of a friend group.
// A loader thread of its own reads wirelink and computes the rows; it never touches a control:
// the rows reach the window by posts and the UI thread makes, sorts and places the controls.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corekit/tobject.h"
#include "corekit/worker_loop.h"
#include "palbook/history/history_rules.h"
#include "palbook/history/placed.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"
#include "veneer/twaiting.h"

namespace palbook::history {

class TDlgFrd;

constexpr UINT IDD_DLG_GROUP = 303;

constexpr UINT TMSG_GROUP_EXPAND = 590851;
constexpr UINT TMSG_GROUP_COLLAPSE = 590850;
constexpr UINT TMSG_GROUP_PAGE = 558084;
constexpr UINT TMSG_GROUP_FRIEND_CLICK = 332817;

constexpr UINT WM_GROUP_CLEAR = 2027;
// The loader thread's messages.
constexpr UINT TM_GROUP_INIT = 2033;
constexpr UINT TM_GROUP_LOAD = 2025;
constexpr UINT TM_GROUP_HEADER = 2028;
// What the loader hands the window.
constexpr UINT WM_GROUP_NAMED = 2040;    // the group's raw name is read
constexpr UINT WM_GROUP_CAPTION = 2041;  // a header text is ready
constexpr UINT WM_GROUP_ROWS = 2042;     // rows are ready
constexpr UINT WM_GROUP_LOADED = 2043;   // a load ended (wParam 1: stopped)

constexpr int kRowWidth = 1600;

struct tagGROUP_PAGE {
    int groupId = 0;
    int classId = 0;
    int page = 0;
};

struct tagGROUP_ROW {
    int friendId = 0;
    std::unique_ptr<Placed<veneer::TCtrl>> row;
    int status = 3;
    int sortValue = 0;
    bool online = false;
};

void RegisterSectionTemplate(HINSTANCE module);

class TDlgGroup : public veneer::TDialog, public corekit::TWorkerOwner, public virtual corekit::TObject {
public:
    explicit TDlgGroup(CWnd* parent = nullptr);
    ~TDlgGroup() override;

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnTMouseMove(CPoint point, void* ctrl) override;
    int OnTLButtonDblClk(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnDlgMouseLeave(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnTMouseHover(UINT_PTR, LONG_PTR) override { return 1; }
    int OnTMouseLeave(UINT_PTR, LONG_PTR) override { return 1; }
    int OnTRButtonDown(UINT_PTR, LONG_PTR) override { return 1; }
    int OnDlgMouseHover(UINT_PTR, LONG_PTR) override { return 1; }
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;
    // The loader thread.
    void OnWorkflowStep(UINT message, WPARAM wParam, LPARAM lParam) override;

    void SetPane(TDlgFrd* pane) { pane_ = pane; }
    void SetMode(int mode) { mode_ = mode; }
    int GetMode() const { return mode_; }
    int UpdatePageButtons();
    int GetHeight() const;
    void SetDotNormal();
    void SetDotClicked();
    // Signals the stop: a load ends at its next member; open/close notices do nothing.
    void SignalStop();
    // Ends the loader thread (joined) and removes every row.
    void StopSection();
    // The page asked for has arrived: its members become the rows.
    void LoadPage();
    // The header press, at a point of the client area.
    void PressHeader(CPoint point);

    int GroupId() const { return groupId_; }
    int Page() const { return page_; }
    int Total() const { return total_; }
    bool Busy() const;
    bool LoaderRunning() const { return thread_ != nullptr; }
    CString Caption() const;
    // The rows' friends in display order, and each row's top.
    std::vector<int> RowFriends() const;
    std::vector<int> RowTops() const;
    veneer::TCtrl& NextButton() { return next_; }
    veneer::TCtrl& PrevButton() { return prev_; }
    veneer::TCtrl* RowOf(int friendId);

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The refusal of a page button ("已经是最后一页"); the skinned box.
    virtual void Say(const char* text);

private:
    void StartLoader();
    void ToLoader(UINT message, WPARAM wParam = 0);
    bool Stopping() const;
    void Load(bool page);
    void BuildHeader();
    void OnNamed();
    void OnRows();
    void OnLoaded(bool stopped);
    void Clear();
    void Notice();
    void PlacePageButtons();
    void Repaint();

    int groupId_ = 0;
    int mode_ = 2;
    int page_ = 0;
    int total_ = 0;
    bool defaultGroup_ = false;
    TDlgFrd* pane_ = nullptr;

    // Shared with the loader.
    mutable std::mutex lock_;
    bool stop_ = false;
    bool busy_ = false;
    std::string rawName_;
    std::string caption_;
    std::deque<SectionRow> ready_;
    std::map<int, int> memberStatus_;

    HANDLE thread_ = nullptr;
    DWORD threadId_ = 0;

    // UI thread only.
    std::map<int, std::unique_ptr<tagGROUP_ROW>> rows_;
    std::multimap<int, tagGROUP_ROW*> online_, offline_;
    std::vector<tagGROUP_ROW*> display_;
    UINT hideTimer_ = 0, showTimer_ = 0;
    CPoint cardAt_;
    veneer::TCtrl* cardRow_ = nullptr;
    std::string folder_, theme_;

    veneer::TCtrl dot_, caption_ctrl_;
    veneer::TWaiting waiting_;
    Placed<veneer::TCtrl> prev_, next_;
};

}  // namespace palbook::history
