// A dialog's access keys on a real X server, through the server's own keyboard (XTest), bare and
// under an X window manager: a caption's "&" letter with Alt presses that button, or alone where
// a button has the keyboard; a label's letter moves to the box after it; "&&" marks nothing, a
// disabled button answers nothing, and two buttons sharing a letter take the keyboard in turn.
// A list there takes the keys and the wheel as the desktop's lists do.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/afx/afxctrls.h"
#include "platform/afx/cdialog.h"
#include "platform/controls/button.h"
#include "platform/controls/edit.h"
#include "platform/controls/listview.h"
#include "platform/controls/static.h"
#include "platform/testing/app_loop.h"
#include "platform/testing/x_input.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"

#include <X11/Xlib.h>

#include "platform/ui/tests_x11/bare_server.h"
#include "platform/ui/tests_x11/window_manager.h"

namespace {

using platform::ui::testing::ScopedWindowManager;

constexpr UINT kTemplate = 30961;
constexpr int kName = 301, kNext = 302, kPrint = 303, kLiteral = 304, kDelete = 305, kSaveOne = 306, kSaveTwo = 307,
              kRows = 308;

class AccessKeyDialog : public CDialog {
public:
    AccessKeyDialog() : CDialog(kTemplate) {}
    std::vector<int> pressed;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (HIWORD(wParam) == BN_CLICKED && lParam) pressed.push_back(LOWORD(wParam));
        return CDialog::OnCommand(wParam, lParam);
    }
    void OnOK() override {}
    void OnCancel() override {}
};

void RegisterAccessKeyTemplate() {
    platform::ui::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN | DS_SETFONT;
    t.x = 40;
    t.y = 40;
    t.cx = 220;
    t.cy = 140;
    t.caption = "access keys";
    auto item = [&](WORD id, const char* cls, const char* text, DWORD style, short x, short y, short cx, short cy) {
        t.items.push_back(platform::ui::DialogItem{id, cls, text, static_cast<DWORD>(style | WS_VISIBLE), 0, x, y, cx, cy});
    };
    // Creation order is tab order: the label stands before its box.
    item(0xFFFF, "STATIC", "姓名(&M):", SS_LEFT, 8, 10, 40, 10);
    item(kName, "EDIT", "", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 50, 8, 100, 13);
    item(kNext, "BUTTON", "下一步(&N) >", BS_PUSHBUTTON | WS_TABSTOP, 8, 30, 60, 14);
    item(kPrint, "BUTTON", "&Print", BS_PUSHBUTTON | WS_TABSTOP, 74, 30, 60, 14);
    item(kLiteral, "BUTTON", "R&&D", BS_PUSHBUTTON | WS_TABSTOP, 140, 30, 60, 14);
    item(kDelete, "BUTTON", "&Delete", BS_PUSHBUTTON | WS_TABSTOP | WS_DISABLED, 8, 50, 60, 14);
    item(kSaveOne, "BUTTON", "&Save one", BS_PUSHBUTTON | WS_TABSTOP, 74, 50, 60, 14);
    item(kSaveTwo, "BUTTON", "&Save two", BS_PUSHBUTTON | WS_TABSTOP, 140, 50, 60, 14);
    // A list longer than it shows, last in tab order.
    item(kRows, WC_LISTVIEWA, "", LVS_REPORT | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 8, 70, 204, 66);
    platform::ui::RegisterDialogTemplate(kTemplate, t);
}

class AccessKeysX11 : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        ASSERT_TRUE(platform::ui::UseX11Display());
        probe_ = XOpenDisplay(nullptr);
        ASSERT_NE(probe_, nullptr);
        ASSERT_EQ(platform::ui::testing::XWindowManagerCheck(probe_), None) << "the case starts its own manager";
        if (GetParam()) {
            manager_ = std::make_unique<ScopedWindowManager>();
            ASSERT_TRUE(manager_->Running()) << "openbox did not take the display";
        }
        ASSERT_TRUE(keys_.ThroughServer()) << "the X server has no XTest";
        RegisterAccessKeyTemplate();
        ASSERT_TRUE(dialog_.Create(kTemplate, nullptr));
        dialog_.ShowWindow(SW_SHOW);
        dialog_.UpdateWindow();
        // A click on the dialog's face gives it the display's keyboard, as a user gives it.
        RECT r{};
        ::GetWindowRect(dialog_.m_hWnd, &r);
        ASSERT_TRUE(Pump([&] { return keys_.TopLevelAt(r.left + 10, r.bottom - 10).Empty() == false; }));
        ASSERT_TRUE(keys_.Click(r.right - 10, r.bottom - 10));
        ASSERT_TRUE(Pump([&] {
            if (manager_) platform::ui::testing::XWindowManagerCaughtUp(probe_);
            return keys_.KeyboardFocus() != 0 && ::GetActiveWindow() == dialog_.m_hWnd;
        })) << "the dialog did not take the keyboard";
    }
    void TearDown() override {
        if (dialog_.m_hWnd) dialog_.DestroyWindow();
        platform::ui::PumpPending();
        manager_.reset();
        if (probe_) XCloseDisplay(probe_);
    }

    // Delivers messages as the program's loop does (each offered to the dialog keys first)
    // until `done`, or for `timeoutMs` of real time.
    static bool Pump(const std::function<bool()>& done, uint64_t timeoutMs = 5000) {
        const uint64_t start = ::GetTickCount64();
        for (;;) {
            platform::testing::PumpThroughPreTranslate();
            if (done()) return true;
            if (::GetTickCount64() - start > timeoutMs) return false;
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }
    HWND Item(int id) { return ::GetDlgItem(dialog_.m_hWnd, id); }
    std::string NameText() {
        char text[64] = {};
        ::GetWindowTextA(Item(kName), text, sizeof(text));
        return text;
    }

    Display* probe_ = nullptr;
    std::unique_ptr<ScopedWindowManager> manager_;
    platform::testing::XInput keys_;
    AccessKeyDialog dialog_;
};

