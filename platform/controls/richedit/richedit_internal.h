// The rich edit's state object and the functions its source files share. Internal.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/controls/control_base.h"
#include "platform/controls/richedit/richedit_doc.h"

namespace platform::controls::richedit {

// Layout extents (pixels) saturate here: formats set by a program or read from a peer's RTF may
// hold any size, and sums of a few extents (a top, a line's y and height) must stay in an int.
constexpr long long kMaxExtent = 1 << 28;
inline int ClampExtent(long long v) { return static_cast<int>(v < -kMaxExtent ? -kMaxExtent : v > kMaxExtent ? kMaxExtent : v); }
// Fonts are made at most this many pixels high (1638 points, the largest size RTF gives).
constexpr long long kMaxFontPixels = 2184;

struct UndoRecord {
    LONG pos = 0;
    LONG inserted = 0;           // cells that the change put at pos
    std::vector<Cell> removed;   // cells it took away
    std::map<int32_t, std::shared_ptr<Object>> objects;  // objects among them
    LONG anchor = 0, caret = 0;  // the selection before
    bool typing = false;
};

struct State {
    HWND hwnd = nullptr;

    // Document.
    std::vector<Cell> cells;
    std::vector<Fmt> fmts{Fmt{}};
    std::vector<Para> paraFmts{Para{}};
    uint16_t defaultFmt = 0;
    uint16_t finalPara = 0;  // the format of the last paragraph (no '\r' ends it)
    std::map<int32_t, std::shared_ptr<Object>> objects;
    int32_t nextObject = 0;
    LONG Length() const { return static_cast<LONG>(cells.size()); }

    // Paragraphs and layout.
    std::vector<ParaLayout> paras{ParaLayout{}};
    std::vector<int> tops;        // paragraph tops in document pixels
    std::vector<int> firstLines;  // global index of each paragraph's first line
    size_t topsValid = 0;         // tops/firstLines are right below this paragraph
    int laidOutWidth = -1;        // the text width of the last layout pass
    bool noWrap = false;
    bool hasRect = false;
    RECT rect{};
    int yOffset = 0;
    int shownOffset = 0;  // the yOffset the window's pixels show (ScrollTo)
    std::vector<LONG> paintedObjects;  // what the last paint showed, told after EndPaint

    // Selection and input.
    LONG anchor = 0, caret = 0;
    int insertionFmt = -1;  // a format set on an empty selection, for what is typed next
    bool focused = false, tracking = false, hideSelection = false;
    platform::GbkCharJoiner typed;
    LONG limit = 32767;

    // Content changes for RichEditChangesSince: the last kJournalSize, the newest numbered
    // journalEnd.
    static constexpr size_t kJournalSize = 4096;
    std::deque<RichEditChange> journal;
    uint64_t journalEnd = 0;
    void Journal(LONG pos, LONG removed, LONG inserted);

    // Undo.
    std::vector<UndoRecord> undo, redo;
    size_t undoLimit = 100;
    bool openTyping = false;

    // Options and notifications.
    DWORD eventMask = 0;
    bool autoUrl = false;
    bool modified = false;
    bool contentChanged = false;
    int lastRequestedHeight = -1;
    COLORREF background = CLR_INVALID;  // CLR_INVALID: the system window colour
    HFONT font = nullptr;               // from WM_SETFONT (not owned)
    ComPtr<IRichEditOleCallback> callback;
    ComPtr<IRichEditOle> ole;  // handed out by EM_GETOLEINTERFACE; finds the control by window

    struct FontHandle {
        HFONT font = nullptr;
        FontHandle() = default;
        FontHandle(const FontHandle&) = delete;
        FontHandle& operator=(const FontHandle&) = delete;
        FontHandle(FontHandle&& o) noexcept : font(std::exchange(o.font, nullptr)) {}
        FontHandle& operator=(FontHandle&& o) noexcept {
            if (this != &o) reset(std::exchange(o.font, nullptr));
            return *this;
        }
        ~FontHandle() { reset(nullptr); }
        void reset(HFONT f);
        HFONT get() const { return font; }
        explicit operator bool() const { return font != nullptr; }
    };
    struct FontPair {
        FontHandle plain, link;
        int ascent[2] = {-1, -1};  // by link, measured once
        int descent[2] = {-1, -1};
    };
    std::vector<FontPair> fonts{1};

    uint16_t Intern(const Fmt& f);
    uint16_t InternPara(const Para& p);
    HFONT FontOf(uint16_t fmt, bool link);
    int AscentOf(uint16_t fmt, bool link, HDC dc);  // with the font selected in dc
    int DescentOf(uint16_t fmt, bool link, HDC dc);  // likewise
    bool IsLink(size_t cell) const;
    std::string Text(LONG a, LONG b, bool crlf) const;

