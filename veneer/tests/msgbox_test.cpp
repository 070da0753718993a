// The library's own windows: the message box run modally through VnrMessageBox (its layout,
// pictures and results), the tips window's size, and the shadow window's nine-part picture and
// keys.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/testing/memory_canvas.h"
#include "tools/skingen/product_palette.h"
#include "veneer/msgbox.h"
#include "veneer/shadow.h"
#include "veneer/testing/skin_tree.h"
#include "veneer/testing/tdialog_fixture.h"
#include "veneer/testing/test_pictures.h"
#include "veneer/tips.h"
#include "veneer/veneer_app.h"

namespace veneer {
namespace {

using platform::ui::headless::PixelAt;

// Runs a script with the message box's window from inside its modal loop: a thread timer that
// is already due when the loop starts.
class ModalScript {
public:
    ModalScript(platform::testing::ScopedVirtualClock& clock, std::function<void(TDlgMsgBox&)> script) {
        Script() = std::move(script);
        Ran() = false;
        id_ = ::SetTimer(nullptr, 0, 10, &Fire);
        clock.Advance(10);
    }
    ~ModalScript() {
        if (id_) ::KillTimer(nullptr, id_);
        Script() = nullptr;
    }
    static bool ran() { return Ran(); }

private:
    static std::function<void(TDlgMsgBox&)>& Script() {
        static std::function<void(TDlgMsgBox&)> script;
        return script;
    }
    static bool& Ran() {
        static bool ran = false;
        return ran;
    }
    static void CALLBACK Fire(HWND, UINT, UINT_PTR id, DWORD) {
        ::KillTimer(nullptr, id);
        HWND hwnd = FindWindowA(nullptr, "__lmr_module_dialog_windows_name__");
        auto* box = dynamic_cast<TDlgMsgBox*>(CWnd::FromHandlePermanent(hwnd));
        if (!box || !Script()) return;
        Ran() = true;
        auto script = std::move(Script());
        script(*box);
    }

    UINT_PTR id_ = 0;
};

uint32_t Painted(TDlgMsgBox& box, int x, int y) {
    box.Invalidate(FALSE);
    box.UpdateWindow();
    return PixelAt(box.m_hWnd, x, y);
}

class MsgBoxTest : public testing::DialogFixture {
protected:
    testing::ScopedGdiplus gdiplus;
    testing::ScopedSkinTree tree;
};

TEST_F(MsgBoxTest, ButtonsCloseBoxAndWindowCloseGiveTheirResults) {
    struct Case {
        const char* name;
        int type;
        POINT click;  // (-1, -1): WM_CLOSE instead
        int result;
        int pressed;
    } cases[] = {
        {"OK alone", 0, {180, 152}, IDOK, VNR_MSGBOX_OK},
        {"OK of two", 1, {112, 152}, IDOK, VNR_MSGBOX_OK},
        {"Cancel", 1, {237, 152}, IDCANCEL, VNR_MSGBOX_CANCEL},
        {"close box", 1, {318, 10}, IDOK, VNR_MSGBOX_CLOSE},
        {"WM_CLOSE", 1, {-1, -1}, IDCANCEL, VNR_MSGBOX_OK},
    };
    for (const auto& c : cases) {
        ModalScript script(display.clock, [&](TDlgMsgBox& box) {
            if (c.click.x < 0)
                box.PostMessage(WM_CLOSE);
            else
                platform::ui::headless::Click(box.m_hWnd, c.click.x, c.click.y);
        });
        int pressed = -1;
        EXPECT_EQ(VnrMessageBox("消息", c.type, nullptr, nullptr, nullptr, &pressed), c.result) << c.name;
        EXPECT_TRUE(ModalScript::ran()) << c.name;
        EXPECT_EQ(pressed, c.pressed) << c.name;
    }

    // Without a place for the pressed control the result alone tells: the close box is OK.
    ModalScript script(display.clock, [](TDlgMsgBox& box) { platform::ui::headless::Click(box.m_hWnd, 318, 10); });
    EXPECT_EQ(VnrMessageBox("消息", 1, nullptr, "是", "否", nullptr), IDOK);
}

// The box opens with the keyboard on a button, which Enter presses: OK, or Cancel where OK gives
// something up (over a window, as the boxes of the suite open).
TEST_F(MsgBoxTest, EnterPressesTheButtonTheBoxOpensOn) {
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "owner", WS_POPUP | WS_VISIBLE, CRect(100, 100, 700, 500), nullptr, 0));
    const struct {
        int type;
        int result, pressed;
    } cases[] = {{0, IDOK, VNR_MSGBOX_OK}, {1, IDOK, VNR_MSGBOX_OK},
                 {VNR_MSGBOX_OKCANCEL_KEEP, IDCANCEL, VNR_MSGBOX_CANCEL}};
    for (const auto& c : cases) {
        ModalScript script(display.clock, [](TDlgMsgBox&) { platform::ui::headless::KeyPress(VK_RETURN); });
        int pressed = -1;
        EXPECT_EQ(VnrMessageBox("消息", c.type, &owner, nullptr, nullptr, &pressed), c.result) << c.type;
        EXPECT_TRUE(ModalScript::ran()) << c.type;
        EXPECT_EQ(pressed, c.pressed) << c.type;
    }
    owner.DestroyWindow();
}

