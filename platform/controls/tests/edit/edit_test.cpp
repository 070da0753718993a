// The edit control through the headless display: typing (code page 936 included), caret and
// selection by keys and mouse, the clipboard, undo, masking, styles that refuse input, lines,
// and what reaches the parent and the control's framework object.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/afx/cdialog.h"
#include "platform/afx/cedit.h"
#include "platform/base/codepage.h"
#include "platform/base/globalmem.h"
#include "platform/testing/headless_fixture.h"
#include "platform/ui/caret.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/dialog_templates.h"
#include "platform/ui/input.h"

namespace {

namespace hl = platform::ui::headless;

constexpr UINT kEditId = 100;

// The parent: records the notifications and colour requests it gets, and answers colour
// requests with `brush` when set.
class Host : public CWnd {
public:
    Host() { CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr); }
    std::vector<std::pair<UINT, UINT>> commands;  // (id, code)
    std::vector<UINT> colorKinds;
    HBRUSH brush = nullptr;
    COLORREF textColor = CLR_INVALID;
    int wheeled = 0;  // the wheel's turns handed up to the host

    int Count(UINT code) const {
        int n = 0;
        for (auto& c : commands) n += c.second == code;
        return n;
    }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        // What the framework did not hand to the control's own object (reflection).
        if (CWnd::OnCommand(wParam, lParam)) return TRUE;
        commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
        return FALSE;
    }
    afx_msg BOOL OnMouseWheel(UINT, short delta, CPoint) {
        wheeled += delta;
        return TRUE;
    }
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
        colorKinds.push_back(kind);
        if (!brush) return CWnd::OnCtlColor(dc, wnd, kind);
        if (textColor != CLR_INVALID) dc->SetTextColor(textColor);
        dc->SetBkMode(TRANSPARENT);
        return brush;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Host, CWnd)
    ON_WM_CTLCOLOR()
    ON_WM_MOUSEWHEEL()
END_MESSAGE_MAP()

class EditTest : public ::testing::Test {
protected:
    HWND Make(DWORD style, int x = 10, int y = 10, int w = 200, int h = 24, const char* text = "") {
        return CreateWindowExA(0, "edit", text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, host.m_hWnd,
                               reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kEditId)), nullptr, nullptr);
    }
    static void Pump() {
        for (int i = 0; i < 4; ++i) platform::ui::PumpPending();
    }
    static std::string Text(HWND h) {
        std::string s(static_cast<size_t>(GetWindowTextLengthA(h)) + 1, '\0');
        s.resize(static_cast<size_t>(GetWindowTextA(h, s.data(), static_cast<int>(s.size()))));
        return s;
    }
    static std::pair<DWORD, DWORD> Sel(HWND h) {
        DWORD a = 0, b = 0;
        SendMessageA(h, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
        return {a, b};
    }
    static void Type(HWND h, const char* gbk) {
        SetFocus(h);
        hl::Type(gbk);
        Pump();
    }
    static void Key(UINT vk, UINT modifier = 0) {
        if (modifier) hl::KeyDown(modifier);
        hl::KeyPress(vk);
        if (modifier) hl::KeyUp(modifier);
        Pump();
    }
    static POINT CharPoint(HWND h, size_t pos) {
        auto r = static_cast<DWORD>(SendMessageA(h, EM_POSFROMCHAR, pos, 0));
        return POINT{static_cast<short>(LOWORD(r)), static_cast<short>(HIWORD(r)) + 4};
    }
    static std::string ClipboardText() {
        std::string out;
        if (!OpenClipboard(nullptr)) return out;
        if (HANDLE h = GetClipboardData(CF_TEXT)) {
            out = static_cast<const char*>(GlobalLock(h));
            GlobalUnlock(h);
        }
        CloseClipboard();
        return out;
    }
    static void PutClipboard(const std::string& text) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        std::memcpy(GlobalLock(mem), text.c_str(), text.size() + 1);
        GlobalUnlock(mem);
        SetClipboardData(CF_TEXT, mem);
        CloseClipboard();
    }
    // The presented pixels of a control's rectangle in the host.
    std::vector<uint32_t> Pixels(HWND ctrl) {
        UpdateWindow(host.m_hWnd);
        Pump();
        RECT r;
        GetWindowRect(ctrl, &r);
        MapWindowPoints(nullptr, host.m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        SIZE size{};
        std::vector<uint32_t> all = hl::WindowPixels(host.m_hWnd, &size);
        std::vector<uint32_t> out;
        for (int y = r.top; y < r.bottom && y < size.cy; ++y)
            for (int x = r.left; x < r.right && x < size.cx; ++x) out.push_back(all[static_cast<size_t>(y * size.cx + x)]);
        return out;
    }

    platform::testing::HeadlessDisplay display;
    Host host;
};

// This program calls nothing of the controls library by name: its classes must still be there,
// registered as the library loaded (an optimised link once dropped the library).
TEST_F(EditTest, ControlClassesAreRegisteredWithoutCallingTheLibrary) {
    for (const char* name : {"edit", "button", "static"}) {
        WNDCLASSA wc{};
        EXPECT_TRUE(GetClassInfoA(nullptr, name, &wc)) << name;
    }
    EXPECT_NE(Make(ES_AUTOHSCROLL), nullptr);
}

