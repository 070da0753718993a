// The friends panel as the user sees it: a windowless control of the main IM window holding a
// column of group buttons with, between them, the list container of the one open group (an
// accordion). It turns the plug-in's list commands into the container's window messages and
// passes the list's notifications up to its own observers.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "palbook/friend_panel.h"
#include "palbook/listwnd/friends_container.h"
#include "veneer/tctrl.h"

namespace palbook::listwnd {


// A group button: placed by the panel's layout.
class TGroupButton : public veneer::TCtrl {
public:
    void Place(const CRect& rect) {
        m_rcCtrl = rect;
        ResetRect();
    }
};

class TFriendPanel : public palbook::TFriendPanel, public veneer::TCtrl {
public:
    TFriendPanel();
    ~TFriendPanel() override;

    // palbook::TFriendPanel
    bool CreatePanel(const RECT& rect, CWnd* owner, int ctrlType) override;
    void SetBackground(const char* picture) override;
    void SetPanelPos(int x, int y, int width, int height) override;
    void ShowPanel() override;
    void HidePanel() override;
    const RECT* GetPanelRect() override;
    void DestroyPanel() override;
    void RepaintPanel() override;
    void SetFriendIcon(int friendId, const char* picture) override;
    void UpdateGroups() override;
    void GetFriendStatus(int friendId) override;
    void OnFriendNameChange(const char* value) override;
    bool PostToList(UINT message, WPARAM wParam, LPARAM lParam) override;

    int OnCreate(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;

    void BuildGroups();
    void CreateContainer();
    int AddGroup(int groupId);
    static bool HasGroupName(int groupId);
    void LayoutGroups();
    int ExpandGroup(int groupId);
    void SetDefaultGroupCounts(int total, int online);
    void EnableGroups(int flag);

    TDlgFrdsPnl* Container() const { return container_.get(); }
    int CurrentGroup() const { return currentGroup_; }
    // The group ids in display order, and a group's button (null when it has none).
    std::vector<int> Groups() const;
    veneer::TCtrl* GroupButton(int groupId) const;

private:
    struct GroupEntry {
        int groupId = 0;
        std::unique_ptr<TGroupButton> button;
    };
    std::unique_ptr<TGroupButton> CreateGroupButton(const std::string& caption);
    bool ContainerHasWindow() const { return container_ && container_->GetSafeHwnd(); }
    void RedrawContainer();
    int AddMissingGroups();

    std::string normal_, hover_, clicked_;
    mutable std::recursive_mutex groupsLock_;
    std::vector<GroupEntry> groups_;
    std::unique_ptr<TDlgFrdsPnl> container_;
    int currentGroup_ = 0;
};

// The panel the plug-in makes for the main IM window.
std::unique_ptr<palbook::TFriendPanel> MakeFriendPanel();

}  // namespace palbook::listwnd