TEST_F(MsgBoxTest, LayoutFollowsTheBoxTypeAndTheSkin) {
    auto owner = MakeDialog();
    owner->SetWindowPos(nullptr, 100, 80, 500, 300, SWP_NOZORDER);
    for (int type : {0, 1}) {
        ModalScript script(display.clock, [&](TDlgMsgBox& box) {
            // A box with a parent is made topmost.
            EXPECT_EQ((box.GetExStyle() & WS_EX_TOPMOST) != 0, type == 1);
            EXPECT_FALSE(owner->IsWindowEnabled()) << "the parent (or the active window) waits for the box";
            CRect window;
            box.GetWindowRect(&window);
            EXPECT_EQ(window.Size(), CSize(340, 170));
            // Centred on the window it waits on.
            EXPECT_EQ(window.TopLeft(), CPoint(100 + (500 - 340) / 2, 80 + (300 - 170) / 2));
            CString text;
            if (type == 0) {
                EXPECT_EQ(box.m_btnOk.GetRect(), CRect(138, 142, 223, 163));
                EXPECT_EQ(box.m_btnCancel.GetCtrlId(), 0) << "no Cancel button";
                box.m_btnOk.GetText(text);
                EXPECT_STREQ(text, "确定");
            } else {
                EXPECT_EQ(box.m_btnOk.GetRect(), CRect(70, 142, 155, 163));
                EXPECT_EQ(box.m_btnCancel.GetRect(), CRect(195, 142, 280, 163));
                box.m_btnOk.GetText(text);
                EXPECT_STREQ(text, "好的");
                box.m_btnCancel.GetText(text);
                EXPECT_STREQ(text, "取消");
            }
            EXPECT_EQ(box.m_btnClose.GetRect(), CRect(296, 0, 340, 21));
            box.m_lblTitle.GetText(text);
            EXPECT_STREQ(text, "提示");
            EXPECT_EQ(box.m_lblIcon.GetRect(), CRect(28, 56, 60, 88));
            EXPECT_NE(box.m_lblIcon.GetIconDC(), nullptr);

            // The skin's pictures: background, icon, buttons (fixture colours).
            EXPECT_EQ(Painted(box, 10, 130), 0xFF336699u);
            EXPECT_EQ(Painted(box, 30, 58), 0xFFFFCC00u);
            EXPECT_EQ(Painted(box, box.m_btnOk.GetRect().left + 1, 144), 0xFF00A000u);
            EXPECT_EQ(Painted(box, 338, 2), 0xFF808080u);
            box.EndDialog(IDOK);
        });
        EXPECT_EQ(VnrMessageBox("短消息", type, type ? owner.get() : nullptr, type ? "好的" : "", nullptr, nullptr),
                  IDOK);
        EXPECT_TRUE(owner->IsWindowEnabled());
    }
}

TEST_F(MsgBoxTest, LongMessagesWrapInsideTheBoxAndAreCutWhole) {
    // 1022 ASCII bytes and then Chinese: the first double-byte character no longer fits.
    std::string text(1022, 'a');
    for (int i = 0; i < 100; ++i) text += "长";
    {
        TDlgMsgBox box(text.c_str(), 0, nullptr);
        EXPECT_EQ(std::strlen(box.m_szText), 1022u);
    }
    std::string chinese;
    for (int i = 0; i < 600; ++i) chinese += "字";
    {
        TDlgMsgBox box(chinese.c_str(), 0, nullptr);
        EXPECT_EQ(std::strlen(box.m_szText), 1022u);
        std::string utf8;
        EXPECT_TRUE(platform::TryCp936ToUtf8(box.m_szText, utf8)) << "no half character at the end";
    }

    ModalScript script(display.clock, [](TDlgMsgBox& box) {
        const CRect label = box.m_lblText.GetRect();
        EXPECT_EQ(label.left, 84);
        EXPECT_LE(label.right, 340) << "the label stays inside the box";
        CDC* caption = box.m_lblText.GetTextDC();
        ASSERT_NE(caption->m_hDC, nullptr);
        // The caption picture is no taller than the room above the buttons; the box, grown for
        // the lines, no taller than the work area.
        BITMAP bm{};
        ::GetObject(::GetCurrentObject(caption->m_hDC, OBJ_BITMAP), sizeof(bm), &bm);
        EXPECT_GT(bm.bmHeight, 20) << "several lines";
        EXPECT_LE(56 + 2 + bm.bmHeight, box.m_btnOk.GetRect().top);
        RECT work{};
        ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
        CRect window;
        box.GetWindowRect(&window);
        EXPECT_LE(window.Height(), work.bottom - work.top);
        // Text (dark pixels) reaches the label's last columns: it wraps rather than stops.
        box.Invalidate(FALSE);
        box.UpdateWindow();
        SIZE size{};
        const std::vector<uint32_t> pixels = platform::ui::headless::WindowPixels(box.m_hWnd, &size);
        ASSERT_EQ(size.cx, 340);
        int dark = 0;
        for (int y = 56; y < 142; ++y)
            for (int x = 250; x < 320; ++x)
                if (platform::testing::G(pixels[static_cast<size_t>(y) * size.cx + x]) < 80) ++dark;
        EXPECT_GT(dark, 20);
        box.EndDialog(IDOK);
    });
    EXPECT_EQ(VnrMessageBox(chinese.c_str(), 0, nullptr, nullptr, nullptr, nullptr), IDOK);
}

