/*
 * Runs template dialogs, modal and modeless, against a headless display and checks their size,
 * placement, window class, keyboard handling, owner state and return values. DoModal blocks, so a
 * test sets a hook before the call; the hook runs in OnInitDialog and posts messages that wait in
 * the queue until the modal loop picks them up and finally ends the dialog. Message boxes are
 * driven in the same spirit by a script or by a timer set beforehand. Values that vanish with the
 * window are recorded while it is alive and checked after the run. Templates made here are
 * registered before the dialog that uses them is created.
 */
#include <functional>
#include <string>
#include <vector>

#include "framework_test_support.h"
#include "platform/controls/button.h"
#include "platform/controls/edit.h"
#include "platform/testing/app_loop.h"
#include "platform/testing/placement.h"
#include "platform/ui/headless.h"

namespace {

using fwtest::FrameworkTest;
using fwtest::OwnerWnd;

constexpr UINT WM_TEST_FINISH = WM_APP + 1;   // EndDialog(wParam)
constexpr UINT WM_TEST_ADVANCE = WM_APP + 2;  // advance the virtual clock by wParam ms
constexpr UINT WM_TEST_NESTED = WM_APP + 3;   // run a nested dialog
// Lets a fallback end the dialog one round later: anything a handler posts in the meantime is
// ahead of the final WM_TEST_FINISH in the queue.
constexpr UINT WM_TEST_FINISH_LATER = WM_APP + 4;  // posts WM_TEST_FINISH behind what is queued

// A dialog steered from outside: the hooks and flags are set before Create or DoModal, and the
// recorded fields are read afterwards.
class ProbeDialog : public CDialog {
    DECLARE_DYNAMIC(ProbeDialog)
public:
    // The clock may be null as long as WM_TEST_ADVANCE is not sent, because OnAdvance uses it
    // without a check.
    ProbeDialog(UINT id, CWnd* parent, platform::testing::ScopedVirtualClock* clock = nullptr)
        : CDialog(id, parent), clock_(clock) {}

    std::function<void(ProbeDialog&)> onInit;
    // Must be set before WM_TEST_NESTED arrives, since calling an empty std::function throws.
    std::function<int()> nested;
    bool swallowEscape = false;
    int swallowed = 0;
    int ticks = 0;
    CRect initClient;
    DWORD initStyle = 0;
    // In client coordinates. The point (20, 20) lies inside; PtInRect counts the left and top
    // edges but not x = 60 or y = 30.
    CRect okArea{10, 10, 60, 30};
    CRect finishRect;  // where the dialog was when it was told to end

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // Size and style are taken before the hook runs, so they show what the template gave and
        // not what the hook changed.
        GetClientRect(&initClient);
        initStyle = GetStyle();
        if (onInit) onInit(*this);
        return TRUE;
    }
    BOOL PreTranslateMessage(MSG* msg) override {
        // Caught before the base class can turn Esc into Cancel. Returning TRUE ends the handling
        // of the message, so the dialog stays open.
        if (swallowEscape && msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
            ++swallowed;
            return TRUE;
        }
        return CDialog::PreTranslateMessage(msg);
    }

protected:
    afx_msg void OnLButtonUp(UINT, CPoint point) {
        if (okArea.PtInRect(point)) EndDialog(IDOK);
    }
    afx_msg void OnTimer(UINT_PTR) {
        // The first tick posts a request to move the clock on, which lets this handler return
        // before time passes again. The second tick ends the dialog with 7, so that result proves
        // two ticks.
        if (++ticks == 1)
            PostMessage(WM_TEST_ADVANCE, 100);
        else
            EndDialog(7);
    }
    afx_msg LRESULT OnFinish(WPARAM wParam, LPARAM) {
        // Measured before EndDialog, because the window no longer exists when DoModal returns to
        // the test.
        GetWindowRect(&finishRect);
        EndDialog(static_cast<int>(wParam));
        return 0;
    }
    afx_msg LRESULT OnFinishLater(WPARAM wParam, LPARAM) {
        PostMessage(WM_TEST_FINISH, wParam);
        return 0;
    }
    afx_msg LRESULT OnAdvance(WPARAM wParam, LPARAM) {
        clock_->Advance(wParam);
        return 0;
    }
    afx_msg LRESULT OnNested(WPARAM, LPARAM) {
        // The inner dialog runs its whole modal loop inside this handler, and its result becomes
        // the outer dialog's result.
        EndDialog(nested());
        return 0;
    }
    DECLARE_MESSAGE_MAP()

private:
    platform::testing::ScopedVirtualClock* clock_;
};

