// Rows of the report list views the forms show: columns, rows with a payload, cell texts and
// the selection.
#pragma once

#include <string>

#include "platform/controls/listview.h"

namespace poster::forms {

inline void AddColumn(HWND list, int width) {
    LVCOLUMNA col{};
    col.mask = LVCF_WIDTH;
    col.cx = width;
    int count = 0;
    while (SendMessageA(list, LVM_GETCOLUMNWIDTH, count, 0) > 0) ++count;
    SendMessageA(list, LVM_INSERTCOLUMNA, count, reinterpret_cast<LPARAM>(&col));
}

inline int RowCount(HWND list) { return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); }

inline int AddRow(HWND list, const std::string& text, LPARAM data) {
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = RowCount(list);
    item.pszText = const_cast<char*>(text.c_str());
    item.lParam = data;
    return static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
}

inline void SetCell(HWND list, int row, int sub, const std::string& text) {
    LVITEMA item{};
    item.iSubItem = sub;
    item.pszText = const_cast<char*>(text.c_str());
    SendMessageA(list, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
}

inline std::string CellText(HWND list, int row, int sub) {
    char text[2048] = {};
    LVITEMA item{};
    item.iSubItem = sub;
    item.pszText = text;
    item.cchTextMax = sizeof(text);
    SendMessageA(list, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    return text;
}

inline LPARAM RowData(HWND list, int row) {
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return item.lParam;
}

inline int SelectedRow(HWND list) {
    return static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

}  // namespace poster::forms
