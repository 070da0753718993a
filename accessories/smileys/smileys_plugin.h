// smileys: the chat window's emoticon picker. A popup with a grid of up to 96 emoticons read
// from skins/expression/expression.xml, an animated preview of the one under the mouse and its
// name. A click reports the emoticon drawn in the clicked cell, by its id, and hides the picker.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "accessories/gifctrl/gif_ctrl.h"
#include "interfaces/keelson/keelson.h"
#include "platform/gfx/surface_ptr.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"

// To the creator: wParam the chosen emoticon's id (the number of its <id>.gif), lParam the picker.
#define TMSG_EXP_CHOSEN 459777
// From the grid to the picker: wParam the hovered emoticon's id, lParam its name (valid while
// the grid lives).
#define TMSG_EXP_HOVER 5136

inline constexpr UINT kExpressTemplate = 1000;
inline constexpr UINT kExpPnlTemplate = 1001;
inline constexpr int kExpCell = 24;
inline constexpr int kExpColumns = 12;
inline constexpr int kExpRows = 8;
inline constexpr int kExpCells = kExpColumns * kExpRows;
inline constexpr int kExpressWidth = 380;
inline constexpr int kExpressHeight = 256;
inline constexpr int kExpHoverNormal = 3025;
inline constexpr int kExpHoverOver = 3026;

struct tagEXP_ITEM {
    int id = -1;
    std::string name;
};

// A control its dialog places once.
class TExpCtrl : public veneer::TCtrl {};

class TExpPnl : public veneer::TDialog {
public:
    explicit TExpPnl(CWnd* parent);
    ~TExpPnl() override;

    BOOL OnInitDialog() override;
    // The emoticon drawn in cell `index` (column + row x 12), or null for an empty cell.
    const tagEXP_ITEM* ItemAt(int index) const {
        return index >= 0 && index < static_cast<int>(m_cells.size()) ? m_cells[static_cast<size_t>(index)] : nullptr;
    }
    int CellCount() const { return static_cast<int>(m_cells.size()); }
    void SetHoverState(int state) { m_nHoverState = state; }
    int HoverState() const { return m_nHoverState; }

protected:
    afx_msg void OnPaint();
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void LoadGrid();
    static int CellOf(CPoint point);

    std::vector<std::unique_ptr<tagEXP_ITEM>> m_items;  // in expression.xml order
    std::vector<const tagEXP_ITEM*> m_cells;            // cell -> the emoticon drawn there, or null
    platform::gfx::SurfacePtr m_grid;                   // 289 x 193: pictures and grid lines
    CRect m_rcGrid{0, 0, kExpCell * kExpColumns, kExpCell * kExpRows};
    CRect m_rcHover;
    int m_nHoverIndex = 0;
    int m_nHoverState = kExpHoverNormal;
};

class TDlgExpress : public veneer::TDialog {
public:
    explicit TDlgExpress(CWnd* owner);
    ~TDlgExpress() override;

    BOOL OnInitDialog() override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    // Places the picker's bottom edge 30 pixels above y, its left edge at x, on the screen.
    void Position(int x, int y);

    TExpPnl* Grid() const { return m_pGrid.get(); }
    TGifCtrl& Preview() { return m_preview; }
    int ShownId() const { return m_nShownId; }
    std::string Name() const {
        CString text;
        m_name.GetText(text);
        return std::string(text.GetString());
    }
    const veneer::TCtrl& CloseButton() const { return m_close; }

protected:
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void Hide();
    std::string m_strFolder;  // the program folder
    TExpCtrl m_sepV, m_sepH, m_name, m_custom, m_close, m_title;
    TGifCtrl m_preview;
    std::unique_ptr<TExpPnl> m_pGrid;
    int m_nShownId = 0;
    bool m_bHovered = false;
    UINT_PTR m_nTimer = 0;
    CCriticalSection m_csPreview;
};

class TSmileysPlugin : public TPlugin, public virtual corekit::TObject {
public:
    TSmileysPlugin(_HPLUGIN* h, const char* name, CWnd* parent);
    ~TSmileysPlugin() override;

    int PluginOnCallPlugin(const char* cmd, const char* arg, _HPLUGIN* h) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    TDlgExpress* Picker() const { return m_pPicker.get(); }

private:
    std::unique_ptr<TDlgExpress> m_pPicker;
};
