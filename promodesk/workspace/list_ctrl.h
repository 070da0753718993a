// The list control of the marketing pages: a header of column captions over a vertically
// scrolling stack of 40-pixel rows whose cells are controls (list_row.h). Three nested skinned
// dialogs: the list (header), the viewport (clips the rows, owns the scroll bar) and the row
// container (the rows; moved up and down inside the viewport to scroll).
//
// The row container is as tall as its rows, but it composes only the part the viewport shows:
// a paint never needs a picture taller than the viewport, whatever the number of rows.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/afx/afxwin.h"
#include "platform/afx/clists.h"
#include "promodesk/workspace/list_records.h"
#include "promodesk/workspace/list_row.h"
#include "veneer/tdialog.h"
#include "veneer/tips.h"

namespace promodesk {

constexpr UINT IDD_LIST_EMPTY = 4017;     // an empty child dialog
constexpr UINT IDD_LIST_VIEWPORT = 4016;  // a child dialog with the two scroll bars
constexpr UINT IDC_LIST_HSCROLL = 4031;
constexpr UINT IDC_LIST_VSCROLL = 4032;
constexpr int kListHeaderHeight = 28;
constexpr int kListMinColumn = 28;
constexpr int kListLineStep = 16;
constexpr DWORD kListThumbThrottleMs = 100;
// The row container's own message: make some cells of the rows near the viewport.
constexpr UINT kListRealiseAhead = 0x3402;
// Cells made ahead after each move: more than a wheel step brings into view on average (a
// 16-pixel step shows a new row of nine cells every two and a half steps), so the rows a
// scroll reaches are made already, and no step pays for a whole row.
constexpr int kListCellsAheadPerMove = 6;

// The position a vertical scroll message asks of `bar`: lines of `line` pixels, pages of `page`,
// the thumb at the bar's own 32-bit track position on lists taller than the message's 16 bits;
// false for a code that asks nothing.
bool ScrollTarget(CScrollBar& bar, UINT code, UINT pos, int line, int page, int* target);

class TDlgClipChildPnl;

class TDlgListItem : public veneer::TDialog {
public:
    TDlgListItem();
    ~TDlgListItem() override;

