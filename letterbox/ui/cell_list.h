// A report list that can hold a link label in any cell and keeps those labels on their cells
// when a column is resized or the list scrolls. The cell table follows the list: a row of empty
// slots with each item, an empty slot in every row with each column. The list owns and observes
// the labels in its cells and passes their clicks on to its own observers.
#pragma once

#include <memory>
#include <vector>

#include "corekit/tobject.h"
#include "letterbox/ui/hyperlink.h"
#include "platform/afx/afxctrls.h"
#include "platform/afx/afxwin.h"
#include "platform/controls/edit.h"
#include "platform/controls/static.h"
#include "platform/controls/listview.h"

namespace letterbox {

class TCellListCtrl : public CWnd, public corekit::TObject {
public:
    TCellListCtrl() = default;
    ~TCellListCtrl() override;

    // The item with its text and image; -1 when the list refused it, else its index.
    int InsertItem(int row, const char* text, int image);
    int InsertCellRow(int row);
    // The column; -1 when the list refused it, else its index.
    int InsertColumn(int column, const char* heading, int format, int width, int subItem);
    int InsertCellColumn(int column);
    // LVM_DELETECOLUMN's answer; the column's cells go and later ones move one column left.
    int DeleteColumn(int column);
    int DeleteAllItems();
    // The number of cell controls deleted.
    int DestroyCells();
    // 0 for a negative row or column, -1 for one beyond the items or the header, else 1.
    int SetCellLink(int row, int column, const char* text, int command);
    int SetCellText(int row, int column, const char* text);
    void RepositionCells(int repaint);

    // The label in a cell, or null.
    THyperLink* CellAt(int row, int column) const;
    int CellRows() const { return static_cast<int>(cells_.size()); }

    // List operations the windows use.
    int GetItemCount() const;
    int GetHeaderCount() const;
    BOOL SetItemText(int row, int column, const char* text);
    CString GetItemText(int row, int column) const;
    BOOL SetItemData(int row, DWORD_PTR data);
    DWORD_PTR GetItemData(int row) const;
    int GetSelectionMark() const;
    void SetSelectionMark(int row);
    DWORD SetExtendedStyle(DWORD style);
    DWORD GetExtendedStyle() const;

    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;

protected:
    afx_msg void OnBeginTrack(NMHDR* nm, LRESULT* result);
    afx_msg void OnEndTrack(NMHDR* nm, LRESULT* result);
    afx_msg void OnBeginScroll(NMHDR* nm, LRESULT* result);
    afx_msg void OnEndScroll(NMHDR* nm, LRESULT* result);
    DECLARE_MESSAGE_MAP()

private:
    RECT LabelRect(int row, int column) const;
    void Drop(std::unique_ptr<THyperLink>& cell);

    std::vector<std::vector<std::unique_ptr<THyperLink>>> cells_;
};

}  // namespace letterbox