TEST_F(MsgBoxTest, TipsWindowIsSizedToItsLines) {
    HINSTANCE previous = AfxGetResourceHandle();
    AfxSetResourceHandle(LibraryInstance());
    TDlgTips tips;
    ASSERT_TRUE(tips.Create(IDD_VNR_TIPS, nullptr));
    AfxSetResourceHandle(previous);
    EXPECT_TRUE(tips.GetExStyle() & WS_EX_TOOLWINDOW);

    struct Case {
        const char* text;
        int height;
    } cases[] = {{"一行提示", 28}, {"one\rtwo\rthree", 58}, {"1\r2\r3\r4", 73}};
    for (const auto& c : cases) {
        EXPECT_EQ(tips.SetTips(c.text), 1);
        CRect rc;
        tips.GetWindowRect(&rc);
        EXPECT_EQ(rc.Height(), c.height) << c.text;
        EXPECT_GT(rc.Width(), 6) << c.text;
        ASSERT_NE(tips.m_pTip, nullptr);
        CString shown;
        tips.m_pTip->GetText(shown);
        EXPECT_STREQ(shown, c.text);
    }
    // Yellow background.
    tips.ShowWindow(SW_SHOWNOACTIVATE);
    tips.Invalidate(FALSE);
    tips.UpdateWindow();
    CRect rc;
    tips.GetClientRect(&rc);
    EXPECT_EQ(PixelAt(tips.m_hWnd, rc.Width() / 2, 4), 0xFFFFFF00u);

    // Two lines as the lists cut a long tip: both show whole, with yellow below the last.
    EXPECT_EQ(tips.SetTips("图片0005.jpg 已上传到服务器，可\r\n以在网页里引用它"), 1);
    tips.Invalidate(FALSE);
    tips.UpdateWindow();
    tips.GetClientRect(&rc);
    const auto dark = [&](int from, int to) {
        int n = 0;
        for (int y = from; y < to; ++y)
            for (int x = 0; x < rc.Width(); ++x) {
                const uint32_t p = PixelAt(tips.m_hWnd, x, y);
                n += ((p >> 16) & 0xFF) < 128 && ((p >> 8) & 0xFF) < 128 && (p & 0xFF) < 128;
            }
        return n;
    };
    EXPECT_GT(dark(rc.Height() / 2, rc.Height()), 20) << "the second line shows";
    EXPECT_EQ(dark(rc.Height() - 3, rc.Height()), 0) << "and ends above the window's bottom";
    tips.DestroyWindow();
}

