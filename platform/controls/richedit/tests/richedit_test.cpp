// The rich edit through the headless display: positions over code page 936 text, formats,
// undo, links and their notifications, streaming, embedded objects, the clipboard, scrolling
// and painting.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/afx/afxctrls.h"
#include "platform/base/codepage.h"
#include "platform/testing/headless_fixture.h"

namespace {

namespace hl = platform::ui::headless;
using platform::com::ComPtr;

constexpr UINT kId = 1225;

// The parent: records WM_NOTIFY and WM_COMMAND from the control; answers notifications with
// `answer` for the code in `answerCode`.
class Host : public CWnd {
public:
    Host() { CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 420, 320, nullptr, nullptr); }
    struct Note {
        UINT code;
        ENLINK link;
        REQRESIZE resize;
    };
    std::vector<Note> notes;
    std::vector<UINT> commands;
    UINT answerCode = 0;
    LRESULT answer = 0;

    int Count(UINT code) const {
        int n = 0;
        for (auto& x : notes) n += x.code == code;
        for (UINT c : commands) n += c == code;
        return n;
    }
    const Note* Last(UINT code) const {
        for (auto it = notes.rbegin(); it != notes.rend(); ++it)
            if (it->code == code) return &*it;
        return nullptr;
    }

protected:
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override {
        auto* h = reinterpret_cast<NMHDR*>(lParam);
        Note n{h->code, {}, {}};
        if (h->code == EN_LINK) n.link = *reinterpret_cast<ENLINK*>(lParam);
        if (h->code == EN_REQUESTRESIZE) n.resize = *reinterpret_cast<REQRESIZE*>(lParam);
        notes.push_back(n);
        *result = h->code == answerCode ? answer : 0;
        return TRUE;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (LOWORD(wParam) == kId) commands.push_back(HIWORD(wParam));
        return CWnd::OnCommand(wParam, lParam);
    }
};

// An object that draws a solid colour and records the messages DoVerb hands it.
class TestObject final : public platform::com::ComObjectOf<IOleObject, IViewObject> {
public:
    explicit TestObject(COLORREF color, int px = 24) : color_(color), px_(px) {}
    HRESULT SetClientSite(IOleClientSite* site) override {
        site_ = ComPtr<IOleClientSite>(site);
        return S_OK;
    }
    HRESULT GetClientSite(IOleClientSite** site) override {
        *site = ComPtr<IOleClientSite>(site_).Detach();
        return S_OK;
    }
    HRESULT Close(DWORD) override { return S_OK; }
    HRESULT DoVerb(LONG, MSG* msg, IOleClientSite*, LONG, HWND parent, LPCRECT) override {
        verbs.push_back(msg ? msg->message : 0);
        verbParent = parent;
        return S_OK;
    }
    HRESULT GetUserClassID(CLSID* clsid) override {
        *clsid = GUID{0x12345678, 1, 2, {1, 2, 3, 4, 5, 6, 7, 8}};
        return S_OK;
    }
    HRESULT SetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
    HRESULT GetExtent(DWORD, SIZEL* size) override {
        *size = {HimetricFromPixels(px_), HimetricFromPixels(px_)};
        return S_OK;
    }
    HRESULT Draw(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL, BOOL (*)(ULONG_PTR),
                 ULONG_PTR) override {
        HBRUSH b = CreateSolidBrush(color_);
        FillRect(dc, bounds, b);
        DeleteObject(b);
        return S_OK;
    }
    std::vector<UINT> verbs;
    HWND verbParent = nullptr;
    ComPtr<IOleClientSite> site_;

private:
    COLORREF color_;
    int px_;
};

// A callback that counts storages asked for; `fail` makes GetNewStorage throw.
class Callback final : public platform::com::ComObject<IRichEditOleCallback> {
public:
    HRESULT GetNewStorage(IStorage** storage) override {
        ++asked;
        if (fail) AfxThrowOleException(E_OUTOFMEMORY);
        return StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, storage);
    }
    HRESULT GetInPlaceContext(IOleInPlaceFrame**, IOleInPlaceUIWindow**, OLEINPLACEFRAMEINFO*) override { return S_OK; }
    HRESULT ShowContainerUI(BOOL) override { return S_OK; }
    HRESULT QueryInsertObject(CLSID*, IStorage*, LONG) override { return S_OK; }
    HRESULT DeleteObject(IOleObject*) override { return S_OK; }
    HRESULT QueryAcceptData(IDataObject*, CLIPFORMAT*, DWORD, BOOL, HGLOBAL) override { return S_OK; }
    HRESULT ContextSensitiveHelp(BOOL) override { return S_OK; }
    HRESULT GetClipboardData(CHARRANGE*, DWORD, IDataObject**) override { return E_NOTIMPL; }
    HRESULT GetDragDropEffect(BOOL, DWORD, DWORD*) override { return S_OK; }
    HRESULT GetContextMenu(WORD, IOleObject*, CHARRANGE*, HMENU*) override { return S_OK; }
    int asked = 0;
    bool fail = false;
};

ComPtr<IOleObject> StaticPicture(int w, int h, uint32_t argb) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h, argb);
    COleDataSource source;
    STGMEDIUM m{};
    m.tymed = TYMED_GDI;
    m.hBitmap = CreateBitmap(w, h, 1, 32, px.data());
    source.CacheData(CF_BITMAP, &m);
    FORMATETC fe{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
    ComPtr<IOleObject> out;
    OleCreateStaticFromData(source.GetDataObject(), IID_IOleObject, OLERENDER_FORMAT, &fe, nullptr, nullptr,
                            reinterpret_cast<void**>(out.Put()));
    return out;
}

DWORD AppendToString(DWORD_PTR cookie, LPBYTE buf, LONG cb, LONG* done) {
    reinterpret_cast<std::string*>(cookie)->append(reinterpret_cast<const char*>(buf), static_cast<size_t>(cb));
    *done = cb;
    return 0;
}

DWORD ReadFromString(DWORD_PTR cookie, LPBYTE buf, LONG cb, LONG* done) {
    auto* s = reinterpret_cast<std::string*>(cookie);
    LONG n = std::min<LONG>(cb, static_cast<LONG>(s->size()));
    std::memcpy(buf, s->data(), static_cast<size_t>(n));
    s->erase(0, static_cast<size_t>(n));
    *done = n;
    return 0;
}

class RichEditTest : public ::testing::Test {
protected:
    platform::testing::HeadlessDisplay display;
    Host host;
    CRichEditCtrl re;