TEST_F(EditTest, TypesAsciiAndDoubleByteTextAndEditsByWholeCharacters) {
    HWND e = Make(ES_AUTOHSCROLL);
    Type(e, "ab中文c");
    EXPECT_EQ(Text(e), "ab中文c");
    EXPECT_EQ(Sel(e), std::make_pair(7u, 7u));
    Key(VK_LEFT);
    Key(VK_LEFT);
    EXPECT_EQ(Sel(e), std::make_pair(4u, 4u));  // before 文, never inside a character
    Key(VK_LEFT, VK_SHIFT);
    EXPECT_EQ(Sel(e), std::make_pair(2u, 4u));
    Key(VK_BACK);
    EXPECT_EQ(Text(e), "ab文c");
    Key(VK_DELETE);
    EXPECT_EQ(Text(e), "abc");
    Key(VK_END);
    Key(VK_HOME, VK_SHIFT);
    EXPECT_EQ(Sel(e), std::make_pair(0u, 3u));
    // A selection asked for in the middle of a double-byte character snaps to its start.
    SetWindowTextA(e, "a中b");
    SendMessageA(e, EM_SETSEL, 2, 2);
    EXPECT_EQ(Sel(e), std::make_pair(1u, 1u));
    EXPECT_GT(host.Count(EN_CHANGE), 0);
    // Broken double-byte text set by a program is shown and walked without reading past lines.
    HWND m = Make(ES_MULTILINE | ES_AUTOHSCROLL, 10, 50, 200, 60, "a\x81\r\nb\x81");
    POINT p = CharPoint(m, 2);
    hl::Click(m, p.x + 30, p.y);
    Pump();
    Key(VK_END, VK_CONTROL);
    Key(VK_LEFT);
    Key(VK_UP);
    EXPECT_LE(Sel(m).second, 2u);
}

// A character GBK lacks (an emoji from the input method) arrives as its four GB18030 bytes and
// is one character to every edit: it reads back as itself and is never cut.
TEST_F(EditTest, TypedCharactersGbkLacksAreKeptWholeAndEditedAsOne) {
    HWND e = Make(ES_AUTOHSCROLL);
    const auto typed = [](const char8_t* utf8) { return platform::Utf8ToCp936(reinterpret_cast<const char*>(utf8)); };
    Type(e, typed(u8"a😀中b").c_str());
    EXPECT_EQ(platform::Cp936ToUtf8(Text(e)), reinterpret_cast<const char*>(u8"a😀中b"));
    EXPECT_EQ(Sel(e), std::make_pair(8u, 8u));
    Key(VK_LEFT);
    Key(VK_LEFT);
    Key(VK_LEFT);
    EXPECT_EQ(Sel(e), std::make_pair(1u, 1u));  // over the emoji in one step
    Key(VK_RIGHT, VK_SHIFT);
    EXPECT_EQ(Sel(e), std::make_pair(1u, 5u));
    // A selection asked for inside the sequence snaps to its start.
    SendMessageA(e, EM_SETSEL, 3, 3);
    EXPECT_EQ(Sel(e), std::make_pair(1u, 1u));
    Key(VK_DELETE);
    EXPECT_EQ(platform::Cp936ToUtf8(Text(e)), reinterpret_cast<const char*>(u8"a中b"));
    Type(e, typed(u8"😀").c_str());
    Key(VK_BACK);
    EXPECT_EQ(platform::Cp936ToUtf8(Text(e)), reinterpret_cast<const char*>(u8"a中b"));
}

TEST_F(EditTest, BrokenDoubleByteTextNeverSwallowsLineBreaksOrNeighbours) {
    // A lead byte without its trail is a character of its own: the line break after it stays
    // whole and the caret never stops inside it.
    HWND m = Make(ES_MULTILINE | ES_AUTOHSCROLL, 10, 10, 200, 60, "a\x81\r\nb");
    SetFocus(m);
    SendMessageA(m, EM_SETSEL, 1, 1);
    Key(VK_RIGHT);
    EXPECT_EQ(Sel(m).second, 2u);
    Key(VK_RIGHT);
    EXPECT_EQ(Sel(m).second, 4u);  // over "\r\n" in one step
    Key(VK_LEFT);
    Key(VK_LEFT);
    EXPECT_EQ(Sel(m).second, 1u);
    Key(VK_BACK);
    EXPECT_EQ(Text(m), "\x81\r\nb");

    // Inserted text ending in a lead byte would pair it with the character after the caret.
    HWND e = Make(ES_AUTOHSCROLL, 10, 80, 200, 24, "ab");
    PutClipboard("x\x81");
    SendMessageA(e, EM_SETSEL, 1, 1);
    SendMessageA(e, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(e), "axb");
    SendMessageA(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("中\xD6"));
    EXPECT_EQ(Text(e), "ax中b");
    EXPECT_EQ(Sel(e), std::make_pair(4u, 4u));
}

