// The records through which list pages describe cells, and the list's observer messages.
// Records are read during the call only; texts are NUL-terminated code page 936.
#pragma once

#include <cstdint>

// List events a TListCtrl posts to its page; lParam is the TListRow.
#define TLM_BTNCLICK 9223     // wParam (cmd << 16) | button index
#define TLM_ITEMDBLCLK 9224   // wParam 0
#define TLM_LINKCLICK 9236    // wParam the link's cmd
#define TLM_CHECKCHANGE 9251  // wParam (column << 16) | new state
#define TLM_SELCHANGE 9267    // wParam 0
// The row container asks the viewport to lay the rows out again (also the viewport's own
// window message).
#define TLM_RELAYOUT 0x3401
// A list check box toggled: wParam the new state, lParam the check box.
#define TLM_CHECKTOGGLE 459795

struct tagTLIST_LABEL {
    char text[1024];
    int align;   // 1 left, 2 centre, 3 right; applied with flags bit 1
    int type;    // 1: clickable link
    int cmd;     // a link's command, reported by TLM_LINKCLICK
    int colour;  // COLORREF; applied with flags bit 2
    int flags;
    char tips[1024];
};

struct tagTLIST_CHECK {
    int cmd;
    int state;    // 0 clear, 1 checked
    int enabled;  // 0 or 1
};

struct tagTLIST_BUTTON {
    int cmd;
    int index;   // text buttons; image buttons pass -1
    int width;   // image buttons
    int height;  // image buttons
    char normal[260];
    char hover[260];
    char pressed[260];
    char spare[260];  // not read by the list
    char caption[260];
    char data[260];   // read back with GetCellButtonData
};

struct tagTLIST_EDIT {
    int readOnly;
    char text[1028];  // initial content, or the mask characters with the password flag
    int height;
    uint8_t password;
};

namespace promodesk {

// Cell kinds.
enum TListCellKind : int {
    TLC_EDIT = 1,
    TLC_TEXT = 2,
    TLC_BUTTONS = 3,
    TLC_PROGRESS = 4,
    TLC_LABEL = 5,
    TLC_CHECK = 6,
};

// Results of the list's operations by row and column.
enum TListResult : int {
    TLR_OK = 0,
    TLR_BAD_ROW = 1,
    TLR_BAD_COLUMN = 2,
    TLR_ROW_RANGE = 3,  // DeleteItem
    TLR_NOT_TEXT = 4,
    TLR_NOT_PROGRESS = 6,
    TLR_NOT_LABEL = 7,
    TLR_NOT_CHECK = 8,
};

}  // namespace promodesk
