// The keyboard on a real X server, driven through the server's own input path (XTest) as a
// keyboard drives it: keys go where the server's focus is, and a release may go to no window of
// the program at all. Each case runs on the bare server and again under an X window manager
// (openbox, started by the case).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/gdi.h"
#include "platform/ui/backend.h"
#include "platform/ui/input.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "platform/ui/winpos.h"

#include <X11/Xlib.h>

#include "platform/testing/x_input.h"
#include "platform/ui/tests_x11/bare_server.h"
#include "platform/ui/tests_x11/window_manager.h"

namespace {

using platform::ui::testing::ScopedWindowManager;

constexpr int kW = 300, kH = 200;

// A key a window heard, and whether Alt counted as held then.
struct KeyHeard {
    HWND hwnd;
    UINT msg;
    WPARAM vk;
    bool alt;
};
std::vector<KeyHeard>& Heard() {
    static std::vector<KeyHeard> heard;
    return heard;
}
// What a window does with a key it hears (close itself), by window.
std::map<HWND, std::function<void(HWND, WPARAM)>>& OnKey() {
    static std::map<HWND, std::function<void(HWND, WPARAM)>> on;
    return on;
}
std::string& Typed() {
    static std::string typed;
    return typed;
}
// What each window was typed, and what it heard in order ('c' a click, else the character).
std::map<HWND, std::string>& HeardInOrder() {
    static std::map<HWND, std::string> heard;
    return heard;
}

LRESULT CALLBACK KeyboardSmokeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        Heard().push_back({hwnd, msg, wParam, GetKeyState(VK_MENU) < 0});
        auto on = OnKey().find(hwnd);
        if (on != OnKey().end() && on->second) {
            auto act = on->second;  // it may close the window, and the entry with it
            act(hwnd, wParam);
        }
        return 0;
    }
    case WM_CHAR:
        Typed().push_back(static_cast<char>(wParam));
        HeardInOrder()[hwnd].push_back(static_cast<char>(wParam));
        return 0;
    case WM_LBUTTONDOWN:
        HeardInOrder()[hwnd].push_back('c');
        break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class X11Keyboard : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        static bool installed = [] {
            if (!platform::ui::UseX11Display()) return false;
            WNDCLASSA wc{};
            wc.lpfnWndProc = KeyboardSmokeProc;
            wc.lpszClassName = "x11_keyboard_smoke_window";
            return RegisterClassA(&wc) != 0;
        }();
        ASSERT_TRUE(installed);
        probe_ = XOpenDisplay(nullptr);
        ASSERT_NE(probe_, nullptr);
        ASSERT_EQ(platform::ui::testing::XWindowManagerCheck(probe_), None) << "the case starts its own manager";
        if (GetParam()) {
            manager_ = std::make_unique<ScopedWindowManager>();
            ASSERT_TRUE(manager_->Running()) << "openbox did not take the display";
        }
        ASSERT_TRUE(keyboard_.ThroughServer()) << "the X server has no XTest";
        // The pointer rests on the bare desktop, over no window: a keyboard whose focus reverted
        // to the desktop gives its keys to no window of ours.
        XWarpPointer(probe_, None, DefaultRootWindow(probe_), 0, 0, 0, 0, 5, 5);
        XSync(probe_, False);
        Heard().clear();
        Typed().clear();
        HeardInOrder().clear();
    }
    void TearDown() override {
        OnKey().clear();
        for (HWND h : windows_)
            if (IsWindow(h)) DestroyWindow(h);
        platform::ui::PumpPending();
        manager_.reset();
        if (probe_) XCloseDisplay(probe_);
    }

    HWND Make(int x, int y, bool show = true) {
        HWND h = CreateWindowExA(0, "x11_keyboard_smoke_window", "keyboard smoke", WS_POPUP, x, y, kW, kH, nullptr,
                                 nullptr, nullptr, nullptr);
        EXPECT_NE(h, nullptr);
        windows_.push_back(h);
        if (show) {
            ShowWindow(h, SW_SHOW);
            UpdateWindow(h);
        }
        return h;
    }
    // The server's keyboard focus is on the program's X window showing at the point.
    bool KeyboardAt(int x, int y) {
        if (manager_) platform::ui::testing::XWindowManagerCaughtUp(probe_);
        const Window w = platform::ui::testing::XClientWindowAt(probe_, x, y);
        Window focus = None;
        int revert = 0;
        XGetInputFocus(probe_, &focus, &revert);
        return w != None && focus == w;
    }
    // The window heard the key (WM_KEYDOWN or WM_SYSKEYDOWN); the first time it did.
    const KeyHeard* HeardBy(HWND h, WPARAM vk) {
        for (const KeyHeard& k : Heard())
            if (k.hwnd == h && k.vk == vk) return &k;
        return nullptr;
    }

    Display* probe_ = nullptr;
    std::unique_ptr<ScopedWindowManager> manager_;
    platform::testing::XInput keyboard_;
    std::vector<HWND> windows_;
};