TEST_F(EditTest, LongLineKeepsTrueCaretPositionsAndPixelsThroughEdits) {
    // Several hundred characters, single and double byte, with and without blanks: one line
    // measured in many pieces. An edit typed into in the middle and at the end must place every
    // position and show every pixel as an edit given the final text at once.
    std::string head, tail;
    for (int i = 0; i < 120; ++i) head += (i % 3 == 0) ? std::string("中") : std::string(1, static_cast<char>('a' + i % 26));
    for (int i = 0; i < 150; ++i) tail += (i % 9 == 0) ? std::string(" ") : (i % 4 == 0) ? std::string("文") : std::string("W");
    HWND edited = Make(ES_AUTOHSCROLL, 0, 10, 8000, 24, (head + tail).c_str());
    ASSERT_EQ(SendMessageA(edited, EM_POSFROMCHAR, 0, 0) & 0xFFFF, 1u);  // nothing scrolled yet
    SetFocus(edited);
    SendMessageA(edited, EM_SETSEL, head.size(), head.size());
    Type(edited, "Ti 中x");
    SendMessageA(edited, EM_SETSEL, static_cast<WPARAM>(-1), 0);
    Key(VK_END);
    Type(edited, "AV 尾");
    Key(VK_HOME);
    const std::string final = head + "Ti 中x" + tail + "AV 尾";
    ASSERT_EQ(Text(edited), final);
    HWND fresh = Make(ES_AUTOHSCROLL, 0, 40, 8000, 24, final.c_str());
    for (size_t p = 0; p <= final.size(); ++p) {
        LRESULT a = SendMessageA(edited, EM_POSFROMCHAR, p, 0), b = SendMessageA(fresh, EM_POSFROMCHAR, p, 0);
        ASSERT_EQ(a, b) << "position " << p;
    }
    // A click on each character's left edge finds its start.
    for (size_t p = 0; p < final.size(); p += (static_cast<unsigned char>(final[p]) >= 0x81) ? 2 : 1) {
        auto at = static_cast<DWORD>(SendMessageA(fresh, EM_POSFROMCHAR, p, 0));
        LPARAM point = MAKELPARAM(LOWORD(at), HIWORD(at) + 2);
        ASSERT_EQ(LOWORD(SendMessageA(fresh, EM_CHARFROMPOS, 0, point)), p) << "position " << p;
    }
    SetFocus(host.m_hWnd);  // no caret in either
    EXPECT_EQ(Pixels(edited), Pixels(fresh));
}

