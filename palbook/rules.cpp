/*
 * Turns plain values into the buddy list's answers: rectangles for the notifier and the taskbar,
 * menu names and heights, ids read from typed text, web addresses and local file names. The
 * functions keep no state between calls, so they need no order, and input they can't use yields a
 * fallback such as 0, an empty string or "file" rather than an error. Some results are made to
 * feed others: TaskbarRect's empty rectangle selects PlaceNotifierRect's no-taskbar branch, and
 * ServicePage appends its path to an origin of the form WebOrigin returns.
 */
#include "palbook/rules.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "veneer/skin.h"

namespace palbook {

RECT PlaceNotifierRect(POINT cursor, const RECT& work, const RECT& bar, int listHeight) {
    const int W = work.right - work.left;
    const int H = work.bottom - work.top;
    // The list gets 70 pixels on top of its own height, so from a list height of 230 on the
    // notifier stays at 300.
    const int h = std::min(listHeight + 70, kNotifierMaxHeight);
    const int barWidth = bar.right - bar.left;
    const int barHeight = bar.bottom - bar.top;
    auto alongX = [&] {
        // 115 is half of kNotifierWidth, which centres the notifier on the pointer.
        int x = cursor.x - 115;
        // The clamp leaves 18 pixels at the far end: with W = 1920 and the pointer at 1900, x is
        // 1785, above 1680, and becomes 1672, so the right edge is 1902.
        if (x > W - 240) x = W - 248;
        return x;
    };
    auto alongY = [&] {
        int y = cursor.y - h / 2;
        if (y > H - h - 18) y = H - h - 18;
        return y;
    };
    // No taskbar (a desktop without one): by the work area's bottom-right corner, where the
    // notifier stands beside a taskbar at the bottom with the pointer at its right end.
    if (bar.right <= bar.left || bar.bottom <= bar.top) {
        const int x = work.left + W - 248, y = work.top + H - h;
        return RECT{x, y, x + kNotifierWidth, y + h};
    }
    int x = 0, y = 0;
    // Each matching case overrides the earlier ones.
    if (bar.top > 0 && bar.right == work.right) {  // at the bottom
        x = alongX();
        y = H - h;
    }
    if (bar.left > 0 && bar.bottom == work.bottom) {  // at the right
        x = W - kNotifierWidth;
        y = alongY();
    }
    if (bar.top == 0 && bar.right == work.right) {  // at the top
        x = alongX();
        y = barHeight;
    }
    if (bar.left == 0 && bar.bottom == work.bottom) {  // at the left
        x = barWidth;
        y = alongY();
    }
    return RECT{x, y, x + kNotifierWidth, y + h};
}

RECT TaskbarRect(const RECT& screen, const RECT& work) {
    // The first edge that differs wins: a screen 1080 high with a work area ending at 1040 gives
    // the strip from 1040 to 1080 across the full width.
    if (work.bottom < screen.bottom) return RECT{screen.left, work.bottom, screen.right, screen.bottom};
    if (work.top > screen.top) return RECT{screen.left, screen.top, screen.right, work.top};
    if (work.left > screen.left) return RECT{screen.left, screen.top, work.left, screen.bottom};
    if (work.right < screen.right) return RECT{work.right, screen.top, screen.right, screen.bottom};
    return RECT{0, 0, 0, 0};
}

const char* MenuNameFor(int friendId, int ownId, int groupId, int defaultGroup) {
    // Tested before the group, so the own row keeps its menu even inside the friends group.
    if (friendId == ownId) return "rslfmenu";
    return groupId == defaultGroup ? "rfrdmenu" : "rgrpmenu";
}

int MenuHeight(const std::string& name, int itemCount) {
    // "sysmenu" ignores the item count; for other menus five items give 5 * 29 + 4 = 149.
    return name == "sysmenu" ? 282 : itemCount * 29 + 4;
}

int SearchCommandId(const char* text) {
    if (!text) return 0;
    char name[1024] = {};
    int id = 0;
    // Needs at least one character before the first parenthesis: "bert(42)" gives 42, while "bert"
    // and "(42)" give 0. The width 1023 leaves room in the buffer for the NUL.
    if (std::sscanf(text, "%1023[^(](%d)", name, &id) != 2) return 0;
    return id > 0 ? id : 0;
}

int LeadingNumber(const char* text) {
    int number = 0;
    // A failed conversion leaves number at 0; "12ab" gives 12.
    if (text) std::sscanf(text, "%d", &number);
    return number;
}

std::string WebOrigin(const std::string& address) {
    // Only this copy is lowered for the scheme test; the origin returned keeps the address's own
    // case.
    std::string lower = address.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    size_t start = 0;
    if (lower.rfind("http://", 0) == 0) start = 7;
    else if (lower.rfind("https://", 0) == 0) start = 8;
    else return std::string();
    // Searching from start skips the scheme's slashes. Without a match end is npos and the whole
    // address is the origin.
    const size_t end = address.find_first_of("/?#", start);
    std::string origin = address.substr(0, end);
    if (origin.size() == start) return std::string();
    for (unsigned char c : origin)
        if (c <= ' ' || c == 0x7F || c == '\\' || c == '@') return std::string();
    return origin;
}

std::string ServicePage(int item, const std::string& origin, const std::string& sessionId) {
    const char* path = nullptr;
    switch (item) {
    case 1001: path = "/lmr/c8?sessionid=%s"; break;
    case 1002: path = "/lmr/c9?sessionid=%s"; break;
    case 1006: path = "/lmr/c11?sessionid=%s"; break;
    default: return std::string();
    }
    if (origin.empty()) return std::string();
    char tail[512] = {};
    std::snprintf(tail, sizeof(tail), path, sessionId.c_str());
    return origin + tail;
}

std::string QueryEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps bytes above 0x7F valid for isalnum and keeps ch >> 4 within the
    // table; UTF-8 text is encoded byte by byte, 0xE4 as "%E4".
    for (unsigned char ch : text) {
        if (std::isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~') {
            out += static_cast<char>(ch);
        } else {
            out += '%';
            out += kHex[ch >> 4];
            out += kHex[ch & 15];
        }
    }
    return out;
}

std::string SafeBaseName(const std::string& url) {
    // The query goes first, so a slash inside it can't be taken for the last separator.
    std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t cut = path.find_last_of("/\\");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (name.find_first_not_of('.') == std::string::npos) return "file";
    // No ".." at all (each pair becomes "_"), so no reading of the name climbs out of its folder;
    // written in one pass.
    std::string safe;
    for (unsigned char c : name) {
        if (c < ' ' || c == 0x7F || c == ':') continue;
        // Compares with the last character kept, so dots separated only by a dropped character
        // still count as a pair. "a...b" becomes "a_.b".
        if (c == '.' && !safe.empty() && safe.back() == '.') safe.back() = '_';
        else safe += static_cast<char>(c);
    }
    // Reached when every character was dropped, as with the name ":".
    if (safe.empty()) return "file";
    return safe;
}

std::string FaceExtension(const std::string& name) {
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return "png";
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* allowed : veneer::kFaceExtensions)
        if (ext == allowed) return ext;
    return "png";
}

}  // namespace palbook
