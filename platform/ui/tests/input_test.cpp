#include "platform/ui/tests/recording_window.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "platform/testing/before_the_sleep.h"

namespace uitest {
namespace {

namespace hl = platform::ui::headless;

class InputTest : public WindowFixture {};

TEST_F(InputTest, ClickGoesToTheTopmostChildUnderThePointWithClientCoordinates) {
    HWND back = Popup({0, 0, 200, 200}, WS_VISIBLE);
    HWND front = Popup({100, 100, 300, 300}, WS_VISIBLE);
    HWND child = Child(front, {10, 10, 50, 50});
    Pump();
    Log().clear();
    hl::Click(front, 20, 30);  // inside the child
    Pump();
    auto downs = Of(child, WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].lParam, MAKELPARAM(10, 20));
    EXPECT_EQ(downs[0].wParam, static_cast<WPARAM>(MK_LBUTTON));
    EXPECT_EQ(Of(child, WM_LBUTTONUP).size(), 1u);
    EXPECT_TRUE(Of(back, WM_LBUTTONDOWN).empty());
    EXPECT_EQ(WindowFromPoint(POINT{150, 150}), front);
    EXPECT_EQ(WindowFromPoint(POINT{50, 50}), back);
    EXPECT_EQ(ChildWindowFromPoint(front, POINT{20, 20}), child);
}

TEST_F(InputTest, CaptureTakesPointerInputOutsideTheWindow) {
    HWND a = Popup({0, 0, 100, 100}, WS_VISIBLE);
    HWND b = Popup({200, 0, 300, 100}, WS_VISIBLE);
    Pump();
    EXPECT_EQ(SetCapture(a), nullptr);
    EXPECT_EQ(GetCapture(), a);
    Log().clear();
    hl::MoveMouseScreen({250, 50});
    Pump();
    auto moves = Of(a, WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].lParam, MAKELPARAM(250, 50));
    EXPECT_TRUE(Of(b, WM_MOUSEMOVE).empty());

    SetCapture(b);
    ASSERT_EQ(Of(a, WM_CAPTURECHANGED).size(), 1u);
    EXPECT_EQ(Of(a, WM_CAPTURECHANGED)[0].lParam, reinterpret_cast<LPARAM>(b));
    ReleaseCapture();
    EXPECT_EQ(Of(b, WM_CAPTURECHANGED).size(), 1u);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(InputTest, HoverAfterTheHoverTimeAndLeaveWhenThePointerGoes) {
    HWND h = Popup({0, 0, 100, 100}, WS_VISIBLE);
    Handlers()[h] = [](HWND w, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_MOUSEMOVE) {
            TRACKMOUSEEVENT t{sizeof t, TME_LEAVE | TME_HOVER, w, 1};
            TrackMouseEvent(&t);
        }
        return std::nullopt;
    };
    Pump();
    hl::MoveMouse(h, 10, 10);
    Pump();
    EXPECT_TRUE(Of(h, WM_MOUSEHOVER).empty());
    display.clock.Advance(1);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return !Of(h, WM_MOUSEHOVER).empty(); }, 1000));
    EXPECT_EQ(Of(h, WM_MOUSEHOVER)[0].lParam, MAKELPARAM(10, 10));
    // One-shot: no second hover without tracking again.
    Handlers().clear();
    display.clock.Advance(50);
    Pump();
    EXPECT_EQ(Of(h, WM_MOUSEHOVER).size(), 1u);

    hl::MoveMouseScreen({500, 500});
    Pump();
    EXPECT_EQ(Of(h, WM_MOUSELEAVE).size(), 1u);
    hl::MoveMouse(h, 20, 20);
    hl::MoveMouseScreen({500, 500});
    Pump();
    EXPECT_EQ(Of(h, WM_MOUSELEAVE).size(), 1u);
}

TEST_F(InputTest, TrackingAWindowThePointerIsNotOverLeavesAtOnce) {
    HWND h = Popup({0, 0, 100, 100}, WS_VISIBLE);
    hl::MoveMouseScreen({500, 500});
    Pump();
    TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, h, 0};
    ASSERT_TRUE(TrackMouseEvent(&t));
    Pump();
    EXPECT_EQ(Of(h, WM_MOUSELEAVE).size(), 1u);
}