TEST_P(AccessKeysX11, ACaptionsLetterPressesItsButtonOrMovesTheKeyboard) {
    struct Case {
        const char* what;
        int from;         // the control with the keyboard before the key
        const char* key;  // as XInput names the chord
        int pressed;      // the button pressed, 0 for none
        int to;           // the control with the keyboard after it
    };
    const Case cases[] = {
        {"Alt+N from the box presses 下一步(&N)", kName, "alt+n", kNext, kName},
        {"Alt+P presses &Print", kNext, "alt+p", kPrint, kNext},
        {"P alone where a button has the keyboard presses &Print", kNext, "p", kPrint, kNext},
        {"the label's Alt+M moves to the box after it", kPrint, "alt+m", 0, kName},
        {"\"R&&D\" marks no D, and the disabled &Delete answers nothing", kNext, "alt+d", 0, kNext},
        {"two &Save buttons: Alt+S moves to the first", kNext, "alt+s", 0, kSaveOne},
        {"then to the second", kSaveOne, "alt+s", 0, kSaveTwo},
        {"then round to the first", kSaveTwo, "alt+s", 0, kSaveOne},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::SetFocus(Item(c.from));
        ASSERT_TRUE(Pump([&] { return ::GetFocus() == Item(c.from); }));
        dialog_.pressed.clear();
        ASSERT_TRUE(keys_.Press(c.key));
        if (c.pressed) {
            EXPECT_TRUE(Pump([&] { return !dialog_.pressed.empty(); })) << "nothing was pressed";
            EXPECT_EQ(dialog_.pressed, std::vector<int>{c.pressed});
        }
        EXPECT_TRUE(Pump([&] { return ::GetFocus() == Item(c.to); })) << "the keyboard is on #" << ::GetDlgCtrlID(::GetFocus());
        // Whatever the key did, it did once all its messages were delivered.
        Pump([] { return false; }, 200);
        if (!c.pressed) {
            EXPECT_TRUE(dialog_.pressed.empty()) << "#" << dialog_.pressed.front() << " was pressed";
        }
    }
    // A letter typed into the box is the box's, not an access key.
    ::SetFocus(Item(kName));
    dialog_.pressed.clear();
    ASSERT_TRUE(keys_.Press("p"));
    EXPECT_TRUE(Pump([&] { return NameText() == "p"; })) << "the box holds '" << NameText() << "'";
    EXPECT_TRUE(dialog_.pressed.empty());
}

// The list view by the display's own keyboard and wheel: a row clicked, then the keys move the
// focus mark (a page is the rows shown less one) and each wheel notch moves the rows three.
TEST_P(AccessKeysX11, AListWalkedByKeysAndScrolledThreeRowsAWheelNotch) {
    const HWND list = Item(kRows);
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.pszText = const_cast<char*>("行");
    col.cx = 180;
    ::SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
    for (int i = 0; i < 60; ++i) {
        const std::string text = "row " + std::to_string(i);
        LVITEMA row{};
        row.mask = LVIF_TEXT;
        row.iItem = i;
        row.pszText = const_cast<char*>(text.c_str());
        ::SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&row));
    }
    const int shown = static_cast<int>(::SendMessageA(list, LVM_GETCOUNTPERPAGE, 0, 0));
    ASSERT_GT(shown, 1);
    auto focused = [&] { return static_cast<int>(::SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED)); };
    auto top = [&] { return static_cast<int>(::SendMessageA(list, LVM_GETTOPINDEX, 0, 0)); };
    RECT first{};
    ::SendMessageA(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    POINT at{40, (first.top + first.bottom) / 2};
    ::ClientToScreen(list, &at);
    ASSERT_TRUE(keys_.Click(at.x, at.y));
    ASSERT_TRUE(Pump([&] { return focused() == 0 && ::GetFocus() == list; })) << "the click chose no row";
    struct Case {
        const char* what;
        const char* key;  // or null for the wheel
        int notches;      // positive: away from the user
        int focus, top;   // after it; top -1: any showing the focus
    };
    const Case cases[] = {
        {"Down", "Down", 0, 1, -1},
        {"Page Down", "Next", 0, 1 + shown - 1, -1},
        {"End", "End", 0, 59, 60 - shown},
        {"Home", "Home", 0, 0, 0},
        {"two notches towards the user", nullptr, -2, 0, 6},
        {"one away", nullptr, 1, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.key)
            ASSERT_TRUE(keys_.Press(c.key));
        else
            ASSERT_TRUE(keys_.Wheel(at.x, at.y, c.notches));
        EXPECT_TRUE(Pump([&] { return focused() == c.focus && (c.top < 0 || top() == c.top); }))
            << "the focus is on row " << focused() << ", the first row shown " << top();
    }
}

INSTANTIATE_TEST_SUITE_P(BareAndUnderAManager, AccessKeysX11, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "openbox" : "bare"; });

}  // namespace
