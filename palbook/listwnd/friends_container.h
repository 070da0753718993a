// The friend list's container (dialog 9000): the child window between the group buttons that
// owns the list, scrolls it behind a scroll bar at its right edge, hands the panel's messages
// down to the list and the list's notifications up to the panel.
#pragma once

#include <memory>

#include "palbook/list/scroll_model.h"
#include "palbook/listwnd/friend_list.h"
#include "platform/afx/clists.h"
#include "veneer/tdialog.h"

namespace palbook::listwnd {

constexpr UINT IDD_DLG_FRDSPNL = 9000;
constexpr UINT IDC_FRDSPNL_SCROLL = 9000;
// A move held back by the 100 ms rule is applied by this timer at the latest.
constexpr UINT kScrollFlushMs = 120;

class TDlgFrdsPnl : public veneer::TDialog {
public:
    explicit TDlgFrdsPnl(CWnd* parent = nullptr);
    ~TDlgFrdsPnl() override;

    BOOL OnInitDialog() override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;

    int SetFriendIcon(int friendId, const char* path);
    int FindFriendStatus(int friendId);
    void OnFriendNameChange(const char* text);

    void UpdateScrollInfo(int position);
    void ScrollListBy(int delta);
    // Scrolls the least that shows `inList` (in the list's coordinates) whole, or from its top
    // when it is taller than the view.
    void ShowListPart(const CRect& inList);
    void PlaceChildren();
    void OnListRebuilt();
    void OnNodeToggled(TFriendNode* node);
    void ApplyTransparency();

    TDlgFrdList* List() const { return list_.get(); }
    CScrollBar& Bar() { return bar_; }
    int Position() const { return position_; }
    const list::ScrollState& Scroll() const { return scroll_; }

protected:
    afx_msg LRESULT OnCreateList(WPARAM wParam, LPARAM lParam);
    // The panel's messages go on, unchanged, to the list's window.
    template <UINT Message>
    LRESULT Forward(WPARAM wParam, LPARAM lParam) {
        return ForwardToList(Message, wParam, lParam);
    }
    LRESULT ForwardToList(UINT message, WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRebuilt(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnToggled(WPARAM wParam, LPARAM lParam);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void CreateList();
    // Applies the scroll model's answer: the bar shows where it stands, the list follows.
    void ApplyScroll(int delta);
    void DestroyList();

    std::unique_ptr<TDlgFrdList> list_;
    CScrollBar bar_;
    list::ScrollState scroll_;
    int position_ = 0;
    int page_ = 0;
    UINT flushTimer_ = 0;
    UINT forwarding_ = 0;
};

}  // namespace palbook::listwnd
