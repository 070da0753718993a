/*
 * Runs a list view through ANSI window messages and lays hyperlink child windows over chosen
 * cells. `cells_` mirrors the list as one vector of slots per row, where a null slot means plain
 * text. Inserting rows or columns and clearing the list change the control and this mirror
 * together, so a slot's indexes are also the list's. SetCellLink fills a slot, a scroll or a
 * header drag places the links again, and a click on a link comes in through OnMessage and goes on
 * to the list's own observers.
 */
#include "letterbox/ui/cell_list.h"

#include "veneer/draw.h"

namespace letterbox {

// The header is a child of the list, so its notifications arrive here directly, in ANSI or Unicode
// form. Scroll notifications go to the list's parent and only come back by reflection, hence the
// different macro.
BEGIN_MESSAGE_MAP(TCellListCtrl, CWnd)
    ON_NOTIFY(HDN_BEGINTRACKA, 0, OnBeginTrack)
    ON_NOTIFY(HDN_BEGINTRACKW, 0, OnBeginTrack)
    ON_NOTIFY(HDN_ENDTRACKA, 0, OnEndTrack)
    ON_NOTIFY(HDN_ENDTRACKW, 0, OnEndTrack)
    ON_NOTIFY_REFLECT(LVN_BEGINSCROLL, OnBeginScroll)
    ON_NOTIFY_REFLECT(LVN_ENDSCROLL, OnEndScroll)
END_MESSAGE_MAP()

TCellListCtrl::~TCellListCtrl() { DestroyCells(); }

// Unadvise comes first so that a link being torn down no longer reports to this list. The slot
// stays in its row, empty; callers erase it if the row or column goes too.
void TCellListCtrl::Drop(std::unique_ptr<THyperLink>& cell) {
    if (!cell) return;
    cell->Unadvise(this);
    if (cell->m_hWnd) {
        // Read while the window exists: the id cannot be asked for after DestroyWindow, and it
        // goes back to the pool only once no window uses it.
        const int id = cell->GetDlgCtrlID();
        cell->DestroyWindow();
        veneer::ReleaseTCtrlId(id);
    }
    cell.reset();
}

int TCellListCtrl::GetItemCount() const {
    return m_hWnd ? static_cast<int>(::SendMessageA(m_hWnd, LVM_GETITEMCOUNT, 0, 0)) : 0;
}

int TCellListCtrl::GetHeaderCount() const {
    if (!m_hWnd) return 0;
    HWND header = reinterpret_cast<HWND>(::SendMessageA(m_hWnd, LVM_GETHEADER, 0, 0));
    return header ? static_cast<int>(::SendMessageA(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

// Returns the row actually used, or -1. The control appends when `row` is past the end, so asking
// for 99 in a list of 3 gives 3, and the mirror must follow that index. The item's data starts at
// 0.
int TCellListCtrl::InsertItem(int row, const char* text, int image) {
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
    item.iItem = row;
    item.pszText = const_cast<char*>(text ? text : "");
    item.iImage = image;
    const int at = m_hWnd ? static_cast<int>(::SendMessageA(m_hWnd, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item))) : -1;
    if (at < 0) return -1;
    InsertCellRow(at);
    return at;
}

// `row` may equal the row count, which appends. The new row gets one empty slot for each column
// the header has now.
int TCellListCtrl::InsertCellRow(int row) {
    if (row < 0 || row > static_cast<int>(cells_.size())) return 0;
    std::vector<std::unique_ptr<THyperLink>> slots(static_cast<size_t>(GetHeaderCount()));
    cells_.insert(cells_.begin() + row, std::move(slots));
    return 1;
}

int TCellListCtrl::InsertColumn(int column, const char* heading, int format, int width, int subItem) {
    LVCOLUMNA col{};
    col.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    col.fmt = format;
    col.cx = width;
    col.pszText = const_cast<char*>(heading ? heading : "");
    col.iSubItem = subItem;
    const int at = m_hWnd ? static_cast<int>(::SendMessageA(m_hWnd, LVM_INSERTCOLUMNA, column, reinterpret_cast<LPARAM>(&col))) : -1;
    if (at < 0) return -1;
    InsertCellColumn(at);
    return at;
}

int TCellListCtrl::InsertCellColumn(int column) {
    // Without rows there is nothing to widen; later rows take their width from the header.
    if (cells_.empty()) return 1;
    if (column < 0 || column > static_cast<int>(cells_.front().size())) return 0;
    for (auto& row : cells_) row.insert(row.begin() + std::min<size_t>(column, row.size()), nullptr);
    return 1;
}

RECT TCellListCtrl::LabelRect(int row, int column) const {
    // The message reads its request from the rectangle, `left` as the part wanted and `top` as the
    // column, then overwrites it with the list's client coordinates, which child windows can use
    // as they are.
    RECT rc{LVIR_LABEL, column, 0, 0};
    ::SendMessageA(m_hWnd, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&rc));
    return rc;
}

int TCellListCtrl::DeleteColumn(int column) {
    const int result = m_hWnd ? static_cast<int>(::SendMessageA(m_hWnd, LVM_DELETECOLUMN, column, 0)) : 0;
    if (!cells_.empty() && column >= 0 && column < static_cast<int>(cells_.front().size())) {
        for (auto& row : cells_) {
            if (column >= static_cast<int>(row.size())) continue;
            Drop(row[column]);
            row.erase(row.begin() + column);
        }
        // The control has already closed the gap, so the rectangles read here are the new ones.
        // After deleting column 1, the link of column 2 sits in slot 1, moves to column 1's place
        // and gets "col" 1.
        for (size_t r = 0; r < cells_.size(); ++r)
            for (size_t c = column; c < cells_[r].size(); ++c) {
                THyperLink* cell = cells_[r][c].get();
                if (!cell) continue;
                const RECT rc = LabelRect(static_cast<int>(r), static_cast<int>(c));
                cell->MoveWindow(&rc, FALSE);
                cell->TSetInt("col", static_cast<int>(c));
                cell->RedrawWindow(nullptr, nullptr, RDW_ERASENOW | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_INVALIDATE);
            }
        if (m_hWnd) RedrawWindow(nullptr, nullptr, RDW_ERASENOW | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_INVALIDATE);
    }
    return result;
}

int TCellListCtrl::DeleteAllItems() {
    const int result = m_hWnd ? static_cast<int>(::SendMessageA(m_hWnd, LVM_DELETEALLITEMS, 0, 0)) : 0;
    DestroyCells();
    return result;
}

// Empties the mirror but not the control's rows; returns how many links were destroyed.
int TCellListCtrl::DestroyCells() {
    int n = 0;
    for (auto& row : cells_)
        for (auto& cell : row)
            if (cell) {
                Drop(cell);
                ++n;
            }
    cells_.clear();
    return n;
}

// Returns 0 for a negative index and -1 for a cell outside the list. A result of 1 does not prove
// that a link exists, since it also covers a cell without a slot and a failed window creation;
// CellAt tells.
int TCellListCtrl::SetCellLink(int row, int column, const char* text, int command) {
    if (row < 0 || column < 0) return 0;
    if (row >= GetItemCount() || column >= GetHeaderCount()) return -1;
    if (row >= static_cast<int>(cells_.size()) || column >= static_cast<int>(cells_.front().size())) return 1;
    if (column >= static_cast<int>(cells_[row].size())) return 1;
    auto& slot = cells_[row][column];
    // A cell that already has a link keeps its window and takes only the new text and command.
    if (slot) {
        slot->SetText(text);
        slot->TSetInt("cmd", command);
        return 1;
    }
    auto cell = std::make_unique<THyperLink>();
    const RECT rc = LabelRect(row, column);
    // The id is reserved before the window exists, so a failed creation must hand it back here;
    // otherwise Drop does.
    const int id = GenTCtrlId();
    // Made hidden and shown once set up: each setter would otherwise repaint it and the list.
    if (!cell->Create(text ? text : "", WS_CHILD | SS_CENTERIMAGE | SS_CENTER, rc, this, static_cast<UINT>(id))) {
        veneer::ReleaseTCtrlId(id);
        return 1;
    }
    cell->Advise(this);
    cell->SetTransparent(1);
    LOGFONTA font{};
    ::GetObjectA(GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
    cell->SetFont(font);
    // A COLORREF holds blue in its high byte, so this is pure blue.
    cell->SetTextColor(0xFF0000);
    cell->SetUnderline(1);
    cell->SetLink(1, 1);
    cell->SetLinkCursor(::LoadCursorA(nullptr, IDC_HAND));
    cell->ShowWindow(SW_SHOWNA);
    cell->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    cell->TSetInt("cmd", command);
    cell->TSetInt("row", row);
    cell->TSetInt("col", column);
    slot = std::move(cell);
    return 1;
}

// Text for a linked cell goes to the link alone, so GetItemText still returns what the list itself
// holds there.
int TCellListCtrl::SetCellText(int row, int column, const char* text) {
    if (THyperLink* cell = CellAt(row, column)) {
        cell->SetText(text);
        return 1;
    }
    return SetItemText(row, column, text);
}

THyperLink* TCellListCtrl::CellAt(int row, int column) const {
    if (row < 0 || column < 0 || row >= static_cast<int>(cells_.size())) return nullptr;
    const auto& r = cells_[row];
    return column < static_cast<int>(r.size()) ? r[column].get() : nullptr;
}

// `repaint` serves twice: MoveWindow repaints by it and InvalidateRect erases the background by
// it. The cell's area is invalidated either way.
void TCellListCtrl::RepositionCells(int repaint) {
    if (!m_hWnd) return;
    HWND header = reinterpret_cast<HWND>(::SendMessageA(m_hWnd, LVM_GETHEADER, 0, 0));
    RECT hr{};
    if (header) {
        ::GetWindowRect(header, &hr);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&hr), 2);
    }
    for (size_t r = 0; r < cells_.size(); ++r)
        for (size_t c = 0; c < cells_[r].size(); ++c) {
            THyperLink* cell = cells_[r][c].get();
            if (!cell || !cell->m_hWnd) continue;
            const RECT rc = LabelRect(static_cast<int>(r), static_cast<int>(c));
            // A row scrolled up behind the header would have its link drawn over the headings.
            // With a header ending at 20, a cell with top 3 is hidden and one with top 20 is
            // shown.
            if (header && rc.top < hr.bottom) {
                cell->ShowWindow(SW_HIDE);
                continue;
            }
            cell->MoveWindow(&rc, repaint);
            cell->ShowWindow(SW_SHOW);
            ::InvalidateRect(m_hWnd, &rc, repaint);
        }
}

// A nonzero result would forbid the drag.
void TCellListCtrl::OnBeginTrack(NMHDR*, LRESULT* result) { *result = 0; }
void TCellListCtrl::OnEndTrack(NMHDR*, LRESULT* result) {
    RepositionCells(1);
    *result = 0;
}
void TCellListCtrl::OnBeginScroll(NMHDR*, LRESULT* result) { *result = 0; }
void TCellListCtrl::OnEndScroll(NMHDR*, LRESULT* result) {
    RepositionCells(0);
    *result = 0;
}

int TCellListCtrl::OnMessage(UINT message, WPARAM, LPARAM lParam, void*) {
    // The list's own pointer goes along, so an observer of several lists can tell them apart.
    if (message == TMSG_CELL_CLICK) PostMsg(TMSG_CELL_CLICK, static_cast<WPARAM>(lParam), reinterpret_cast<LPARAM>(this));
    return 1;
}

BOOL TCellListCtrl::SetItemText(int row, int column, const char* text) {
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = const_cast<char*>(text ? text : "");
    return m_hWnd ? static_cast<BOOL>(::SendMessageA(m_hWnd, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item))) : FALSE;
}