    size_t ParaIndexOf(LONG cp) const;
    LONG ParaEnd(size_t pi) const;
    uint16_t ParaFmtOf(size_t pi) const;
    void SetParaFmt(size_t pi, uint16_t pf);
    void InvalidateTops(size_t pi);
    void Reparagraph(LONG a, LONG oldB, LONG newB);

    RECT FormatRect() const;
    // The format rectangle, asked for many times in one step (a change laid out, scrolled to,
    // its caret placed and its lines invalidated), is worked out once while a KeptFormatRect
    // lives: only where no code outside the control runs, which could resize the window or
    // show its scroll bar. What changes the bar itself forgets it (ForgetFormatRect).
    bool formatRectKept = false;
    mutable std::optional<RECT> keptFormatRect;
    void ForgetFormatRect() { keptFormatRect.reset(); }
    // The line width of a paragraph of that format in the format rectangle `fr`.
    int WrapWidthOf(const Para& pf, const RECT& fr) const;
    // Lays the paragraph out for the width of `fr`; `dc` is made when its text must be measured.
    void LayoutPara(size_t pi, std::optional<MeasureDc>& dc, const RECT& fr, bool multiline);
    void MeasurePara(ParaLayout& p, size_t n, HDC dc);
    void Layout();
    // What changes how the text measures (fonts, objects' sizes, links) lays every paragraph
    // out anew; a new text width (Rewrap) breaks the measured lines again.
    void InvalidateLayout() {
        for (auto& p : paras) p.valid = false;
        Rewrap();
    }
    void Rewrap() {
        topsValid = 0;
        repaintFrom = 0;
    }
    // The first paragraph whose content or layout changed since the view was last told to
    // repaint (AfterChange); SIZE_MAX: none recorded.
    size_t repaintFrom = SIZE_MAX;
    int ContentHeight();
    int LineCount();
    std::pair<size_t, size_t> LineOf(LONG cp);
    int GlobalLine(LONG cp);
    LONG LineStart(int line);
    int LineAtY(int docY);
    POINT PointOf(LONG cp);
    LONG CharFromPoint(POINT pt, bool* onText = nullptr);
    LONG CellAt(POINT pt);

    uint16_t Insertion() const;
    void Replace(LONG a, LONG b, std::vector<Cell> in, bool undoable, bool typing = false);
    void DetectUrls(LONG a, LONG b);
    bool UndoStep(bool isRedo);
    void ResetContent();

    void MeasureObject(Object& o);
    Cell ObjectCell(std::shared_ptr<Object> o);
    std::shared_ptr<Object> ObjectAt(LONG cp) const;
    ComPtr<IStorage> NewStorage();

    LONG SelMin() const { return std::min(anchor, caret); }
    LONG SelMax() const { return std::max(anchor, caret); }
};

std::vector<Cell> CellsFromText(std::string_view text, uint16_t fmt, uint16_t para);
// A face name into a LF_FACESIZE field: cut to whole characters, zero-terminated.
void CopyFace(char (&to)[LF_FACESIZE], std::string_view from);
void AppendCode(std::string& out, const Cell& c);

// Embedded pictures (richedit.cpp). A static picture object of `bitmap` (taken over) with a
// site and storage of the control; null when it cannot be made.
std::shared_ptr<Object> MakeStaticPicture(State& s, HBITMAP bitmap);
// The object's CF_BITMAP in a GDI medium that the caller releases; false, with nothing to
// release, when it offers none.
bool ObjectBitmap(const Object& o, STGMEDIUM* medium);

// RTF exchange (richedit_rtf.cpp).
rtf::Document ToRtf(State& s, LONG a, LONG b, bool objects);
// Cells for the pieces (objects made as static pictures, registered in s.objects).
std::vector<Cell> FromRtf(State& s, const rtf::Document& doc);
// The format of the document's last paragraph (the one no paragraph end closes).
uint16_t LastParaFormat(State& s, const rtf::Document& doc);

class KeptFormatRect {
public:
    explicit KeptFormatRect(State& s) : s_(s), outer_(!s.formatRectKept) { s_.formatRectKept = true; }
    ~KeptFormatRect() {
        if (!outer_) return;
        s_.formatRectKept = false;
        s_.ForgetFormatRect();
    }
    KeptFormatRect(const KeptFormatRect&) = delete;
    KeptFormatRect& operator=(const KeptFormatRect&) = delete;

private:
    State& s_;
    bool outer_;
};

// The IRichEditOle and client sites (richedit_ole.cpp).
ComPtr<IRichEditOle> MakeRichEditOle(HWND hwnd);
ComPtr<IOleClientSite> MakeClientSite(HWND hwnd);
State* StateFor(HWND hwnd);  // null when hwnd is not a live rich edit

// Window-level operations shared by the files (richedit_wnd.cpp).
void AfterChange(State& s, bool notify = true);
void SetSelection(State& s, LONG a, LONG b);
void ScrollCaret(State& s);

}  // namespace platform::controls::richedit
