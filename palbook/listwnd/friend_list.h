// The paged friend list (dialog 9001): every row of every group, the rows of one group shown at
// a time. The default group's presence, order, counts and flashes follow the window-free model;
// this dialog keeps the rows, lays them out and turns the pointer into the list's notifications.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "palbook/list/friend_list_model.h"
#include "palbook/listwnd/friend_item.h"
#include "palbook/listwnd/hover_card.h"
#include "veneer/tdialog.h"

namespace palbook::listwnd {

constexpr UINT IDD_DLG_FRDLIST = 9001;

// Window messages of the list (posted by the panel through the container, or to itself).
constexpr UINT WM_FRD_SHOWGROUP = 5121;
constexpr UINT WM_FRD_REBUILT = 5122;
constexpr UINT WM_FRD_NODETOGGLED = 5123;
constexpr UINT WM_FRD_ADD = 11025;
constexpr UINT WM_FRD_DEL = 11026;
constexpr UINT WM_FRD_COME = 11027;
constexpr UINT WM_FRD_GO = 11028;
constexpr UINT WM_FRD_STATUS = 11029;
constexpr UINT WM_FRD_OFFLINE = 11031;
constexpr UINT WM_FRD_UPDATEINFO = 11032;
constexpr UINT WM_FRD_UPDATECLASSES = 11033;
constexpr UINT WM_FRD_UPDATELIST = 11034;
constexpr UINT WM_FRD_VOCATION = 11035;
constexpr UINT WM_FRD_CREATELIST = 11037;
// The list's own: the default group's remark names are asked after its first display.
constexpr UINT WM_FRD_QUERYNAMES = WM_APP + 37;

// Observer messages of the list chain.
using list::TMSG_FRD_COUNTS;
using list::TMSG_FRD_DBLCLK;
using list::TMSG_FRD_FLASH;
using list::TMSG_FRD_LOADED;
using list::TMSG_FRD_RCLICK;
using list::TMSG_FRD_STATUS;
constexpr UINT TMSG_FRIEND_PROFILE = 336901;

constexpr UINT kDeferredLoadMs = 500;
constexpr UINT kFlashMs = 1000;
constexpr UINT kCardShowMs = 500;
constexpr UINT kCardHideMs = 500;
constexpr UINT kCardLeaveListMs = 1000;

inline constexpr const char* kInitialisingText = "初始化中，请等待...";

class TDlgFrdList : public veneer::TDialog, private TRowMaker {
public:
    explicit TDlgFrdList(CWnd* parent = nullptr);
    ~TDlgFrdList() override;

