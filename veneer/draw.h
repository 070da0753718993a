// Drawing helpers of the skinned UI library: GDI+ start-up, text measuring and rendering, memory
// DCs built from picture files, other DCs and strings, safe DC deletion, control ids, desktop
// drawing and window centring. Plain exported functions (stdcall).
//
// Memory DCs made here own the bitmap selected into them: it is released when the CDC is
// refilled by one of these functions or deleted with DeleteSafeDC, and, when the CDC deletes its
// DC by itself (destructor, DeleteDC), at the next sweep of orphaned bitmaps. Sizes are written
// to two-int records (width, height).
#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "platform/afx/afxgdi.h"
#include "platform/gfx/gdiplus/gdiplus.h"
#include "veneer/types.h"

namespace veneer {

// GDI+ string format of a caption or a measured text: StringFormatFlags bits, alignment
// (0 near, 1 centre, 2 far), trimming (StringTrimming). A new record is the controls' default
// {4100, 0, 3}: no wrap, no fit-black-box, near, ellipsis.
struct TStrFormat {
    int nFlags = 4100;
    int nAlign = 0;
    int nTrimming = 3;
};
static_assert(sizeof(TStrFormat) == 12, "TStrFormat is handed over by size");

// The GDI+ font style (bold, italic, underline bits) of a font record.
int FontStyleOf(const TFont& font);

// Gives a control id back to GenTCtrlId. Windowless controls (and windows numbered with
// GenTCtrlId) call it when they are destroyed; ids outside the range, -1, or ids not handed out
// are ignored. Freed ids are handed out again only once the range has been used up, so a fresh
// process still counts 100001, 100002, ...
void ReleaseTCtrlId(int id);

// A pool of control ids 100001..999999, in the order GenTCtrlId hands them out. Thread-safe.
// GenTCtrlId and ReleaseTCtrlId use one per process; tests make their own.
class TCtrlIdPool {
public:
    static constexpr int kFirst = 100001;
    static constexpr int kLast = 999999;

    int Next();  // -1 when every id is in use
    void Release(int id);

private:
    std::mutex lock_;
    int counter_ = kFirst - 1;
    std::vector<bool> inUse_ = std::vector<bool>(kLast - kFirst + 1, false);
    std::deque<int> freed_;  // oldest first, so a freed id rests as long as possible
};

// Selects `bitmap` into the memory DC `dc` and makes the DC its owner (see the note above).
// For helpers of the library that build their own memory DCs. Returns the previous selection,
// or null on failure (then the bitmap is deleted).
HGDIOBJ SelectOwnedBitmap(HDC dc, HBITMAP bitmap);

// The process-wide GDI+ start count (tests read it).
int GdiplusStartCount();

}  // namespace veneer

// flag 0: starts GDI+ on the first call; returns the count before the call. Other flags: 0.
int WINAPI VnrInitialize(int flag);
// Returns the count after the call; at exactly 0 empties the skin document cache and stops GDI+.
int WINAPI VnrUninitialize();

int WINAPI MeasureStr(HDC dc, const char* text, veneer::TFont* font, veneer::TStrFormat* format,
                      int size[2]);
// Source-over with constant `alpha` (0..255) and per-pixel source alpha; stretches when the
// sizes differ. 1 on success, 0 on failure (a null CDC counts as no DC).
int WINAPI AlphaDraw(CDC* dst, int x, int y, int width, int height, CDC* src, int srcX, int srcY,
                     int srcWidth, int srcHeight, int alpha);
// Draws the whole image into the rectangle with opacity (100 - percent) / 100, never below 0.
int WINAPI TransparentDraw(Gdiplus::Graphics* graphics, Gdiplus::Image* image, int x, int y,
                           int width, int height, int percent);

// Fills `out` with a memory DC holding the picture. A file that does not load leaves an empty DC,
// size 0 x 0, and returns 0 (callers that ignore the result still get the empty DC).
int WINAPI MkMemDCFromFile(const char* file, CDC* ref, CDC* out, int size[2]);
// The 32-bit DIB-section form; takes ownership of `image` when given, else loads the file.
int WINAPI MkDIBMemDCFromFile(const char* file, CDC* ref, CDC* out, int size[2],
                              Gdiplus::Image* image);
// Replaces the bitmap object's bitmap with a 32-bit DIB section of width x height.
int WINAPI MkMemDCByDIBSectionFromFile(CDC* ref, int width, int height, CBitmap* bitmap);
int WINAPI MkMemDCFromCopy(CDC* ref, CDC* src, int left, int top, int right, int bottom, CDC* out,
                           int size[2]);
int WINAPI ClipDC(CDC* src, int left, int top, int right, int bottom, CDC* out, int size[2]);
// 0 when the reference or its DC is missing or a size is negative (`out` untouched).
int WINAPI MkMemDCFromString(const char* text, int width, int height, CDC* ref, CDC* out,
                             veneer::TFont* font, veneer::TStrFormat* format);
// 1 for a null pointer or a CDC without a DC; else the result of deleting the DC.
int WINAPI DeleteSafeDC(CDC* dc);
// 100001, 100002, ... 999999, then freed ids (ReleaseTCtrlId); -1 when none is left.
int WINAPI GenTCtrlId();
int WINAPI DrawToDesktop(int x, int y, int width, int height, HDC src, int srcX, int srcY,
                         int srcWidth, int srcHeight);
// Centres the window on the primary screen, keeping its size, without repainting.
int WINAPI MkCenter(HWND hwnd);