    void SetUp() override {
        ASSERT_TRUE(AfxInitRichEdit2());
        ASSERT_TRUE(re.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN, CRect(10, 10, 310, 210),
                              &host, kId));
    }
    HWND h() const { return re.m_hWnd; }
    static void Pump() {
        for (int i = 0; i < 4; ++i) platform::ui::PumpPending();
    }
    std::string Range(LONG a, LONG b) {
        CString s;
        re.GetTextRange(a, b, s);
        return std::string(s.GetString(), static_cast<size_t>(s.GetLength()));
    }
    std::string All() { return Range(0, -1); }
    // Paints what is due, then the whole view again: the pixels that differ between the two
    // (0 when the view showed what a full repaint shows).
    size_t DifferFromFullRepaint() {
        UpdateWindow(host.m_hWnd);
        Pump();
        const std::vector<uint32_t> shown = hl::WindowPixels(host.m_hWnd);
        InvalidateRect(h(), nullptr, FALSE);
        UpdateWindow(host.m_hWnd);
        Pump();
        const std::vector<uint32_t> repainted = hl::WindowPixels(host.m_hWnd);
        if (shown.empty() || shown.size() != repainted.size()) return SIZE_MAX;
        size_t differ = 0;
        for (size_t k = 0; k < shown.size(); ++k) differ += shown[k] != repainted[k];
        return differ;
    }
    // A click that never pairs with the previous one into a double click.
    void Click(POINT p) {
        display.clock.Advance(2000);
        hl::Click(h(), p.x, p.y);
        Pump();
    }
    POINT At(LONG cp, int dy = 4) {
        CPoint p = re.PosFromChar(static_cast<UINT>(cp));
        return POINT{p.x + 2, p.y + dy};
    }
    LONG InsertObject(IOleObject* o, DWORD user = 0, LONG cp = REO_CP_SELECTION) { return InsertObjectIn(re, o, user, cp); }
    static LONG InsertObjectIn(CRichEditCtrl& edit, IOleObject* o, DWORD user = 0, LONG cp = REO_CP_SELECTION) {
        ComPtr<IRichEditOle> ole = ComPtr<IRichEditOle>::Adopt(edit.GetIRichEditOle());
        ComPtr<IOleClientSite> site;
        ole->GetClientSite(site.Put());
        REOBJECT reo{};
        reo.cbStruct = sizeof reo;
        reo.cp = cp;
        o->GetUserClassID(&reo.clsid);
        reo.poleobj = o;
        reo.polesite = site.Get();
        reo.dvaspect = DVASPECT_CONTENT;
        reo.dwUser = user;
        return ole->InsertObject(&reo);
    }
    LONG ObjectCount() { return ComPtr<IRichEditOle>::Adopt(re.GetIRichEditOle())->GetObjectCount(); }
    std::string StreamOut(int format) {
        std::string out;
        EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&out), 0, AppendToString};
        re.StreamOut(format, es);
        return out;
    }
    long StreamIn(int format, std::string text) {
        EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&text), 0, ReadFromString};
        return re.StreamIn(format, es);
    }
    DWORD EffectsOf(LONG a, LONG b, DWORD* mask = nullptr) {
        re.SetSel(a, b);
        CHARFORMAT2 cf{};
        DWORD m = re.GetSelectionCharFormat(cf);
        if (mask) *mask = m;
        return cf.dwEffects;
    }
};

// Positions count characters: a double-byte character and a paragraph end are one each.
TEST_F(RichEditTest, PositionsCountCharactersOverGbkText) {
    re.SetWindowText("中文ab\r\ncd文");
    EXPECT_EQ(re.GetTextLength(), 12);  // bytes, with "\r\n"
    EXPECT_EQ(re.GetTextLengthEx(GTL_NUMCHARS), 8);
    EXPECT_EQ(Range(1, 3), "文a");
    EXPECT_EQ(Range(4, 8), "\rcd文");
    EXPECT_EQ(re.GetLineCount(), 2);
    EXPECT_EQ(re.LineIndex(1), 5);
    EXPECT_EQ(re.LineFromChar(6), 1);
    EXPECT_EQ(re.LineLength(6), 3);
    re.SetSel(1, 3);
    EXPECT_EQ(std::string(re.GetSelText().GetString()), "文a");
    long a = 0, b = 0;
    re.SetSel(0, -1);
    re.GetSel(a, b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 8);
    // The edit control's packed form of the position messages works too.
    CPoint p = re.PosFromChar(6);
    auto packed = static_cast<DWORD>(SendMessageA(h(), EM_POSFROMCHAR, 6, 0));
    EXPECT_EQ(static_cast<short>(LOWORD(packed)), p.x);
    EXPECT_EQ(static_cast<short>(HIWORD(packed)), p.y);
    EXPECT_EQ(re.CharFromPos(CPoint(p.x + 1, p.y + 2)), 6);
    EXPECT_EQ(SendMessageA(h(), EM_CHARFROMPOS, 0, MAKELPARAM(p.x + 1, p.y + 2)), 6);
    char text[32] = {};
    GetWindowTextA(h(), text, sizeof text);
    EXPECT_STREQ(text, "中文ab\r\ncd文");
}

// A character GBK lacks, typed through the input method, is one character of four GB18030
// bytes: it reads back as itself, counts once and crosses RTF as Unicode.
TEST_F(RichEditTest, TypedCharactersGbkLacksStayWholeThroughEditsAndRtf) {
    const std::string smile = "😀";  // its four GB18030 bytes
    ASSERT_EQ(smile.size(), 4u);
    ::SetFocus(h());
    hl::Type(platform::Utf8ToCp936(reinterpret_cast<const char*>(u8"a😀中b")).c_str());
    Pump();
    EXPECT_EQ(platform::Cp936ToUtf8(All()), reinterpret_cast<const char*>(u8"a😀中b"));
    EXPECT_EQ(re.GetTextLengthEx(GTL_NUMCHARS), 4);
    EXPECT_EQ(re.GetTextLength(), 8);
    EXPECT_EQ(Range(1, 2), smile);

    const std::string rtf = StreamOut(SF_RTF);
    EXPECT_NE(rtf.find("\\u-10179 ?\\u-8704 ?"), std::string::npos) << rtf;
    re.SetWindowText("");
    StreamIn(SF_RTF, rtf);
    EXPECT_EQ(All(), "a" + smile + "中b");

    re.SetSel(2, 2);
    hl::KeyPress(VK_BACK);
    Pump();
    EXPECT_EQ(All(), "a中b");
    re.SetWindowText(("x" + smile).c_str());
    EXPECT_EQ(re.GetTextLengthEx(GTL_NUMCHARS), 2);
}

