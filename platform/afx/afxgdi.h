// The framework's drawing classes over the GDI handles: CGdiObject and its kinds, and CDC.
// FromHandle gives a temporary wrapper that the calling thread's table owns; it never deletes the
// handle, lives at least until DeleteTempGdiMaps (idle time) or the thread's end, and must not be
// kept beyond that.
#pragma once

#include "platform/base/cstring.h"
#include "platform/base/export.h"
#include "platform/base/geometry.h"
#include "platform/gfx/gdi.h"
#include "platform/gfx/icons.h"

// Wraps GDI handles in C++ objects, so that a pen, brush, font, bitmap, region or device context
// is deleted with the object holding it. The object kinds add creation calls and typed handle
// conversions to one shared handle field; the device context selects them and draws with them. The
// usual path is to create an object, select it, draw, select the previous object back, and only
// then let the new one go, because GDI must not lose an object that is still selected. Drawing
// state stays in the device context between calls, so code that borrows one has to restore what it
// changes.
PLATFORM_PUBLIC_BEGIN

class CDC;

class CGdiObject {
public:
    CGdiObject() noexcept = default;
    // Copying is ruled out because the destructor deletes the handle: two wrappers with the same
    // handle would delete it twice.
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;
    virtual ~CGdiObject();  // deletes the object it holds

    // Null means that nothing is held. The field is untyped and shared by the derived kinds, whose
    // conversions cast it without a check, so the handle stored here must match the class of the
    // wrapper.
    HGDIOBJ m_hObject = nullptr;

    operator HGDIOBJ() const noexcept { return m_hObject; }
    HGDIOBJ GetSafeHandle() const noexcept;  // null also through a null object pointer
    BOOL Attach(HGDIOBJ object);
    HGDIOBJ Detach() noexcept;
    BOOL DeleteObject();
    int GetObject(int size, LPVOID out) const;
    UINT GetObjectType() const;
    BOOL CreateStockObject(int index);
    // Leaves the object as it is; the result only tells whether a handle is held.
    BOOL UnrealizeObject() { return m_hObject != nullptr; }
    // Each derived kind hides this with a version of its own, so the class named in the call
    // decides the type of the wrapper returned.
    static CGdiObject* FromHandle(HGDIOBJ object);
};

class CPen : public CGdiObject {
public:
    CPen() noexcept = default;
    // A constructor returns no result, so a caller who must know whether the pen was made has to
    // look at m_hObject afterwards.
    CPen(int style, int width, COLORREF color);
    BOOL CreatePen(int style, int width, COLORREF color);
    BOOL CreatePenIndirect(const LOGPEN* pen);
    int GetLogPen(LOGPEN* pen) const;
    operator HPEN() const noexcept { return static_cast<HPEN>(m_hObject); }
    static CPen* FromHandle(HPEN pen);
};

class CBitmap;

class CBrush : public CGdiObject {
public:
    CBrush() noexcept = default;
    // A bare 0 fits this constructor and the bitmap one equally well and does not compile; write
    // black as RGB(0, 0, 0), which is already a COLORREF.
    explicit CBrush(COLORREF color);
    explicit CBrush(CBitmap* bitmap);
    BOOL CreateSolidBrush(COLORREF color);
    BOOL CreatePatternBrush(CBitmap* bitmap);
    BOOL CreateHatchBrush(int index, COLORREF color);
    BOOL CreateBrushIndirect(const LOGBRUSH* brush);
    // Takes an index such as COLOR_BTNFACE, not a colour. Both are integers, so the compiler won't
    // notice if one is passed for the other.
    BOOL CreateSysColorBrush(int index);
    int GetLogBrush(LOGBRUSH* brush) const;
    operator HBRUSH() const noexcept { return static_cast<HBRUSH>(m_hObject); }
    static CBrush* FromHandle(HBRUSH brush);
};