    BOOL OnInitDialog() override;
    int OnTLButtonDown(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnTRButtonDown(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnTLButtonDblClk(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnTDlgLButtonDown(UINT flags, CPoint point) override;
    int OnTTips(UINT_PTR show, LONG_PTR ctrl) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;
    // Mouse input reaches made rows only: the row under the pointer is made first.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    const std::vector<std::unique_ptr<TListRow>>& Rows() const { return m_rows; }
    TListRow* Selected() const { return m_pSelected; }
    TListRow* RowOfSerial(uint64_t serial) const;
    TDlgTips* Tips() const { return m_pTips.get(); }
    // Height of the last paint's picture (what a paint costs does not grow with the rows).
    int LastPaintHeight() const { return m_nLastPaintHeight; }
    int PaintCount() const { return m_nPaints; }

protected:
    afx_msg void OnPaint();
    afx_msg void OnDestroy();
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg LRESULT OnRealiseAhead(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    friend class TListCtrl;
    friend class TDlgClipChildPnl;

    TListRow* RowOf(LONG_PTR ctrl) const;
    // Shows the edit windows of the rows that meet [top, bottom) and hides the others. Only the
    // rows entering or leaving the band are touched, unless rows came or went since the last call.
    // Then queues the making of a few cells near the band (kListRealiseAhead).
    void ShowEditsIn(int top, int bottom);
    // Makes up to `budget` cells (0: all) of the rows within a page above and below
    // [top, bottom), nearest first.
    void RealiseNear(int top, int bottom, int budget);
    // Lets the cells of made rows more than two pages from [top, bottom) go (TListRow::Release).
    void ReleaseFar(int top, int bottom);
    void Select(TListRow* row);
    // Up, Down, Page Up, Page Down, Home and End move the selection, as a click outside the
    // cells moves it, and scroll it into view; false for another key or no rows.
    bool SelectByKey(UINT key);
    void DestroyRows();
    int ContentHeight() const { return m_rows.empty() ? 0 : m_rows.back()->GetRect().bottom; }

    std::vector<std::unique_ptr<TListRow>> m_rows;
    // The rows ShowEditsIn last put in view; every row is visited again once m_bRowsChanged.
    std::vector<TListRow*> m_rowsInView;
    // The rows with cells made: what ReleaseFar looks through, a few pages' worth.
    std::vector<TListRow*> m_rowsMade;
    bool m_bRowsChanged = true;
    int m_nViewTop = 0;
    int m_nViewBottom = 0;
    bool m_bAheadQueued = false;
    std::vector<int> m_aligns;
    int m_nRowWidth = 0;
    TListRow* m_pSelected = nullptr;
    CBrush m_brWhite;
    std::unique_ptr<TDlgTips> m_pTips;
    char m_szRowImage[260] = {};
    uint64_t m_nNextSerial = 1;
    int m_nLastPaintHeight = 0;
    int m_nPaints = 0;
};

class TDlgClipChildPnl : public veneer::TDialog {
public:
    TDlgClipChildPnl();
    ~TDlgClipChildPnl() override;

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    TDlgListItem& Items() { return m_items; }
    // Queues one relayout of the rows, unless one is queued already: it reads the rows as they
    // are when it runs, so it serves every change made before it.
    void QueueRelayout();
    CScrollBar& VScroll() { return m_sbVert; }
    int Applied() const { return m_nApplied; }

    // Back to the top with no rows.
    void ResetScroll();
    // Scrolls the least that shows the rows' band [top, bottom) (container coordinates) whole.
    void ScrollIntoView(int top, int bottom);
    // The whole rows the viewport shows.
    int RowsPerPage() const { return std::max(1, m_nPage / kListRowHeight); }

protected:
    afx_msg void OnDestroy();
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg BOOL OnMouseWheel(UINT flags, short delta, CPoint point);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg LRESULT OnRelayout(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    // Steps 3 to 5 of a scroll request. A thumb dragged moves the content at most every
    // kListThumbThrottleMs (`throttled`); a wheel notch or a key moves it at once.
    void ApplyRequest(int q, bool throttled = true);
    void MoveContent(int d);
    void UpdateScrollBar(int p);
    void ShowEditsInView();

    CScrollBar m_sbHorz;
    CScrollBar m_sbVert;
    TDlgListItem m_items;
    int m_nApplied = 0;
    int m_nPage = 0;
    int m_nLastRequested = -1;
    DWORD m_tLastMove = 0;
    bool m_bMoved = false;
    bool m_bRelayoutQueued = false;
};

class TListCtrl : public veneer::TDialog {
public:
    TListCtrl();
    ~TListCtrl() override;

    BOOL OnInitDialog() override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;

    // Pages observe the list through these (they hide corekit's): the list keeps its
    // observers, so that each row's events reach them from a sender that dies with the row.
    // An observer stops observing (Unadvise) before it is deleted, as pages do on teardown.
    int Advise(corekit::TObject* observer);
    int Unadvise(corekit::TObject* observer);

    int InsertColumn(int index, const char* caption, int width, int align);
    int SetHeaderBkImage(const char* path);
    TListRow* AddItem();
    int DeleteItem(int item);
    int DeleteAllItems();
    int GetItemCount() const;
    TListRow* GetItem(int item) const;
    int SetItemText(int item, int col, const char* text, BOOL grey);
    // Length of the text; -1 for a bad row and -2 for a bad column (never a length).
    int GetItemText(int item, int col, CString& text);
    int SetItemIcon(int item, int col, const char* path);
    // -1 for a bad row: 1 is a created label or check box.
    int SetItemLabel(int item, int col, const tagTLIST_LABEL* label);
    int SetItemCheck(int item, int col, const tagTLIST_CHECK* check);
    int SetItemChecked(int item, int col, int state);
    int AddItemImageButton(int item, int col, const tagTLIST_BUTTON* button);
    int AddItemTextButton(int item, int col, const tagTLIST_BUTTON* button);
    // 1 copied; 0 for anything else (bad row, column or button, absent data, null buffer),
    // the buffer then left empty.
    int GetItemButtonData(int item, int col, int button, char* buffer);
    int EnableItemButton(int item, int col, int button, BOOL enable);
    int ClearItemButtons(int item, int col);
    int SetItemTips(int item, int col, const char* text);
    void SetItemData(int item, void* data);
    void* GetItemData(int item) const;
    void SetItemParam(int item, int value);
    void SetItemString(int item, const char* text);
    int GetItemString(int item, char* buffer, int size) const;
    int SetItemImage(int item, const char* path);
    int SetItemBkImage(const char* path);

    // The parts, for tests and the pages' layout.
    TDlgClipChildPnl* Viewport() const { return m_pViewport.get(); }
    const std::vector<int>& ColumnWidths() const { return m_widths; }
    const std::vector<int>& ColumnAligns() const { return m_aligns; }
    veneer::TCtrl* HeaderCell(int col) const;

protected:
    afx_msg void OnDestroy();
    afx_msg void OnSize(UINT type, int cx, int cy);
    DECLARE_MESSAGE_MAP()

private:
    TDlgListItem* Items() const;
    bool ItemsLive() const;
    void LayoutHeader();

    std::vector<std::unique_ptr<veneer::TCtrl>> m_headers;
    std::vector<int> m_widths;
    std::vector<int> m_aligns;
    std::unique_ptr<TDlgClipChildPnl> m_pViewport;
    char m_szHeaderImage[260] = {};
    std::vector<corekit::TObject*> m_observers;
};

// Registers the list's dialog templates (done when the library loads; safe to repeat).
void RegisterListTemplates();

}  // namespace promodesk