// Long paragraphs wrap at the formatting rectangle: after a blank for words, anywhere between
// double-byte characters; line starts and line lookups agree.
TEST_F(RichEditTest, LongParagraphsWrapAtTheFormatRectangle) {
    struct Case {
        std::string unit;
        bool breaksAfterBlank;
    } cases[] = {{"word ", true}, {"中文字", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        std::string text;
        for (int i = 0; i < 60; ++i) text += c.unit;
        re.SetWindowText(text.c_str());
        int lines = re.GetLineCount();
        EXPECT_GT(lines, 2);
        LONG unitChars = static_cast<LONG>(c.breaksAfterBlank ? c.unit.size() : c.unit.size() / 2);
        int unitWidth = re.PosFromChar(static_cast<UINT>(unitChars)).x - re.PosFromChar(0).x;
        for (int l = 1; l < lines; ++l) {
            int start = re.LineIndex(l);
            ASSERT_GT(start, re.LineIndex(l - 1));
            EXPECT_EQ(re.LineFromChar(start), l);
            EXPECT_EQ(re.LineFromChar(start - 1), l - 1);
            if (c.breaksAfterBlank) {
                EXPECT_EQ(Range(start - 1, start), " ");
            }
            EXPECT_LT(re.PosFromChar(static_cast<UINT>(start - 1)).x, 300);
            // Lines are filled: one more unit would not have fitted.
            EXPECT_GT(re.PosFromChar(static_cast<UINT>(start - 1)).x + unitWidth, 299);
            EXPECT_GT(re.PosFromChar(static_cast<UINT>(start)).y, re.PosFromChar(static_cast<UINT>(start - 1)).y);
        }
    }
    // Narrower window, more lines.
    int wide = re.GetLineCount();
    re.MoveWindow(10, 10, 150, 200);
    EXPECT_GT(re.GetLineCount(), wide);
}

// A resize re-wraps exactly when the text width changes: a new height keeps every line, and
// a width changed and changed back gives the first wrapping again.
TEST_F(RichEditTest, ResizesReWrapOnlyForANewWidth) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "word ";
    re.SetWindowText((text + "\r" + text).c_str());
    re.MoveWindow(10, 10, 300, 200);
    const int at300 = re.GetLineCount();
    const LONG secondLine = re.LineIndex(1);
    struct Case {
        int width, height;
        bool sameLines;
    };
    // Tall enough throughout that no scroll bar comes and takes width.
    const Case cases[] = {{300, 250, true}, {300, 450, true}, {150, 450, false}, {300, 300, true}, {600, 300, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        re.MoveWindow(10, 10, c.width, c.height);
        if (c.sameLines) {
            EXPECT_EQ(re.GetLineCount(), at300);
            EXPECT_EQ(re.LineIndex(1), secondLine);
        } else {
            EXPECT_NE(re.GetLineCount(), at300);
        }
    }
}

// A new width breaks the lines again from the measures kept since the text was last changed:
// after widths that bring and take away the scroll bar, with text and formats changed between
// them, the view must hold the very lines, places and click targets of a control filled once
// at its final width; a click far down, reached by the keyboard, lands where it does there.
TEST_F(RichEditTest, ResizedViewLaysOutAsOneMadeAtItsWidth) {
    host.MoveWindow(0, 0, 900, 320);
    CHARFORMAT2 big{};
    big.cbSize = sizeof big;
    big.dwMask = CFM_SIZE | CFM_BOLD;
    big.yHeight = 320;
    big.dwEffects = CFE_BOLD;
    auto fill = [&](CRichEditCtrl& c, int stage) {
        if (stage == 0) {
            std::string text;
            for (int i = 0; i < 30; ++i)
                text += "line " + std::to_string(i) + " words that wrap 中文字样 at narrow widths " +
                        std::string(static_cast<size_t>(i % 7) * 4, 'x') + "\r\n";
            c.SetWindowText(text.c_str());
        } else if (stage == 1) {  // a larger font over one paragraph, an object in another
            c.SetSel(200, 230);
            c.SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&big));
            c.SetSel(400, 400);
            ComPtr<IOleObject> picture = StaticPicture(40, 40, 0xFFFF0000);
            InsertObjectIn(c, picture.Get());
        } else {  // text put in the middle of a paragraph
            c.SetSel(700, 700);
            c.ReplaceSel("inserted words 插入的 ");
        }
    };
    struct Step {
        int width, height, stage;  // stage: what is done to the text after the resize (-1: nothing)
    };
    // At 400 x 1000 all fits and the scroll bar goes; at the others it shows.
    const Step steps[] = {{300, 200, 1}, {170, 200, -1}, {400, 1000, 2}, {230, 200, -1}, {100, 1000, -1}, {260, 250, -1}};
    fill(re, 0);
    for (const Step& step : steps) {
        re.MoveWindow(10, 10, step.width, step.height);
        Pump();
        if (step.stage >= 0) fill(re, step.stage);
        SCOPED_TRACE(std::to_string(step.width) + " x " + std::to_string(step.height));
        CRichEditCtrl fresh;
        ASSERT_TRUE(fresh.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN,
                                 CRect(450, 10, 450 + step.width, 10 + step.height), &host, kId + 1));
        // The same document in one piece, measured once at this width.
        std::string rtf = StreamOut(SF_RTF);
        EDITSTREAM in{reinterpret_cast<DWORD_PTR>(&rtf), 0, ReadFromString};
        fresh.StreamIn(SF_RTF, in);
        Pump();
        ASSERT_EQ(re.GetLineCount(), fresh.GetLineCount());
        for (int l = 0; l < re.GetLineCount(); ++l) {
            const int start = re.LineIndex(l);
            ASSERT_EQ(start, fresh.LineIndex(l)) << "line " << l;
            // Places in the document: the views may be scrolled differently.
            const CPoint a = re.PosFromChar(static_cast<UINT>(start)), b = fresh.PosFromChar(static_cast<UINT>(start));
            EXPECT_EQ(a.x, b.x) << "line " << l;
            EXPECT_EQ(a.y - re.PosFromChar(0).y, b.y - fresh.PosFromChar(0).y) << "line " << l;
        }
        // To the end by the keyboard, then a click on the third line from the bottom of the view.
        std::vector<long> landed;
        for (CRichEditCtrl* c : {&re, &fresh}) {
            CRect client;
            c->GetClientRect(&client);
            display.clock.Advance(2000);
            hl::Click(c->m_hWnd, 5, 5);
            Pump();  // the focus moves before the keys arrive
            ASSERT_EQ(::GetFocus(), c->m_hWnd);
            hl::KeyDown(VK_CONTROL);
            hl::KeyPress(VK_END);
            hl::KeyUp(VK_CONTROL);
            Pump();
            const int shown = c->GetFirstVisibleLine();
            const CPoint lineAt = c->PosFromChar(static_cast<UINT>(c->LineIndex(c->GetLineCount() - 3)));
            display.clock.Advance(2000);
            hl::Click(c->m_hWnd, std::min<int>(lineAt.x + 60, client.right - 20), lineAt.y + 3);
            Pump();
            long a = 0, b = 0;
            c->GetSel(a, b);
            EXPECT_EQ(a, b);
            landed.push_back(a);
            landed.push_back(shown);
        }
        EXPECT_EQ(landed[0], landed[2]);  // the same character
        EXPECT_EQ(landed[1], landed[3]);  // the same first line shown
        EXPECT_GT(landed[0], re.LineIndex(re.GetLineCount() - 4));
        fresh.DestroyWindow();
        Pump();
    }
}

