// The input box: its parts and edit window laid out from the control rectangle, the password
// mask, its open and closed states with their pictures, the typed text kept across the focus,
// and the edit window's font.
#include <gtest/gtest.h>

#include "veneer/tinputbox.h"
#include "veneer/tests/edits/edits_fixture.h"

namespace veneer {
namespace {

using platform::ui::headless::PixelAt;
using platform::ui::headless::Type;

// Lists the controls registered with it, in id order.
class PeekDialog : public testing::HookDialog {
public:
    PeekDialog() : HookDialog(testing::PlainType()) {}
    // Walks the dialog's control map, which is keyed by id, so a control registered later with a
    // higher id comes later in the list. The pointers are borrowed from the map and stay owned by
    // the test.
    std::vector<TCtrl*> Ctrls() {
        std::vector<TCtrl*> out;
        for (auto& [id, ctrl] : m_mapCtrls) out.push_back(ctrl);
        return out;
    }
};

// Opaque ARGB values for the left, middle and right picture. Each differs from the others, so one
// pixel tells both which part was drawn and which state it was in.
constexpr uint32_t kNormal[3] = {0xFF102030, 0xFF203040, 0xFF304050};
constexpr uint32_t kActive[3] = {0xFFC01020, 0xFFC02030, 0xFFC03040};

class TInputBoxTest : public testing::EditsFixture {
protected:
    // Makes its own PeekDialog instead of taking the dialog of EditsDialogFixture, because the
    // layout test has to list the registered controls.
    void SetUp() override {
        EditsFixture::SetUp();
        dlg = std::make_unique<PeekDialog>();
        ASSERT_TRUE(dlg->Create(testing::kTestDialogTemplate, nullptr));
        dlg->ShowWindow(SW_SHOW);
        Settle();
        const char* names[6] = {"in_l.png", "in_m.png", "in_r.png", "in_al.png", "in_am.png", "in_ar.png"};
        // The first three names take the normal colours and the last three the active ones: i = 4
        // writes in_am.png with kActive[1].
        for (int i = 0; i < 6; ++i) bgs[i] = ThemePicture(names[i], 20, 20, i < 3 ? kNormal[i] : kActive[i - 3]);
    }
    // Order matters: left, middle, right for the normal state, then the same three for the active
    // state. The strings are fixture members, so the pointers stay valid for the whole test.
    void SetBgs(TInputBox& box) {
        box.SetBgs(bgs[0].c_str(), bgs[1].c_str(), bgs[2].c_str(), bgs[3].c_str(), bgs[4].c_str(), bgs[5].c_str());
    }
    void ClickAt(int x, int y) {
        ClickAndSettle(dlg->GetSafeHwnd(), x, y);
    }
    // Reads the text behind the mask, and on each read also checks that the returned length agrees
    // with the string.
    static std::string WndText(TInputBox& box) {
        CString text;
        const int length = box.GetWndText(text);
        EXPECT_EQ(length, text.GetLength());
        return static_cast<const char*>(text);
    }
    // Drops the alpha byte, which is why the expected colours are masked with 0xFFFFFF too.
    uint32_t Pixel(int x, int y) { return PixelAt(dlg->GetSafeHwnd(), x, y) & 0xFFFFFF; }

