// The push button through the headless display: a click is a press and a release inside.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/afx/cwnd.h"
#include "platform/controls/button.h"
#include "platform/controls/static.h"
#include "platform/ui/dialog_codes.h"
#include "platform/testing/headless_fixture.h"
#include "platform/ui/headless.h"
#include "platform/ui/pump.h"

namespace {

namespace hl = platform::ui::headless;

// Stands in for a dialog: it keeps each WM_COMMAND as an (id, notification code) pair, in order of
// arrival. The list is not cleared by the class, so tests that click more than once compare counts
// before and after.
class Host : public CWnd {
public:
    // A popup at (0, 0) without caption or border styles, so child positions can be used directly
    // as the host coordinates that hl::Click and hl::PixelAt take.
    Host() { CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr); }
    std::vector<std::pair<UINT, UINT>> commands;

protected:
    // The low word of wParam is the control's id and the high word its notification code. The base
    // class is not called, so the command ends here.
    BOOL OnCommand(WPARAM wParam, LPARAM) override {
        commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    }
};

TEST(PushButton, ClicksReachTheParentOnlyWhenReleasedInside) {
    // Declared before the host so that it is destroyed after it: the windows need the display for
    // as long as they live.
    platform::testing::HeadlessDisplay display;
    Host host;
    HWND button = CreateWindowExA(0, WC_BUTTONA, "确定", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 20, 20, 80, 24,
                                  host.m_hWnd, reinterpret_cast<HMENU>(7), nullptr, nullptr);
    ASSERT_TRUE(button);
    platform::ui::PumpPending();
    // Host coordinates: the button covers x 20 to 100 and y 20 to 44, so (40, 30) lands inside it.
    hl::Click(host.m_hWnd, 40, 30);
    platform::ui::PumpPending();
    ASSERT_EQ(host.commands.size(), 1u);
    EXPECT_EQ(host.commands[0], (std::pair<UINT, UINT>{7, BN_CLICKED}));

    // Pressed inside, released outside: no click.
    SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    // Messages sent straight to the button use its own client coordinates: x = 200 is past its
    // width of 80. The count therefore stays at the one click made above.
    SendMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(200, 5));
    EXPECT_EQ(host.commands.size(), 1u);
    EXPECT_EQ(SendMessageA(button, WM_GETDLGCODE, 0, 0), DLGC_DEFPUSHBUTTON);
    char text[16] = {};
    GetWindowTextA(button, text, sizeof(text));
    EXPECT_STREQ(text, "确定");
}

}  // namespace

