// The self-drawn controls on a real X server: typed keys, text from the X input method and
// clicks arrive as X events at the backend and change the controls as on Windows; the combo
// box's list is its own X window above the dialog. A screenshot of the dialog is kept as a
// test artefact (artifacts/controls_x11.png in the build tree).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/afx/afxctrls.h"
#include "platform/base/codepage.h"
#include "platform/testing/x_input.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "platform/ui/tests_x11/screen_png.h"

// Xlib last: its macros (None, Status, KeyPress) clash with the names above.
#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysymdef.h>

#include "platform/ui/tests_x11/bare_server.h"

#ifndef SUITE_ARTIFACTS_DIR
#error "the smoke test needs SUITE_ARTIFACTS_DIR"
#endif

namespace {

constexpr int kDlgX = 100, kDlgY = 100, kDlgW = 480, kDlgH = 340;
constexpr int kEditId = 201, kComboId = 202, kTreeId = 203;

struct Notices {
    std::vector<UINT> commands;  // notification codes of WM_COMMAND
    std::vector<UINT> notifies;  // codes of WM_NOTIFY
    std::vector<UINT> hscrolls;  // requests of WM_HSCROLL
    HTREEITEM selChangedTo = nullptr;
} g_notices;

LRESULT CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && lParam) g_notices.commands.push_back(HIWORD(wParam));
    if (msg == WM_HSCROLL) g_notices.hscrolls.push_back(LOWORD(wParam));
    if (msg == WM_NOTIFY) {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        g_notices.notifies.push_back(hdr->code);
        if (hdr->code == TVN_SELCHANGEDA)
            g_notices.selChangedTo = reinterpret_cast<const NMTREEVIEWA*>(lParam)->itemNew.hItem;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

int Count(const std::vector<UINT>& codes, UINT code) { return static_cast<int>(std::count(codes.begin(), codes.end(), code)); }

class ControlsX11Smoke : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        static bool installed = [] {
            if (!platform::ui::UseX11Display()) return false;
            WNDCLASSA wc{};
            wc.lpfnWndProc = DialogProc;
            wc.lpszClassName = "x11_controls_dialog";
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
            return RegisterClassA(&wc) != 0;
        }();
        ASSERT_TRUE(installed);
        probe_ = XOpenDisplay(nullptr);
        ASSERT_NE(probe_, nullptr);
        if (platform::ui::testing::XWindowManagerRuns(probe_)) GTEST_SKIP() << "an X window manager runs here";

        dialog_ = CreateWindowExA(0, "x11_controls_dialog", "控件", WS_POPUP | WS_BORDER | WS_CLIPCHILDREN, kDlgX,
                                  kDlgY, kDlgW, kDlgH, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(dialog_, nullptr);
        Child("STATIC", "名称:", 0, 20, 14, 200, 18, 200);
        edit_.Attach(Child("EDIT", "", WS_BORDER | ES_AUTOHSCROLL, 20, 36, 200, 24, kEditId));
        combo_.Attach(Child("COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL, 20, 76, 200, 200, kComboId));
        for (const char* s : {"分类平台信息", "B2B商贸平台", "博客平台", "论坛平台"}) combo_.AddString(s);
        combo_.SetCurSel(0);
        list_.Attach(Child("LISTBOX", "", WS_BORDER | WS_VSCROLL, 20, 120, 200, 120, 204));
        for (const char* s : {"第一行", "第二行", "第三行", "第四行", "第五行", "第六行", "第七行", "第八行"})
            list_.AddString(s);
        tree_.Attach(Child(WC_TREEVIEWA, "", WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                                                TVS_SHOWSELALWAYS, 250, 14, 210, 200, kTreeId));
        HTREEITEM inbox = tree_.InsertItem("收件箱");
        tree_.InsertItem("今天", inbox);
        tree_.InsertItem("昨天", inbox);
        drafts_ = tree_.InsertItem("草稿箱");
        tree_.InsertItem("已发送");
        tree_.Expand(inbox, TVE_EXPAND);
        bar_.Attach(Child("SCROLLBAR", "", SBS_HORZ, 250, 230, 180, 17, 205));
        bar_.SetScrollRange(0, 100, FALSE);
        bar_.SetScrollPos(40);
        spin_.Attach(Child(UPDOWN_CLASSA, "", 0, 440, 224, 20, 30, 206));
        spin_.SetRange(0, 10);
        COMBOBOXINFO info{sizeof(COMBOBOXINFO), {}, {}, 0, nullptr, nullptr, nullptr};
        ASSERT_TRUE(combo_.GetComboBoxInfo(&info));
        dropList_ = info.hwndList;

        ShowWindow(dialog_, SW_SHOW);
        UpdateWindow(dialog_);
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        const uint32_t faceArgb = Argb(face);
        ASSERT_TRUE(platform::ui::PumpUntil([&] {
            return Capture(RECT{kDlgX + 300, kDlgY + 300, kDlgX + 301, kDlgY + 301}) == std::vector<uint32_t>{faceArgb};
        })) << "the dialog never reached the screen";
        xDialog_ = XWindowAt(kDlgX + 5, kDlgY + 5);
        ASSERT_NE(xDialog_, 0u);
        g_notices = Notices{};
    }
    void TearDown() override {
        for (CWnd* w : std::initializer_list<CWnd*>{&edit_, &combo_, &list_, &tree_, &bar_, &spin_})
            if (w->m_hWnd) w->Detach();
        if (dialog_) DestroyWindow(dialog_);
        platform::ui::PumpPending();
        if (probe_) XCloseDisplay(probe_);
    }

    HWND Child(const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id) {
        return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, dialog_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    }
    Window XWindowAt(int x, int y) { return platform::ui::testing::XWindowAt(probe_, x, y); }
    bool Viewable(Window w) {
        XWindowAttributes a{};
        return XGetWindowAttributes(probe_, w, &a) && a.map_state == IsViewable;
    }
    void Send(Window w, XEvent& e, long mask) { platform::ui::testing::SendXEvent(probe_, w, e, mask); }
    // A key as the server reports it: the key code from the server's keymap.
    void Key(KeySym sym, bool down, unsigned state = 0) { KeyByCode(XKeysymToKeycode(probe_, sym), down, state); }
    void KeyByCode(unsigned keycode, bool down, unsigned state = 0) {
        ASSERT_NE(keycode, 0u);
        XEvent e{};
        e.xkey.type = down ? KeyPress : KeyRelease;
        e.xkey.root = DefaultRootWindow(probe_);
        e.xkey.keycode = keycode;
        e.xkey.state = state;
        e.xkey.same_screen = True;
        Send(xDialog_, e, down ? KeyPressMask : KeyReleaseMask);
    }
    void Tap(KeySym sym, unsigned state = 0) {
        Key(sym, true, state);
        Key(sym, false, state);
    }
    // A left click at a screen point, reported to the X window that gets it: the one under the
    // pointer, or the one holding the pointer grab.
    void Click(Window to, POINT screen) {
        Pointer(to, screen, MotionNotify, 0);
        Pointer(to, screen, ButtonPress, 0);
        Pointer(to, screen, ButtonRelease, Button1Mask);
    }
    void Pointer(Window to, POINT screen, int type, unsigned state) {
        XWindowAttributes a{};
        XGetWindowAttributes(probe_, to, &a);
        XEvent e{};
        e.xbutton.type = type;
        e.xbutton.root = DefaultRootWindow(probe_);
        e.xbutton.x = screen.x - a.x;
        e.xbutton.y = screen.y - a.y;
        e.xbutton.x_root = screen.x;
        e.xbutton.y_root = screen.y;
        e.xbutton.state = state;
        e.xbutton.same_screen = True;
        if (type != MotionNotify) e.xbutton.button = Button1;
        Send(to, e, type == MotionNotify ? PointerMotionMask : type == ButtonPress ? ButtonPressMask : ButtonReleaseMask);
    }
    std::string EditText() {
        CString text;
        edit_.GetWindowText(text);
        return text.GetString();
    }
    std::vector<uint32_t> Capture(const RECT& r) {
        std::vector<uint32_t> px;
        platform::ui::CaptureScreen(r, px);
        return px;
    }
    // Pixels of a screen rectangle darker than mid grey: drawn text.
    int DarkPixels(const RECT& r) {
        int dark = 0;
        for (uint32_t p : Capture(r))
            dark += ((p >> 16) & 0xFF) < 0x60 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
        return dark;
    }
    // Text on a painted background: some dark pixels, but not a rectangle left unpainted (the
    // bare server's root is black where nothing was presented).
    bool ShowsText(const RECT& r) {
        const int dark = DarkPixels(r);
        return dark > 20 && dark < (r.right - r.left) * (r.bottom - r.top) / 3;
    }
    static uint32_t Argb(COLORREF c) { return 0xFF000000u | GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c); }
    // The open drop-down list on the screen: its current row in the highlight colour, where the
    // dialog below has a plain list box.
    bool DropListShown(int current) {
        RECT row{};
        if (SendMessageA(dropList_, LB_GETITEMRECT, static_cast<WPARAM>(current), reinterpret_cast<LPARAM>(&row)) ==
            LB_ERR)
            return false;
        POINT at{row.right - 4, (row.top + row.bottom) / 2};
        ClientToScreen(dropList_, &at);
        return Capture(RECT{at.x, at.y, at.x + 1, at.y + 1}) == std::vector<uint32_t>{Argb(GetSysColor(COLOR_HIGHLIGHT))};
    }
    RECT ScreenRect(HWND hwnd) {
        RECT r{};
        GetWindowRect(hwnd, &r);
        return r;
    }

    Display* probe_ = nullptr;
    HWND dialog_ = nullptr;
    Window xDialog_ = 0;
    CEdit edit_;
    CComboBox combo_;
    CListBox list_;
    CTreeCtrl tree_;
    CScrollBar bar_;
    CSpinButtonCtrl spin_;
    HWND dropList_ = nullptr;
    HTREEITEM drafts_ = nullptr;
};

TEST_F(ControlsX11Smoke, TypedKeysEditTheTextAndArrowsWithShiftSelect) {
    RECT inner = ScreenRect(edit_.m_hWnd);
    InflateRect(&inner, -2, -2);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return DarkPixels(inner) == 0; })) << "the empty edit is not blank";

    Click(xDialog_, POINT{inner.left + 20, inner.top + 8});  // the click gives the edit the focus
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return GetFocus() == edit_.m_hWnd; }));
    for (KeySym k : {XK_h, XK_e, XK_l, XK_l, XK_o}) Tap(k);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return EditText() == "hello"; })) << EditText();
    Tap(XK_H, ShiftMask);  // a shifted letter: the key's own code, upper-case text
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return EditText() == "helloH"; })) << EditText();

    Tap(XK_Left);
    Tap(XK_Left);
    Key(XK_Shift_L, true);
    Tap(XK_Left, ShiftMask);
    Tap(XK_Left, ShiftMask);
    Key(XK_Shift_L, false, ShiftMask);
    int start = -1, end = -1;
    ASSERT_TRUE(platform::ui::PumpUntil([&] {
        edit_.GetSel(start, end);
        return start == 2 && end == 4;
    })) << start << "," << end;
    Tap(XK_x);  // typing replaces the selection
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return EditText() == "hexoH"; })) << EditText();
    Tap(XK_End);
    Tap(XK_BackSpace);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return EditText() == "hexo"; })) << EditText();
    // Control chords edit, they insert no control characters.
    Key(XK_Control_L, true);
    Tap(XK_a, ControlMask);
    Tap(XK_c, ControlMask);
    Tap(XK_End, ControlMask);
    Tap(XK_v, ControlMask);
    Key(XK_Control_L, false, ControlMask);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return EditText() == "hexohexo"; })) << EditText();
    for (KeySym k : {XK_Tab, XK_Return, XK_Escape, XK_Delete}) Tap(k);
    Tap(XK_period);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return EditText().back() == '.'; })) << EditText();
    EXPECT_EQ(EditText(), "hexohexo.");

    EXPECT_TRUE(platform::ui::PumpUntil([&] { return ShowsText(inner); })) << "the typed text is not on the screen";

    // A drag from the middle of the text to the left edge selects back to the start.
    POINT mid{edit_.PosFromChar(4).x, 8};
    edit_.ClientToScreen(&mid);
    Pointer(xDialog_, mid, ButtonPress, 0);
    // Pointer events are routed on arrival: the drag waits for the capture the press takes.
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return GetCapture() == edit_.m_hWnd; }));
    Pointer(xDialog_, POINT{mid.x - 2, mid.y}, MotionNotify, Button1Mask);
    Pointer(xDialog_, POINT{inner.left - 30, mid.y}, MotionNotify, Button1Mask);  // past the edit: the capture keeps it
    Pointer(xDialog_, POINT{inner.left - 30, mid.y}, ButtonRelease, Button1Mask);
    ASSERT_TRUE(platform::ui::PumpUntil([&] {
        edit_.GetSel(start, end);
        return start == 0 && end == 4;
    })) << start << "," << end;
}