TEST_F(RichEditTest, ReplaceSelectionAndUndoGroupsTyping) {
    re.SetWindowText("hello world");
    re.SetSel(6, 11);
    re.ReplaceSel("中国", TRUE);
    EXPECT_EQ(All(), "hello 中国");
    EXPECT_TRUE(re.CanUndo());
    re.SetFocus();
    hl::Type("abc");
    Pump();
    EXPECT_EQ(All(), "hello 中国abc");
    EXPECT_TRUE(re.Undo());  // the typed run is one step
    EXPECT_EQ(All(), "hello 中国");
    EXPECT_TRUE(re.Undo());
    EXPECT_EQ(All(), "hello world");
    EXPECT_FALSE(re.CanUndo());
    EXPECT_TRUE(re.Redo());
    EXPECT_EQ(All(), "hello 中国");
    re.ReplaceSel("x", FALSE);  // not undoable: the buffer is emptied
    EXPECT_FALSE(re.CanUndo());
}

TEST_F(RichEditTest, CharFormatsBySelectionWordAndAll) {
    re.SetWindowText("one two three");
    CHARFORMAT cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_BOLD | CFM_COLOR | CFM_SIZE | CFM_FACE;
    cf.dwEffects = CFE_BOLD;
    cf.crTextColor = RGB(200, 0, 0);
    cf.yHeight = 240;
    std::strcpy(cf.szFaceName, "黑体");
    re.SetSel(4, 7);
    ASSERT_TRUE(re.SetSelectionCharFormat(cf));

    CHARFORMAT2 got{};
    re.SetSel(4, 7);
    DWORD mask = re.GetSelectionCharFormat(got);
    EXPECT_TRUE(got.dwEffects & CFE_BOLD);
    EXPECT_FALSE(got.dwEffects & CFE_AUTOCOLOR);
    EXPECT_EQ(got.crTextColor, RGB(200, 0, 0));
    EXPECT_EQ(got.yHeight, 240);
    EXPECT_STREQ(got.szFaceName, "黑体");
    EXPECT_TRUE(mask & CFM_BOLD);
    // Over mixed text the differing fields leave the mask.
    EffectsOf(2, 6, &mask);
    EXPECT_FALSE(mask & CFM_BOLD);
    EXPECT_FALSE(mask & CFM_FACE);
    EXPECT_FALSE(EffectsOf(0, 3) & CFE_BOLD);

    // SCF_WORD with an empty selection takes the word around the caret.
    CHARFORMAT italic{};
    italic.cbSize = sizeof italic;
    italic.dwMask = CFM_ITALIC;
    italic.dwEffects = CFE_ITALIC;
    re.SetSel(10, 10);
    ASSERT_TRUE(re.SetWordCharFormat(italic));
    EXPECT_TRUE(EffectsOf(8, 13) & CFE_ITALIC);
    EXPECT_FALSE(EffectsOf(4, 7) & CFE_ITALIC);

    // SCF_ALL reaches everything.
    CHARFORMAT under{};
    under.cbSize = sizeof under;
    under.dwMask = CFM_UNDERLINE;
    under.dwEffects = CFE_UNDERLINE;
    SendMessageA(h(), EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&under));
    EXPECT_TRUE(EffectsOf(0, 13) & CFE_UNDERLINE);

    // A wrong size is refused.
    cf.cbSize = 12;
    EXPECT_EQ(SendMessageA(h(), EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&cf)), 0);
}

TEST_F(RichEditTest, ParagraphFormatApplies) {
    re.SetWindowText("a\rb\rc");
    re.SetSel(2, 3);
    PARAFORMAT2 pf{};
    pf.dwMask = PFM_ALIGNMENT | PFM_LINESPACING;
    pf.wAlignment = PFA_CENTER;
    pf.bLineSpacingRule = 2;
    ASSERT_TRUE(re.SetParaFormat(pf));
    PARAFORMAT2 got{};
    re.SetSel(2, 2);
    re.GetParaFormat(got);
    EXPECT_EQ(got.wAlignment, PFA_CENTER);
    re.SetSel(0, 0);
    re.GetParaFormat(got);
    EXPECT_EQ(got.wAlignment, PFA_LEFT);
    // Double spacing makes the middle line taller than the first.
    EXPECT_GT(re.PosFromChar(4).y - re.PosFromChar(2).y, re.PosFromChar(2).y - re.PosFromChar(0).y);
    EXPECT_GT(re.PosFromChar(2).x, re.PosFromChar(0).x);  // centred
}

TEST_F(RichEditTest, AutoUrlDetectionMarksAddressesAsLinks) {
    SendMessageA(h(), EM_AUTOURLDETECT, 1, 0);
    struct Case {
        const char* text;
        LONG a, b;
        bool link;
    } cases[] = {
        {"see http://a.example/x ok", 4, 22, true},
        {"go https://b.example.", 3, 20, true},
        {"at www.example.com now", 3, 18, true},
        {"mail mailto:me@example.com", 5, 26, true},
        {"get ftp://files.example/a", 4, 25, true},
        {"plain words here", 0, 5, false},
        {"中文http://x.example", 2, 18, true},  // double-byte text does not belong to the address
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        re.SetWindowText(c.text);
        EXPECT_EQ(static_cast<bool>(EffectsOf(c.a, c.b) & CFE_LINK), c.link);
        if (c.link && c.b < re.GetTextLengthEx(GTL_NUMCHARS)) {
            EXPECT_FALSE(EffectsOf(c.b, c.b + 1) & CFE_LINK);
        }
    }
    // Typed text is checked as it comes.
    re.SetWindowText("");
    re.SetFocus();
    hl::Type("x www.typed.example y");
    Pump();
    EXPECT_TRUE(EffectsOf(2, 19) & CFE_LINK);
    EXPECT_FALSE(EffectsOf(0, 1) & CFE_LINK);
}