// The window that had the keyboard goes (its Esc destroys or hides it): the window beneath gets
// the keyboard back and the next key works there.
TEST_P(X11Keyboard, WhenTheWindowWithTheKeyboardGoesTheWindowBeneathTakesTheNextKey) {
    struct Case {
        const char* what;
        std::function<void(HWND)> close;
    };
    const Case cases[] = {
        {"destroyed", [](HWND h) { DestroyWindow(h); }},
        {"hidden", [](HWND h) { ShowWindow(h, SW_HIDE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Heard().clear();
        HWND beneath = Make(100, 100);
        HWND top = Make(250, 200);
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return GetActiveWindow() == top && KeyboardAt(260, 210); }))
            << "the window shown last has not the keyboard";
        OnKey()[top] = [close = c.close](HWND h, WPARAM vk) {
            if (vk == VK_ESCAPE) close(h);
        };
        ASSERT_TRUE(keyboard_.Press("Escape"));
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return !IsWindowVisible(top); })) << "Esc did not close the window";
        ASSERT_TRUE(keyboard_.Press("Tab"));
        EXPECT_TRUE(platform::ui::PumpUntil([&] { return HeardBy(beneath, VK_TAB) != nullptr; }))
            << "the window beneath did not take the next key";
        EXPECT_EQ(GetActiveWindow(), beneath);
        OnKey().clear();
        DestroyWindow(top);
        DestroyWindow(beneath);
        platform::ui::PumpPending();
    }
}

// Alt held while a window closes with its Alt shortcut, released once the keyboard is on no
// window of the program: the release never reaches it, and the next window with the keyboard
// must not take Alt for held.
TEST_P(X11Keyboard, AnAltReleasedWhileNoWindowHadTheKeyboardIsNotHeldAfterwards) {
    HWND chat = Make(250, 200);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return KeyboardAt(260, 210); }));
    OnKey()[chat] = [](HWND h, WPARAM vk) {
        if (vk == 'C' && GetKeyState(VK_MENU) < 0) DestroyWindow(h);
    };
    ASSERT_TRUE(keyboard_.Hold("Alt_L", true));
    ASSERT_TRUE(keyboard_.Press("c"));
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return !IsWindow(chat); })) << "Alt+C did not close the window";
    // Let the keyboard's focus settle where the server puts it once the window is gone.
    platform::ui::PumpPending();
    if (manager_) platform::ui::testing::XWindowManagerCaughtUp(probe_);
    ASSERT_TRUE(keyboard_.Hold("Alt_L", false));
    XSync(probe_, False);
    platform::ui::PumpPending();

    HWND next = Make(100, 100);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return KeyboardAt(110, 110); })) << "the new window has not the keyboard";
    // Read from the keyboard as the window got it, before any key.
    EXPECT_TRUE(platform::ui::PumpUntil([&] { return GetAsyncKeyState(VK_MENU) >= 0; })) << "Alt still counts as held";
    ASSERT_TRUE(keyboard_.Press("Tab"));
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return HeardBy(next, VK_TAB) != nullptr; }));
    const KeyHeard* tab = HeardBy(next, VK_TAB);
    EXPECT_EQ(tab->msg, static_cast<UINT>(WM_KEYDOWN)) << "Tab came as an Alt chord";
    EXPECT_FALSE(tab->alt);
}

// A window activated while it is not on the screen yet (shown off it, then moved on) takes the
// keyboard once the display shows it: what is typed then reaches it.
TEST_P(X11Keyboard, AWindowActivatedBeforeItShowsTakesTheKeyboardOnceItDoes) {
    HWND w = Make(-2000, -2000);
    platform::ui::PumpPending();
    ASSERT_EQ(GetActiveWindow(), w);
    SetWindowPos(w, nullptr, 200, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    UpdateWindow(w);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return KeyboardAt(210, 210); })) << "the window has not the keyboard";
    ASSERT_TRUE(keyboard_.Type("ab"));
    EXPECT_TRUE(platform::ui::PumpUntil([&] { return Typed() == "ab"; })) << "typed: " << Typed();
}

// A click into another window and typing at once, as a quick hand does: the keys go where the
// click put the keyboard, also under a window manager that holds the click back (its grab on
// the window freezes the pointer until it lets the press on, while the keys go on to the
// window that still has the keyboard).
TEST_P(X11Keyboard, KeysTypedRightAfterAClickIntoAnotherWindowGoThere) {
    HWND left = Make(100, 100);
    HWND right = Make(500, 100);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return KeyboardAt(510, 110); }))
        << "the window shown last has not the keyboard";
    struct Round {
        HWND into;
        int x, y;
        const char* typed;
    };
    const Round rounds[] = {{left, 200, 200, "ab"}, {right, 600, 200, "cd"}, {left, 250, 150, "ef"},
                            {right, 650, 150, "gh"}, {left, 200, 250, "ij"}, {right, 600, 250, "kl"}};
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.typed);
        HeardInOrder().clear();
        ASSERT_TRUE(keyboard_.Click(r.x, r.y));
        ASSERT_TRUE(keyboard_.Type(r.typed));
        std::string& into = HeardInOrder()[r.into];
        std::string& other = HeardInOrder()[r.into == left ? right : left];
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return into.size() + other.size() >= 3; }))
            << "the window clicked heard '" << into << "', the other '" << other << "'";
        platform::ui::PumpPending();
        EXPECT_EQ(into, std::string("c") + r.typed);
        EXPECT_EQ(other, "");
    }
}