// The input method turns a key into text by its key symbol; a key code mapped to a Unicode
// key symbol gives those characters in UTF-8 without an input-method server, as committed
// text from one would.
TEST_F(ControlsX11Smoke, InputMethodTextReachesTheEditInGbk) {
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(probe_, &minCode, &maxCode);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(probe_, static_cast<::KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    ASSERT_NE(map, nullptr);
    std::vector<int> spare;
    for (int code = maxCode; code >= minCode && spare.size() < 2; --code) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i) empty = empty && map[(code - minCode) * perCode + i] == NoSymbol;
        if (empty) spare.push_back(code);
    }
    XFree(map);
    ASSERT_EQ(spare.size(), 2u) << "no free key codes in the server's keymap";
    KeySym zhong = 0x1000000 + 0x4E2D, wen = 0x1000000 + 0x6587;  // 中, 文
    XChangeKeyboardMapping(probe_, spare[0], 1, &zhong, 1);
    XChangeKeyboardMapping(probe_, spare[1], 1, &wen, 1);
    XSync(probe_, False);

    edit_.SetFocus();
    Tap(XK_a);
    for (int code : spare) {
        KeyByCode(static_cast<unsigned>(code), true);
        KeyByCode(static_cast<unsigned>(code), false);
    }
    Tap(XK_b);
    const bool arrived = platform::ui::PumpUntil([&] { return EditText().size() >= 6; });

    KeySym none = NoSymbol;
    for (int code : spare) XChangeKeyboardMapping(probe_, code, 1, &none, 1);
    XSync(probe_, False);
    ASSERT_TRUE(arrived) << EditText();
    EXPECT_EQ(EditText(), "a中文b");
    int start = -1, end = -1;
    edit_.GetSel(start, end);
    EXPECT_EQ(start, 6);  // after the two double-byte characters
}