TEST_F(InputTest, DoubleClicksNeedTheClassStyleTimeAndDistance) {
    struct Case {
        const char* cls;
        uint64_t gapMs;
        int dx;
        bool dbl;
    } cases[] = {
        {"uitest_window", 100, 0, true},   {"uitest_window", 100, 2, true},   {"uitest_window", 501, 0, false},
        {"uitest_window", 100, 3, false},  {"uitest_plain", 100, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cls << " gap " << c.gapMs << " dx " << c.dx);
        HWND h = Popup({0, 0, 100, 100}, WS_VISIBLE, 0, nullptr, c.cls);
        Pump();
        Log().clear();
        hl::Click(h, 10, 10);
        display.clock.Advance(c.gapMs);
        hl::Click(h, 10 + c.dx, 10);
        Pump();
        EXPECT_EQ(Of(h, WM_LBUTTONDBLCLK).size(), c.dbl ? 1u : 0u);
        EXPECT_EQ(Of(h, WM_LBUTTONDOWN).size(), c.dbl ? 1u : 2u);
        DestroyWindow(h);
        display.clock.Advance(1000);
    }
}

TEST_F(InputTest, ClickActivatesAndMovesTheFocus) {
    HWND a = Popup({0, 0, 100, 100}, WS_VISIBLE);
    HWND b = Popup({200, 0, 300, 100}, WS_VISIBLE);
    Pump();
    ASSERT_EQ(GetActiveWindow(), b);
    Log().clear();
    hl::Click(a, 5, 5);
    Pump();
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_EQ(GetFocus(), a);
    auto seq = Messages(a, {WM_MOUSEACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_SETCURSOR, WM_LBUTTONDOWN});
    auto from = std::find(seq.begin(), seq.end(), static_cast<UINT>(WM_MOUSEACTIVATE));
    ASSERT_NE(from, seq.end());
    EXPECT_EQ(MessageList(from, from + std::min<std::ptrdiff_t>(5, seq.end() - from)),
              (MessageList{WM_MOUSEACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_SETCURSOR, WM_LBUTTONDOWN}));
    EXPECT_EQ(LOWORD(Of(a, WM_ACTIVATE)[0].wParam), WA_CLICKACTIVE);
    EXPECT_EQ(Messages(b, {WM_ACTIVATE, WM_KILLFOCUS}), (MessageList{WM_ACTIVATE, WM_KILLFOCUS}));
    EXPECT_EQ(LOWORD(Of(b, WM_ACTIVATE)[0].wParam), WA_INACTIVE);
    EXPECT_EQ(hl::ZOrder().front(), a);

    // A window answering MA_NOACTIVATEANDEAT is neither activated nor clicked.
    Handlers()[b] = [](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_MOUSEACTIVATE) return MA_NOACTIVATEANDEAT;
        return std::nullopt;
    };
    hl::Click(b, 5, 5);
    Pump();
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_TRUE(Of(b, WM_LBUTTONDOWN).empty());
    EXPECT_EQ(Of(b, WM_LBUTTONUP).size(), 1u);
}

TEST_F(InputTest, ADisabledOwnerUnderAModalDialogGetsNoInput) {
    HWND owner = Popup({0, 0, 300, 300}, WS_VISIBLE);
    HWND dialog = Popup({50, 50, 150, 150}, WS_VISIBLE, 0, owner);
    EnableWindow(owner, FALSE);
    EXPECT_FALSE(IsWindowEnabled(owner));
    Pump();
    Log().clear();
    hl::Click(owner, 250, 250);
    hl::KeyPress('A');
    Pump();
    EXPECT_TRUE(Of(owner, WM_LBUTTONDOWN).empty());
    EXPECT_EQ(GetActiveWindow(), dialog);
    EXPECT_EQ(Of(dialog, WM_KEYDOWN).size(), 1u);
    EnableWindow(owner, TRUE);
    hl::Click(owner, 250, 250);
    Pump();
    EXPECT_EQ(Of(owner, WM_LBUTTONDOWN).size(), 1u);
}

