// The application list pages of the business-applications page: the manager page
// (TDlgPluginMgr) around a refresh strip (TDlgAppFresh) around a scrolling panel
// (TDlgAppListPnl) around the list of tiles (TDlgAppList, one TAppTile per application).
// They know the applications only through the APM_ functions; everything runs on the UI thread.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "platform/afx/afxwin.h"
#include "platform/afx/clists.h"
#include "promodesk/plugin/app_mgr.h"
#include "promodesk/workspace/list_row.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"
#include "veneer/twaiting.h"

#define IDD_PLUGIN_MGR 4026
#define IDD_APP_LIST_PNL 4027
#define IDD_APP_LIST 4028
#define IDD_APP_FRESH 4031
#define IDC_APP_LIST_VSCROLL 4031  // the panel's scroll bar
// From the list to its observer (the panel) after a tile was added; lParam the list.
#define TMSG_APP_TILE_ADDED 13313

namespace promodesk {

constexpr int kAppTileStep = 80;    // a tile's slot in the list
constexpr int kAppTileHeight = 68;  // the tile inside its slot
constexpr int kAppPanelLimit = 12;  // applications on the panel besides the default ones
constexpr int kAppLineStep = 16;

// The tile's copy of an application.
struct tagAPP_TILE {
    int32_t id = 0;
    char icon[260] = {};
    char name[256] = {};
    char desc[10240] = {};
    int32_t size = 0;  // KB
    int32_t state = 0;
    int32_t isdefault = 0;
    int32_t sortid = 0;
};

// A size in KB (speed false: "" for 0 or less) or a speed in KB/s (speed true: "0 K/S" for 0 or
// less), in KB up to 1024 and in MB above.
std::string AppAmountText(int value, bool speed);

// The tile's record from the manager's; false when the manager has no such application.
bool FillAppTile(int id, tagAPP_TILE& tile);

class TAppTile : public veneer::TCtrl {
public:
    explicit TAppTile(const tagAPP_TILE& info);
    ~TAppTile() override;

    // Takes the record's state; the parts come with MakeParts.
    int OnCreate(UINT_PTR wParam, LONG_PTR lParam) override;
    // Makes the nine parts in the owner (the list) with the texts and the state the tile holds.
    // The list makes them when the tile first comes into view: a tile out of view holds its
    // texts and state only (500 tiles would be some 8,500 controls).
    void MakeParts();
    bool HasParts() const { return made_; }

    // Places the tile and its parts.
    void Place(const CRect& rect);
    // Shows state 3, 4, 5 or 6 (7 shows as 6).
    void ShowState(int state);
    void ShowSize();
    void ShowSpeed(int kbPerSecond);
    void ShowProgress(int percent);
    void ShowIcon(const char* path);
    // Appends every control the tile draws.
    void CollectCtrls(std::vector<veneer::TCtrl*>& out);
    // The part a click landed on: 1 icon, 2 name, 3 action button, 0 another.
    int PartOf(const veneer::TCtrl* ctrl) const;

    const tagAPP_TILE& Info() const { return info_; }
    tagAPP_TILE& Info() { return info_; }
    int Shown() const { return shown_; }
    bool Checked() const { return checked_; }
    bool IconEnabled() const { return iconEnabled_; }
    // 0 name, 1 description, 2 size or speed, 3 state, 4 button, as the tile shows them.
    std::string Text(int part) const;
    // The parts, made when first asked for (by the list when the tile comes into view).
    veneer::TCtrl& CheckPart() { return Parts_().check; }
    veneer::TCtrl& IconPart() { return Parts_().icon; }
    veneer::TCtrl& NamePart() { return Parts_().name; }
    veneer::TCtrl& ActionPart() { return Parts_().action; }
    veneer::TCtrl& StatePart() { return Parts_().state; }
    TListProgress& ProgressPart() { return Parts_().progress; }

private:
    std::string Skin(const char* name) const;
    void SetCaption(veneer::TCtrl& part, const char* text, bool centred = false);
    void ShowCheck(bool on);