TEST_F(RichEditTest, LinkClickSendsEnLinkOnlyWithTheMask) {
    SendMessageA(h(), EM_AUTOURLDETECT, 1, 0);
    re.SetWindowText("see http://a.example/x ok");
    Click(At(8));
    EXPECT_EQ(host.Count(EN_LINK), 0);

    re.SetEventMask(ENM_LINK);
    Click(At(8));
    const Host::Note* n = host.Last(EN_LINK);
    ASSERT_NE(n, nullptr);
    bool sawDown = false;
    for (auto& note : host.notes)
        if (note.code == EN_LINK && note.link.msg == WM_LBUTTONDOWN) {
            sawDown = true;
            EXPECT_EQ(note.link.chrg.cpMin, 4);
            EXPECT_EQ(note.link.chrg.cpMax, 22);
            EXPECT_EQ(note.link.nmhdr.idFrom, kId);
        }
    EXPECT_TRUE(sawDown);
    // A click beside the link says nothing.
    host.notes.clear();
    Click(At(1));
    EXPECT_EQ(host.Count(EN_LINK), 0);

    // A recorded link range (CFE_LINK set by a program) reports its own range.
    re.SetWindowText("打开文件夹 end");
    re.SetSel(0, 5);
    CHARFORMAT cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_LINK;
    cf.dwEffects = CFE_LINK;
    re.SetSelectionCharFormat(cf);
    re.SetSel(9, 9);
    host.notes.clear();
    Click(At(2));
    n = host.Last(EN_LINK);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->link.chrg.cpMin, 0);
    EXPECT_EQ(n->link.chrg.cpMax, 5);
}

TEST_F(RichEditTest, ChangeAndResizeNotificationsFollowTheMask) {
    re.SetWindowText("a");
    EXPECT_EQ(host.Count(EN_CHANGE), 0);
    EXPECT_EQ(host.Count(EN_REQUESTRESIZE), 0);
    re.SetEventMask(ENM_CHANGE | ENM_REQUESTRESIZE);
    re.SetSel(-1, -1);
    re.ReplaceSel("\r\nb\r\nc");
    EXPECT_GE(host.Count(EN_CHANGE), 1);
    const Host::Note* n = host.Last(EN_REQUESTRESIZE);
    ASSERT_NE(n, nullptr);
    int three = n->resize.rc.bottom - n->resize.rc.top;
    re.ReplaceSel("\r\nd");
    n = host.Last(EN_REQUESTRESIZE);
    EXPECT_GT(n->resize.rc.bottom - n->resize.rc.top, three);
    host.notes.clear();
    re.RequestResize();
    EXPECT_EQ(host.Count(EN_REQUESTRESIZE), 1);
}

TEST_F(RichEditTest, MessageFilterCanSwallowInput) {
    re.SetEventMask(ENM_KEYEVENTS);
    host.answerCode = EN_MSGFILTER;
    host.answer = 1;
    re.SetFocus();
    hl::Type("ab");
    Pump();
    EXPECT_EQ(All(), "");
    EXPECT_GT(host.Count(EN_MSGFILTER), 0);
    host.answer = 0;
    hl::Type("ab");
    Pump();
    EXPECT_EQ(All(), "ab");
}

TEST_F(RichEditTest, ReadOnlyRefusesTheUserButNotTheProgram) {
    re.SetWindowText("fixed");
    re.SetReadOnly(TRUE);
    re.SetFocus();
    hl::Type("x");
    Pump();
    re.SetSel(0, 5);
    re.Cut();
    EXPECT_EQ(All(), "fixed");
    re.SetSel(-1, -1);
    re.ReplaceSel(" more");
    EXPECT_EQ(All(), "fixed more");
    EXPECT_FALSE(re.CanUndo());
}

// The limit holds what the user types and pastes; a program's text is never cut.
TEST_F(RichEditTest, TextLimitCutsUserInputOnly) {
    re.LimitText(4);
    re.SetFocus();
    hl::Type("ab中文cd");
    Pump();
    EXPECT_EQ(All(), "ab中文");
    re.SetSel(-1, -1);
    re.ReplaceSel("0123456789");
    EXPECT_EQ(re.GetTextLengthEx(GTL_NUMCHARS), 14);
    re.SetSel(0, 2);
    re.Copy();
    re.SetSel(-1, -1);
    re.Paste();
    EXPECT_EQ(re.GetTextLengthEx(GTL_NUMCHARS), 14);
}

TEST_F(RichEditTest, RtfRoundTripKeepsFormatsAndPictures) {
    re.SetWindowText("bold 中文 plain ");
    CHARFORMAT cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_BOLD | CFM_COLOR;
    cf.dwEffects = CFE_BOLD;
    cf.crTextColor = RGB(0, 0x80, 0);
    re.SetSel(0, 4);
    re.SetSelectionCharFormat(cf);
    PARAFORMAT centred{};
    centred.dwMask = PFM_ALIGNMENT;
    centred.wAlignment = PFA_CENTER;
    re.SetParaFormat(centred);
    re.SetSel(-1, -1);
    auto picture = StaticPicture(8, 6, 0xFF0000FF);
    ASSERT_TRUE(picture);
    ASSERT_EQ(InsertObject(picture.Get(), 7), S_OK);
    std::string rtfText = StreamOut(SF_RTF);
    EXPECT_EQ(rtfText.rfind("{\\rtf", 0), 0u);
    std::string noObjects = StreamOut(SF_RTFNOOBJS);
    EXPECT_LT(noObjects.size(), rtfText.size());

    auto callback = ComPtr<Callback>(new Callback());
    re.SetOLECallback(callback.Get());
    re.SetWindowText("");
    StreamIn(SF_RTF, rtfText);
    EXPECT_EQ(Range(0, 14), "bold 中文 plain ");
    EXPECT_TRUE(EffectsOf(0, 4) & CFE_BOLD);
    EXPECT_FALSE(EffectsOf(5, 7) & CFE_BOLD);
    EXPECT_EQ(ObjectCount(), 1);
    EXPECT_EQ(callback->asked, 1);  // the picture got its storage from the callback
    PARAFORMAT para{};
    re.GetParaFormat(para);
    EXPECT_EQ(para.wAlignment, PFA_CENTER);
    ComPtr<IRichEditOle> ole = ComPtr<IRichEditOle>::Adopt(re.GetIRichEditOle());
    REOBJECT reo{};
    reo.cbStruct = sizeof reo;
    ASSERT_EQ(ole->GetObject(0, &reo, REO_GETOBJ_ALL_INTERFACES), S_OK);
    EXPECT_EQ(reo.cp, 14);
    EXPECT_EQ(PixelsFromHimetric(reo.sizel.cx), 8);
    EXPECT_EQ(PixelsFromHimetric(reo.sizel.cy), 6);
    EXPECT_TRUE(reo.pstg != nullptr);
    reo.poleobj->Release();
    reo.pstg->Release();
    reo.polesite->Release();

    // Objects left out; a failing callback costs the storage, not the picture.
    StreamIn(SF_RTF, noObjects);
    EXPECT_EQ(ObjectCount(), 0);
    EXPECT_EQ(All(), "bold 中文 plain ");
    callback->fail = true;
    StreamIn(SF_RTF, rtfText);
    EXPECT_EQ(ObjectCount(), 1);

    // Stream-in of a selection inserts; text streams as text.
    re.SetWindowText("ab");
    re.SetSel(1, 1);
    StreamIn(SF_TEXT | SFF_SELECTION, "XY\r\nZ");
    EXPECT_EQ(All(), "aXY\rZb");
    EXPECT_EQ(StreamOut(SF_TEXT), "aXY\r\nZb");
}