    BOOL OnInitDialog() override;
    int OnTLButtonDown(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnTLButtonDblClk(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnTRButtonDown(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnTMouseMove(CPoint point, void* ctrl) override;
    int OnDlgMouseLeave(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;

    // Synchronous operations the container calls.
    int SetFriendIcon(int friendId, const char* path);
    int FindFriendStatus(int friendId);
    void OnFriendNameChange(const char* text);

    int GetContentHeight() const;
    int CurrentGroup() const { return currentGroup_; }
    const std::vector<TFriendItem*>& Displayed() const { return displayed_; }
    TFriendItem* FriendRow(int friendId) const;
    // The displayed row that is or holds `ctrl`, else null.
    TFriendItem* RowHolding(const veneer::TCtrl* ctrl) const;
    TFriendNode* FindNode(int groupId, int classId) const;
    const std::map<int, std::unique_ptr<TFriendItem>>* Members(TFriendNode* node) const;
    int Total() const { return model_.Total(); }
    int Online() const { return model_.Online(); }
    bool Flashing(int friendId) const { return flashTimers_.count(friendId) != 0; }
    bool PageRequestOutstanding() const { return pages_.Outstanding(); }
    const veneer::TCtrl& Label() const { return label_; }
    THoverCard* Card() const { return card_.get(); }
    bool CardShowPending() const { return cardShowTimer_ != 0; }
    bool CardHidePending() const { return cardHideTimer_ != 0; }

    // How the list tells the user a page button has nowhere to go; the skinned message box
    // unless replaced.
    std::function<void(const char*)> notice;

    // The rows' accessors on a control of the list.
    static int CtrlType(veneer::TCtrl* row, int missing);
    static int FriendIdOf(veneer::TCtrl* row);

protected:
    afx_msg LRESULT OnShowGroupMessage(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAdd(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDel(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnCome(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnGo(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnStatus(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnOffline(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnUpdateInfo(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnUpdateClasses(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnUpdateList(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnVocation(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnQueryNames(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnKeyboardRow(WPARAM wParam, LPARAM lParam);
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    // A press or a move reaches the row under the pointer made, though it was never painted.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

private:
    using RowMap = std::map<int, std::unique_ptr<TFriendItem>>;
    using NodeMap = std::map<int, std::unique_ptr<TFriendNode>>;

    std::unique_ptr<TFriendItem> CreateFriendRow(int friendId, int index);
    std::unique_ptr<TFriendNode> CreateNodeRow(const char* caption, int classId);
    int AddFriendRowTo(RowMap& map, int friendId, int groupId);
    int AddClassNode(int groupId, int classId);
    int AddFriend(int groupId, int classId, int friendId);
    RowMap* FindFriendMap(int groupId, int classId);
    std::vector<TFriendItem*> CollectFriendRows(int friendId);
    void LoadGroup(int groupId);
    void LoadMembers(int groupId, int classId);
    int Rebuild(int groupId);
    void LayoutRows();
    // A status change after the last layout: moves the friend's row to the place the model gave
    // it and lays out only the rows in between; false when a whole rebuild is needed.
    bool MoveRow(TFriendItem* row);
    // Rows are made when they first come on screen (the container's view of the list) or the
    // pointer reaches them.
    void MakeRow(TFriendItem& row) override;
    void RealiseOnScreen();
    void RealiseAt(CPoint point);
    void HideRows();
    void ShowRows();
    void ShowGroup(int groupId);
    void ShowCurrent();
    void Notes();
    void DeleteRow(TFriendItem* row);
    void DestroyRows();
    void StopFlash(int friendId);
    void UpdateFriendStatus(int friendId, int status);
    void SetRowCaption(TFriendItem* row, int friendId, const char* company, const char* name);
    std::string Avatar(int friendId) const;
    int ToggleNode(int groupId, TFriendNode* node, int collapse);
    void CollapseAll(int groupId);
    void OnNodeClick(TFriendNode* node);
    int OnPageButton(UINT message, TFriendNode* node);
    void CreateCard();
    void DestroyCard();
    void CardShowTick();
    void CardHideTick();
    void KillCardTimer(UINT& timer);
    // The keyboard (the list is one key group): Enter on a row, and a row the keyboard reached.
    void OpenByKey(veneer::TCtrl* ctrl);
    void ReachedByKey(veneer::TCtrl* ctrl);

    list::FriendListModel model_;
    list::PageRequests pages_;
    std::map<int, RowMap> friends_;
    std::map<int, NodeMap> nodes_;
    std::map<TFriendNode*, RowMap> members_;
    std::map<int, UINT> flashTimers_;     // friend id -> its 1000 ms timer
    std::vector<TFriendItem*> displayed_;
    std::vector<int> nameQueries_;
    TFriendItem* lastRow_ = nullptr;
    int currentGroup_ = 0;
    int defaultGroup_ = 0;
    bool firstLoad_ = true;
    bool laidOut_ = false;  // displayed_ in layout order, top to bottom
    UINT loadTimer_ = 0;

    std::string folder_;
    std::string theme_;
    std::string nodeLast_, nodeClass_, nodeFriend_, dotStretch_, dotShrink_, hover_, clicked_, defaultAvatar_;

    veneer::TCtrl label_;
    std::unique_ptr<THoverCard> card_;
    UINT cardShowTimer_ = 0;
    UINT cardHideTimer_ = 0;
    POINT cardAt_{0, 0};
    TFriendItem* cardRow_ = nullptr;
    CPoint lastPointer_{-1, -1};
    bool pointerSeen_ = false;
};

}  // namespace palbook::listwnd