class CFont : public CGdiObject {
public:
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight,
                    BYTE italic, BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision,
                    BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily, LPCSTR face);
    BOOL CreateFontIndirect(const LOGFONTA* font);
    // Size in tenths of a point at 96 dpi.
    BOOL CreatePointFont(int pointSize, LPCSTR face, CDC* dc = nullptr);
    // The size travels in lfHeight, in tenths of a point: 90 means 9 points, which at 96 dpi is 90
    // * 96 / 720 = 12 pixels.
    BOOL CreatePointFontIndirect(const LOGFONTA* font, CDC* dc = nullptr);
    int GetLogFont(LOGFONTA* font) const;
    operator HFONT() const noexcept { return static_cast<HFONT>(m_hObject); }
    static CFont* FromHandle(HFONT font);
};

class CBitmap : public CGdiObject {
public:
    BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
    BOOL CreateBitmapIndirect(const BITMAP* bm);
    BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
    BOOL CreateDiscardableBitmap(CDC* dc, int width, int height);
    int GetBitmap(BITMAP* bm) const;
    CSize GetBitmapDimension() const;
    DWORD GetBitmapBits(DWORD size, LPVOID bits) const;
    DWORD SetBitmapBits(DWORD size, const void* bits);
    operator HBITMAP() const noexcept { return static_cast<HBITMAP>(m_hObject); }
    static CBitmap* FromHandle(HBITMAP bitmap);
};

class CRgn : public CGdiObject {
public:
    BOOL CreateRectRgn(int left, int top, int right, int bottom);
    BOOL CreateRectRgnIndirect(LPCRECT rect);
    BOOL CreateEllipticRgn(int left, int top, int right, int bottom);
    BOOL CreateEllipticRgnIndirect(LPCRECT rect);
    BOOL CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height);
    BOOL CreatePolygonRgn(const POINT* points, int count, int fillMode);
    // The points of all the polygons lie end to end in one array, and counts splits them: with
    // counts {3, 4} and polygons 2, points 0 to 2 form the first and 3 to 6 the second.
    BOOL CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons, int fillMode);
    BOOL CreateFromData(const XFORM* xform, int size, const RGNDATA* data);
    // The result goes into this region, which must already exist, if only as an empty rectangle.
    // An empty result is still a success and returns NULLREGION, so compare with ERROR to find a
    // failure.
    int CombineRgn(const CRgn* a, const CRgn* b, int mode);
    int CopyRgn(const CRgn* source);
    int OffsetRgn(int dx, int dy);
    int OffsetRgn(POINT offset);
    BOOL PtInRegion(int x, int y) const;
    BOOL PtInRegion(POINT pt) const;
    BOOL RectInRegion(LPCRECT rect) const;
    int GetRgnBox(LPRECT box) const;
    BOOL EqualRgn(const CRgn* other) const;
    void SetRectRgn(int left, int top, int right, int bottom);
    void SetRectRgn(LPCRECT rect);
    int GetRegionData(LPRGNDATA data, int size) const;
    operator HRGN() const noexcept { return static_cast<HRGN>(m_hObject); }
    static CRgn* FromHandle(HRGN region);
};

class CDC {
public:
    CDC() noexcept = default;
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;
    // A DC borrowed from a window has to be released, not deleted, so it must be detached before a
    // plain CDC holding it is destroyed.
    virtual ~CDC();  // deletes the DC it holds

    HDC m_hDC = nullptr;
    // Kept apart from m_hDC so that queries can go to another DC than the output. The inline
    // setters below change one handle each, so moving both takes two calls.
    HDC m_hAttribDC = nullptr;

    // Gives the output handle, so a CDC passed straight to a GDI function never stands for its
    // attribute DC.
    operator HDC() const noexcept { return m_hDC; }
    HDC GetSafeHdc() const noexcept;  // null also through a null object pointer
    static CDC* FromHandle(HDC dc);
    static void DeleteTempMap();

    BOOL Attach(HDC dc);
    HDC Detach() noexcept;
    virtual void SetAttribDC(HDC dc) { m_hAttribDC = dc; }
    virtual void SetOutputDC(HDC dc) { m_hDC = dc; }
    // Only forgets the handle; the DC itself lives on and remains the business of whoever supplied
    // it.
    virtual void ReleaseAttribDC() { m_hAttribDC = nullptr; }
    virtual void ReleaseOutputDC() { m_hDC = nullptr; }
    BOOL CreateCompatibleDC(CDC* dc);
    BOOL DeleteDC();
    virtual int SaveDC();
    // Takes the number that SaveDC returned and drops every later save as well: after saves 1, 2
    // and 3, restoring 1 also discards 2 and 3.
    virtual BOOL RestoreDC(int saved);
    int GetDeviceCaps(int index) const;