// Picture sizes come from the RTF of a peer's message: absurd goal sizes give objects of a
// bounded size, and many of them still lay out (no overflow of the running heights).
TEST_F(RichEditTest, PicturesOfAbsurdSizeAreBounded) {
    auto picture = StaticPicture(8, 6, 0xFF00FF00);
    ASSERT_TRUE(picture);
    ASSERT_EQ(InsertObject(picture.Get()), S_OK);
    std::string rtfText = StreamOut(SF_RTF);
    for (const char* word : {"\\picwgoal", "\\pichgoal"}) {
        const size_t at = rtfText.find(word + 1);
        ASSERT_NE(at, std::string::npos) << word;
        const size_t digits = at + std::strlen(word + 1);
        const size_t end = rtfText.find_first_not_of("0123456789", digits);
        rtfText.replace(digits, end - digits, "1073741824");
    }
    const size_t open = rtfText.find("{\\pict");
    const std::string group = rtfText.substr(open, rtfText.find('}', open) + 1 - open);
    std::string many = "{\\rtf1\\ansi ";
    for (int i = 0; i < 40; ++i) many += group + "\\par ";
    many += "end}";
    re.SetWindowText("");
    StreamIn(SF_RTF, many);
    ASSERT_EQ(ObjectCount(), 40);
    // The text after them lies below them all, each at most 32767 pixels high.
    const CPoint last = re.PosFromChar(static_cast<UINT>(re.GetTextLengthEx(GTL_NUMCHARS) - 1));
    const CPoint first = re.PosFromChar(0);
    EXPECT_GT(last.y, first.y + 39 * 1000);
    EXPECT_LE(last.y, first.y + 40 * (32767 + 100));
    re.SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
    re.UpdateWindow();
}

// Spacing, indents and sizes of any value, from a peer's RTF or a program, lay out without
// overflow (UBSan stops the test at any): what RTF sets is bounded when read, what a program
// sets saturates in the layout.
TEST_F(RichEditTest, HostileSizesLayOutWithoutOverflow) {
    std::string rtfText = "{\\rtf1\\ansi ";
    for (int i = 0; i < 40; ++i) rtfText += "\\pard\\sl-2147483648\\sb2147483647\\sa2147483647\\li-2147483647\\fs99999 x\\par ";
    rtfText += "end}";
    re.SetWindowText("");
    StreamIn(SF_RTF, rtfText);
    const LONG length = re.GetTextLengthEx(GTL_NUMCHARS);
    ASSERT_EQ(length, 83);
    const CPoint first = re.PosFromChar(0), last = re.PosFromChar(static_cast<UINT>(length - 1));
    EXPECT_GT(last.y, first.y + 40 * 2000);  // each paragraph keeps its (bounded) spacing
    EXPECT_LT(last.y, first.y + 40 * 8000);
    re.SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
    re.UpdateWindow();

    // What a program sets is taken as it is and saturates in the layout.
    re.SetSel(0, -1);
    PARAFORMAT2 pf{};
    pf.cbSize = sizeof pf;
    pf.dwMask = PFM_STARTINDENT | PFM_RIGHTINDENT | PFM_SPACEBEFORE | PFM_SPACEAFTER | PFM_LINESPACING;
    pf.dxStartIndent = INT32_MAX;
    pf.dxRightIndent = INT32_MIN;
    pf.dySpaceBefore = INT32_MAX;
    pf.dySpaceAfter = INT32_MAX;
    pf.bLineSpacingRule = 5;
    pf.dyLineSpacing = INT32_MAX;
    ASSERT_TRUE(re.SendMessage(EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf)));
    pf.dwMask = PFM_OFFSETINDENT;
    ASSERT_TRUE(re.SendMessage(EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf)));
    CHARFORMAT cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_SIZE;
    cf.yHeight = INT32_MAX;
    re.SetSelectionCharFormat(cf);
    re.SetSel(-1, -1);
    const CPoint top = re.PosFromChar(0), bottom = re.PosFromChar(static_cast<UINT>(length - 1));
    EXPECT_GE(bottom.y, top.y);
    re.SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
    re.SendMessage(EM_REQUESTRESIZE, 0, 0);
    re.UpdateWindow();
}

// The numbered changes that code keeping its own positions follows: each change exactly, undo
// as a change, a whole replacement, and a follower that fell too far behind is told so.
TEST_F(RichEditTest, ChangesAreNumberedForFollowers) {
    using platform::controls::RichEditChange;
    re.SetWindowText("中文 text");
    uint64_t seq = platform::controls::RichEditChangeSequence(h());
    std::vector<RichEditChange> changes;
    re.SetSel(1, 3);
    re.ReplaceSel("abc", TRUE);
    re.SetSel(-1, -1);
    re.ReplaceSel("\r\n");
    re.Undo();  // nothing to undo after a change without undo: no change
    re.SetWindowText("x");
    ASSERT_TRUE(platform::controls::RichEditChangesSince(h(), seq, changes));
    const std::vector<std::array<LONG, 3>> want = {{1, 2, 3}, {8, 0, 1}, {0, 9, 0}, {0, 0, 1}};
    ASSERT_EQ(changes.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(changes[i].pos, want[i][0]) << i;
        EXPECT_EQ(changes[i].removed, want[i][1]) << i;
        EXPECT_EQ(changes[i].inserted, want[i][2]) << i;
    }
    re.SetSel(0, 0);
    re.ReplaceSel("y", TRUE);
    re.Undo();
    ASSERT_TRUE(platform::controls::RichEditChangesSince(h(), seq, changes));
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].pos, 0);
    EXPECT_EQ(changes[1].removed, 1);
    EXPECT_EQ(changes[1].inserted, 0);
    EXPECT_TRUE(platform::controls::RichEditChangesSince(h(), seq, changes));
    EXPECT_TRUE(changes.empty());

    for (int i = 0; i < 4097; ++i) re.ReplaceSel("\r\n");
    EXPECT_FALSE(platform::controls::RichEditChangesSince(h(), seq, changes));
    EXPECT_TRUE(platform::controls::RichEditChangesSince(h(), seq, changes));  // caught up again
    EXPECT_FALSE(platform::controls::RichEditChangesSince(host.m_hWnd, seq, changes));  // no rich edit
}