// Holds at most 1023 bytes of text; anything longer is cut.
CString TCellListCtrl::GetItemText(int row, int column) const {
    char buffer[1024] = {};
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = sizeof(buffer);
    if (m_hWnd) ::SendMessageA(m_hWnd, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    return CString(buffer);
}

BOOL TCellListCtrl::SetItemData(int row, DWORD_PTR data) {
    LVITEMA item{};
    // With this mask alone, the row's text and image stay as they are.
    item.mask = LVIF_PARAM;
    item.iItem = row;
    item.lParam = static_cast<LPARAM>(data);
    return m_hWnd ? static_cast<BOOL>(::SendMessageA(m_hWnd, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item))) : FALSE;
}

// 0 means a failed read as well as data never set.
DWORD_PTR TCellListCtrl::GetItemData(int row) const {
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!m_hWnd || !::SendMessageA(m_hWnd, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return 0;
    return static_cast<DWORD_PTR>(item.lParam);
}

int TCellListCtrl::GetSelectionMark() const {
    return m_hWnd ? static_cast<int>(::SendMessageA(m_hWnd, LVM_GETSELECTIONMARK, 0, 0)) : -1;
}

// Moves only the mark from which a multiple selection starts; it selects no row.
void TCellListCtrl::SetSelectionMark(int row) {
    if (m_hWnd) ::SendMessageA(m_hWnd, LVM_SETSELECTIONMARK, 0, row);
}

// The zero mask replaces the whole set of extended styles, so to add one, combine it with
// GetExtendedStyle first. Returns the previous styles.
DWORD TCellListCtrl::SetExtendedStyle(DWORD style) {
    return m_hWnd ? static_cast<DWORD>(::SendMessageA(m_hWnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, style)) : 0;
}

DWORD TCellListCtrl::GetExtendedStyle() const {
    return m_hWnd ? static_cast<DWORD>(::SendMessageA(m_hWnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0)) : 0;
}

}  // namespace letterbox