// Typed as a user's input method delivers it: Chinese characters one at a time, each on a key
// code mapped for it just before its key while the keys before it are still being handled,
// then Latin keys. Each must arrive, in order. CTest runs this in a process of its own, so
// that these are the first keys the display looks up, as in a client whose first typed text
// is Chinese: the display must follow the keyboard map's changes from its start.
TEST_F(ControlsX11Smoke, FastTypedTextOfBorrowedKeysArrivesWhole) {
    const std::string chinese = "微博营销：新品上市！全网推广，客户满意";  // in the suite's code page
    const std::string latin = " Lumora V6 ABC-123";
    platform::testing::XInput x;
    ASSERT_TRUE(x.Connected());
    const RECT r = ScreenRect(edit_.m_hWnd);
    ASSERT_TRUE(x.Click((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return GetFocus() == edit_.m_hWnd; }));
    const std::string utf8 = platform::Cp936ToUtf8(chinese);
    for (size_t i = 0; i < utf8.size(); i += 3) ASSERT_TRUE(x.Type(utf8.substr(i, 3)));  // three bytes each
    ASSERT_TRUE(x.Type(latin));
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return EditText().size() >= latin.size() && EditText().ends_with(latin); }))
        << EditText();
    EXPECT_EQ(platform::Cp936ToUtf8(EditText()), platform::Cp936ToUtf8(chinese + latin));
}