// A topmost box waiting for its answer (its owner disabled) stands above every window of its
// client: a click on another of them (a chat the box does not disable) still reaches it, but
// the activation and the keys go to the box, and a focus set inside the chat stays with the box.
TEST_F(InputTest, ABoxWaitingForItsAnswerTakesTheKeysWhenAnotherWindowOfItsClientIsClicked) {
    HWND owner = Popup({0, 0, 300, 300}, WS_VISIBLE);
    HWND chat = Popup({400, 0, 700, 300}, WS_VISIBLE);
    HWND input = Child(chat, {10, 10, 200, 100});
    HWND box = Popup({50, 50, 150, 150}, 0, WS_EX_TOPMOST, owner);
    EnableWindow(owner, FALSE);
    ShowWindow(box, SW_SHOW);
    Pump();
    ASSERT_EQ(GetActiveWindow(), box);
    Handlers()[input] = [&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) SetFocus(input);  // as an edit takes it on a press
        return std::nullopt;
    };
    Log().clear();
    hl::Click(input, 20, 20);
    hl::KeyPress(VK_RETURN);
    Pump();
    EXPECT_EQ(Of(input, WM_LBUTTONDOWN).size(), 1u);
    EXPECT_EQ(GetActiveWindow(), box);
    EXPECT_EQ(GetFocus(), box);
    EXPECT_EQ(Of(box, WM_KEYDOWN).size(), 1u);
    EXPECT_TRUE(Of(input, WM_KEYDOWN).empty());
    // Answered, the box goes and the chat is the user's again.
    EnableWindow(owner, TRUE);
    DestroyWindow(box);
    hl::Click(input, 20, 20);
    Pump();
    EXPECT_EQ(GetActiveWindow(), chat);
    EXPECT_EQ(GetFocus(), input);
    DestroyWindow(chat);
    DestroyWindow(owner);
}

TEST_F(InputTest, KeysAndTextGoToTheFocusWindow) {
    HWND h = Popup({0, 0, 100, 100}, WS_VISIBLE);
    HWND edit = Child(h, {0, 0, 50, 20});
    SetFocus(edit);
    Pump();
    Log().clear();
    hl::KeyDown(VK_SHIFT);
    hl::KeyPress('A');
    hl::KeyUp(VK_SHIFT);
    hl::Type("中a");  // two bytes of code page 936 and one ASCII byte
    hl::KeyPress(VK_RETURN);
    bool shiftSeen = false;
    Handlers()[edit] = [&](HWND, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_KEYDOWN && wParam == 'A') shiftSeen = GetKeyState(VK_SHIFT) < 0;
        return std::nullopt;
    };
    Pump();
    EXPECT_TRUE(shiftSeen);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    std::string chars;
    for (auto& s : Of(edit, WM_CHAR)) chars.push_back(static_cast<char>(s.wParam));
    EXPECT_EQ(chars, std::string("中a") + "\r");
    EXPECT_EQ(Of(edit, WM_KEYDOWN).size(), 3u);
    EXPECT_TRUE(Of(h, WM_KEYDOWN).empty());
}

TEST_F(InputTest, AKeyReleasedAfterItsWindowClosedIsNoLongerDown) {
    // Alt+C closes the window on the C; the releases queued for it come after it is gone.
    HWND chat = Popup({0, 0, 100, 100}, WS_VISIBLE);
    HWND next = Popup({200, 0, 300, 100}, WS_VISIBLE);
    HWND edit = Child(next, {0, 0, 50, 20});
    SetFocus(chat);
    Handlers()[chat] = [](HWND w, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_SYSKEYDOWN && wParam == 'C') DestroyWindow(w);
        return std::nullopt;
    };
    Pump();
    hl::KeyDown(VK_MENU);
    hl::KeyDown('C');
    hl::KeyUp('C');
    hl::KeyUp(VK_MENU);
    Pump();
    ASSERT_FALSE(IsWindow(chat));
    EXPECT_GE(GetKeyState(VK_MENU), 0);

    SetFocus(edit);
    Log().clear();
    hl::KeyPress(VK_TAB);
    hl::KeyPress(VK_RETURN);
    Pump();
    auto downs = Of(edit, WM_KEYDOWN);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0].wParam, static_cast<WPARAM>(VK_TAB));
    EXPECT_EQ(downs[0].lParam & (1L << 29), 0);
    EXPECT_TRUE(Of(edit, WM_SYSKEYDOWN).empty());
}