    // Selection: returns the previous object as a temporary wrapper (null on failure).
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    // The only virtual overload of SelectObject. A derived class that overrides it hides the other
    // overloads unless it brings them in with a using declaration.
    virtual CFont* SelectObject(CFont* font);
    CBitmap* SelectObject(CBitmap* bitmap);
    // GDI copies the region into the clip and hands back no previous one, so save the DC first if
    // the old clip is needed again.
    int SelectObject(CRgn* region);  // region kind, as SelectClipRgn
    CGdiObject* SelectObject(CGdiObject* object);
    HGDIOBJ SelectObject(HGDIOBJ object);
    // A stock object may be a pen, a brush or a font, hence the untyped result; select it back
    // through the CGdiObject overload.
    virtual CGdiObject* SelectStockObject(int index);
    CPen* GetCurrentPen() const;
    CBrush* GetCurrentBrush() const;
    CFont* GetCurrentFont() const;
    CBitmap* GetCurrentBitmap() const;

    // Attributes.
    COLORREF GetBkColor() const;
    virtual COLORREF SetBkColor(COLORREF color);
    int GetBkMode() const;
    int SetBkMode(int mode);
    COLORREF GetTextColor() const;
    virtual COLORREF SetTextColor(COLORREF color);
    UINT GetTextAlign() const;
    UINT SetTextAlign(UINT align);
    int GetStretchBltMode() const;
    int SetStretchBltMode(int mode);
    int GetPolyFillMode() const;
    int SetPolyFillMode(int mode);
    // The class has no matching getter, so keep the returned previous mode if it has to be put
    // back.
    int SetROP2(int mode);
    virtual int SetMapMode(int mode);
    CPoint SetBrushOrg(int x, int y);
    CPoint SetBrushOrg(POINT pt);
    CPoint GetBrushOrg() const;
    CPoint GetViewportOrg() const;
    // The virtual form; the POINT overload is not virtual, so a derived class changes the
    // behaviour here.
    virtual CPoint SetViewportOrg(int x, int y);
    CPoint SetViewportOrg(POINT pt);
    virtual CPoint OffsetViewportOrg(int dx, int dy);
    CPoint GetWindowOrg() const;
    CPoint SetWindowOrg(int x, int y);
    CPoint SetWindowOrg(POINT pt);

    // Clipping.
    virtual int GetClipBox(LPRECT rect) const;
    int SelectClipRgn(CRgn* region);
    // Combines the region with the current clip, for example RGN_AND to narrow it, where the form
    // without a mode replaces the clip.
    int SelectClipRgn(CRgn* region, int mode);
    // Can only shrink the clip. To widen it again, call SaveDC before and RestoreDC after.
    virtual int IntersectClipRect(int left, int top, int right, int bottom);
    int IntersectClipRect(LPCRECT rect);
    virtual int ExcludeClipRect(int left, int top, int right, int bottom);
    int ExcludeClipRect(LPCRECT rect);
    virtual int OffsetClipRgn(int dx, int dy);
    virtual BOOL PtVisible(int x, int y) const;
    BOOL PtVisible(POINT pt) const;
    virtual BOOL RectVisible(LPCRECT rect) const;

