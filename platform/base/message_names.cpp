/*
 * Turns message numbers into names for traces. A constant table covers the base's own messages,
 * and a registry behind a mutex lists the tables that MessageNameTable objects add while they
 * live. A look-up tries the constant table, then the added ones in the order they came, and falls
 * back to a formatted number. DescribeMessage builds its line on that look-up.
 */
#include "platform/base/message_names.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <mutex>

#include "platform/base/msgqueue.h"

namespace platform {

namespace {

// The messages of msgqueue.h (its aliases WM_MOUSEFIRST/WM_MOUSELAST left out).
constexpr MessageNameEntry kBaseNames[] = {
    PLATFORM_MESSAGE_NAME(WM_NULL),
    PLATFORM_MESSAGE_NAME(WM_CREATE),
    PLATFORM_MESSAGE_NAME(WM_DESTROY),
    PLATFORM_MESSAGE_NAME(WM_MOVE),
    PLATFORM_MESSAGE_NAME(WM_SIZE),
    PLATFORM_MESSAGE_NAME(WM_ACTIVATE),
    PLATFORM_MESSAGE_NAME(WM_SETFOCUS),
    PLATFORM_MESSAGE_NAME(WM_KILLFOCUS),
    PLATFORM_MESSAGE_NAME(WM_ENABLE),
    PLATFORM_MESSAGE_NAME(WM_SETTEXT),
    PLATFORM_MESSAGE_NAME(WM_GETTEXT),
    PLATFORM_MESSAGE_NAME(WM_GETTEXTLENGTH),
    PLATFORM_MESSAGE_NAME(WM_PAINT),
    PLATFORM_MESSAGE_NAME(WM_CLOSE),
    PLATFORM_MESSAGE_NAME(WM_QUIT),
    PLATFORM_MESSAGE_NAME(WM_ERASEBKGND),
    PLATFORM_MESSAGE_NAME(WM_SHOWWINDOW),
    PLATFORM_MESSAGE_NAME(WM_NCCREATE),
    PLATFORM_MESSAGE_NAME(WM_NCDESTROY),
    PLATFORM_MESSAGE_NAME(WM_NOTIFY),
    PLATFORM_MESSAGE_NAME(WM_KEYDOWN),
    PLATFORM_MESSAGE_NAME(WM_KEYUP),
    PLATFORM_MESSAGE_NAME(WM_CHAR),
    PLATFORM_MESSAGE_NAME(WM_SYSKEYDOWN),
    PLATFORM_MESSAGE_NAME(WM_SYSKEYUP),
    PLATFORM_MESSAGE_NAME(WM_SYSCHAR),
    PLATFORM_MESSAGE_NAME(WM_COMMAND),
    PLATFORM_MESSAGE_NAME(WM_SYSCOMMAND),
    PLATFORM_MESSAGE_NAME(WM_TIMER),
    PLATFORM_MESSAGE_NAME(WM_MOUSEMOVE),
    PLATFORM_MESSAGE_NAME(WM_LBUTTONDOWN),
    PLATFORM_MESSAGE_NAME(WM_LBUTTONUP),
    PLATFORM_MESSAGE_NAME(WM_LBUTTONDBLCLK),
    PLATFORM_MESSAGE_NAME(WM_RBUTTONDOWN),
    PLATFORM_MESSAGE_NAME(WM_RBUTTONUP),
    PLATFORM_MESSAGE_NAME(WM_RBUTTONDBLCLK),
    PLATFORM_MESSAGE_NAME(WM_MOUSEWHEEL),
    PLATFORM_MESSAGE_NAME(WM_SETREDRAW),
    PLATFORM_MESSAGE_NAME(WM_SYSCOLORCHANGE),
    PLATFORM_MESSAGE_NAME(WM_ACTIVATEAPP),
    PLATFORM_MESSAGE_NAME(WM_CANCELMODE),
    PLATFORM_MESSAGE_NAME(WM_SETCURSOR),
    PLATFORM_MESSAGE_NAME(WM_MOUSEACTIVATE),
    PLATFORM_MESSAGE_NAME(WM_GETMINMAXINFO),
    PLATFORM_MESSAGE_NAME(WM_SETFONT),
    PLATFORM_MESSAGE_NAME(WM_GETFONT),
    PLATFORM_MESSAGE_NAME(WM_QUERYDRAGICON),
    PLATFORM_MESSAGE_NAME(WM_WINDOWPOSCHANGING),
    PLATFORM_MESSAGE_NAME(WM_WINDOWPOSCHANGED),
    PLATFORM_MESSAGE_NAME(WM_COPYDATA),
    PLATFORM_MESSAGE_NAME(WM_STYLECHANGING),
    PLATFORM_MESSAGE_NAME(WM_STYLECHANGED),
    PLATFORM_MESSAGE_NAME(WM_GETICON),
    PLATFORM_MESSAGE_NAME(WM_SETICON),
    PLATFORM_MESSAGE_NAME(WM_NCCALCSIZE),
    PLATFORM_MESSAGE_NAME(WM_NCHITTEST),
    PLATFORM_MESSAGE_NAME(WM_NCPAINT),
    PLATFORM_MESSAGE_NAME(WM_NCACTIVATE),
    PLATFORM_MESSAGE_NAME(WM_GETDLGCODE),
    PLATFORM_MESSAGE_NAME(WM_NCMOUSEMOVE),
    PLATFORM_MESSAGE_NAME(WM_NCLBUTTONDOWN),
    PLATFORM_MESSAGE_NAME(WM_NCLBUTTONUP),
    PLATFORM_MESSAGE_NAME(WM_NCLBUTTONDBLCLK),
    PLATFORM_MESSAGE_NAME(WM_NCRBUTTONDOWN),
    PLATFORM_MESSAGE_NAME(WM_NCRBUTTONUP),
    PLATFORM_MESSAGE_NAME(WM_HSCROLL),
    PLATFORM_MESSAGE_NAME(WM_VSCROLL),
    PLATFORM_MESSAGE_NAME(WM_INITMENUPOPUP),
    PLATFORM_MESSAGE_NAME(WM_CTLCOLOREDIT),
    PLATFORM_MESSAGE_NAME(WM_CTLCOLORSTATIC),
    PLATFORM_MESSAGE_NAME(WM_MBUTTONDOWN),
    PLATFORM_MESSAGE_NAME(WM_MBUTTONUP),
    PLATFORM_MESSAGE_NAME(WM_MBUTTONDBLCLK),
    PLATFORM_MESSAGE_NAME(WM_CAPTURECHANGED),
    PLATFORM_MESSAGE_NAME(WM_ENTERSIZEMOVE),
    PLATFORM_MESSAGE_NAME(WM_EXITSIZEMOVE),
    PLATFORM_MESSAGE_NAME(WM_MOUSEHOVER),
    PLATFORM_MESSAGE_NAME(WM_MOUSELEAVE),
    PLATFORM_MESSAGE_NAME(WM_CUT),
    PLATFORM_MESSAGE_NAME(WM_COPY),
    PLATFORM_MESSAGE_NAME(WM_PASTE),
    PLATFORM_MESSAGE_NAME(WM_CLEAR),
    PLATFORM_MESSAGE_NAME(WM_UNDO),
    PLATFORM_MESSAGE_NAME(WM_PRINT),
    PLATFORM_MESSAGE_NAME(WM_PRINTCLIENT),
    PLATFORM_MESSAGE_NAME(WM_CTLCOLOR),
    PLATFORM_MESSAGE_NAME(WM_NEXTDLGCTL),
    PLATFORM_MESSAGE_NAME(WM_INITDIALOG),
    PLATFORM_MESSAGE_NAME(WM_CTLCOLORMSGBOX),
    PLATFORM_MESSAGE_NAME(WM_CTLCOLORLISTBOX),
    PLATFORM_MESSAGE_NAME(WM_CTLCOLORBTN),
    PLATFORM_MESSAGE_NAME(WM_CTLCOLORDLG),
    PLATFORM_MESSAGE_NAME(WM_CTLCOLORSCROLLBAR),
    PLATFORM_MESSAGE_NAME(WM_ENTERMENULOOP),
    PLATFORM_MESSAGE_NAME(WM_EXITMENULOOP),
};

// The spans do not own their entries: an array handed to a MessageNameTable has to stay in place
// for as long as that object lives.
struct Registry {
    std::mutex lock;
    std::vector<std::span<const MessageNameEntry>> tables;
};

Registry& TheRegistry() {
    // A static MessageNameTable reaches this in its constructor, so the registry is finished first
    // and destroyed later, and the table's destructor still finds it.
    static Registry registry;
    return registry;
}

// Walks the table from the front, so the first entry wins when a number appears twice; null means
// not found.
const char* Find(std::span<const MessageNameEntry> table, UINT msg) {
    auto it = std::find_if(table.begin(), table.end(), [msg](const MessageNameEntry& e) { return e.msg == msg; });
    return it != table.end() ? it->name : nullptr;
}

}  // namespace

// Names come from the tables for numbers below WM_USER and from arithmetic above it. A number
// below WM_USER that no table knows falls through to the hexadecimal form, so the result is not
// empty for an unknown message.
std::string MessageName(UINT msg) {
    if (msg < WM_USER) {
        // The base table is constant and needs no lock; it is also tried first, so an added table
        // cannot rename a base message.
        if (const char* name = Find(kBaseNames, msg)) return name;
        Registry& r = TheRegistry();
        // Held until the name has been copied into the returned string, so the library that owns
        // the table cannot take it out halfway.
        std::lock_guard<std::mutex> g(r.lock);
        for (auto table : r.tables)
            if (const char* name = Find(table, msg)) return name;
    }
    // The longest results fit: "WM_USER+" or "WM_APP+" with five digits, or "0x" with eight
    // hexadecimal digits, which is ten characters and the terminator.
    char text[24];
    // The first number of each range is written without an offset, so WM_USER + 0 reads "WM_USER"
    // and WM_USER + 5 reads "WM_USER+5". Numbers from 0xC000 up, where Windows puts registered
    // messages, are shown in hexadecimal with at least four digits.
    if (msg >= WM_USER && msg < WM_APP)
        std::snprintf(text, sizeof(text), msg == WM_USER ? "WM_USER" : "WM_USER+%u", msg - WM_USER);
    else if (msg >= WM_APP && msg < 0xC000)
        std::snprintf(text, sizeof(text), msg == WM_APP ? "WM_APP" : "WM_APP+%u", msg - WM_APP);
    else
        std::snprintf(text, sizeof(text), "0x%04X", msg);
    return text;
}

std::string DescribeMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    char handle[32];
    std::snprintf(handle, sizeof(handle), "hwnd=0x%" PRIxPTR " ", reinterpret_cast<uintptr_t>(hwnd));
    // With 64-bit values the text takes two labels of 10 characters and two numbers of up to 16
    // digits, 52 in all, plus the terminator.
    char params[64];
    std::snprintf(params, sizeof(params), " wParam=0x%" PRIxPTR " lParam=0x%" PRIxPTR, static_cast<uintptr_t>(wParam),
                  static_cast<uintptr_t>(lParam));
    return handle + MessageName(msg) + params;
}

// Goes to the end of the list, so tables registered earlier take precedence for a number both
// define.
MessageNameTable::MessageNameTable(std::span<const MessageNameEntry> entries) : entries_(entries) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    r.tables.push_back(entries_);
}

MessageNameTable::~MessageNameTable() {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    auto it = std::find_if(r.tables.begin(), r.tables.end(), [this](std::span<const MessageNameEntry> t) {
        // Spans have no comparison of their own, so a table is recognised by the address of its
        // first entry.
        return t.data() == entries_.data();
    });
    if (it != r.tables.end()) r.tables.erase(it);
}

namespace testing {

// Copies the entries under the lock, but each name is still a pointer into its library's table and
// is good only while that library stays loaded.
std::vector<MessageNameEntry> KnownMessageNames() {
    std::vector<MessageNameEntry> all(std::begin(kBaseNames), std::end(kBaseNames));
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    for (auto table : r.tables) all.insert(all.end(), table.begin(), table.end());
    return all;
}

}  // namespace testing

}  // namespace platform
