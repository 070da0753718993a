// The friends panel as the buddy list drives it: the host's list commands and the main window's
// layout reach the friend list through these operations. The panel with its list comes later;
// until then the plug-in holds this inert one, which draws nothing, keeps its rectangle and has
// no list container, so the list's window messages go nowhere.
#pragma once

#include "corekit/tobject.h"
#include "platform/base/wintypes.h"

class CWnd;

namespace palbook {

// Window messages of the friend list container.
constexpr UINT WM_FRD_ADD = 11025;
constexpr UINT WM_FRD_DEL = 11026;
constexpr UINT WM_FRD_COME = 11027;
constexpr UINT WM_FRD_GO = 11028;
constexpr UINT WM_FRD_STATUS = 11029;
constexpr UINT WM_FRD_OFFLINE = 11031;
constexpr UINT WM_FRD_UPDATEINFO = 11032;
constexpr UINT WM_FRD_UPDATELIST = 11034;
constexpr UINT WM_FRD_VOCATION = 11035;

class TFriendPanel : public virtual corekit::TObject {
public:
    ~TFriendPanel() override = default;

    // Makes the panel a windowless control of `owner`; false when it has no window to show.
    virtual bool CreatePanel(const RECT& rect, CWnd* owner, int ctrlType);
    virtual void SetBackground(const char* picture);
    virtual void SetPanelPos(int x, int y, int width, int height);
    virtual void ShowPanel();
    virtual void HidePanel();
    // The rectangle (left, top, right, bottom); valid until the next call on the panel.
    virtual const RECT* GetPanelRect();
    virtual void DestroyPanel();
    virtual void RepaintPanel();
    virtual void SetFriendIcon(int friendId, const char* picture);
    virtual void UpdateGroups();
    // The answer comes back to the observers as TMSG_FRD_STATUS.
    virtual void GetFriendStatus(int friendId);
    // "%d;%s": friend id and new remark name.
    virtual void OnFriendNameChange(const char* value);
    // Posts to the list container; false when there is none.
    virtual bool PostToList(UINT message, WPARAM wParam, LPARAM lParam);

protected:
    RECT rect_{0, 0, 0, 0};
};

}  // namespace palbook
