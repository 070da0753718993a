// The scrolling panel: lays items out as a grid of equal cells inside a rectangle of its owner
// dialog, clips them to that rectangle and scrolls them with buttons held beside it. Each item
// is a windowless control the panel makes, owns and draws through the owner like any other.
// Clicks on items reach the panel's observers with the item's id. UI thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_set>
#include <vector>

#include "corekit/tobject.h"
#include "platform/afx/afxgdi.h"
#include "platform/base/cstring.h"
#include "platform/base/geometry.h"
#include "veneer/draw.h"
#include "veneer/tctrl.h"
#include "veneer/types.h"

// Posted by the panel on every Scroll while scroll buttons are allowed: wParam dx, lParam dy
// (signed, sign-extended to the pointer size).
#define TMSG_PANEL_SCROLL 328963       // 0x50503
// Posted to the panel by an object it observes: the items with id wParam return to normal.
#define TMSG_PANEL_ITEM_NORMAL 459781  // 0x70405

namespace veneer {

class TDialog;
class TPanelItem;

// One item as the caller hands it over. The caller allocates it and keeps ownership; the panel
// reads it only during AddTCtrl and RemoveTCtrl and keeps copies of what it needs, so a record
// may be freed while its item is still shown. Records of callers may begin with these fields.
struct TCtrl_Wrap {
    int id = -1;
    int data = -1;          // the caller's own; not read by the panel
    char text[1024] = {};   // caption (shown when the panel's style says so)
    char tips[1024] = {};   // hover tips
    int order = 0;          // the item's place: ascending, equal keys in the order added
    char icon[1024] = {};   // icon picture path
    // The item's control, set by AddTCtrl. Owned by the panel: valid until the item is removed
    // (RemoveTCtrl with this record clears it again), cleared or the panel is deleted.
    TCtrl* ctrl = nullptr;
};

// Item attributes (SetTCtrlAttr): cell size, control type of the items, icon alignment
// (1 left, 2 centred, 3 right, other values none) and the item background pictures.
struct tagTCtrl_Attr {
    int cx = 128;
    int cy = 128;
    int type = 2;
    int iconAlign = 1;
    char normal[1024] = {};
    char hover[1024] = {};
    char pressed[1024] = {};
};

// Layouts.
enum TPanelLayout : int { TPANEL_VERTICAL = 0, TPANEL_HORIZONTAL = 1 };
// Scroll buttons, as GetScrollButton takes them.
enum TPanelButton : int { TPANEL_BTN_UP = 0, TPANEL_BTN_DOWN = 1, TPANEL_BTN_LEFT = 2, TPANEL_BTN_RIGHT = 3 };

class TPanel : public virtual corekit::TObject {
public:
    // One item of the panel: the caller's id, the panel's control and what the panel keeps of
    // the caller's record.
    struct Entry {
        int order = 0;
        int id = -1;
        CString icon;
        std::unique_ptr<TPanelItem> ctrl;
        Entry();
        Entry(Entry&&) noexcept;
        Entry& operator=(Entry&&) noexcept;
        ~Entry();
    };
    // Ascending order keys; equal keys in the order they were added.
    using ItemMap = std::vector<Entry>;

    TPanel(CRect rect = CRect(0, 0, 0, 0), TDialog* owner = nullptr, int layout = 0, int style = 0);
    ~TPanel() override;
    TPanel(const TPanel&) = delete;
    TPanel& operator=(const TPanel&) = delete;

    // Places the panel and makes the scroll buttons of the layout (hidden until there is
    // something to scroll to). 0 when the owner has no window.
    int Create(CRect rect, TDialog* owner, int layout);
    int SetPnlPos(int x, int y, int cx, int cy);
    // Follows a size change of the owner by (dx, dy); -1 when the owner has no window.
    virtual int OnParentSize(int dx, int dy);
    // 0, and nothing changes, for a null record or a cell size below 1.
    int SetTCtrlAttr(tagTCtrl_Attr* attr);
    // Spacing between cells; 0 or less selects the layout's default.
    int SetSpace(int horizontal, int vertical);
    // Captions on (non-zero) or off for items added later; returns the value.
    int SetStyle(int style);
    // Caption font and format for items added later (copies; null returns to the default).
    int SelectTFont(TFont* font);
    int SelectTStrFormat(TStrFormat* format);
    int SetScrButtonVisible(int visible);
    // Adds the item when its id is new and re-lays out; 1, or 0 for a null record, a panel
    // whose owner has no window or a control that could not be made.
    int AddTCtrl(TCtrl_Wrap* wrap, int unused = 0);
    // Removes the first item with the record's id and re-lays out; 1 (0 for a null record).
    int RemoveTCtrl(TCtrl_Wrap* wrap);
    // Removes every item; no layout, no repaint.
    int Clear();
    int SortTCtrl();
    // Moves the items by (dx, dy), never past the first or last row (column) on the layout's
    // axis. `timer`, when not 0, is a repeat timer: killed, and started again with 50 ms (its
    // new id stored back) unless an end was reached. 0 when busy.
    int Scroll(int dx, int dy, UINT& timer);
    // Clips one item to the panel and shows or hides it.
    int ReSetCtrlStatus(ItemMap::iterator item);
    int HidePanel();
    int ShowPanel();
    // Clicks the first item (its observers hear TMSG_CTRL_CLICK with its id) and leaves it
    // pressed. 0 when busy.
    int RunFirst();
    // "id;tips": enables or disables every item with that id, giving it the tips when not empty.
    int EnableTCtrl(const char* text);
    int DisableTCtrl(const char* text);
    // "id;picture": the picture becomes the status badge of every item with that id.
    int SetStatusIcon(const char* text);
    int GetCtxHeight() const { return m_nCtxHeight; }
    int GetCtxWidth() const { return m_nCtxWidth; }
    int GetCtrlListHeight() const { return m_nCtxHeight + m_nCellHeight / 8 + m_nCellHeight; }