// A popup that shows beside what the user types in (a search box's drop-down, a tip, a notice)
// shows without taking the keyboard, each way a program shows a window without activating it:
// the next keys still reach the window typed in. Under a window manager that gives every window
// it takes on the keyboard, the drop-down took it, the box reported leaving and the drop-down
// was hidden at once.
TEST_P(X11Keyboard, APopupShownWithoutActivationLeavesTheKeyboardWhereTheUserTypes) {
    struct Case {
        const char* what;
        std::function<void(HWND)> show;
    };
    const Case cases[] = {
        {"SW_SHOWNOACTIVATE", [](HWND h) { ShowWindow(h, SW_SHOWNOACTIVATE); }},
        {"SW_SHOWNA", [](HWND h) { ShowWindow(h, SW_SHOWNA); }},
        {"SWP_SHOWWINDOW | SWP_NOACTIVATE",
         [](HWND h) {
             SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeardInOrder().clear();
        HWND typing = Make(100, 100);
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return GetActiveWindow() == typing && KeyboardAt(110, 110); }))
            << "the window typed in has not the keyboard";
        ASSERT_TRUE(keyboard_.Type("ab"));
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return HeardInOrder()[typing] == "ab"; }));
        // Owned by the window typed in and shown just below it, as the drop-down is.
        HWND popup = CreateWindowExA(0, "x11_keyboard_smoke_window", "", WS_POPUP, 120, 100 + kH, kW - 40, 120, typing,
                                     nullptr, nullptr, nullptr);
        ASSERT_NE(popup, nullptr);
        windows_.push_back(popup);
        c.show(popup);
        UpdateWindow(popup);
        ASSERT_TRUE(platform::ui::PumpUntil([&] {
            if (manager_) platform::ui::testing::XWindowManagerCaughtUp(probe_);
            return platform::ui::testing::XClientWindowAt(probe_, 130, 110 + kH) != None;
        })) << "the popup does not show";
        ASSERT_TRUE(keyboard_.Type("cd"));
        std::string& intoTyping = HeardInOrder()[typing];
        std::string& intoPopup = HeardInOrder()[popup];
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return intoTyping.size() + intoPopup.size() >= 4; }))
            << "the window typed in heard '" << intoTyping << "', the popup '" << intoPopup << "'";
        EXPECT_EQ(intoTyping, "abcd");
        EXPECT_EQ(intoPopup, "");
        EXPECT_EQ(GetActiveWindow(), typing);
        EXPECT_TRUE(IsWindowVisible(popup));
        DestroyWindow(popup);
        DestroyWindow(typing);
        platform::ui::PumpPending();
    }
}

// A window shown without the activation that the user never turned to (a friend's request that
// came while he chatted) is not where the keyboard goes when the window with it closes: the
// window he worked in beneath takes the next key, not the request (whose Enter would accept it).
TEST_P(X11Keyboard, AWindowShownWithoutActivationIsNotHandedTheKeyboardWhenAnotherGoes) {
    HWND beneath = Make(100, 100);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return GetActiveWindow() == beneath && KeyboardAt(110, 110); }));
    HWND request = Make(600, 500, false);
    ShowWindow(request, SW_SHOWNOACTIVATE);
    UpdateWindow(request);
    ASSERT_TRUE(platform::ui::PumpUntil([&] {
        if (manager_) platform::ui::testing::XWindowManagerCaughtUp(probe_);
        return platform::ui::testing::XClientWindowAt(probe_, 610, 510) != None;
    })) << "the request does not show";
    HWND top = Make(250, 200);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return GetActiveWindow() == top && KeyboardAt(260, 210); }))
        << "the window shown last has not the keyboard";
    OnKey()[top] = [](HWND h, WPARAM vk) {
        if (vk == VK_ESCAPE) DestroyWindow(h);
    };
    ASSERT_TRUE(keyboard_.Press("Escape"));
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return !IsWindow(top); })) << "Esc did not close the window";
    ASSERT_TRUE(keyboard_.Press("Tab"));
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return HeardBy(beneath, VK_TAB) || HeardBy(request, VK_TAB); }))
        << "no window took the next key";
    EXPECT_TRUE(HeardBy(beneath, VK_TAB)) << "the key went to the window nobody turned to";
    EXPECT_EQ(GetActiveWindow(), beneath);
}

INSTANTIATE_TEST_SUITE_P(BareAndUnderAWindowManager, X11Keyboard, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "openbox" : "bare"; });

}  // namespace