IMPLEMENT_DYNAMIC(ProbeDialog, CDialog)

BEGIN_MESSAGE_MAP(ProbeDialog, CDialog)
    ON_WM_LBUTTONUP()
    ON_WM_TIMER()
    ON_MESSAGE(WM_TEST_FINISH, OnFinish)
    ON_MESSAGE(WM_TEST_ADVANCE, OnAdvance)
    ON_MESSAGE(WM_TEST_FINISH_LATER, OnFinishLater)
    ON_MESSAGE(WM_TEST_NESTED, OnNested)
END_MESSAGE_MAP()

TEST_F(FrameworkTest, TemplatesGivePixelSizesFromDialogUnits) {
    // 6 x 13 base units: x * 6 / 4 and y * 13 / 8, rounded.
    struct Case {
        UINT id;
        // As a worked example, 186 units give 186 * 6 / 4 = 279 pixels, and 27 units give 27 * 13
        // / 8 = 43.875, which rounds to 44.
        LONG width, height;
    } cases[] = {{fwtest::kTips, 279, 44}, {fwtest::kShadow, 66, 37}, {fwtest::kMessageBox, 279, 146}};
    for (const auto& c : cases) {
        ProbeDialog dlg(c.id, nullptr);
        ASSERT_TRUE(dlg.Create(c.id, nullptr)) << c.id;
        CRect rc;
        dlg.GetClientRect(&rc);
        EXPECT_EQ(rc.Width(), c.width) << c.id;
        EXPECT_EQ(rc.Height(), c.height) << c.id;
        // The mask picks out the three styles that must all be present and ignores other bits.
        EXPECT_EQ(dlg.initStyle & (WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU), DWORD(WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU));
        EXPECT_FALSE(dlg.IsWindowVisible()) << "a template without WS_VISIBLE stays hidden";
    }
}

// Base units follow the template's font: the Song faces (any of their names, any letter case)
// take their own measures, the em and half an em (宋体 9 is 12 pixels high with 6-pixel Latin
// letters), not those of the CJK font drawn for them; other faces the system dialog font's 6 x 13
// at 8 points, scaled. A dialog made from a template maps its dialog units with its font's.
TEST_F(FrameworkTest, TemplateFontsGiveTheirBaseUnits) {
    struct Case {
        const char* face;
        WORD points;
        LONG cx, cy;
    } cases[] = {
        {"宋体", 9, 6, 12},  {"宋体", 8, 6, 11},     {"宋体", 10, 7, 13},      {"宋体", 11, 8, 15},
        {"宋体", 12, 8, 16}, {"新宋体", 9, 6, 12},   {"SimSun", 9, 6, 12},     {"simsun", 9, 6, 12},
        {"NSimSun", 9, 6, 12}, {"NSIMSUN", 8, 6, 11}, {"MS Shell Dlg", 8, 6, 13}, {"MS Shell Dlg", 9, 7, 15},
        {"Tahoma", 8, 6, 13}, {"黑体", 9, 7, 15},     {"", 0, 6, 13},
    };
    for (const Case& c : cases) {
        // For 宋体 at 9 points the em is 9 * 96 / 72 = 12 and half of it 6. At 11 points the em
        // rounds to 15 and its half, 7.5, to 8. MS Shell Dlg at 9 points scales 6 x 13 by 9/8 to
        // 6.75 x 14.625, giving 7 x 15.
        const SIZE base = platform::ui::DialogBaseUnits(c.face, c.points);
        EXPECT_EQ(base.cx, c.cx) << c.face << " " << c.points;
        EXPECT_EQ(base.cy, c.cy) << c.face << " " << c.points;
    }
    EXPECT_EQ(GetDialogBaseUnits(), MAKELONG(6, 13));

    constexpr UINT kSongTemplate = 30802;
    platform::ui::DialogTemplate song;
    song.style = WS_POPUP;
    song.cx = 232;
    song.cy = 146;
    song.faceName = "宋体";
    song.pointSize = 9;
    // With base units of 6 x 12 both axes scale by 1.5: the corner (14, 56) lands at (21, 84), the
    // width 167 becomes 250.5, rounded to 251, and the height 14 becomes 21. The right and bottom
    // edges are therefore 272 and 105.
    song.items.push_back({1263, "Edit", "", WS_VISIBLE | WS_BORDER, 0, 14, 56, 167, 14});
    platform::ui::RegisterDialogTemplate(kSongTemplate, song);
    ProbeDialog dlg(kSongTemplate, nullptr);
    ASSERT_TRUE(dlg.Create(kSongTemplate, nullptr));
    CRect client;
    dlg.GetClientRect(&client);
    // 232 * 1.5 = 348 and 146 * 1.5 = 219.
    EXPECT_EQ(client.Size(), CSize(348, 219));
    EXPECT_TRUE(platform::testing::SameRect(platform::testing::PlaceInParent(dlg.GetDlgItem(1263)->GetSafeHwnd()),
                                            RECT{21, 84, 272, 105}));
    // Four units across and eight down make one base unit each, so this maps to 6, 12 and then 12,
    // 24.
    RECT units{4, 8, 8, 16};
    dlg.MapDialogRect(&units);
    EXPECT_TRUE(platform::testing::SameRect(units, RECT{6, 12, 12, 24}));
    // Registration outlives the dialog, so the id is freed here for the tests that follow.
    platform::ui::UnregisterDialogTemplate(kSongTemplate);
}