TEST_F(RichEditTest, ReplaceSelReadsRtfText) {
    re.SetWindowText("x");
    re.SetSel(-1, -1);
    re.ReplaceSel("{\\rtf1\\ansi{\\b bold}\\par}", TRUE);
    EXPECT_EQ(Range(1, 5), "bold");
    EXPECT_TRUE(EffectsOf(1, 5) & CFE_BOLD);
}

TEST_F(RichEditTest, InsertCountAndGetObjects) {
    re.SetWindowText("abcd");
    re.SetSel(1, 3);  // replaced by the object
    auto first = ComPtr<TestObject>(new TestObject(RGB(255, 0, 0)));
    ASSERT_EQ(InsertObject(first.Get(), 11), S_OK);
    EXPECT_EQ(re.GetTextLengthEx(GTL_NUMCHARS), 3);
    auto second = ComPtr<TestObject>(new TestObject(RGB(0, 255, 0)));
    ASSERT_EQ(InsertObject(second.Get(), 22, 0), S_OK);
    EXPECT_EQ(ObjectCount(), 2);

    ComPtr<IRichEditOle> ole = ComPtr<IRichEditOle>::Adopt(re.GetIRichEditOle());
    REOBJECT reo{};
    reo.cbStruct = sizeof reo;
    ASSERT_EQ(ole->GetObject(0, &reo, REO_GETOBJ_NO_INTERFACES), S_OK);
    EXPECT_EQ(reo.dwUser, 22u);
    EXPECT_EQ(reo.cp, 0);
    EXPECT_EQ(reo.poleobj, nullptr);
    ASSERT_EQ(ole->GetObject(1, &reo, REO_GETOBJ_POLEOBJ), S_OK);
    EXPECT_EQ(reo.dwUser, 11u);
    EXPECT_EQ(reo.cp, 2);
    EXPECT_EQ(reo.poleobj, static_cast<IOleObject*>(first.Get()));
    reo.poleobj->Release();
    EXPECT_EQ(ole->GetObject(2, &reo, 0), E_INVALIDARG);
    re.SetSel(2, 3);
    EXPECT_EQ(re.GetSelectionType(), SEL_OBJECT);
    ASSERT_EQ(ole->GetObject(REO_IOB_SELECTION, &reo, 0), S_OK);
    EXPECT_EQ(reo.dwUser, 11u);
    EXPECT_TRUE(reo.dwFlags & REO_SELECTED);

    // The object knows its container's window through the site.
    ComPtr<IOleWindow> window = first->site_.As<IOleWindow>();
    ASSERT_TRUE(window);
    HWND got = nullptr;
    EXPECT_EQ(window->GetWindow(&got), S_OK);
    EXPECT_EQ(got, h());

    // Deleting the object and undoing brings it back.
    re.SetSel(2, 3);
    re.Clear();
    EXPECT_EQ(ObjectCount(), 1);
    re.Undo();
    EXPECT_EQ(ObjectCount(), 2);

    // An interface kept after the control is gone fails cleanly.
    re.DestroyWindow();
    EXPECT_EQ(ole->GetObjectCount(), 0);
    EXPECT_EQ(ole->GetObject(0, &reo, 0), E_UNEXPECTED);
    EXPECT_EQ(window->GetWindow(&got), E_UNEXPECTED);
}

TEST_F(RichEditTest, ClicksOnAnObjectReachItAndSelectIt) {
    re.SetWindowText("ab");
    re.SetSel(1, 1);
    auto obj = ComPtr<TestObject>(new TestObject(RGB(255, 0, 0), 30));
    ASSERT_EQ(InsertObject(obj.Get()), S_OK);
    POINT p = re.PosFromChar(1);
    hl::Click(h(), p.x + 10, p.y + 10);
    Pump();
    hl::RightClick(h(), p.x + 10, p.y + 10);
    Pump();
    hl::DoubleClick(h(), p.x + 10, p.y + 10);
    Pump();
    ASSERT_GE(obj->verbs.size(), 3u);
    EXPECT_EQ(obj->verbs[0], static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(obj->verbs[1], static_cast<UINT>(WM_RBUTTONDOWN));
    EXPECT_NE(std::find(obj->verbs.begin(), obj->verbs.end(), static_cast<UINT>(WM_LBUTTONDBLCLK)), obj->verbs.end());
    EXPECT_EQ(obj->verbParent, h());
    long a = 0, b = 0;
    re.GetSel(a, b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
}

TEST_F(RichEditTest, ClipboardCutCopyPasteKeepFormatsAndObjects) {
    re.SetWindowText("bold text");
    CHARFORMAT cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_BOLD;
    cf.dwEffects = CFE_BOLD;
    re.SetSel(0, 4);
    re.SetSelectionCharFormat(cf);
    re.Copy();
    EXPECT_TRUE(re.CanPaste());
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT))), "bold");
    GlobalUnlock(GetClipboardData(CF_TEXT));
    EXPECT_TRUE(IsClipboardFormatAvailable(RegisterClipboardFormatA(CF_RTF)));
    CloseClipboard();

    re.SetSel(-1, -1);
    re.Paste();
    EXPECT_EQ(All(), "bold textbold");
    EXPECT_TRUE(EffectsOf(9, 13) & CFE_BOLD);
    re.SetSel(4, 9);
    re.Cut();
    EXPECT_EQ(All(), "boldbold");

    // An object travels through the clipboard as a picture.
    re.SetWindowText("");
    auto picture = StaticPicture(5, 5, 0xFFFF0000);
    InsertObject(picture.Get());
    re.SetSel(0, 1);
    re.Copy();
    re.SetSel(-1, -1);
    re.Paste();
    EXPECT_EQ(ObjectCount(), 2);
}