namespace {

// A host with buttons made from a table: class "Button", ids from 10 on, 20 pixels apart.
class Buttons : public ::testing::Test {
protected:
    HWND Make(const char* text, DWORD style, int x, int y, int w = 120, int h = 18) {
        // Ids follow the order of creation: the first button gets 10, the third 12. Destroyed
        // buttons stay in made_, so an id is not used twice within a test.
        const int id = 10 + static_cast<int>(made_.size());
        HWND b = CreateWindowExA(0, WC_BUTTONA, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, host_.m_hWnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
        made_.push_back(b);
        return b;
    }
    static UINT Check(HWND b) { return static_cast<UINT>(SendMessageA(b, BM_GETCHECK, 0, 0)); }
    int Clicks() const { return static_cast<int>(host_.commands.size()); }
    // Paints what is pending before reading, so the pixel shows the current state. The mask drops
    // the top byte, and expected colours must be masked the same way.
    uint32_t Pixel(int x, int y) {
        UpdateWindow(host_.m_hWnd);
        platform::ui::PumpPending();
        return hl::PixelAt(host_.m_hWnd, x, y) & 0xFFFFFF;
    }

    // Keep this order: the display has to exist before host_ creates its window, and to go away
    // after it.
    platform::testing::HeadlessDisplay display_;
    Host host_;
    std::vector<HWND> made_;
};

TEST_F(Buttons, ClicksChangeTheAutoKindsOnlyAndAlwaysReachTheParent) {
    struct Case {
        DWORD kind;
        // The check state after the pointer click, then after Space, then after BM_CLICK. An
        // automatic check box goes 1, 0, 1; the kinds that leave the state to the parent stay at
        // 0.
        std::vector<UINT> afterEachClick;
        WPARAM set;      // then BM_SETCHECK with this
        // Differs from `set` where the kind cannot hold that state: a two-state box turns
        // BST_INDETERMINATE into BST_CHECKED, and a push button stays unchecked.
        UINT setResult;  // and BM_GETCHECK answers this
        LRESULT dlgCode;
    };
    const Case cases[] = {
        {BS_AUTOCHECKBOX, {1, 0, 1}, BST_INDETERMINATE, BST_CHECKED, DLGC_BUTTON},
        {BS_AUTO3STATE, {1, 2, 0}, BST_INDETERMINATE, BST_INDETERMINATE, DLGC_BUTTON},
        {BS_CHECKBOX, {0, 0, 0}, BST_CHECKED, BST_CHECKED, DLGC_BUTTON},
        {BS_3STATE, {0, 0, 0}, BST_INDETERMINATE, BST_INDETERMINATE, DLGC_BUTTON},
        {BS_RADIOBUTTON, {0, 0, 0}, BST_CHECKED, BST_CHECKED, DLGC_RADIOBUTTON | DLGC_BUTTON},
        {BS_AUTORADIOBUTTON, {1, 1, 1}, BST_UNCHECKED, BST_UNCHECKED, DLGC_RADIOBUTTON | DLGC_BUTTON},
        {BS_PUSHBUTTON, {0, 0, 0}, BST_CHECKED, BST_UNCHECKED, DLGC_UNDEFPUSHBUTTON},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        HWND b = Make("选项", c.kind | WS_GROUP, 10, 10);
        platform::ui::PumpPending();
        // The host's list carries over from the earlier cases, so only the difference counts.
        const int before = Clicks();
        std::vector<UINT> seen;
        // By pointer, by Space, by BM_CLICK.
        hl::Click(host_.m_hWnd, 20, 18);
        platform::ui::PumpPending();
        seen.push_back(Check(b));
        SetFocus(b);
        hl::KeyPress(VK_SPACE);
        platform::ui::PumpPending();
        seen.push_back(Check(b));
        // SendMessageA returns once the click has been handled, so no pump is needed before
        // reading the state.
        SendMessageA(b, BM_CLICK, 0, 0);
        seen.push_back(Check(b));
        EXPECT_EQ(seen, c.afterEachClick);
        EXPECT_EQ(Clicks() - before, 3);
        EXPECT_EQ(host_.commands.back().second, static_cast<UINT>(BN_CLICKED));
        SendMessageA(b, BM_SETCHECK, c.set, 0);
        EXPECT_EQ(Check(b), c.setResult);
        EXPECT_EQ(SendMessageA(b, WM_GETDLGCODE, 0, 0), c.dlgCode);
        // The next case puts its button in the same place, so this one must not be left there to
        // take the pointer.
        DestroyWindow(b);
    }
}

TEST_F(Buttons, ADoubleClickIsTwoClicks) {
    HWND box = Make("选项", BS_AUTOCHECKBOX, 10, 10);
    platform::ui::PumpPending();
    hl::DoubleClick(host_.m_hWnd, 20, 18);
    platform::ui::PumpPending();
    // The count matters here: unchecked, checked, unchecked ends where it began, so the state
    // alone could not tell two clicks from none.
    EXPECT_EQ(Clicks(), 2);
    EXPECT_EQ(Check(box), BST_UNCHECKED);
}

TEST_F(Buttons, AnAutoRadioButtonClearsItsGroupOnlyAndCarriesTheTabStop) {
    // Group one: a, b (disabled, checked), c; group two starts at d.
    HWND a = Make("甲", BS_AUTORADIOBUTTON | WS_GROUP, 10, 10);
    HWND b = Make("乙", BS_AUTORADIOBUTTON | WS_DISABLED, 10, 30);
    HWND c = Make("丙", BS_AUTORADIOBUTTON, 10, 50);
    HWND d = Make("丁", BS_AUTORADIOBUTTON | WS_GROUP, 10, 70);
    SendMessageA(b, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageA(d, BM_SETCHECK, BST_CHECKED, 0);
    platform::ui::PumpPending();
    // y = 58 falls in c, which covers 50 to 68. The click also gives c the focus, where the arrow
    // steps below start.
    hl::Click(host_.m_hWnd, 20, 58);
    platform::ui::PumpPending();
    EXPECT_EQ((std::vector<UINT>{Check(a), Check(b), Check(c), Check(d)}), (std::vector<UINT>{0, 0, 1, 1}))
        << "a disabled member is cleared too; the next group keeps its choice";
    EXPECT_TRUE(GetWindowLongA(c, GWL_STYLE) & WS_TABSTOP);
    EXPECT_FALSE(GetWindowLongA(b, GWL_STYLE) & WS_TABSTOP);

    // Arrows walk the enabled members of the group, wrapping, and click the one they reach.
    struct Step {
        UINT key;
        HWND focus;
    };
    // From c, Down wraps to a; Right skips the disabled b and reaches c; Up skips b again to a;
    // Left wraps back to c.
    for (const Step& s : {Step{VK_DOWN, a}, Step{VK_RIGHT, c}, Step{VK_UP, a}, Step{VK_LEFT, c}}) {
        const int before = Clicks();
        hl::KeyPress(s.key);
        platform::ui::PumpPending();
        EXPECT_EQ(GetFocus(), s.focus) << s.key;
        EXPECT_EQ(Check(s.focus), BST_CHECKED) << s.key;
        EXPECT_EQ(Clicks() - before, 1) << s.key;
    }
    EXPECT_EQ(Check(d), BST_CHECKED);

    // Ids 10 to 12 are a, b and c. The arrows left c checked, so this must both check a and clear
    // c.
    CheckRadioButton(host_.m_hWnd, 10, 12, 10);
    EXPECT_EQ((std::vector<UINT>{IsDlgButtonChecked(host_.m_hWnd, 10), IsDlgButtonChecked(host_.m_hWnd, 11),
                                 IsDlgButtonChecked(host_.m_hWnd, 12)}),
              (std::vector<UINT>{1, 0, 0}));
}

TEST_F(Buttons, AGroupBoxLetsThePointerThroughAndNeverPaintsOverWhatIsInside) {
    // Made first, so it lies above the check box in z-order, as a dialog template puts it.
    HWND group = Make("管理", BS_GROUPBOX, 5, 5, 200, 100);
    HWND box = Make("选项", BS_AUTOCHECKBOX, 20, 40);
    platform::ui::PumpPending();
    // The point lies in both the group box and the check box. The single command counted below
    // shows that the group box sends none of its own.
    hl::Click(host_.m_hWnd, 26, 48);
    platform::ui::PumpPending();
    EXPECT_EQ(Check(box), BST_CHECKED);
    EXPECT_EQ(Clicks(), 1);
    EXPECT_EQ(SendMessageA(group, WM_GETDLGCODE, 0, 0), DLGC_STATIC);

    // Only the group box is invalidated, so it repaints after the check box was drawn, which is
    // when it could cover it.
    InvalidateRect(group, nullptr, TRUE);
    const uint32_t face = GetSysColor(COLOR_BTNFACE) & 0xFFFFFF;
    const uint32_t window = GetSysColor(COLOR_WINDOW) & 0xFFFFFF;
    EXPECT_EQ(Pixel(20 + 1, 40 + 9), window) << "the check box's white square shows through the group box";
    // y = 60 is just below the check box, which ends at 58, so this pixel belongs to the group box
    // alone.
    EXPECT_EQ(Pixel(100, 60), face) << "the group's inside is the face colour";
    EXPECT_EQ(Pixel(5, 60), GetSysColor(COLOR_BTNSHADOW) & 0xFFFFFF) << "its frame";

    // A sibling the box lies inside (as on a tab control's page) is background, not content.
    CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_WHITERECT, 0, 0, 300, 200, host_.m_hWnd, nullptr,
                    nullptr, nullptr);
    // Repaints the page, the group box and the check box together. The face colour at (100, 60)
    // then shows that the group box fills its inside over the white page.
    InvalidateRect(host_.m_hWnd, nullptr, TRUE);
    EXPECT_EQ(Pixel(5, 60), GetSysColor(COLOR_BTNSHADOW) & 0xFFFFFF) << "the frame over the page";
    EXPECT_EQ(Pixel(100, 60), face);
}

}  // namespace

namespace {

// The push button the focus reached shows the dotted mark inside its face, so a keyboard user
// sees where Tab went: the dark frame alone is also the default button's.
TEST_F(Buttons, AFocusedPushButtonShowsTheDottedMarkInsideItsFace) {
    HWND plain = Make("取消", BS_PUSHBUTTON, 20, 20, 90, 26);
    HWND fallback = Make("确定", BS_DEFPUSHBUTTON, 120, 20, 90, 26);
    // The mark's top edge, three pixels inside the button: a dotted line changes every other
    // pixel along it.
    auto changes = [&](int left) {
        int n = 0;
        // Compares 80 neighbouring pairs on row 23, three below the buttons' top at 20. A plain
        // face or solid line gives 0, while a dotted line changes at nearly every step, well above
        // the 30 asked for below.
        for (int x = left + 5; x < left + 85; ++x) n += Pixel(x, 23) != Pixel(x + 1, 23);
        return n;
    };
    EXPECT_EQ(changes(20), 0);
    EXPECT_EQ(changes(120), 0) << "the default button is marked without the focus";
    // The order matters: the second round moves the focus from plain to fallback, so its last
    // check sees a button that had the mark and lost it.
    for (HWND focused : {plain, fallback}) {
        SetFocus(focused);
        platform::ui::PumpPending();
        EXPECT_GE(changes(focused == plain ? 20 : 120), 30) << (focused == plain ? "取消" : "确定");
        EXPECT_EQ(changes(focused == plain ? 120 : 20), 0) << "the button the focus left keeps its mark";
    }
}

}  // namespace