// A dialog base that registers a class of its own from the system's dialog class.
class OwnClassDialog : public CDialog {
public:
    using CDialog::CDialog;

protected:
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override {
        WNDCLASSA wc{};
        // Starting from the system's class keeps its window procedure and extra bytes, which a
        // dialog needs to work. Returning FALSE from this method stops the creation.
        if (!GetClassInfoA(nullptr, "#32770", &wc)) return FALSE;
        wc.style |= CS_DBLCLKS;
        wc.lpszClassName = "TestSkinnedDialog";
        // Runs once for Create and again for DoModal in the test. AfxRegisterClass accepts a class
        // that is already registered, so the second pass succeeds too.
        if (!AfxRegisterClass(&wc)) return FALSE;
        cs.lpszClass = "TestSkinnedDialog";
        return TRUE;
    }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // Posted so that it arrives through the message map once the modal loop runs, where the
        // handler ends the dialog with 3.
        PostMessage(WM_LBUTTONDBLCLK, 0, 0);
        return TRUE;
    }
    afx_msg void OnLButtonDblClk(UINT, CPoint) { EndDialog(3); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(OwnClassDialog, CDialog)
    ON_WM_LBUTTONDBLCLK()
END_MESSAGE_MAP()

TEST_F(FrameworkTest, DialogWithItsOwnWindowClass) {
    OwnClassDialog dlg(fwtest::kTips, nullptr);
    ASSERT_TRUE(dlg.Create(fwtest::kTips, nullptr));
    char name[64] = {};
    GetClassNameA(dlg.m_hWnd, name, sizeof(name));
    EXPECT_STREQ(name, "TestSkinnedDialog");
    EXPECT_TRUE(GetClassLongPtrA(dlg.m_hWnd, GCL_STYLE) & CS_DBLCLKS);
    // The same object is used for a second window, so the first one has to go before DoModal.
    dlg.DestroyWindow();
    EXPECT_EQ(dlg.DoModal(), 3);
}

TEST_F(FrameworkTest, UnknownTemplateFailsWithoutAWindow) {
    ProbeDialog dlg(4999, nullptr);
    // With no template for the id, DoModal reports -1 and the object must be left without a
    // handle.
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

TEST_F(FrameworkTest, ModalClickOnButtonAreaEndsWithOkAndRestoresOwner) {
    OwnerWnd owner;
    ProbeDialog dlg(fwtest::kTips, &owner);
    // Starts as the opposite of what is expected, so the test fails if the hook does not run.
    bool ownerEnabledDuring = true;
    HWND during = nullptr;
    dlg.onInit = [&](ProbeDialog& d) {
        during = d.m_hWnd;
        ownerEnabledDuring = owner.IsWindowEnabled();
        // The pair waits in the queue until initialisation is over. The release at (20, 20) falls
        // in okArea and ends the dialog with IDOK.
        d.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
        d.PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.initClient.Width(), 279);
    EXPECT_FALSE(ownerEnabledDuring);
    EXPECT_TRUE(owner.IsWindowEnabled());
    EXPECT_EQ(::GetActiveWindow(), owner.m_hWnd);
    EXPECT_FALSE(::IsWindow(during)) << "the dialog window goes with the modal run";
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

TEST_F(FrameworkTest, KeysAndCloseEndTheModalRun) {
    struct Case {
        const char* name;
        UINT message;
        WPARAM key;
        bool swallow;
        INT_PTR expected;
    } cases[] = {
        {"Esc is Cancel", WM_KEYDOWN, VK_ESCAPE, false, IDCANCEL},
        {"Enter is OK", WM_KEYDOWN, VK_RETURN, false, IDOK},
        {"WM_CLOSE is Cancel", WM_CLOSE, 0, false, IDCANCEL},
        {"a swallowed Esc does nothing", WM_KEYDOWN, VK_ESCAPE, true, 42},
    };
    for (const auto& c : cases) {
        ProbeDialog dlg(fwtest::kMessageBox, nullptr);
        // In the last case Esc is swallowed, so the dialog lives until the fallback ends it with
        // 42. In the others the key or close message must win before that fallback is reached.
        dlg.swallowEscape = c.swallow;
        dlg.onInit = [&](ProbeDialog& d) {
            d.PostMessage(c.message, c.key, 0);
            // The close box posts its Cancel, so the fallback end comes one round later.
            d.PostMessage(WM_TEST_FINISH_LATER, 42);
        };
        EXPECT_EQ(dlg.DoModal(), c.expected) << c.name;
        EXPECT_EQ(dlg.swallowed, c.swallow ? 1 : 0) << c.name;
    }
}

TEST_F(FrameworkTest, WindowTimerFiresInsideTheModalLoop) {
    ProbeDialog dlg(fwtest::kTips, nullptr, &display.clock);
    dlg.onInit = [](ProbeDialog& d) {
        // The clock is virtual, so nothing fires until it is moved: the first 100 ms give tick
        // one, whose handler asks for another 100 ms, and tick two ends the run.
        d.SetTimer(1, 100);
        d.PostMessage(WM_TEST_ADVANCE, 100);
    };
    EXPECT_EQ(dlg.DoModal(), 7);
    EXPECT_EQ(dlg.ticks, 2);
}

TEST_F(FrameworkTest, NestedModalDialogsDisableAndRestoreTheirOwners) {
    OwnerWnd owner;
    ProbeDialog outer(fwtest::kMessageBox, &owner);
    bool outerEnabledDuringInner = true;
    bool ownerEnabledDuringInner = true;
    outer.onInit = [](ProbeDialog& d) { d.PostMessage(WM_TEST_NESTED); };
    outer.nested = [&] {
        ProbeDialog inner(fwtest::kTips, &outer);
        inner.onInit = [&](ProbeDialog& d) {
            // Both windows are read while the inner dialog is up: it disables its direct owner,
            // and the outer dialog still holds its own owner disabled.
            outerEnabledDuringInner = outer.IsWindowEnabled();
            ownerEnabledDuringInner = owner.IsWindowEnabled();
            d.PostMessage(WM_TEST_FINISH, 5);
        };
        int result = static_cast<int>(inner.DoModal());
        // The owner must be usable again as soon as the inner DoModal returns, while the outer
        // dialog is still running.
        EXPECT_TRUE(outer.IsWindowEnabled());
        // Adding 10 to the inner result of 5 gives 15, which shows that the value passed through
        // both dialogs.
        return result + 10;
    };
    EXPECT_EQ(outer.DoModal(), 15);
    EXPECT_FALSE(outerEnabledDuringInner);
    EXPECT_FALSE(ownerEnabledDuringInner);
    EXPECT_TRUE(owner.IsWindowEnabled());
}

TEST_F(FrameworkTest, EndDialogInsideOnInitDialogNeverShowsTheDialog) {
    ProbeDialog dlg(fwtest::kTips, nullptr);
    // The dialog ends before its modal loop would show it, yet DoModal must still return the given
    // result and leave no window behind.
    dlg.onInit = [](ProbeDialog& d) { d.EndDialog(IDCANCEL); };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(platform::ui::headless::ZOrder().empty());
}

TEST_F(FrameworkTest, MessageBoxIsScriptedOrShown) {
    std::string seen;
    platform::ui::testing::ScriptMessageBox([&](const platform::ui::testing::MessageBoxRequest& r) {
        seen = r.text;
        // The mask strips icon and other flags and leaves the button set, so the script answers
        // Cancel to an OK/Cancel box and OK otherwise.
        return (r.type & MB_TYPEMASK) == MB_OKCANCEL ? IDCANCEL : IDOK;
    });
    EXPECT_EQ(AfxMessageBox("operation system not support!", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(seen, "operation system not support!");
    // Removes the script; with it in place the next message box would be answered without showing
    // a window.
    platform::ui::testing::ScriptMessageBox(nullptr);

    // Unscripted, a window shows; Enter presses its default button.
    static HWND box;
    // Static because a timer callback has to be a lambda without captures. It is reset here so
    // that an earlier run cannot satisfy the check.
    box = nullptr;
    ::SetTimer(nullptr, 0, 0, [](HWND, UINT, UINT_PTR id, DWORD) {
        ::KillTimer(nullptr, id);
        box = ::FindWindowA("PlatformChoiceDialog", nullptr);
        if (box) ::PostMessageA(box, WM_KEYDOWN, VK_RETURN, 0);
    });
    // Blocks in its own message loop, which is why the timer that presses Enter is set first. The
    // default button of a Yes/No box is Yes.
    EXPECT_EQ(::MessageBoxA(nullptr, "中文提示", "标题", MB_YESNO), IDYES);
    EXPECT_NE(box, nullptr);
}

// Where dialogs open. One that nothing places (no place in its template, not moved while it
// initialises) opens centred, as a user expects it; one placed by its template or its code, or
// shown beside its enabled owner, keeps its place.
TEST_F(FrameworkTest, ADialogNobodyPlacesOpensCentredAndOnePlacedKeepsItsPlace) {
    constexpr UINT kPlacedTemplate = 30801;
    platform::ui::DialogTemplate placed;
    placed.style = WS_POPUP;
    // At base units of 6 x 13 this place becomes 20 * 6 / 4 = 30 and 16 * 13 / 8 = 26, the corner
    // expected in the table.
    placed.x = 20;
    placed.y = 16;
    placed.cx = 100;
    placed.cy = 60;
    platform::ui::RegisterDialogTemplate(kPlacedTemplate, placed);
    struct Case {
        const char* what;
        UINT id;
        std::function<void(ProbeDialog&)> init;
        bool centred;
        POINT kept;  // where a dialog that is not centred stays
    } cases[] = {
        {"no place anywhere", fwtest::kTips, nullptr, true, {}},
        {"sized at the corner while it initialises", fwtest::kTips, [](ProbeDialog& d) { d.MoveWindow(0, 0, 600, 500); },
         true, {}},
        {"a place in the template", kPlacedTemplate, nullptr, false, {30, 26}},
        {"moved while it initialises", fwtest::kTips, [](ProbeDialog& d) { d.MoveWindow(5, 7, 100, 50); }, false, {5, 7}},
        {"shown while it initialises", fwtest::kTips, [](ProbeDialog& d) { d.ShowWindow(SW_SHOWNA); }, false, {0, 0}},
    };
    for (const auto& c : cases) {
        ProbeDialog dlg(c.id, nullptr);
        // A null entry leaves the hook empty, and the dialog skips it. Moving to (0, 0) with a new
        // size still counts as unplaced, whereas moving to (5, 7) or showing the window fixes the
        // place.
        dlg.onInit = c.init;
        ASSERT_TRUE(dlg.Create(c.id, nullptr)) << c.what;
        CRect rc;
        dlg.GetWindowRect(&rc);
        if (c.centred)
            EXPECT_TRUE(platform::testing::CentredOn(dlg.m_hWnd)) << c.what;
        else
            EXPECT_EQ(rc.TopLeft(), CPoint(c.kept)) << c.what;
    }

    // Beside an enabled owner, at the owner's client origin; a modal one centred on its owner.
    OwnerWnd owner;
    ProbeDialog beside(fwtest::kTips, &owner);
    ASSERT_TRUE(beside.Create(fwtest::kTips, &owner));
    CRect rc;
    beside.GetWindowRect(&rc);
    // The owner stays enabled beside a modeless dialog, so the dialog opens at the owner's client
    // origin and not in the middle.
    EXPECT_EQ(rc.TopLeft(), CPoint(100, 100));
    ProbeDialog modal(fwtest::kTips, &owner);
    modal.onInit = [](ProbeDialog& d) { d.PostMessage(WM_TEST_FINISH, 1); };
    EXPECT_EQ(modal.DoModal(), 1);
    // Uses the rectangle saved in OnFinish, as the modal dialog's window is gone by now.
    EXPECT_EQ(modal.finishRect.CenterPoint(), CPoint(300, 250));
}

// A message box over a window kept off the screen (a hidden host parked far outside it) is
// centred on the work area, not pushed into the screen's corner next to its owner.
TEST_F(FrameworkTest, AMessageBoxOverAnOwnerOffTheScreenOpensCentred) {
    CWnd parked;
    ASSERT_TRUE(parked.CreateEx(WS_EX_TOOLWINDOW, nullptr, "parked", WS_POPUP | WS_VISIBLE, -32000, -32000, 300, 200,
                                nullptr, nullptr));
    // Static so that the captureless timer callback can fill them in; both are reset before the
    // timer is set.
    static RECT seen;
    static bool found;
    seen = RECT{};
    found = false;
    ::SetTimer(nullptr, 0, 0, [](HWND, UINT, UINT_PTR id, DWORD) {
        ::KillTimer(nullptr, id);
        HWND box = ::FindWindowA("PlatformChoiceDialog", nullptr);
        found = box && ::GetWindowRect(box, &seen);
        found = found && platform::testing::CentredOn(box);
        // Pressed even when a check above failed, since MessageBoxA would otherwise keep waiting
        // and the test would hang.
        platform::ui::headless::KeyPress(VK_RETURN);
    });
    EXPECT_EQ(::MessageBoxA(parked.m_hWnd, "程序异常（ID:1），确定退出！", "Lumora", MB_OK | MB_ICONSTOP), IDOK);
    EXPECT_TRUE(found) << "box at " << seen.left << "," << seen.top;
    parked.DestroyWindow();
}

}  // namespace

namespace {
// Records the buttons a dialog is told were pressed, and does nothing else with them.
class PressProbe : public CDialog {
public:
    explicit PressProbe(UINT id) : CDialog(id, nullptr) {}
    std::vector<UINT> pressed;

protected:
    // Taking the clicks without passing them on keeps OK and Cancel from closing the dialog, so
    // one window serves all the cases. Other notifications still go to the base class.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        if (HIWORD(wParam) != BN_CLICKED) return CDialog::OnCommand(wParam, lParam);
        pressed.push_back(LOWORD(wParam));
        return TRUE;
    }
};
}  // namespace

// Enter presses the push button the keyboard is on (取消 cancels, as a user sees it marked);
// elsewhere it presses the default button.
TEST_F(FrameworkTest, EnterPressesTheButtonTheKeyboardIsOnElseTheDefault) {
    PressProbe dlg(fwtest::kMessageBox);
    ASSERT_TRUE(dlg.Create(fwtest::kMessageBox, nullptr));
    dlg.ShowWindow(SW_SHOW);
    // For a child window the menu argument carries the control id, hence the cast; that id is what
    // later appears in the pressed list.
    auto child = [&](const char* cls, DWORD style, int id, int y) {
        return ::CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 5, y, 80, 20, dlg.m_hWnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    };
    const HWND name = child("EDIT", ES_AUTOHSCROLL, 1001, 5);
    const HWND ok = child("BUTTON", BS_DEFPUSHBUTTON, IDOK, 30);
    const HWND cancel = child("BUTTON", BS_PUSHBUTTON, IDCANCEL, 55);
    const HWND other = child("BUTTON", BS_PUSHBUTTON, 1234, 80);
    const HWND check = child("BUTTON", BS_AUTOCHECKBOX, 1235, 105);
    const struct {
        const char* what;
        HWND focus;
        UINT pressed;
    } cases[] = {
        {"in a box: the default button", name, IDOK},
        {"on the default button", ok, IDOK},
        {"on 取消", cancel, IDCANCEL},
        {"on another button", other, 1234},
        {"on a check box: the default button", check, IDOK},
    };
    namespace hl = platform::ui::headless;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dlg.pressed.clear();
        ::SetFocus(c.focus);
        hl::KeyPress(VK_RETURN);
        // The keys have to pass through PreTranslateMessage, where the dialog turns Enter into a
        // button press.
        platform::testing::PumpThroughPreTranslate();
        // Stops the test when the list is empty, which makes reading its first element below
        // valid, and also catches a double press.
        ASSERT_EQ(dlg.pressed.size(), 1u);
        EXPECT_EQ(dlg.pressed[0], c.pressed);
    }
    dlg.DestroyWindow();
}

TEST_F(FrameworkTest, TabAndShiftTabMoveTheFocusThroughTheTabStopsOfAnyDialog) {
    constexpr UINT kForm = 30950;  // a dialog inside the dialog, as a page or a form is
    platform::ui::DialogTemplate form;
    form.style = WS_CHILD | WS_VISIBLE;
    form.cx = 100;
    form.cy = 40;
    platform::ui::RegisterDialogTemplate(kForm, form);

    ProbeDialog dlg(fwtest::kMessageBox, nullptr);
    ASSERT_TRUE(dlg.Create(fwtest::kMessageBox, nullptr));
    dlg.ShowWindow(SW_SHOW);
    auto child = [](HWND parent, const char* cls, DWORD style, int y) {
        return ::CreateWindowExA(0, cls, "", WS_CHILD | style, 5, y, 80, 20, parent, nullptr, nullptr, nullptr);
    };
    const HWND name = child(dlg.m_hWnd, "EDIT", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 5);
    const HWND notes = child(dlg.m_hWnd, "EDIT", WS_VISIBLE | WS_TABSTOP | ES_MULTILINE, 30);
    child(dlg.m_hWnd, "EDIT", WS_VISIBLE | WS_TABSTOP | WS_DISABLED, 55);  // skipped: disabled
    child(dlg.m_hWnd, "EDIT", WS_TABSTOP, 55);                            // skipped: hidden
    child(dlg.m_hWnd, "STATIC", WS_VISIBLE, 80);                          // no tab stop
    // Created after the two outer edits and before the OK button, and the order of creation sets
    // the tab order. Tab therefore enters the inner dialog after the notes field and leaves it for
    // OK.
    CDialog inner(kForm, &dlg);
    ASSERT_TRUE(inner.Create(kForm, &dlg));
    const HWND first = child(inner.m_hWnd, "EDIT", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0);
    const HWND second = child(inner.m_hWnd, "EDIT", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 25);
    const HWND ok = child(dlg.m_hWnd, "BUTTON", WS_VISIBLE | WS_TABSTOP, 105);
    ::SetWindowTextA(second, "已有文字");

    namespace hl = platform::ui::headless;
    ::SetFocus(name);
    // The last step wraps round from OK to the first field.
    const std::vector<HWND> forward = {notes, first, second, ok, name};
    for (size_t i = 0; i < forward.size(); ++i) {
        hl::KeyPress(VK_TAB);
        platform::testing::PumpThroughPreTranslate();
        EXPECT_EQ(::GetFocus(), forward[i]) << "Tab " << i + 1;
    }
    hl::KeyDown(VK_SHIFT);
    // Going back from the first field wraps to OK and then enters the inner dialog at its last
    // field.
    for (HWND back : {ok, second}) {
        hl::KeyPress(VK_TAB);
        platform::testing::PumpThroughPreTranslate();
        EXPECT_EQ(::GetFocus(), back) << "Shift+Tab";
    }
    // Released before any typing, so that Shift does not affect the letters sent later.
    hl::KeyUp(VK_SHIFT);
    platform::testing::PumpThroughPreTranslate();
    // An edit reached by Tab has its text selected, and no edit took the Tab's character.
    DWORD from = 1, to = 0;
    ::SendMessageA(second, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    EXPECT_EQ(from, 0u);
    // The selection is counted in bytes here, as is the size of the string, so the comparison does
    // not depend on how many characters the text has.
    EXPECT_EQ(to, std::string("已有文字").size());
    // A Tab taken as text would leave a length of 1, which matters most for the multi-line field.
    for (HWND edit : {name, notes, first}) EXPECT_EQ(::GetWindowTextLengthA(edit), 0);
    // Typing goes on where the focus is.
    hl::Type("ab");
    platform::testing::PumpThroughPreTranslate();
    char text[32] = {};
    ::GetWindowTextA(second, text, sizeof text);
    // The old text was fully selected, so the typed letters replace it instead of being added to
    // it.
    EXPECT_STREQ(text, "ab");
    inner.DestroyWindow();
    dlg.DestroyWindow();
}