// Input is handled in the order it came: keys typed right after a click go where the click put
// the focus, in the same window and in another one the click activates.
TEST_F(InputTest, KeysTypedRightAfterAClickGoWhereTheClickPutTheFocus) {
    HWND form = Popup({0, 0, 300, 100}, WS_VISIBLE);
    HWND name = Child(form, {0, 0, 100, 20});
    HWND mail = Child(form, {0, 40, 100, 60});
    HWND other = Popup({400, 0, 700, 100}, WS_VISIBLE);
    HWND otherBox = Child(other, {0, 0, 100, 20});
    struct Case {
        const char* what;
        HWND clicked;
    };
    for (const Case& c : {Case{"a box of the same window", mail}, Case{"a box of another window", otherBox}}) {
        SCOPED_TRACE(c.what);
        for (HWND box : {name, mail, otherBox})
            Handlers()[box] = [box](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
                if (msg == WM_LBUTTONDOWN) SetFocus(box);  // as an edit takes the focus on a press
                return std::nullopt;
            };
        SetFocus(name);
        Pump();
        Log().clear();
        // Typed at once, before the click is handled.
        hl::Click(c.clicked, 5, 5);
        hl::Type("ab");
        hl::KeyPress(VK_END);
        Pump();
        std::string chars;
        for (auto& s : Of(c.clicked, WM_CHAR)) chars.push_back(static_cast<char>(s.wParam));
        EXPECT_EQ(chars, "ab");
        EXPECT_EQ(Of(c.clicked, WM_KEYDOWN).size(), 1u);
        EXPECT_TRUE(Of(name, WM_CHAR).empty());
        EXPECT_TRUE(Of(name, WM_KEYDOWN).empty());
        EXPECT_EQ(GetFocus(), c.clicked);
    }
}

// A key's characters go to the window its press went to, as the system posts them there: Enter
// that closes a dialog (a file dialog's name box) brings its line break along, and that must not
// land in the box the keyboard goes back to (the chat's input), also when the keys waited behind
// a click.
TEST_F(InputTest, AKeysCharactersGoWhereItsPressWentEvenWhenThePressClosedThatWindow) {
    struct Case {
        const char* what;
        bool clickFirst;  // typed at once after a click into the dialog's box: the keys wait
    };
    for (const Case& c : {Case{"typed alone", false}, Case{"typed right after a click", true}}) {
        SCOPED_TRACE(c.what);
        HWND beneath = Popup({0, 0, 300, 200}, WS_VISIBLE);
        HWND input = Child(beneath, {0, 100, 200, 120});
        HWND dialog = Popup({50, 0, 250, 80}, WS_VISIBLE);
        HWND name = Child(dialog, {0, 0, 100, 20});
        Handlers()[name] = [&](HWND, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
            if (msg == WM_LBUTTONDOWN) SetFocus(name);
            if (msg == WM_KEYDOWN && wParam == VK_RETURN) {
                DestroyWindow(dialog);
                SetFocus(input);  // the owner gives its box the keyboard back
                return 0;
            }
            return std::nullopt;
        };
        SetFocus(name);
        Pump();
        Log().clear();
        if (c.clickFirst) hl::Click(name, 5, 5);
        hl::KeyPress(VK_RETURN);
        Pump();
        EXPECT_FALSE(IsWindow(dialog)) << "Enter did not close the dialog";
        EXPECT_EQ(GetFocus(), input);
        EXPECT_TRUE(Of(input, WM_CHAR).empty()) << "the dialog's Enter left its line break in the box beneath";
        Handlers().clear();
        DestroyWindow(beneath);
        Pump();
    }
}