TEST_F(ControlsX11Smoke, ComboListIsATopmostXWindowThatChoosesAndClosesOnAClickOutside) {
    const RECT field = ScreenRect(combo_.m_hWnd);
    Click(xDialog_, POINT{field.left + 30, field.top + 8});
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return combo_.GetDroppedState() && IsWindowVisible(dropList_); }));
    const RECT lr = ScreenRect(dropList_);
    EXPECT_EQ(lr.top, field.bottom);

    // Its own X window, viewable, above the dialog and marked to stay above.
    Window xList = 0;
    ASSERT_TRUE(platform::ui::PumpUntil([&] {
        xList = XWindowAt(lr.left + 10, lr.top + 10);
        return xList && xList != xDialog_ && Viewable(xList);
    })) << "the drop-down list is not an X window on the screen";
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(probe_, DefaultRootWindow(probe_), &root, &parent, &children, &count));
    std::vector<Window> bottomToTop(children, children + count);
    XFree(children);
    auto place = [&](Window w) { return std::find(bottomToTop.begin(), bottomToTop.end(), w) - bottomToTop.begin(); };
    EXPECT_GT(place(xList), place(xDialog_));
    Atom type;
    int format;
    unsigned long n = 0, after;
    unsigned char* prop = nullptr;
    XGetWindowProperty(probe_, xList, XInternAtom(probe_, "_NET_WM_STATE", False), 0, 16, False, XA_ATOM, &type,
                       &format, &n, &after, &prop);
    std::vector<Atom> states(reinterpret_cast<Atom*>(prop), reinterpret_cast<Atom*>(prop) + (prop ? n : 0));
    if (prop) XFree(prop);
    EXPECT_NE(std::find(states.begin(), states.end(), XInternAtom(probe_, "_NET_WM_STATE_ABOVE", False)), states.end());
    // The list's rows are on the screen over the dialog's list box.
    EXPECT_TRUE(platform::ui::PumpUntil([&] {
        return DropListShown(0) && ShowsText(RECT{lr.left + 2, lr.top + 2, lr.right - 2, lr.bottom - 2});
    })) << "the list's rows are not on the screen";
    // The list holds the pointer (grabbed before its pixels were put): another client cannot
    // grab it.
    const int grab = XGrabPointer(probe_, DefaultRootWindow(probe_), False, ButtonPressMask, GrabModeAsync,
                                  GrabModeAsync, 0, 0, CurrentTime);
    if (grab == GrabSuccess) XUngrabPointer(probe_, CurrentTime);
    EXPECT_EQ(grab, AlreadyGrabbed);

    RECT row{};
    ASSERT_NE(SendMessageA(dropList_, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&row)), LB_ERR);
    Click(xList, POINT{lr.left + 20, lr.top + (row.top + row.bottom) / 2 + 1});
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return !combo_.GetDroppedState(); }));
    EXPECT_EQ(combo_.GetCurSel(), 2);
    EXPECT_EQ(Count(g_notices.commands, CBN_SELCHANGE), 1);
    EXPECT_TRUE(platform::ui::PumpUntil([&] { return !Viewable(xList) && XWindowAt(lr.left + 10, lr.top + 10) == xDialog_; }))
        << "the list's X window stayed on the screen";

    // Open again; a click outside, which the grab reports to the list's X window, closes it
    // and keeps the choice.
    g_notices = Notices{};
    Click(xDialog_, POINT{field.left + 30, field.top + 8});
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return combo_.GetDroppedState(); }));
    ASSERT_TRUE(platform::ui::PumpUntil([&] {
        xList = XWindowAt(lr.left + 10, lr.top + 10);
        return xList != xDialog_ && Viewable(xList);
    }));
    Click(xList, POINT{kDlgX + 400, kDlgY + 300});
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return !combo_.GetDroppedState(); }));
    EXPECT_EQ(combo_.GetCurSel(), 2);
    EXPECT_EQ(Count(g_notices.commands, CBN_SELCHANGE), 0);
    EXPECT_EQ(Count(g_notices.commands, CBN_CLOSEUP), 1);
    EXPECT_TRUE(platform::ui::PumpUntil([&] { return !Viewable(xList); }));

    // Pressed on the field, dragged onto a row and released there: that row is chosen.
    g_notices = Notices{};
    Pointer(xDialog_, POINT{field.left + 30, field.top + 8}, ButtonPress, 0);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return combo_.GetDroppedState(); }));
    ASSERT_TRUE(platform::ui::PumpUntil([&] {
        xList = XWindowAt(lr.left + 10, lr.top + 10);
        return xList != xDialog_ && Viewable(xList);
    }));
    ASSERT_NE(SendMessageA(dropList_, LB_GETITEMRECT, 3, reinterpret_cast<LPARAM>(&row)), LB_ERR);
    const POINT onRow3{lr.left + 30, lr.top + (row.top + row.bottom) / 2 + 1};
    Pointer(xList, POINT{lr.left + 30, lr.top + 4}, MotionNotify, Button1Mask);
    Pointer(xList, onRow3, MotionNotify, Button1Mask);
    Pointer(xList, onRow3, ButtonRelease, Button1Mask);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return !combo_.GetDroppedState(); }));
    EXPECT_EQ(combo_.GetCurSel(), 3);
    EXPECT_EQ(Count(g_notices.commands, CBN_SELCHANGE), 1);
    EXPECT_TRUE(platform::ui::PumpUntil([&] { return !Viewable(xList); }));

    const int regrab = XGrabPointer(probe_, DefaultRootWindow(probe_), False, ButtonPressMask, GrabModeAsync,
                                    GrabModeAsync, 0, 0, CurrentTime);
    EXPECT_EQ(regrab, GrabSuccess) << "the closed list kept the pointer";
    XUngrabPointer(probe_, CurrentTime);
    XSync(probe_, False);
}