    std::unique_ptr<PeekDialog> dlg;
    std::string bgs[6];
};

TEST_F(TInputBoxTest, PartsAndEditWindowAreLaidOutFromTheRectangle) {
    struct Case {
        CRect given, box, left, middle, right, edit;
    };
    const Case cases[] = {
        // Too low: made 26 high; the edit window is at least 20 high.
        {{10, 10, 110, 20}, {10, 10, 110, 36}, {10, 10, 25, 36}, {25, 10, 93, 36}, {93, 10, 110, 36}, {16, 15, 100, 34}},
        // Too narrow for two right ends: widened to 2 * 17 + 20.
        {{10, 60, 40, 90}, {10, 60, 64, 90}, {10, 60, 25, 90}, {25, 60, 47, 90}, {47, 60, 64, 90}, {16, 67, 54, 86}},
        {{10, 120, 210, 160}, {10, 120, 210, 160}, {10, 120, 25, 160}, {25, 120, 190, 160}, {190, 120, 210, 160},
         {16, 130, 200, 153}},
    };
    // The earlier boxes stay alive and registered while the next is made, so the newest box and
    // its parts are the last four in id order. Holding them by pointer keeps their addresses fixed
    // when the vector grows.
    std::vector<std::unique_ptr<TInputBox>> boxes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.top);
        boxes.push_back(std::make_unique<TInputBox>());
        TInputBox& box = *boxes.back();
        ASSERT_EQ(box.Create(c.given, dlg.get(), TCTRL_PUSH), 1);
        EXPECT_EQ(box.GetRect(), c.box);
        std::vector<TCtrl*> ctrls = dlg->Ctrls();
        // Guards the unsigned n - 4 below, which would wrap round with fewer than four controls.
        ASSERT_GE(ctrls.size(), 4u);
        const size_t n = ctrls.size();
        EXPECT_EQ(ctrls[n - 4], static_cast<TCtrl*>(&box));
        EXPECT_EQ(ctrls[n - 3]->GetRect(), c.left);
        EXPECT_EQ(ctrls[n - 2]->GetRect(), c.middle);
        EXPECT_EQ(ctrls[n - 1]->GetRect(), c.right);
        for (size_t i = n - 3; i < n; ++i) EXPECT_EQ(ctrls[i]->GetType(), TCTRL_PASSIVE);
        HWND edit = box.GetEditHwnd();
        ASSERT_TRUE(IsWindow(edit));
        // Both rectangles are in the dialog's client coordinates, since the edit window is a child
        // of the dialog and not of a part.
        EXPECT_EQ(ChildRect(edit), c.edit);
        EXPECT_FALSE(Shown(edit));
        EXPECT_EQ(GetParent(edit), dlg->GetSafeHwnd());
    }
}

TEST_F(TInputBoxTest, PasswordMasksTheCaptionButNotTheText) {
    TInputBox box;
    // Set before the window exists, and still in force once it does.
    EXPECT_EQ(box.SetStyle(1, '*'), 1);
    ASSERT_EQ(box.Create(CRect(10, 10, 210, 40), dlg.get(), TCTRL_PUSH), 1);
    EXPECT_EQ(SendMessageA(box.GetEditHwnd(), EM_GETPASSWORDCHAR, 0, 0), '*');

    EXPECT_EQ(box.SetWndText("abcde"), 1);
    EXPECT_EQ(Caption(box), "*****");
    EXPECT_EQ(WndText(box), "abcde");
    box.SetStyle(1, '#');
    // Two characters of two bytes each give four mask signs. The text is set again after the style
    // change, so the caption is built with the new sign.
    box.SetWndText("密码");
    EXPECT_EQ(Caption(box), "####");  // one per byte
    EXPECT_EQ(WndText(box), "密码");
}

TEST_F(TInputBoxTest, OpeningClosingAndTypingKeepWhatTheUserTyped) {
    TInputBox box;
    ASSERT_EQ(box.Create(CRect(10, 10, 210, 40), dlg.get(), TCTRL_PUSH), 1);
    SetBgs(box);
    box.SetWndText("");
    Settle();
    HWND edit = box.GetEditHwnd();
    EXPECT_EQ(Caption(box), "");
    // x = 12 falls in the left part and x = 200 in the right part of the box, which spans 10 to
    // 210.
    EXPECT_EQ(Pixel(12, 25), kNormal[0] & 0xFFFFFF);
    EXPECT_EQ(Pixel(200, 25), kNormal[2] & 0xFFFFFF);

    // Open: the active pictures, the edit window over the box, focused.
    ClickAt(12, 25);
    EXPECT_TRUE(Shown(edit));
    EXPECT_TRUE(IsWindowEnabled(edit));
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(Pixel(12, 25), kActive[0] & 0xFFFFFF);
    EXPECT_EQ(Pixel(200, 25), kActive[2] & 0xFFFFFF);

    Type("张三");
    Settle();
    EXPECT_EQ(WndText(box), "张三");
    ClickAt(250, 150);  // elsewhere
    EXPECT_FALSE(Shown(edit));
    EXPECT_EQ(Caption(box), "张三");
    EXPECT_EQ(Pixel(12, 25), kNormal[0] & 0xFFFFFF);
    // Keys no longer reach the closed box.
    EXPECT_NE(GetFocus(), edit);
    Type("x");
    Settle();
    EXPECT_EQ(WndText(box), "张三");

    // Back in the box: the typed text is there, selected, not the text given before.
    box.SetWndText("old");
    ClickAt(12, 25);
    // Opening selected the whole text, so typing replaces "old"; with a bare caret the result
    // would mix both texts.
    Type("new");
    Settle();
    ClickAt(250, 150);
    EXPECT_EQ(Caption(box), "new");
    ClickAt(12, 25);
    EXPECT_EQ(WindowText(edit), "new");
    // Starting at -1 shows a message that was not answered, because a real selection starts at 0
    // or later.
    int start = -1, end = -1;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 3);
    EXPECT_EQ(WndText(box), "new");
}