TEST_F(MsgBoxTest, ShadowFramesItsDialogWithTheNinePartPictureAndIgnoresKeys) {
    TDlgShadow shadow;
    tagTDLG_TYPE type{};
    type.shadow = 1;
    shadow.SetType(&type);
    shadow.SetSizeBand(18, 18, 18, 18);
    shadow.SetPicture("bg_shadow_frame.png");
    shadow.TSet("theme", "blue");
    HINSTANCE previous = AfxGetResourceHandle();
    AfxSetResourceHandle(LibraryInstance());
    ASSERT_TRUE(shadow.Create(IDD_VNR_SHADOW, nullptr));
    AfxSetResourceHandle(previous);
    EXPECT_TRUE(shadow.GetExStyle() & WS_EX_LAYERED);
    ASSERT_NE(shadow.m_pfnUpdateLayeredWindow, nullptr);

    shadow.SetWindowPos(nullptr, 100, 100, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    Settle();
    EXPECT_TRUE(platform::ui::headless::PresentedPerPixelAlpha(shadow.m_hWnd));
    // Fixture picture: corners opaque red, edges half-transparent blue, centre faint green.
    EXPECT_EQ(PixelAt(shadow.m_hWnd, 2, 2), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(shadow.m_hWnd, 297, 197), 0xFFFF0000u);
    const uint32_t edge = PixelAt(shadow.m_hWnd, 150, 5);
    EXPECT_EQ(edge >> 24, 0x80u);
    EXPECT_EQ(edge & 0xFF, 0xFFu);
    EXPECT_EQ(PixelAt(shadow.m_hWnd, 150, 100) >> 24, 0x40u);

    for (UINT key : {VK_ESCAPE, VK_RETURN}) {
        MSG msg{shadow.m_hWnd, WM_KEYDOWN, key, 0, 0, {0, 0}};
        EXPECT_TRUE(shadow.PreTranslateMessage(&msg)) << key;
    }
    shadow.DestroyWindow();
}

// The box as the suite shows it: laid out from the product's skin tree, as installed.
class ProductMsgBoxTest : public testing::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        ASSERT_TRUE(tree.Installed()) << "no product skin tree at " << tree.Source();
    }

    testing::ScopedGdiplus gdiplus;
    testing::ScopedSkinTree tree{testing::ProductTree{}};
};

TEST_F(ProductMsgBoxTest, ProductSkinPlacesEveryPartInsideTheBox) {
    // The pictures are opaque there, so the stored pixels are the palette's colours.
    using skingen::palette::kBar;
    using skingen::palette::kBody;
    static constexpr uint32_t kTitleBand = skingen::palette::kBlue, kButton = skingen::palette::kBlue;
    std::string longText;
    for (int i = 0; i < 60; ++i) longText += "内容";
    struct Case {
        std::string text;
        int type;
        bool wraps;
    } cases[] = {{"确定要删除这条记录吗？", 1, false}, {longText, 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        ModalScript script(display.clock, [&](TDlgMsgBox& box) {
            CRect window;
            box.GetWindowRect(&window);
            EXPECT_EQ(window.Width(), 340);
            // More lines than the room above the buttons make the box taller.
            EXPECT_EQ(window.Height() > 170, c.wraps) << window.Height();
            EXPECT_EQ(box.m_lblIcon.GetRect(), CRect(28, 66, 60, 98));
            EXPECT_NE(box.m_lblIcon.GetIconDC(), nullptr);
            // The message stays within the skin's text area (72, 48)-(320, 116), right of the icon.
            const CRect label = box.m_lblText.GetRect();
            EXPECT_GE(label.left, 72);
            EXPECT_LE(label.right, 320);
            EXPECT_EQ(label.top, 48);
            if (c.wraps) EXPECT_EQ(label.Width(), 248);
            else EXPECT_LT(label.Width(), 248);
            CString text;
            box.m_btnOk.GetText(text);
            EXPECT_STREQ(text, "确定");

            EXPECT_EQ(Painted(box, 200, 15), kTitleBand);
            EXPECT_EQ(Painted(box, 10, 120), kBody);
            EXPECT_EQ(Painted(box, 10, window.Height() - 10), kBar);
            EXPECT_EQ(Painted(box, box.m_btnOk.GetRect().left + 4, box.m_btnOk.GetRect().top + 10), kButton);
            // Title and message are drawn: light pixels on the band, dark ones in the text area.
            SIZE size{};
            const std::vector<uint32_t> pixels = platform::ui::headless::WindowPixels(box.m_hWnd, &size);
            ASSERT_EQ(size.cx, 340);
            auto count = [&](CRect area, auto test) {
                int n = 0;
                for (int y = area.top; y < area.bottom; ++y)
                    for (int x = area.left; x < area.right; ++x)
                        if (test(pixels[static_cast<size_t>(y) * size.cx + x])) ++n;
                return n;
            };
            EXPECT_GT(count(CRect(4, 2, 100, 30), [](uint32_t p) { return platform::testing::R(p) > 200; }), 10);
            EXPECT_GT(count(label, [](uint32_t p) { return platform::testing::G(p) < 120; }), 10);
            // (The background's bands grow with a taller box.)
            EXPECT_EQ(count(CRect(61, 34 * window.Height() / 170, 72, 130), [](uint32_t p) { return p != kBody; }), 0)
                << "nothing spills between the icon and the text area";
            box.EndDialog(IDOK);
        });
        EXPECT_EQ(VnrMessageBox(c.text.c_str(), c.type, nullptr, nullptr, nullptr, nullptr), IDOK);
        EXPECT_TRUE(ModalScript::ran());
    }
}

}  // namespace
}  // namespace veneer
