// The rich edit's document: one cell per character position (a code page 936 character, a
// paragraph end '\r' or an embedded object), interned character formats, paragraph formats
// carried by the paragraph ends, and the paragraphs with their cached layout. Internal to the
// control (richedit*.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/export.h"
#include "platform/controls/richedit/richedit.h"
#include "platform/controls/richedit/rtf.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::controls::richedit {

using platform::com::ComPtr;

struct Fmt {
    std::string face = "宋体";
    LONG height = 180;  // twips
    DWORD effects = CFE_AUTOCOLOR;  // CFE_* (bold, italic, underline, strike-out, link, auto colour)
    COLORREF color = 0;
    BYTE charSet = 134;  // GB2312_CHARSET
    BYTE pitchAndFamily = 0;
    LONG offset = 0;
    bool operator==(const Fmt&) const = default;
};

struct Para {
    WORD alignment = PFA_LEFT;
    LONG startIndent = 0, rightIndent = 0;  // twips
    LONG spaceBefore = 0, spaceAfter = 0;   // twips
    BYTE lineRule = 0;
    LONG lineSpacing = 0;  // twips or twentieths, by lineRule
    bool operator==(const Para&) const = default;
};

constexpr uint8_t kAutoLink = 1;  // marked by URL detection (kept apart from a CFE_LINK format)

struct Cell {
    // A byte, lead << 8 | trail, or the four bytes of a GB18030 sequence (first byte highest);
    // '\r' ends a paragraph.
    uint32_t code = 0;
    uint16_t fmt = 0;   // index into the format table
    uint16_t para = 0;  // '\r' only: index into the paragraph format table
    uint8_t flags = 0;
    int32_t obj = -1;   // >= 0: an embedded object (then code is ' ')
};

struct Object {
    ComPtr<IOleObject> ole;
    ComPtr<IStorage> storage;
    ComPtr<IOleClientSite> site;
    ComPtr<IViewObject> view;  // when the object draws itself
    CLSID clsid{};
    SIZEL extent{};  // HIMETRIC
    DWORD aspect = DVASPECT_CONTENT;
    DWORD flags = 0;
    DWORD user = 0;
    int width = 0, height = 0;  // pixels
};

// One display line of a paragraph: cells [start, end) of the paragraph (the '\r' is on the
// last line, past `end`).
struct Line {
    int32_t start = 0, end = 0;
    int y = 0, height = 0, ascent = 0;
    int width = 0, x = 0;  // x: the alignment shift
};

// The height above and below the baseline of the cells from `start` (relative to the
// paragraph) to the next such record.
struct RunExtent {
    int32_t start = 0;
    int ascent = 0, descent = 0;
};

struct ParaLayout {
    int32_t start = 0;  // first cell
    // The measures (w, extents) are right for the cells; false after a change of the text, its
    // formats or the fonts. A new width alone keeps them and breaks the lines again.
    bool valid = false;
    int wrapWidth = -1;
    int height = 0;
    std::vector<Line> lines;
    std::vector<int> x;  // per cell of the paragraph (and its '\r'): left edge in its line
    std::vector<int> w;  // per cell: advance
    std::vector<RunExtent> extents;  // in the order of the cells, the first at 0
};

}  // namespace platform::controls::richedit

PLATFORM_PUBLIC_END