TEST_F(TInputBoxTest, PicturesAreAppliedOnlyInTheNormalOrPressedState) {
    TInputBox early, hovered, pressed;
    SetBgs(early);  // before the parts exist
    ASSERT_EQ(early.Create(CRect(10, 110, 210, 140), dlg.get(), TCTRL_PUSH), 1);
    ASSERT_EQ(hovered.Create(CRect(10, 10, 210, 40), dlg.get(), TCTRL_PUSH), 1);
    ASSERT_EQ(pressed.Create(CRect(10, 60, 210, 90), dlg.get(), TCTRL_PUSH), 1);
    // The state is set before the pictures are handed over, because the state at the time of
    // SetBgs decides which set is applied: the active one when pressed, neither when hovered.
    hovered.SetStatus(TSTATUS_HOVER);
    pressed.SetStatus(TSTATUS_PRESSED);
    SetBgs(hovered);
    SetBgs(pressed);
    dlg->Invalidate();
    Settle();
    // The rows pick the boxes: y = 25 is the hovered one, y = 75 the pressed one and y = 125 the
    // one given its pictures before Create.
    EXPECT_NE(Pixel(12, 25), kNormal[0] & 0xFFFFFF);
    EXPECT_NE(Pixel(12, 25), kActive[0] & 0xFFFFFF);
    EXPECT_EQ(Pixel(12, 75), kActive[0] & 0xFFFFFF);
    EXPECT_EQ(Pixel(12, 125), kNormal[0] & 0xFFFFFF);
}

TEST_F(TInputBoxTest, FontChangesReplaceTheEditFontWithoutLeakingTheOldOne) {
    TInputBox box;
    ASSERT_EQ(box.Create(CRect(10, 10, 210, 40), dlg.get(), TCTRL_PUSH), 1);
    HWND edit = box.GetEditHwnd();
    // Starts from the control's current font, so that only the fields changed here differ.
    TFont font = FontOf(box);
    font.size = 20;
    font.bold = 1;
    box.SelectFont(&font);
    auto first = reinterpret_cast<HFONT>(SendMessageA(edit, WM_GETFONT, 0, 0));
    ASSERT_NE(first, nullptr);
    LOGFONTA lf{};
    ASSERT_NE(GetObjectA(first, sizeof(lf), &lf), 0);
    // The size field is not the height itself: size 20 arrives in the edit window as a height of
    // 12.
    EXPECT_EQ(lf.lfHeight, 12);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);

    font.bold = 0;
    font.italic = 1;
    box.SelectFont(&font);
    auto second = reinterpret_cast<HFONT>(SendMessageA(edit, WM_GETFONT, 0, 0));
    // The handles must differ, or the next check would look at the font still in use.
    // GetObjectType answers 0 for a handle that has been deleted.
    ASSERT_NE(second, first);
    EXPECT_EQ(GetObjectType(first), 0u);  // gone
    EXPECT_EQ(GetObjectType(second), static_cast<DWORD>(OBJ_FONT));
    ASSERT_NE(GetObjectA(second, sizeof(lf), &lf), 0);
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    EXPECT_TRUE(lf.lfItalic);
}

}  // namespace
}  // namespace veneer