TEST_F(RichEditTest, ScrollingByBarMessagesAndLines) {
    std::string text;
    for (int i = 0; i < 60; ++i) text += "line " + std::to_string(i) + "\r\n";
    re.SetWindowText(text.c_str());
    EXPECT_EQ(re.GetFirstVisibleLine(), 0);
    SendMessageA(h(), WM_VSCROLL, SB_BOTTOM, 0);
    int bottom = re.GetFirstVisibleLine();
    EXPECT_GT(bottom, 40);
    SendMessageA(h(), WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(re.GetFirstVisibleLine(), 0);
    re.LineScroll(5);
    EXPECT_EQ(re.GetFirstVisibleLine(), 5);
    SendMessageA(h(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    EXPECT_EQ(re.GetFirstVisibleLine(), 8);
    re.SetSel(-1, -1);  // the caret at the end scrolls into view
    EXPECT_EQ(re.GetFirstVisibleLine(), bottom);
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(h(), SB_VERT, &si));
    EXPECT_GT(si.nPos, 0);
}

// A view appended to line by line scrolls the lines it already shows instead of drawing them
// again: what the display shows after each append must be what a full repaint of the same
// content shows (no line left behind, doubled or cut), with a selection, formats, pictures and
// the caret in play.
TEST_F(RichEditTest, AppendedLinesScrollLikeAFullRepaint) {
    re.SetBackgroundColor(FALSE, RGB(255, 255, 255));
    re.SetFocus();
    CHARFORMAT2 header{};
    header.cbSize = sizeof header;
    header.dwMask = CFM_COLOR | CFM_BOLD;
    header.crTextColor = RGB(0, 128, 64);
    header.dwEffects = CFE_BOLD;
    auto toEnd = [&] {
        const long end = re.GetTextLengthEx(GTL_NUMCHARS);
        re.SetSel(end, end);
    };
    for (int i = 0; i < 40; ++i) {
        toEnd();
        const long start = re.GetTextLengthEx(GTL_NUMCHARS);
        re.ReplaceSel(("\r\nFriend" + std::to_string(i % 3) + "  12:00:" + std::to_string(i % 60)).c_str());
        re.SetSel(start, re.GetTextLengthEx(GTL_NUMCHARS));  // the header in its own format
        re.SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&header));
        toEnd();
        re.ReplaceSel(("\r\nmessage " + std::string(static_cast<size_t>(i % 5) * 3, 'x') + " " + std::to_string(i)).c_str());
        if (i % 4 == 3) {
            toEnd();
            auto obj = ComPtr<TestObject>(new TestObject(RGB(255, 0, 0), 24));
            InsertObject(obj.Get());
        }
        EXPECT_EQ(DifferFromFullRepaint(), 0u) << "after line " << i;
    }
    EXPECT_GT(re.GetFirstVisibleLine(), 20);  // it did scroll, many times
}

// A scroll made while a paint is due moves the pixels only at that paint: whatever else
// happens to the view before it (more scrolls either way, a selection drawn, another part of
// the window invalidated by someone else, a scroll far past the view) must still come out as
// a full repaint does.
TEST_F(RichEditTest, ScrollsWaitingForAPaintShowLikeAFullRepaint) {
    re.SetBackgroundColor(FALSE, RGB(255, 255, 255));
    re.SetFocus();
    auto append = [&](int i) {
        const long end = re.GetTextLengthEx(GTL_NUMCHARS);
        re.SetSel(end, end);
        re.ReplaceSel(("\r\nline " + std::to_string(i) + std::string(static_cast<size_t>(i % 4) * 5, 'w')).c_str());
    };
    for (int i = 0; i < 30; ++i) append(i);
    ASSERT_EQ(DifferFromFullRepaint(), 0u);
    const struct Case {
        const char* name;
        std::function<void()> between;  // after a line is appended, before the paint
    } cases[] = {
        {"nothing more", [] {}},
        {"a line up and a line down", [&] {
             SendMessageA(h(), WM_VSCROLL, SB_LINEUP, 0);
             SendMessageA(h(), WM_VSCROLL, SB_LINEUP, 0);
             SendMessageA(h(), WM_VSCROLL, SB_LINEDOWN, 0);
         }},
        {"a selection over lines shown higher up", [&] {
             const long end = re.GetTextLengthEx(GTL_NUMCHARS);
             re.SetSel(end - 120, end - 90);
         }},
        {"lines up, then a selection", [&] {
             for (int k = 0; k < 3; ++k) SendMessageA(h(), WM_VSCROLL, SB_LINEUP, 0);
             const long end = re.GetTextLengthEx(GTL_NUMCHARS);
             re.SetSel(end - 120, end - 90);
         }},
        {"another part invalidated", [&] {
             RECT part{20, 30, 200, 60};
             InvalidateRect(h(), &part, FALSE);
             append(100);
         }},
        {"up by pages, then back to the end", [&] {
             SendMessageA(h(), WM_VSCROLL, SB_PAGEUP, 0);
             SendMessageA(h(), WM_VSCROLL, SB_PAGEUP, 0);
             append(101);
         }},
        {"to the top", [&] { SendMessageA(h(), WM_VSCROLL, SB_TOP, 0); }},
    };
    int line = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        append(line++);
        c.between();
        EXPECT_EQ(DifferFromFullRepaint(), 0u);
    }
    // With no paint due (no caret either), nothing would move pixels that wait: they move at
    // once.
    ::SetFocus(host.m_hWnd);
    ASSERT_EQ(DifferFromFullRepaint(), 0u);
    SendMessageA(h(), WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(DifferFromFullRepaint(), 0u);
}

TEST_F(RichEditTest, PaintsTextAndPictures) {
    re.SetBackgroundColor(FALSE, RGB(255, 255, 255));
    re.SetWindowText("Hello 中文");
    re.SetSel(-1, -1);
    auto obj = ComPtr<TestObject>(new TestObject(RGB(255, 0, 0), 20));
    InsertObject(obj.Get());
    UpdateWindow(host.m_hWnd);
    Pump();
    POINT objAt = re.PosFromChar(8);
    POINT textAt = re.PosFromChar(0);
    int red = 0, dark = 0, white = 0;
    RECT line{10 + textAt.x, 10 + textAt.y, 10 + objAt.x, 10 + textAt.y + 18};
    for (int y = line.top; y < line.bottom; ++y)
        for (int x = line.left; x < line.right; ++x) {
            uint32_t p = hl::PixelAt(host.m_hWnd, x, y) & 0xFFFFFF;
            dark += (p & 0xFF) < 0x80 && ((p >> 8) & 0xFF) < 0x80;
            white += p == 0xFFFFFF;
        }
    for (int y = 0; y < 320; ++y)
        for (int x = 10 + objAt.x; x < 10 + objAt.x + 20; ++x) red += (hl::PixelAt(host.m_hWnd, x, y) & 0xFFFFFF) == 0xFF0000;
    EXPECT_GT(dark, 20);    // glyphs
    EXPECT_GT(white, 100);  // the background colour
    EXPECT_EQ(red, 400);    // the whole 20 x 20 picture
}

}  // namespace