TEST_F(ControlsX11Smoke, ComboOpensAndChoosesByKeyboard) {
    combo_.SetFocus();
    Key(XK_Alt_L, true);
    Tap(XK_Down, Mod1Mask);
    Key(XK_Alt_L, false, Mod1Mask);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return combo_.GetDroppedState() && DropListShown(0); }));
    Tap(XK_Down);
    Tap(XK_Down);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return DropListShown(2); }));
    Tap(XK_Return);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return !combo_.GetDroppedState(); }));
    EXPECT_EQ(combo_.GetCurSel(), 2);
    EXPECT_EQ(Count(g_notices.commands, CBN_SELCHANGE), 1);
    EXPECT_EQ(GetFocus(), combo_.m_hWnd);
}

TEST_F(ControlsX11Smoke, SpinAndScrollBarArrowsStepOnClicks) {
    RECT sr = ScreenRect(spin_.m_hWnd);
    Click(xDialog_, POINT{(sr.left + sr.right) / 2, sr.top + 4});  // the upper arrow
    // The next click waits until the spin has let the pointer go: the window manager picks a
    // pointer event's window when the event arrives, by the capture of that moment.
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return LOWORD(spin_.GetPos()) == 1 && !GetCapture(); }))
        << spin_.GetPos();
    EXPECT_EQ(Count(g_notices.notifies, UDN_DELTAPOS), 1);
    RECT br = ScreenRect(bar_.m_hWnd);
    Click(xDialog_, POINT{br.right - 6, (br.top + br.bottom) / 2});  // the right arrow
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return Count(g_notices.hscrolls, SB_ENDSCROLL) == 1; }));
    EXPECT_EQ(g_notices.hscrolls.front(), static_cast<UINT>(SB_LINERIGHT));
}