// The key state follows what the display says is held (an X event's modifiers, the keyboard read
// when a window gets it): a modifier whose release went to no window of the process is up again
// before the next key, without a message.
TEST_F(InputTest, AModifierTheDisplaySaysIsUpIsUpForTheNextKey) {
    namespace in = platform::ui::input;
    HWND top = Popup({0, 0, 100, 100}, WS_VISIBLE);
    HWND edit = Child(top, {0, 0, 50, 20});
    struct Case {
        const char* what;
        std::function<void()> tell;  // what the display says between the Alt's press and the Tab
        bool stateWithTab;           // the Tab itself says no modifier is held
    };
    const Case cases[] = {
        {"the next key's state", [] {}, true},
        {"the keyboard read when the window gets it", [&] { in::KeyboardCame(top, {}); }, false},
        {"the keyboard read with a key down", [&] { in::KeyboardCame(top, {VK_SHIFT}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetFocus(edit);
        bool altDown = true;
        Handlers()[edit] = [&](HWND, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
            if ((msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) && wParam == VK_TAB) altDown = GetKeyState(VK_MENU) < 0;
            return std::nullopt;
        };
        hl::KeyDown(VK_MENU);  // its release goes elsewhere
        c.tell();
        in::Key(VK_TAB, true, c.stateWithTab ? in::Modifiers{true, false, false, false} : in::Modifiers{});
        in::Key(VK_TAB, false);
        Pump();
        EXPECT_FALSE(altDown);
        EXPECT_GE(GetKeyState(VK_MENU), 0);
        EXPECT_GE(GetAsyncKeyState(VK_MENU), 0);
        ASSERT_EQ(Of(edit, WM_KEYDOWN).size(), 1u);
        EXPECT_EQ(Of(edit, WM_KEYDOWN)[0].wParam, static_cast<WPARAM>(VK_TAB));
        EXPECT_EQ(Of(edit, WM_SYSKEYDOWN).size(), 1u) << "only the Alt's own press";
        Log().clear();
        // Nothing else of the state is lost: a key read as down is down, a toggle stays.
        if (std::string(c.what).find("key down") != std::string::npos) {
            EXPECT_LT(GetKeyState(VK_SHIFT), 0);
            hl::KeyUp(VK_SHIFT);
            Pump();
        }
    }
    // A press whose state says Ctrl is held, though its press went elsewhere.
    hl::Click(edit, 1, 1);
    Pump();
    Log().clear();
    in::MouseButton(POINT{5, 5}, VK_LBUTTON, true, in::Modifiers{true, false, true, false});
    in::MouseButton(POINT{5, 5}, VK_LBUTTON, false, in::Modifiers{true, false, true, false});
    Pump();
    ASSERT_EQ(Of(edit, WM_LBUTTONDOWN).size(), 1u);
    EXPECT_NE(Of(edit, WM_LBUTTONDOWN)[0].wParam & MK_CONTROL, 0u);
}

// A window that had the keyboard goes (destroyed, hidden): the window beneath that a user works in
// takes over, its owner first; helpers that never take the keyboard and disabled windows are
// passed over. The display's keyboard coming to a window while none is active activates it.
TEST_F(InputTest, WhenTheActiveWindowGoesTheNextWindowTakesTheKeys) {
    struct Case {
        const char* what;
        std::function<void(HWND)> close;
    };
    const Case cases[] = {
        {"destroyed", [](HWND h) { DestroyWindow(h); }},
        {"hidden", [](HWND h) { ShowWindow(h, SW_HIDE); }},
        {"minimised", [](HWND h) { ShowWindow(h, SW_MINIMIZE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND main = Popup({0, 0, 300, 300}, WS_VISIBLE);
        HWND box = Child(main, {0, 0, 50, 20});
        HWND disabled = Popup({0, 0, 200, 200}, WS_VISIBLE | WS_DISABLED);
        HWND tip = Popup({0, 0, 100, 20}, WS_VISIBLE, WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
        HWND chat = Popup({100, 100, 400, 400}, WS_VISIBLE);  // created on the desktop: no owner
        Pump();
        SetFocus(chat);
        ASSERT_EQ(GetActiveWindow(), chat);
        Handlers()[main] = [&](HWND, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
            if (msg == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE) {
                SetFocus(box);  // as a dialog gives the focus back to its control
                return 0;
            }
            return std::nullopt;
        };
        c.close(chat);
        Pump();
        EXPECT_EQ(GetActiveWindow(), main);
        EXPECT_EQ(GetFocus(), box);
        Log().clear();
        hl::KeyPress(VK_TAB);
        Pump();
        EXPECT_EQ(Of(box, WM_KEYDOWN).size(), 1u);
        for (HWND h : {chat, tip, disabled, main})
            if (IsWindow(h)) DestroyWindow(h);
        Handlers().clear();
    }

    // The display gives its keyboard to a window (its window manager activated it): the process
    // follows, but for a disabled window (an owner under its box) or a helper.
    HWND a = Popup({0, 0, 100, 100});
    ShowWindow(a, SW_SHOWNOACTIVATE);
    Pump();
    ASSERT_EQ(GetActiveWindow(), nullptr);
    platform::ui::input::KeyboardCame(a, {});
    Pump();
    EXPECT_EQ(GetActiveWindow(), a);
    HWND b = Popup({200, 0, 300, 100});
    HWND shadow = Popup({200, 0, 300, 100}, 0, WS_EX_NOACTIVATE);
    ShowWindow(b, SW_SHOWNOACTIVATE);
    ShowWindow(shadow, SW_SHOWNOACTIVATE);
    EnableWindow(b, FALSE);
    platform::ui::input::KeyboardCame(b, {});
    platform::ui::input::KeyboardCame(shadow, {});
    Pump();
    EXPECT_EQ(GetActiveWindow(), a);
    EnableWindow(b, TRUE);
    platform::ui::input::KeyboardCame(b, {});
    Pump();
    EXPECT_EQ(GetActiveWindow(), b);

    // The display's word heard before the process asked for another window answered the older
    // request: a click on `a` opened `opened`, and `a` getting the keyboard, heard before the new
    // window showed and handled after, leaves the new window active and on top.
    SetActiveWindow(a);
    Pump();
    platform::ui::input::KeyboardCame(a, {});
    HWND opened = Popup({50, 50, 150, 150});
    ShowWindow(opened, SW_SHOW);
    Pump();
    EXPECT_EQ(GetActiveWindow(), opened);
    EXPECT_EQ(GetTopWindow(nullptr), opened);
    // A word heard after the request is the display's own (a window manager's choice) and counts.
    platform::ui::input::KeyboardCame(a, {});
    Pump();
    EXPECT_EQ(GetActiveWindow(), a);
    for (HWND h : {a, b, shadow, opened}) DestroyWindow(h);
}

// Alt+Esc, from the window or a control in it: the active window goes to the bottom and the
// window of the program beneath takes the keyboard, helpers and disabled windows passed over;
// again, and the first window has it back.
TEST_F(InputTest, AltEscPassesTheKeyboardToTheNextWindow) {
    HWND main = Popup({0, 0, 300, 300}, WS_VISIBLE);
    HWND disabled = Popup({0, 0, 200, 200}, WS_VISIBLE | WS_DISABLED);
    HWND tip = Popup({0, 0, 100, 20}, WS_VISIBLE, WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
    HWND list = Popup({100, 100, 400, 400}, WS_VISIBLE);
    HWND box = Child(list, {0, 0, 50, 20});
    Pump();
    SetFocus(box);
    ASSERT_EQ(GetActiveWindow(), list);
    auto altEsc = [&] {
        hl::KeyDown(VK_MENU);
        hl::KeyPress(VK_ESCAPE);
        hl::KeyUp(VK_MENU);
        Pump();
    };
    altEsc();
    EXPECT_EQ(GetActiveWindow(), main);
    EXPECT_EQ(WindowFromPoint(POINT{250, 250}), main) << "the window left stayed on top";
    altEsc();
    EXPECT_EQ(GetActiveWindow(), list);
    // Esc alone is the window's own key.
    hl::KeyPress(VK_ESCAPE);
    Pump();
    EXPECT_EQ(GetActiveWindow(), list);
    for (HWND h : {list, tip, disabled, main}) DestroyWindow(h);
}

TEST_F(InputTest, SetCursorFromTheClassUnlessTheParentDecides) {
    HWND h = Popup({0, 0, 100, 100}, WS_VISIBLE);
    HWND c = Child(h, {0, 0, 50, 50});
    SetClassLongPtr(c, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(LoadCursor(nullptr, IDC_ARROW)));
    Pump();
    hl::MoveMouse(c, 5, 5);
    Pump();
    EXPECT_EQ(hl::CursorShape(), IDC_ARROW);
    ASSERT_FALSE(Of(c, WM_SETCURSOR).empty());
    EXPECT_EQ(LOWORD(Of(c, WM_SETCURSOR)[0].lParam), HTCLIENT);
    EXPECT_EQ(HIWORD(Of(c, WM_SETCURSOR)[0].lParam), WM_MOUSEMOVE);
    Handlers()[h] = [](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg != WM_SETCURSOR) return std::nullopt;
        SetCursor(LoadCursor(nullptr, IDC_SIZEWE));
        return TRUE;
    };
    hl::MoveMouse(c, 6, 6);
    Pump();
    EXPECT_EQ(hl::CursorShape(), IDC_SIZEWE);
    EXPECT_EQ(LoadCursor(nullptr, MAKEINTRESOURCE(12345)), nullptr);
}

// A control that holds the capture while its left button is down (a spin button, a scroll bar).
void CapturesWhileDown(HWND h) {
    Handlers()[h] = [](HWND w, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_LBUTTONDOWN) SetCapture(w);
        if (msg == WM_LBUTTONUP && GetCapture() == w) ReleaseCapture();
        return std::nullopt;
    };
}

TEST_F(InputTest, PointerInputQueuedBehindAPressFollowsTheCaptureThePressTakes) {
    HWND edit = Popup({0, 0, 100, 100}, WS_VISIBLE);
    HWND other = Popup({300, 0, 400, 100}, WS_VISIBLE);
    CapturesWhileDown(edit);
    Pump();
    Log().clear();
    // A drag out of the window and a release elsewhere, all before the press is handled.
    hl::MouseDown(edit, 10, 10);
    hl::MoveMouseScreen({500, 500});
    hl::MouseUp(other, 50, 50);

    MSG m;
    ASSERT_TRUE(PeekMessage(&m, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
    EXPECT_EQ(m.hwnd, edit);
    DispatchMessage(&m);
    ASSERT_EQ(GetCapture(), edit);
    // A filtered peek sees the window the input will go to.
    ASSERT_TRUE(PeekMessage(&m, edit, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE));
    EXPECT_EQ(m.hwnd, edit);
    EXPECT_FALSE(PeekMessage(&m, other, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE));

    Pump();
    std::vector<LPARAM> moves;
    for (auto& s : Of(edit, WM_MOUSEMOVE)) moves.push_back(s.lParam);
    EXPECT_EQ(moves, (std::vector<LPARAM>{MAKELPARAM(10, 10), MAKELPARAM(500, 500), MAKELPARAM(350, 50)}));
    auto ups = Of(edit, WM_LBUTTONUP);
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(ups[0].lParam, MAKELPARAM(350, 50));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(Of(other, WM_LBUTTONUP).empty());
    EXPECT_TRUE(Of(other, WM_MOUSEMOVE).empty());

    // With nothing holding the capture, input outside every window goes nowhere.
    Log().clear();
    hl::MoveMouseScreen({600, 600});
    hl::MouseUp(edit, 600, 600);
    Pump();
    EXPECT_TRUE(Of(edit, WM_MOUSEMOVE).empty());
    EXPECT_TRUE(Of(edit, WM_LBUTTONUP).empty());
}

TEST_F(InputTest, AClickQueuedBeforeTheLastIsHandledGoesWhereTheCaptureThenSays) {
    struct Case {
        const char* name;
        bool pressHandledFirst;  // the spin button holds the capture before the input arrives
        UINT button;             // of the click on the other window
        bool spinGetsIt;
    };
    const Case cases[] = {
        // Released before the click is handled: the click is the other window's.
        {"capture released first", true, VK_LBUTTON, false},
        // Taken before the click is handled: the click is the spin button's.
        {"capture taken first", false, VK_RBUTTON, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND spin = Popup({0, 0, 50, 50}, WS_VISIBLE);
        HWND other = Popup({100, 0, 200, 100}, WS_VISIBLE);
        CapturesWhileDown(spin);
        Pump();
        hl::MouseDown(spin, 10, 10);
        if (c.pressHandledFirst) {
            Pump();
            ASSERT_EQ(GetCapture(), spin);
            hl::MouseUp(spin, 10, 10);
        }
        Log().clear();
        const UINT down = c.button == VK_RBUTTON ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
        hl::MouseDown(other, 20, 20, c.button);
        hl::MouseUp(other, 20, 20, c.button);
        Pump();
        // The click in spin and in other client coordinates.
        const LPARAM inSpin = MAKELPARAM(120, 20), inOther = MAKELPARAM(20, 20);
        auto at = [](HWND h, UINT msg, LPARAM point) {
            int n = 0;
            for (auto& s : Of(h, msg)) n += s.lParam == point;
            return n;
        };
        HWND to = c.spinGetsIt ? spin : other;
        HWND notTo = c.spinGetsIt ? other : spin;
        EXPECT_EQ(at(to, down, c.spinGetsIt ? inSpin : inOther), 1);
        EXPECT_EQ(at(to, down + 1, c.spinGetsIt ? inSpin : inOther), 1);
        EXPECT_TRUE(Of(notTo, down).empty());
        EXPECT_EQ(at(notTo, down + 1, c.spinGetsIt ? inOther : inSpin), 0);
        ReleaseCapture();
        DestroyWindow(spin);
        DestroyWindow(other);
        Pump();
    }
}

// The wheel goes to the focus window; a child that leaves it to the default procedure hands it
// to its parent, up to the first window that scrolls, with the same turn and screen point.
TEST_F(InputTest, TheWheelScrollsTheWindowUnderThePointerTheFocusInsideItFirst) {
    HWND top = Popup({0, 0, 300, 300}, WS_VISIBLE);
    HWND pane = Child(top, {10, 10, 210, 210});
    HWND box = Child(pane, {5, 5, 105, 45});  // an edit box of the pane, say
    HWND field = Child(box, {2, 2, 52, 22});
    int scrolled = 0;
    Handlers()[pane] = [&](HWND, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
        if (msg != WM_MOUSEWHEEL) return std::nullopt;
        scrolled += GET_WHEEL_DELTA_WPARAM(wParam);
        return 0;
    };
    Pump();
    SetFocus(field);
    Log().clear();
    platform::ui::input::MouseWheel(POINT{60, 40}, -2 * WHEEL_DELTA);
    Pump();
    EXPECT_EQ(scrolled, -2 * WHEEL_DELTA);
    ASSERT_EQ(Of(field, WM_MOUSEWHEEL).size(), 1u);
    const auto handed = Of(box, WM_MOUSEWHEEL);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].wParam, Of(field, WM_MOUSEWHEEL)[0].wParam);
    EXPECT_EQ(handed[0].lParam, MAKELPARAM(60, 40));
    EXPECT_EQ(Of(pane, WM_MOUSEWHEEL).size(), 1u);
    EXPECT_TRUE(Of(top, WM_MOUSEWHEEL).empty());  // the pane used it

    // With the focus in the top-level window itself (or in another window), the wheel goes to
    // what is under the pointer: the box hands it up to its pane, which scrolls.
    HWND other = Popup({400, 0, 500, 100}, WS_VISIBLE);
    for (HWND focus : {top, other}) {
        SetFocus(focus);
        Log().clear();
        platform::ui::input::MouseWheel(POINT{60, 40}, WHEEL_DELTA);
        Pump();
        EXPECT_EQ(Of(box, WM_MOUSEWHEEL).size(), 1u);
        EXPECT_TRUE(Of(top, WM_MOUSEWHEEL).empty());
        EXPECT_TRUE(Of(other, WM_MOUSEWHEEL).empty());
    }
    EXPECT_EQ(scrolled, 0);
    // Over none of the windows, the focus has it.
    Log().clear();
    platform::ui::input::MouseWheel(POINT{700, 700}, WHEEL_DELTA);
    Pump();
    EXPECT_EQ(Of(other, WM_MOUSEWHEEL).size(), 1u);
    DestroyWindow(other);
}

// Whatever the display hands over from its own thread wakes the window's thread, also when it
// comes just after the thread looked for work and before it sleeps: an exposure (the part of
// the window that another program's window uncovered) is presented again and a press reaches
// the window, without waiting for some later message to wake the thread.
TEST_F(InputTest, WhatTheDisplayHandsOverAsTheThreadGoesToSleepIsHandled) {
    HWND h = Popup({0, 0, 100, 80}, WS_VISIBLE);
    std::atomic<bool> pressed{false};
    Handlers()[h] = [&](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_LBUTTONDOWN) pressed = true;
        return std::nullopt;
    };
    Pump();
    std::atomic<int> presents{0};
    struct Case {
        const char* what;
        std::function<void()> deliver;
        std::function<bool()> handled;
    };
    const Case cases[] = {
        {"an exposure", [h] { platform::ui::input::ExposeRequested(h, RECT{10, 10, 60, 50}); },
         [&] { return hl::PresentCount(h) > presents; }},
        {"a press", [h] { hl::Click(h, 30, 30); }, [&] { return pressed.load(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        presents = hl::PresentCount(h);
        // Handed over from another thread, as the display's thread does.
        platform::testing::BeforeTheSleep::Installed().Arm(GetCurrentThreadId(),
                                                           [&] { std::thread(c.deliver).join(); });
        EXPECT_TRUE(platform::testing::LoopUntil(c.handled)) << "the thread slept through it";
        Pump();
    }
}

}  // namespace
}  // namespace uitest