TEST_F(EditTest, EditsInsideLongLinesMeasureAsTheFinalTextDoes) {
    // Changes inside unwrapped lines re-measure only around the change: what they leave must
    // place every position and show every pixel as an edit given the final text at once, for
    // changes at chunk edges, across chunks, deleting, and in lines followed by other lines.
    std::string line;
    for (int i = 0; i < 200; ++i) line += (i % 5 == 0) ? std::string(" ") : (i % 3 == 0) ? std::string("中") : std::string(1, static_cast<char>('a' + i % 26));
    struct Case {
        const char* name;
        DWORD style;
        std::string text;
        std::function<void(HWND)> edit;
    } cases[] = {
        {"typed over a selection across chunks", ES_AUTOHSCROLL, line,
         [](HWND e) {
             SendMessageA(e, EM_SETSEL, 40, 150);
             Type(e, "Q中 r");
         }},
        {"deleted and backspaced in the middle", ES_AUTOHSCROLL, line,
         [](HWND e) {
             SendMessageA(e, EM_SETSEL, 64, 64);
             for (int i = 0; i < 5; ++i) Key(VK_DELETE);
             for (int i = 0; i < 7; ++i) Key(VK_BACK);
         }},
        {"replaced at the start and typed at every chunk edge", ES_AUTOHSCROLL, line,
         [](HWND e) {
             SendMessageA(e, EM_SETSEL, 0, 3);
             SendMessageA(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("文x"));
             for (WPARAM at : {16u, 63u, 64u, 65u, 128u}) {
                 SendMessageA(e, EM_SETSEL, at, at);
                 Type(e, "k");
             }
         }},
        {"lines after the changed one", ES_MULTILINE | ES_AUTOHSCROLL, line + "\r\n" + line + "\r\n" + line,
         [](HWND e) {
             SendMessageA(e, EM_SETSEL, 30, 30);
             Type(e, "新的 text");
             SendMessageA(e, EM_SETSEL, 400, 420);
             Key(VK_DELETE);
         }},
        {"a lone carriage return meeting its line feed", ES_MULTILINE | ES_AUTOHSCROLL, "abcdefghij\rX\n" + line,
         [](HWND e) {
             SendMessageA(e, EM_SETSEL, 11, 12);
             Key(VK_DELETE);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND edited = Make(c.style, 0, 10, 8000, 60, c.text.c_str());
        SetFocus(edited);
        c.edit(edited);
        const std::string final = Text(edited);
        HWND fresh = Make(c.style, 0, 80, 8000, 60, final.c_str());
        for (size_t p = 0; p <= final.size(); ++p)
            ASSERT_EQ(SendMessageA(edited, EM_POSFROMCHAR, p, 0), SendMessageA(fresh, EM_POSFROMCHAR, p, 0)) << "position " << p;
        const LRESULT lines = SendMessageA(fresh, EM_GETLINECOUNT, 0, 0);
        ASSERT_EQ(SendMessageA(edited, EM_GETLINECOUNT, 0, 0), lines);
        for (LRESULT i = 0; i < lines; ++i) {
            const LRESULT start = SendMessageA(fresh, EM_LINEINDEX, static_cast<WPARAM>(i), 0);
            EXPECT_EQ(SendMessageA(edited, EM_LINEINDEX, static_cast<WPARAM>(i), 0), start) << "line " << i;
            EXPECT_EQ(SendMessageA(edited, EM_LINELENGTH, static_cast<WPARAM>(start), 0),
                      SendMessageA(fresh, EM_LINELENGTH, static_cast<WPARAM>(start), 0)) << "line " << i;
        }
        SendMessageA(edited, EM_SETSEL, 0, 0);
        SendMessageA(fresh, EM_SETSEL, 0, 0);
        SetFocus(host.m_hWnd);
        EXPECT_EQ(Pixels(edited), Pixels(fresh));
        DestroyWindow(edited);
        DestroyWindow(fresh);
    }
}

TEST_F(EditTest, CtrlArrowsMoveByWords) {
    HWND e = Make(ES_AUTOHSCROLL);
    Type(e, "one two  three");
    Key(VK_HOME);
    Key(VK_RIGHT, VK_CONTROL);
    EXPECT_EQ(Sel(e).second, 4u);
    Key(VK_RIGHT, VK_CONTROL);
    EXPECT_EQ(Sel(e).second, 9u);
    Key(VK_LEFT, VK_CONTROL);
    EXPECT_EQ(Sel(e).second, 4u);
}

TEST_F(EditTest, SetSelFormsAndReplaceSel) {
    HWND e = Make(ES_AUTOHSCROLL, 10, 10, 200, 24, "hello world");
    struct Case {
        int start, end;
        DWORD a, b;
    } cases[] = {{0, -1, 0, 11}, {3, 3, 3, 3}, {8, 2, 2, 8}, {50, 60, 11, 11}};
    for (auto c : cases) {
        SendMessageA(e, EM_SETSEL, static_cast<WPARAM>(c.start), c.end);
        EXPECT_EQ(Sel(e), std::make_pair(c.a, c.b)) << c.start << "," << c.end;
    }
    SendMessageA(e, EM_SETSEL, 2, 5);
    SendMessageA(e, EM_SETSEL, static_cast<WPARAM>(-1), 0);  // clears, the caret stays at 5
    EXPECT_EQ(Sel(e), std::make_pair(5u, 5u));
    SendMessageA(e, EM_SETSEL, 0, 5);
    SendMessageA(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("你好"));
    EXPECT_EQ(Text(e), "你好 world");
    EXPECT_TRUE(SendMessageA(e, EM_GETMODIFY, 0, 0));
    EXPECT_TRUE(SendMessageA(e, EM_UNDO, 0, 0));
    EXPECT_EQ(Text(e), "hello world");
}

TEST_F(EditTest, MouseClickDragAndDoubleClickSelect) {
    HWND e = Make(ES_AUTOHSCROLL, 10, 10, 200, 24, "alpha 中文 gamma");
    POINT p1 = CharPoint(e, 1), p4 = CharPoint(e, 4);
    hl::MouseDown(e, p1.x, p1.y);
    hl::MoveMouse(e, p4.x, p4.y);
    hl::MouseUp(e, p4.x, p4.y);
    Pump();
    EXPECT_EQ(GetFocus(), e);
    EXPECT_EQ(Sel(e), std::make_pair(1u, 4u));
    EXPECT_EQ(GetCapture(), nullptr);
    // Double click inside the Chinese word selects it whole.
    POINT w = CharPoint(e, 8);
    display.clock.Advance(1000);
    hl::DoubleClick(e, w.x, w.y);
    Pump();
    EXPECT_EQ(Sel(e), std::make_pair(6u, 10u));
}

TEST_F(EditTest, ClipboardShortcutsAndUndo) {
    HWND e = Make(ES_AUTOHSCROLL);
    Type(e, "abc中");
    Key('A', VK_CONTROL);
    Key('C', VK_CONTROL);
    EXPECT_EQ(ClipboardText(), "abc中");
    Key(VK_LEFT);  // caret at the end of the selection moves one left: inside "abc|中"
    Key(VK_LEFT, VK_SHIFT);
    Key('X', VK_CONTROL);
    EXPECT_EQ(ClipboardText(), "c");
    EXPECT_EQ(Text(e), "ab中");
    Key(VK_END);
    Key('V', VK_CONTROL);
    EXPECT_EQ(Text(e), "ab中c");
    Key('Z', VK_CONTROL);
    EXPECT_EQ(Text(e), "ab中");
    Key('Z', VK_CONTROL);  // undoing the undo puts the paste back
    EXPECT_EQ(Text(e), "ab中c");
    // Typing in one run is one undo step.
    SetWindowTextA(e, "");
    EXPECT_FALSE(SendMessageA(e, EM_CANUNDO, 0, 0));
    Type(e, "xyz");
    SendMessageA(e, WM_UNDO, 0, 0);
    EXPECT_EQ(Text(e), "");
    // A single-line edit pastes the first line only.
    PutClipboard("first\r\nsecond");
    SendMessageA(e, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(e), "first");
}

TEST_F(EditTest, PasswordIsMaskedAndNeverCopied) {
    HWND masked = Make(ES_PASSWORD | ES_AUTOHSCROLL, 10, 10, 150, 24, "secret");
    HWND stars = Make(ES_AUTOHSCROLL, 10, 50, 150, 24, "******");
    HWND plain = Make(ES_AUTOHSCROLL, 10, 90, 150, 24, "secret");
    EXPECT_EQ(Pixels(masked), Pixels(stars));
    EXPECT_NE(Pixels(masked), Pixels(plain));
    EXPECT_EQ(Text(masked), "secret");  // the program still reads the text

    PutClipboard("kept");
    SendMessageA(masked, EM_SETSEL, 0, -1);
    SendMessageA(masked, WM_COPY, 0, 0);
    SendMessageA(masked, WM_CUT, 0, 0);
    EXPECT_EQ(ClipboardText(), "kept");
    EXPECT_EQ(Text(masked), "secret");

    // A masked text is one word: word steps and double clicks do not show where its blanks are.
    HWND spaced = Make(ES_PASSWORD | ES_AUTOHSCROLL, 200, 10, 150, 24, "ab cd ef");
    SetFocus(spaced);
    SendMessageA(spaced, EM_SETSEL, 4, 4);
    Key(VK_LEFT, VK_CONTROL);
    EXPECT_EQ(Sel(spaced).second, 0u);
    Key(VK_RIGHT, VK_CONTROL);
    EXPECT_EQ(Sel(spaced).second, 8u);
    POINT w = CharPoint(spaced, 4);
    display.clock.Advance(1000);
    hl::DoubleClick(spaced, w.x, w.y);
    Pump();
    EXPECT_EQ(Sel(spaced), std::make_pair(0u, 8u));

    // The masking character can be set on a multi-line edit too, and changed back.
    HWND multi = Make(ES_MULTILINE | ES_AUTOHSCROLL, 10, 130, 150, 24, "secret");
    SendMessageA(multi, EM_SETPASSWORDCHAR, '*', 0);
    EXPECT_EQ(SendMessageA(multi, EM_GETPASSWORDCHAR, 0, 0), '*');
    EXPECT_EQ(Pixels(multi), Pixels(stars));
    SendMessageA(multi, EM_SETPASSWORDCHAR, 0, 0);
    EXPECT_EQ(Pixels(multi), Pixels(plain));
}

TEST_F(EditTest, StylesThatRefuseInput) {
    HWND digits = Make(ES_NUMBER | ES_AUTOHSCROLL);
    Type(digits, "1a2中3");
    EXPECT_EQ(Text(digits), "123");

    HWND ro = Make(ES_READONLY | ES_AUTOHSCROLL, 10, 50, 200, 24, "fixed");
    Type(ro, "x");
    Key(VK_BACK);
    SendMessageA(ro, EM_SETSEL, 0, -1);
    SendMessageA(ro, WM_CUT, 0, 0);
    EXPECT_EQ(Text(ro), "fixed");
    EXPECT_EQ(ClipboardText(), "fixed");  // cutting copies, as the system's edit does
    SendMessageA(ro, EM_SETREADONLY, FALSE, 0);
    Key(VK_END);
    Type(ro, "!");
    EXPECT_EQ(Text(ro), "fixed!");
}

TEST_F(EditTest, LengthLimitKeepsWholeCharacters) {
    struct Case {
        const char* start;
        int limit;
        const char* typed;
        const char* result;
        int maxText;  // EN_MAXTEXT notifications
    } cases[] = {
        {"abc", 5, "中", "abc中", 0},
        {"abc", 5, "中文", "abc中", 1},
        {"abc", 4, "中", "abc", 1},  // half a character never goes in
        {"abc", 3, "x", "abc", 1},
        {"abc", 7, "😀", "abc😀", 0},  // a character GBK lacks: four bytes
        {"abc", 6, "😀", "abc", 1},
    };
    for (auto c : cases) {
        HWND e = Make(ES_AUTOHSCROLL, 10, 10, 200, 24, c.start);
        SendMessageA(e, EM_LIMITTEXT, static_cast<WPARAM>(c.limit), 0);
        EXPECT_EQ(SendMessageA(e, EM_GETLIMITTEXT, 0, 0), c.limit);
        SendMessageA(e, EM_SETSEL, 3, 3);
        host.commands.clear();
        Type(e, c.typed);
        EXPECT_EQ(Text(e), c.result) << c.typed << " limit " << c.limit;
        EXPECT_EQ(host.Count(EN_MAXTEXT), c.maxText) << c.typed << " limit " << c.limit;
        DestroyWindow(e);
    }
    // Programmatic text is not cut by the limit.
    HWND e = Make(ES_AUTOHSCROLL);
    SendMessageA(e, EM_LIMITTEXT, 2, 0);
    SetWindowTextA(e, "longer");
    EXPECT_EQ(Text(e), "longer");
}

TEST_F(EditTest, MultiLineLinesAndLineMessages) {
    HWND e = Make(ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN, 10, 10, 200, 100);
    Type(e, "one\rtwo中\rthree");
    EXPECT_EQ(Text(e), "one\r\ntwo中\r\nthree");
    EXPECT_EQ(SendMessageA(e, EM_GETLINECOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageA(e, EM_LINEINDEX, 1, 0), 5);
    EXPECT_EQ(SendMessageA(e, EM_LINEINDEX, 3, 0), -1);
    EXPECT_EQ(SendMessageA(e, EM_LINELENGTH, 5, 0), 5);
    EXPECT_EQ(SendMessageA(e, EM_LINEFROMCHAR, 6, 0), 1);
    EXPECT_EQ(SendMessageA(e, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0), 2);
    char buffer[16] = {};
    WORD size = sizeof buffer;
    std::memcpy(buffer, &size, sizeof size);
    LRESULT n = SendMessageA(e, EM_GETLINE, 1, reinterpret_cast<LPARAM>(buffer));
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), "two中");
    // Up from the end of "three" lands on the line above; Right steps over the line break.
    Key(VK_UP);
    EXPECT_EQ(SendMessageA(e, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0), 1);
    Key(VK_END);
    Key(VK_RIGHT);
    EXPECT_EQ(Sel(e).second, 12u);
    Key(VK_BACK);  // removes the whole line break
    EXPECT_EQ(Text(e), "one\r\ntwo中three");

    // Without ES_AUTOHSCROLL long lines wrap; with it they stay one line.
    const char* longText = "the quick brown fox jumps over the lazy dog again and again";
    HWND wrapped = Make(ES_MULTILINE, 10, 120, 100, 100, longText);
    HWND scrolled = Make(ES_MULTILINE | ES_AUTOHSCROLL, 120, 120, 100, 100, longText);
    auto lines = SendMessageA(wrapped, EM_GETLINECOUNT, 0, 0);
    EXPECT_GT(lines, 2);
    EXPECT_EQ(SendMessageA(scrolled, EM_GETLINECOUNT, 0, 0), 1);
    // Wrapped lines break after spaces and keep every character.
    std::string joined;
    for (int i = 0; i < lines; ++i) {
        auto at = static_cast<size_t>(SendMessageA(wrapped, EM_LINEINDEX, static_cast<WPARAM>(i), 0));
        auto len = static_cast<size_t>(SendMessageA(wrapped, EM_LINELENGTH, at, 0));
        if (i + 1 < lines) {
            EXPECT_EQ(longText[at + len - 1], ' ') << "line " << i;
        }
        joined += std::string(longText + at, len);
    }
    EXPECT_EQ(joined, longText);
    SetFocus(wrapped);
    Key(VK_END, VK_CONTROL);
    EXPECT_EQ(SendMessageA(wrapped, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0), lines - 1);
    Key(VK_UP);
    EXPECT_EQ(SendMessageA(wrapped, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0), lines - 2);
    for (int i = 0; i < 3; ++i) Key(VK_PRIOR);
    EXPECT_EQ(Sel(wrapped).second, 0u);
}

// The wheel over a focused single-line edit scrolls what holds it (a list of rows with an edit
// box each); a multi-line edit scrolls its own lines.
TEST_F(EditTest, ASingleLineEditHandsTheWheelToItsParent) {
    HWND single = Make(ES_AUTOHSCROLL);
    Pump();
    SetFocus(single);
    RECT rc;
    GetWindowRect(single, &rc);
    platform::ui::input::MouseWheel(POINT{rc.left + 5, rc.top + 5}, -WHEEL_DELTA);
    Pump();
    EXPECT_EQ(host.wheeled, -WHEEL_DELTA);
    DestroyWindow(single);

    HWND multi = Make(ES_MULTILINE | WS_VSCROLL, 10, 10, 200, 40, "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8");
    Pump();
    SetFocus(multi);
    GetWindowRect(multi, &rc);
    platform::ui::input::MouseWheel(POINT{rc.left + 5, rc.top + 5}, -WHEEL_DELTA);
    Pump();
    EXPECT_EQ(host.wheeled, -WHEEL_DELTA) << "kept by the multi-line edit";
    EXPECT_GT(SendMessageA(multi, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    DestroyWindow(multi);
}

TEST_F(EditTest, EnterInsideADialogIsLeftToTheDialogWithoutWantReturn) {
    HWND e = Make(ES_MULTILINE | ES_AUTOHSCROLL);
    MSG enter{e, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
    EXPECT_FALSE(SendMessageA(e, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) & DLGC_WANTALLKEYS);
    HWND want = Make(ES_MULTILINE | ES_WANTRETURN | ES_AUTOHSCROLL, 10, 50);
    EXPECT_TRUE(SendMessageA(want, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&enter)) & DLGC_WANTALLKEYS);
    HWND single = Make(ES_AUTOHSCROLL, 10, 90);
    EXPECT_EQ(SendMessageA(single, WM_GETDLGCODE, 0, 0), DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS);
    Type(single, "a\rb\tc");
    EXPECT_EQ(Text(single), "abc");
}

TEST_F(EditTest, DialogTemplateEditsLeaveEnterToTheDialog) {
    platform::ui::DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE;
    t.cx = 100;
    t.cy = 60;
    t.items.push_back({200, "Edit", "x", ES_MULTILINE | ES_AUTOHSCROLL | WS_TABSTOP | WS_VISIBLE, 0, 5, 5, 80, 12});
    t.items.push_back({201, "EDIT", "", ES_MULTILINE | ES_WANTRETURN | WS_VISIBLE, 0, 5, 25, 80, 12});
    platform::ui::RegisterDialogTemplate(9001, t);
    CDialog dialog;
    ASSERT_TRUE(dialog.Create(9001, nullptr));
    HWND quiet = ::GetDlgItem(dialog.m_hWnd, 200), wants = ::GetDlgItem(dialog.m_hWnd, 201);
    ASSERT_NE(quiet, nullptr);
    EXPECT_EQ(Text(quiet), "x");  // the template's text is the initial text
    Type(quiet, "\r");
    Type(wants, "\r");
    EXPECT_EQ(Text(quiet), "x");
    EXPECT_EQ(Text(wants), "\r\n");
    dialog.DestroyWindow();
    platform::ui::UnregisterDialogTemplate(9001);
}

TEST_F(EditTest, KeepsTheCaretVisibleWhenTheTextOutgrowsTheControl) {
    HWND e = Make(ES_AUTOHSCROLL, 10, 10, 60, 24);
    Type(e, "a rather long line of text that does not fit");
    RECT client;
    GetClientRect(e, &client);
    POINT end = CharPoint(e, Text(e).size());
    EXPECT_GE(end.x, 0);
    EXPECT_LE(end.x, client.right);
    Key(VK_HOME);
    EXPECT_EQ(CharPoint(e, 0).x, 1);  // scrolled back to the left margin

    HWND m = Make(ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 10, 50, 100, 40);
    Type(m, "1\r2\r3\r4\r5\r6");
    EXPECT_GT(SendMessageA(m, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    SendMessageA(m, EM_SETSEL, 0, 0);
    SendMessageA(m, EM_SCROLLCARET, 0, 0);
    EXPECT_EQ(SendMessageA(m, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

TEST_F(EditTest, SetTextNotifiesOnlySingleLineEditsAndResetsModifyAndUndo) {
    HWND single = Make(ES_AUTOHSCROLL);
    HWND multi = Make(ES_MULTILINE | ES_AUTOHSCROLL, 10, 50);
    Type(single, "x");
    EXPECT_TRUE(SendMessageA(single, EM_GETMODIFY, 0, 0));
    host.commands.clear();
    SetWindowTextA(single, "one");
    SetWindowTextA(multi, "two");
    EXPECT_EQ(host.Count(EN_CHANGE), 1);
    EXPECT_FALSE(SendMessageA(single, EM_GETMODIFY, 0, 0));
    EXPECT_FALSE(SendMessageA(single, EM_CANUNDO, 0, 0));
    EXPECT_EQ(FindWindowExA(host.m_hWnd, nullptr, "Edit", "one"), single);  // the window's text follows
    Type(multi, "!");
    EXPECT_EQ(FindWindowExA(host.m_hWnd, nullptr, "EDIT", "!two"), multi);  // the caret was put at 0
}

TEST_F(EditTest, FocusNotifiesAndOwnsTheBlinkingCaret) {
    HWND a = Make(ES_AUTOHSCROLL);
    HWND b = Make(ES_AUTOHSCROLL, 10, 50);
    SetFocus(a);
    Pump();
    EXPECT_TRUE(platform::ui::CaretVisible(a));
    display.clock.Advance(GetCaretBlinkTime());
    platform::ui::PumpUntil([&] { return !platform::ui::CaretVisible(a); }, 1000);
    EXPECT_FALSE(platform::ui::CaretVisible(a));
    host.commands.clear();
    SetFocus(b);
    Pump();
    EXPECT_FALSE(platform::ui::CaretVisible(a));
    EXPECT_TRUE(platform::ui::CaretVisible(b));
    ASSERT_EQ(host.commands.size(), 2u);
    EXPECT_EQ(host.commands[0].second, EN_KILLFOCUS);
    EXPECT_EQ(host.commands[1].second, EN_SETFOCUS);
}

TEST_F(EditTest, ParentColoursApply) {
    HWND e = Make(ES_AUTOHSCROLL, 10, 10, 100, 24);
    host.brush = CreateSolidBrush(RGB(255, 0, 0));
    host.colorKinds.clear();
    InvalidateRect(e, nullptr, TRUE);
    std::vector<uint32_t> px = Pixels(e);
    ASSERT_FALSE(host.colorKinds.empty());
    EXPECT_EQ(host.colorKinds.back(), static_cast<UINT>(CTLCOLOR_EDIT));
    EXPECT_EQ(px[px.size() - 2] & 0xFFFFFF, 0xFF0000u);  // the parent's brush fills the control
    SendMessageA(e, EM_SETREADONLY, TRUE, 0);
    Pixels(e);
    EXPECT_EQ(host.colorKinds.back(), static_cast<UINT>(CTLCOLOR_STATIC));
    DestroyWindow(e);
    DeleteObject(host.brush);
    host.brush = nullptr;
}

// A framework subclass of the edit, as the skinned edits make them: hooks before the default
// processing, reflected notifications and colours.
class HookedEdit : public CEdit {
public:
    bool created = false;
    int changes = 0;
    int clicks = 0;
    HBRUSH ownBrush = nullptr;

protected:
    afx_msg int OnCreate(LPCREATESTRUCTA cs) {
        created = true;
        return CEdit::OnCreate(cs);
    }
    afx_msg void OnChar(UINT ch, UINT repeat, UINT flags) {
        if (ch == 'x') return;  // swallowed before the control sees it
        if (ch == 'u') {
            DefWindowProc(WM_CHAR, 'U', 0);  // handed on changed
            return;
        }
        CEdit::OnChar(ch, repeat, flags);
    }
    afx_msg void OnLButtonDown(UINT flags, CPoint p) {
        ++clicks;
        CEdit::OnLButtonDown(flags, p);
    }
    afx_msg void OnChange() { ++changes; }
    afx_msg HBRUSH CtlColor(CDC* dc, UINT) {
        if (!ownBrush) return nullptr;
        dc->SetBkMode(TRANSPARENT);
        return ownBrush;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(HookedEdit, CEdit)
    ON_WM_CREATE()
    ON_WM_CHAR()
    ON_WM_LBUTTONDOWN()
    ON_EN_CHANGE_REFLECT()
    ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

TEST_F(EditTest, FrameworkSubclassHooksAndReflections) {
    HookedEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                            CRect(10, 10, 110, 34), &host, kEditId));
    EXPECT_TRUE(edit.created);
    Type(edit.m_hWnd, "axbu");
    CString text;
    edit.GetWindowText(text);
    EXPECT_EQ(std::string(text), "abU");
    EXPECT_EQ(edit.changes, 3);  // the control's own object took EN_CHANGE first
    EXPECT_EQ(host.Count(EN_CHANGE), 0);

    hl::Click(edit.m_hWnd, 2, 5);
    Pump();
    EXPECT_EQ(edit.clicks, 1);
    int start = -1, end = -1;
    edit.GetSel(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);

    edit.SetSel(0, -1);
    edit.GetSel(start, end);
    EXPECT_EQ(end, 3);
    edit.ReplaceSel("新", TRUE);
    EXPECT_EQ(edit.LineLength(0), 2);
    char line[8] = {};
    EXPECT_EQ(edit.GetLine(0, line, sizeof line), 2);
    EXPECT_EQ(std::string(line, 2), "新");
    char one[1] = {'z'};  // no room for the size word: nothing is written
    EXPECT_EQ(edit.GetLine(0, one, 1), 0);
    EXPECT_EQ(one[0], 'z');
    EXPECT_TRUE(edit.CanUndo());
    edit.Undo();
    EXPECT_EQ(edit.GetLineCount(), 1);

    // The parent's default colour handling takes the object's reflected colours.
    edit.ownBrush = CreateSolidBrush(RGB(0, 0, 255));
    host.colorKinds.clear();
    edit.Invalidate();
    std::vector<uint32_t> px = Pixels(edit.m_hWnd);
    EXPECT_FALSE(host.colorKinds.empty());
    EXPECT_EQ(px[px.size() - 2] & 0xFFFFFF, 0x0000FFu);
    // A parent handler that answers without the default overrides the reflection.
    host.brush = CreateSolidBrush(RGB(255, 0, 0));
    edit.Invalidate();
    px = Pixels(edit.m_hWnd);
    EXPECT_EQ(px[px.size() - 2] & 0xFFFFFF, 0xFF0000u);
    edit.DestroyWindow();
    DeleteObject(edit.ownBrush);
    DeleteObject(host.brush);
    host.brush = nullptr;
}

TEST_F(EditTest, StaticControlDrawsInTheParentsColours) {
    HWND s = CreateWindowExA(0, "Static", "标签", WS_CHILD | WS_VISIBLE | SS_LEFT, 10, 200, 80, 20, host.m_hWnd,
                             reinterpret_cast<HMENU>(static_cast<UINT_PTR>(7)), nullptr, nullptr);
    ASSERT_NE(s, nullptr);
    host.brush = CreateSolidBrush(RGB(0, 255, 0));
    host.colorKinds.clear();
    std::vector<uint32_t> px = Pixels(s);
    ASSERT_FALSE(host.colorKinds.empty());
    EXPECT_EQ(host.colorKinds.back(), static_cast<UINT>(CTLCOLOR_STATIC));
    EXPECT_EQ(px.back() & 0xFFFFFF, 0x00FF00u);
    bool inked = false;
    for (uint32_t p : px) inked |= (p & 0xFFFFFF) != 0x00FF00u;
    EXPECT_TRUE(inked);  // the text was drawn
    CStatic wrapped;
    wrapped.SubclassWindow(s);
    CString text;
    wrapped.GetWindowText(text);
    EXPECT_EQ(std::string(text), "标签");
    wrapped.DestroyWindow();
    DeleteObject(host.brush);
    host.brush = nullptr;
}

}  // namespace