    // Read access for pages that place things beside the panel.
    CRect GetPanelRect() const { return CRect(m_nLeft, m_nTop, m_nRight, m_nBottom); }
    int GetLayout() const { return m_nLayout; }
    int GetCount() const { return static_cast<int>(m_mapItems.size()); }
    // The control of the first item with this id, or null.
    TCtrl* GetTCtrl(int id) const;
    // The tips of the first item with this id; 0 when there is none.
    int GetTCtrlTips(int id, CString& out) const;
    TCtrl* GetScrollButton(int which);

    // corekit::TObject
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;

private:
    // Clears the busy flag on every way out.
    class BusyScope;

    int Resize(int dx, int dy);
    int SetScrollButtonPos();
    int AdjustScrollButtonPos(int extent, TCtrl* button);
    int CheckScrollButton();
    // Items placed again, then the scroll buttons placed and shown to match.
    void SortAndCheck();
    int ClearTCtrlMap(ItemMap& items);
    int InertToTCtrlMap(Entry entry, ItemMap& items);
    ItemMap::iterator iFound(int id, ItemMap& items);

    // Items moved on the layout's axis by Scroll and SortTCtrl: an item outside the rows in
    // view stays hidden where it is and takes the moves it missed once it counts again (it
    // comes into view, is asked for, or the panel is shown or laid out whole).
    void SyncItem(TPanelItem& item) const;
    // Indexes of the items that may show with the items moved by (m_nMovedX, m_nMovedY), a row
    // (column) to spare on each side; false when the grid is not known.
    bool ItemsInView(size_t& lo, size_t& hi) const;
    // Places and clips the items from `from` on, as SortTCtrl does, when nothing moved since
    // the last whole layout; false when a whole layout is needed.
    bool PlaceFrom(size_t from);
    // Places the items from `from` on in the grid of the last whole layout and clips them.
    void PlaceItems(size_t from);

    bool OwnerHasWindow() const;
    void InvalidateOwner();
    // The button that drives repeat timer `which`, and the step it scrolls by.
    TCtrl* Button(int which);
    void StartRepeat(int which);
    void StopRepeat(int which);
    // The id and tips of "id;tips" as the id operations read it.
    static void ParseIdText(const char* text, int& id, CString& rest);
    int SetItemsEnabled(const char* text, int enable);
    void ShowButton(TCtrl& button, int show);
    // Both scroll buttons of the panel's layout.
    void ShowLayoutButtons(int show);
    void ReleaseItemPictures();

    ItemMap m_mapItems;
    std::unordered_set<int> m_setIds;  // the ids of m_mapItems
    // The grid of the last whole layout: cells per row (column), and the step between rows
    // (columns); 0 when not laid out since the settings changed.
    int m_nGridLines = 0;
    int m_nGridStep = 0;
    // The items' move since that layout, and the items placed and clipped by the last step:
    // every item outside [m_nSyncLo, m_nSyncHi) is hidden outside the panel (m_bSyncValid).
    int m_nMovedX = 0;
    int m_nMovedY = 0;
    size_t m_nSyncLo = 0;
    size_t m_nSyncHi = 0;
    bool m_bSyncValid = false;
    int m_nLeft = 0;
    int m_nTop = 0;
    int m_nRight = 0;
    int m_nBottom = 0;
    int m_nCellWidth = 128;
    int m_nCellHeight = 128;
    int m_nItemType = 2;
    int m_nIconAlign = 1;
    char m_szNormal[1024] = {};
    char m_szHover[1024] = {};
    char m_szPressed[1024] = {};
    TDialog* m_pOwner = nullptr;
    int m_nLayout = 0;
    int m_nStyle = 0;
    TCtrl m_btnUp;
    TCtrl m_btnDown;
    TCtrl m_btnLeft;
    TCtrl m_btnRight;
    char m_szFolder[1024] = {};
    char m_szTheme[1024] = {};
    UINT m_nTimer[4] = {};  // repeat timers, in TPanelButton order
    int m_nMaxWidth = 0;
    int m_nMaxHeight = 0;
    int m_bScrButtonVisible = 1;
    int m_nCtxHeight = 0;
    int m_nCtxWidth = 0;
    bool m_bBusy = false;
    std::unique_ptr<TFont> m_pFont;
    std::unique_ptr<TStrFormat> m_pStrFormat;
    // Item backgrounds (normal, hover, pressed), lent to every item control.
    CDC m_dcItem[3];
    CSize m_szItem[3];
    int m_nHSpace = 0;
    int m_nVSpace = 0;
};

}  // namespace veneer