TEST_F(ControlsX11Smoke, TreeItemClickSelectsIt) {
    RECT label{};
    ASSERT_TRUE(tree_.GetItemRect(drafts_, &label, TRUE));
    const RECT tr = ScreenRect(tree_.m_hWnd);
    POINT client{0, 0};
    ClientToScreen(tree_.m_hWnd, &client);
    Click(xDialog_, POINT{client.x + (label.left + label.right) / 2, client.y + (label.top + label.bottom) / 2});
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return g_notices.selChangedTo != nullptr; }));
    EXPECT_EQ(g_notices.selChangedTo, drafts_);
    EXPECT_EQ(tree_.GetSelectedItem(), drafts_);
    EXPECT_EQ(Count(g_notices.notifies, TVN_SELCHANGEDA), 1);
    EXPECT_TRUE(ShowsText(tr)) << "the tree's items are not on the screen";
}

TEST_F(ControlsX11Smoke, ScreenshotOfTheDialogWithItsControls) {
    edit_.SetWindowText("中文 text");
    edit_.SetFocus();
    RECT inner = ScreenRect(edit_.m_hWnd);
    InflateRect(&inner, -2, -2);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return ShowsText(inner); }));
    combo_.ShowDropDown(TRUE);
    const RECT lr = ScreenRect(dropList_);
    ASSERT_TRUE(platform::ui::PumpUntil([&] {
        Window w = XWindowAt(lr.left + 10, lr.top + 10);
        return w != xDialog_ && Viewable(w) && DropListShown(0);
    })) << "the list's rows are not on the screen";
    const RECT shot{kDlgX - 10, kDlgY - 10, kDlgX + kDlgW + 10, std::max<LONG>(kDlgY + kDlgH, lr.bottom) + 10};
    std::vector<uint32_t> px = Capture(shot);
    ASSERT_EQ(px.size(), static_cast<size_t>(shot.right - shot.left) * (shot.bottom - shot.top));
    const std::string artefact = std::string(SUITE_ARTIFACTS_DIR) + "/controls_x11.png";
    EXPECT_TRUE(platform::ui::testing::SaveScreenPng(px, shot.right - shot.left, shot.bottom - shot.top, artefact)) << artefact;
    combo_.ShowDropDown(FALSE);
}

}  // namespace