    tagAPP_TILE info_;
    char folder_[260] = {};
    char theme_[260] = {};
    int shown_ = 0;
    bool checked_ = false;
    bool made_ = false;
    bool iconEnabled_ = false;
    bool progressSkinned_ = false;
    int progressPos_ = 0;
    std::string sizeText_;
    std::string stateText_;
    std::string buttonText_;
    struct Parts {
        veneer::TCtrl check;
        veneer::TCtrl icon;
        veneer::TCtrl name;
        veneer::TCtrl desc;
        veneer::TCtrl size;
        veneer::TCtrl state;
        TListProgress progress;
        veneer::TCtrl action;
        veneer::TCtrl sep;
    };
    Parts& Parts_() {
        MakeParts();
        if (!p_) p_ = std::make_unique<Parts>();  // no window to make them in: parts never shown
        return *p_;
    }
    std::unique_ptr<Parts> p_;
};

class TDlgAppList : public veneer::TDialog {
public:
    TDlgAppList();
    ~TDlgAppList() override;

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;

    static int OnAppEvent(int event, int value, void* data, void* user);

    // Adds the tile of `id` (nothing when it has one) and, with `grow`, makes the list as tall
    // as its tiles; true when one was added.
    bool AddTile(int id, bool grow = true);
    void RemoveTile(int id);
    void LayoutTiles();
    // Makes the parts of the tiles the panel shows.
    void MakeTilesInView();
    TAppTile* Tile(int id) const;
    // The tiles in their order.
    std::vector<TAppTile*> Tiles() const;
    int TileCount() const { return static_cast<int>(order_.size()); }
    // The actions of a tile's parts, by the state the manager gives at the click.
    void OnAction(int id);
    void OnOpen(int id);
    int LastPaintHeight() const { return lastPaintHeight_; }

protected:
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    afx_msg LRESULT OnInstallFailed(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void DestroyTiles();
    void Repaint();

    std::multimap<int, std::unique_ptr<TAppTile>> order_;  // by sortid, equal ones as added
    std::set<int> installing_;  // downloads the user started with "一键安装" and has not cancelled
    bool callback_ = false;
    int lastPaintHeight_ = 0;
    int laidWidth_ = -1;
};

class TDlgAppListPnl : public veneer::TDialog {
public:
    TDlgAppListPnl();
    ~TDlgAppListPnl() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;

    TDlgAppList& List() { return list_; }
    CScrollBar& ScrollBar() { return bar_; }
    int Offset() const { return moved_; }
    // Step 6: range and page from the tiles; the list back at the top.
    void UpdateScrollRange();

protected:
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    afx_msg void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    void Apply(int position);

    CScrollBar bar_;
    TDlgAppList list_;
    int page_ = 0;
    int moved_ = 0;       // the position the list was last moved to
    int requested_ = -1;  // the position a page or thumb request last set
    DWORD lastMove_ = 0;
    bool hasMoved_ = false;
};

class TDlgAppFresh : public veneer::TDialog {
public:
    TDlgAppFresh();
    ~TDlgAppFresh() override;

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;

    static int OnAppEvent(int event, int value, void* data, void* user);

    TDlgAppListPnl& Panel() { return panel_; }
    veneer::TCtrl& RefreshButton() { return refresh_; }
    veneer::TWaiting& Waiting() { return waiting_; }
    void Refresh();

protected:
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    std::string Skin(const char* name) const;

    veneer::TCtrl strip_;
    veneer::TCtrl refresh_;
    veneer::TWaiting waiting_;
    TDlgAppListPnl panel_;
    bool callback_ = false;
};

class TDlgPluginMgr : public veneer::TDialog {
public:
    explicit TDlgPluginMgr(CWnd* parent = nullptr);
    ~TDlgPluginMgr() override;

    BOOL OnInitDialog() override;
    TDlgAppFresh& Fresh() { return fresh_; }
    TDlgAppList& List() { return fresh_.Panel().List(); }

protected:
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    TDlgAppFresh fresh_;
    char folder_[1024] = {};
    char theme_[1024] = {};
};

// The templates 4026, 4027, 4028 and 4031 (registered when the library loads).
void RegisterAppListTemplates();

}  // namespace promodesk