    // Lines and shapes.
    CPoint GetCurrentPosition() const;
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT pt);
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT pt);
    BOOL Polyline(const POINT* points, int count);
    BOOL Polygon(const POINT* points, int count);
    BOOL PolyPolygon(const POINT* points, const INT* counts, int polygons);
    // The right and bottom edges lie outside the shape: with 0, 0, 10, 10 in pixel units the last
    // column and row drawn are 9.
    BOOL Rectangle(int left, int top, int right, int bottom);
    BOOL Rectangle(LPCRECT rect);
    BOOL RoundRect(int left, int top, int right, int bottom, int width, int height);
    BOOL RoundRect(LPCRECT rect, POINT corner);
    BOOL Ellipse(int left, int top, int right, int bottom);
    BOOL Ellipse(LPCRECT rect);
    void FillRect(LPCRECT rect, CBrush* brush);
    void FrameRect(LPCRECT rect, CBrush* brush);
    void InvertRect(LPCRECT rect);
    // Drawn by XOR, so a second call with the same rectangle erases the first; draw and erase
    // calls must stay paired.
    void DrawFocusRect(LPCRECT rect);
    void FillSolidRect(LPCRECT rect, COLORREF color);
    // Takes a width and a height, unlike Rectangle: the area from (10, 10) to (30, 30) is passed
    // as 10, 10, 20, 20.
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    void Draw3dRect(LPCRECT rect, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
    BOOL FillRgn(CRgn* region, CBrush* brush);
    BOOL FrameRgn(CRgn* region, CBrush* brush, int width, int height);
    BOOL PaintRgn(CRgn* region);
    BOOL InvertRgn(CRgn* region);

    // Pixels and blits.
    COLORREF GetPixel(int x, int y) const;
    COLORREF GetPixel(POINT pt) const;
    COLORREF SetPixel(int x, int y, COLORREF color);
    COLORREF SetPixel(POINT pt, COLORREF color);
    BOOL SetPixelV(int x, int y, COLORREF color);
    BOOL PatBlt(int x, int y, int width, int height, DWORD rop);
    BOOL BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop);
    BOOL DrawIcon(int x, int y, HICON icon);
    BOOL DrawIcon(POINT pt, HICON icon);
    BOOL StretchBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc,
                    int srcWidth, int srcHeight, DWORD rop);
    // With AC_SRC_ALPHA the source colours must already be multiplied by their alpha: pure red at
    // alpha 128 is stored as red 128, not 255.
    BOOL AlphaBlend(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc,
                    int srcWidth, int srcHeight, BLENDFUNCTION blend);
    BOOL TransparentBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc,
                        int srcWidth, int srcHeight, UINT transparent);

    // Text.
    virtual BOOL TextOut(int x, int y, LPCSTR text, int length);
    BOOL TextOut(int x, int y, const CString& text);
    // When dx is given it supplies the advance for each character cell, so it needs an entry for
    // everything that length counts.
    virtual BOOL ExtTextOut(int x, int y, UINT options, LPCRECT rect, LPCSTR text, UINT length,
                            LPINT dx);
    BOOL ExtTextOut(int x, int y, UINT options, LPCRECT rect, const CString& text, LPINT dx);
    // The rectangle is writable because DT_CALCRECT stores the measured size in it and draws
    // nothing.
    virtual int DrawText(LPCSTR text, int length, LPRECT rect, UINT format);
    int DrawText(const CString& text, LPRECT rect, UINT format);
    // The text is writable because DT_MODIFYSTRING lets the shortened text with its ellipsis be
    // written back, so never pass a literal with that flag.
    virtual int DrawTextEx(LPSTR text, int length, LPRECT rect, UINT format,
                           LPDRAWTEXTPARAMS params);
    int DrawTextEx(const CString& text, LPRECT rect, UINT format, LPDRAWTEXTPARAMS params);
    CSize GetTextExtent(LPCSTR text, int length) const;
    CSize GetTextExtent(const CString& text) const;
    CSize GetOutputTextExtent(LPCSTR text, int length) const;
    CSize GetOutputTextExtent(const CString& text) const;
    BOOL GetTextMetrics(LPTEXTMETRICA metrics) const;
    BOOL GetOutputTextMetrics(LPTEXTMETRICA metrics) const;
    int GetTextFace(int count, LPSTR face) const;
    int GetTextFace(CString& face) const;
};

namespace platform::gfx {
// Frees the calling thread's temporary wrappers (CDC::FromHandle, CGdiObject::FromHandle); the
// message loop calls it when idle.
void DeleteTempGdiMaps();
}  // namespace platform::gfx

PLATFORM_PUBLIC_END
