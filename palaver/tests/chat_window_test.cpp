#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "accessories/ferryboard/ferryboard_plugin.h"
#include "outside/wirelink/partial_receive.h"
#include "outside/wirelink/transfer_internal.h"
#include "palaver/testing/chat_window_bed.h"
#include "platform/afx/commdlg.h"
#include "platform/gfx/icons.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/testing/picture_files.h"
#include "platform/testing/placement.h"
#include "palaver/wire_formats.h"
#include "platform/ui/headless.h"
#include "veneer/tips.h"
#include "platform/ui/input.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/menu.h"
#include "platform/ui/shellapi.h"
#include "veneer/testing/msgbox_press.h"
#include "veneer/testing/press.h"

namespace palaver::testing {
namespace {

using platform::ui::testing::CommonDialogRequest;

size_t Temporaries(const std::string& folder);

class ChatWindowTest : public ChatWindowBed {
protected:
    // The window's pixels as the display composed them, kept as a test artefact to look at.
    static void SaveShot(TestChatWnd* w, const char* name) {
        platform::ui::PumpPending();
        SIZE size{};
        const std::vector<uint32_t> pixels = platform::ui::headless::WindowPixels(w->GetSafeHwnd(), &size);
        std::filesystem::create_directories(SUITE_ARTIFACTS_DIR);
        EXPECT_TRUE(platform::gfx::SaveOpaqueArgbPngNative(pixels, size.cx, size.cy,
                                                           std::string(SUITE_ARTIFACTS_DIR "/") + name));
    }

protected:
    static CRect RectOf(TDlgMbChat* w, TDlgMbChat::Ctrl c) { return w->Control(c).GetRect(); }
    static CRect ChildRect(CWnd& parent, CWnd& child) {
        CRect r;
        child.GetWindowRect(&r);
        parent.ScreenToClient(&r);
        return r;
    }
    void Resize(TDlgMbChat* w, int width, int height) {
        w->SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        platform::ui::PumpPending();
    }
    std::string WriteFile(const std::string& name, size_t bytes) {
        const std::string path = config_.File(name);
        std::ofstream out(path, std::ios::binary);
        out << std::string(bytes, 'x');
        return path;
    }
    // A PNG padded after its end to exactly `bytes`.
    std::string WritePicture(const std::string& name, size_t bytes) {
        const std::string path = config_.File(name);
        platform::gfx::SurfacePtr surface = platform::testing::SolidSurface(16, 16, RGB(0x20, 0x80, 0xC0));
        if (!surface || !platform::gfx::SavePictureFileNative(surface.get(), platform::gfx::PictureFormat::Png, 0, path))
            return path;
        const auto size = std::filesystem::file_size(path);
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << std::string(bytes - size, '\0');
        return path;
    }
    static void ScriptOpen(const std::string& path, std::vector<CommonDialogRequest>* seen = nullptr) {
        platform::ui::testing::ScriptCommonDialog([path, seen](CommonDialogRequest& r) {
            if (seen) seen->push_back(r);
            r.paths = {path};
            return true;
        });
    }
    // The window as the display shows it, read in the coordinates of one of its child windows.
    struct Shot {
        std::vector<uint32_t> argb;
        SIZE size{};
        POINT origin{0, 0};  // the child's top left in the window
        uint32_t At(int x, int y) const {
            const int px = origin.x + x, py = origin.y + y;
            if (px < 0 || py < 0 || px >= size.cx || py >= size.cy) return 0u;
            return argb[static_cast<size_t>(py * size.cx + px)] & 0xFFFFFFu;
        }
    };
    static void Take(TDlgMbChat* w, HWND child, Shot* shot) {
        w->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        platform::ui::PumpPending();
        ASSERT_TRUE(platform::ui::CaptureWindow(w->m_hWnd, shot->argb, &shot->size));
        shot->origin = POINT{0, 0};
        ::MapWindowPoints(child, w->m_hWnd, &shot->origin, 1);
    }
    // A file the friend offers, until it shows as the one row of the window's transfer list.
    void OfferAFile(TestChatWnd* w, _HPLUGIN** list) {
        const std::string file = WriteFile("row.txt", 12);
        const std::string id = "ROW-" + palaver::NewId();
        ASSERT_EQ(bobEngine_->SendFile(self_, file, 12, id, "2013-5-7 9:3:2", 0, 0, TDLV_KIND_FILE, 0), 1);
        *list = w->TransferList();
        ASSERT_NE(*list, nullptr);
        _HPLUGIN* h = *list;
        auto rows = [h] {
            int n = -1;
            FrmCallPlugin(h, "count", "");
            FrmGetInt(h, "rows", &n);
            return n;
        };
        ASSERT_TRUE(PumpUntil([&] { return rows() == 1 && h->hWnd && ::IsWindowVisible(h->hWnd); }));
    }
    void TearDown() override {
        platform::ui::testing::SetMenuTrackHook(nullptr);
        platform::ui::testing::ScriptCommonDialog(nullptr);
        platform::ui::testing::SetShellLaunchHook(nullptr);
        ChatWindowBed::TearDown();
    }
};

TEST_F(ChatWindowTest, TheViewPanelShowsTheStatusTipAndItsCloseButtonHidesIt) {
    TestChatWnd* w = Open(1);
    ASSERT_NE(w, nullptr);
    TDlgOleRichEditPnl& panel = w->ViewPanel();
    // The rich edit is the template's control 1225, bound to the panel's member.
    ASSERT_NE(w->ViewEdit(), nullptr);
    EXPECT_EQ(w->ViewEdit()->GetDlgCtrlID(), TDlgOleRichEditPnl::kRichEditId);
    struct Case { int status; bool shown; const char* tip; };
    for (const Case& c : {Case{0, false, ""}, Case{1, true, "对方“正忙”，可能无法立即回复"},
                          Case{2, true, "对方“离开”，可能无法立即回复"},
                          Case{3, true, "对方“离线”或“隐身”，您可以给对方留言"},
                          Case{4, true, "对方“离线”或“隐身”，您可以给对方留言"}}) {
        SCOPED_TRACE(c.status);
        panel.SetStatus(c.status);
        EXPECT_EQ(panel.TipShown(), c.shown);
        if (c.shown) {
            EXPECT_STREQ(panel.TipText(), c.tip);
        }
        CRect client, edit = ChildRect(panel, panel.GetRichEdit());
        panel.GetClientRect(&client);
        EXPECT_EQ(edit, CRect(client.left + 8, client.top + (c.shown ? 24 : 2), client.right - 2, client.bottom - 2));
        ASSERT_NE(panel.StripArea(), nullptr);
        EXPECT_EQ(panel.StripArea()->fill, c.shown ? RGB(0xEF, 0xEF, 0xEF) : RGB(0xFF, 0xFF, 0xFF));
        if (c.shown) {
            EXPECT_EQ(panel.StripArea()->rect, CRect(client.left, client.top, client.right, client.top + 24));
        }
    }
    // One strip area per panel, whatever the number of layouts.
    const veneer::TRectangle* strip = panel.StripArea();
    panel.SetStatus(1);
    EXPECT_EQ(panel.StripArea(), strip);
    // The strip's close button hides it, and the edit takes the full height.
    veneer::TCtrl& close = panel.TipCloseButton();
    ASSERT_TRUE(close.IsVisible());
    ASSERT_TRUE(veneer::testing::Press(close));
    EXPECT_FALSE(panel.TipShown());
    EXPECT_FALSE(close.IsVisible());
    EXPECT_EQ(ChildRect(panel, panel.GetRichEdit()).top, 2);
}

TEST_F(ChatWindowTest, TheWindowCarriesTheSkinIconLargeAndSmall) {
    TestChatWnd* w = Open(0);
    ASSERT_NE(w, nullptr);
    const auto big = reinterpret_cast<HICON>(w->SendMessage(WM_GETICON, ICON_BIG, 0));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(reinterpret_cast<HICON>(w->SendMessage(WM_GETICON, ICON_SMALL, 0)), big);
    EXPECT_EQ(reinterpret_cast<HICON>(w->SendMessage(WM_QUERYDRAGICON, 0, 0)), big);
    int width = 0, height = 0;
    std::vector<uint32_t> argb;
    ASSERT_TRUE(platform::gfx::IconPixels(big, &width, &height, &argb));
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 32);
    EXPECT_EQ(argb[0] >> 24, 0u) << "the corner is outside the rounded square";
    EXPECT_EQ(argb[16 * 32 + 3] >> 24, 0xFFu);
    // A second window shares the loaded icon.
    TestChatWnd* other = Open(1);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(reinterpret_cast<HICON>(other->SendMessage(WM_GETICON, ICON_BIG, 0)), big);
}

TEST_F(ChatWindowTest, LayoutFollowsTheWindowSize) {
    TestChatWnd* w = Open(0);
    ASSERT_NE(w, nullptr);
    MINMAXINFO info{};
    w->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 550);
    EXPECT_EQ(info.ptMinTrackSize.y, 480);
    using C = TDlgMbChat;
    for (CSize size : {CSize(550, 480), CSize(1000, 700)}) {
        const int W = size.cx, H = size.cy;
        SCOPED_TRACE(::testing::Message() << W << "x" << H);
        Resize(w, W, H);
        CRect client;
        w->GetClientRect(&client);
        ASSERT_EQ(client.Width(), W);
        ASSERT_EQ(client.Height(), H);
        EXPECT_EQ(RectOf(w, C::kCompanyCard), CRect(W - 142, 10, W, H - 100));
        EXPECT_EQ(RectOf(w, C::kHeaderBg), CRect(0, 0, 1600, 92));
        EXPECT_EQ(RectOf(w, C::kBottomStrip), CRect(0, H - 30, 1600, H));
        EXPECT_EQ(RectOf(w, C::kToolbarStrip), CRect(0, H - 203, 1600, H - 173));
        EXPECT_EQ(RectOf(w, C::kBtnClose), CRect(W - 43, 0, W, 21));
        EXPECT_EQ(RectOf(w, C::kBtnMax), CRect(W - 86, 0, W - 43, 21));
        EXPECT_EQ(RectOf(w, C::kBtnMinimize), CRect(W - 129, 0, W - 86, 21));
        const CRect V = ChildRect(*w, w->ViewPanel()), I = ChildRect(*w, w->InputPanel());
        EXPECT_EQ(V, CRect(1, 92, 1 + W - 142, H - 203));
        EXPECT_EQ(I, CRect(1, H - 173, 1 + W - 142, H - 30));
        // Toolbar buttons 4 pixels apart, centred between the panels.
        const CRect first = RectOf(w, C::kBtnExpression);
        EXPECT_EQ(first.left, I.left);
        EXPECT_EQ(first.top, V.bottom + (I.top - V.bottom - first.Height()) / 2);
        for (int b = C::kBtnPicture; b <= C::kBtnRecord; ++b) {
            EXPECT_EQ(RectOf(w, static_cast<C::Ctrl>(b)).left, RectOf(w, static_cast<C::Ctrl>(b - 1)).right + 4);
            EXPECT_EQ(RectOf(w, static_cast<C::Ctrl>(b)).top, first.top);
        }
        // Close and send centred under the input box, the send-keys arrow right of send.
        const CRect boxClose = RectOf(w, C::kBtnBoxClose), send = RectOf(w, C::kBtnSend);
        EXPECT_EQ(boxClose.left, I.left + (I.Width() - (2 * boxClose.Width() + 20)) / 2);
        EXPECT_EQ(boxClose.top, I.bottom + 2);
        EXPECT_EQ(send.left, boxClose.right + 20);
        EXPECT_EQ(RectOf(w, C::kBtnKeyChange).left, send.right);
        EXPECT_EQ(RectOf(w, C::kInfoCard), CRect(W - 152, H - 173, W, H - 30));
        EXPECT_EQ(RectOf(w, C::kInfoTitle), CRect(W - 140, H - 170, W - 10, H - 155));
        for (int i = 0; i < 5; ++i) {
            const int top = H - 150 + 20 * i;
            EXPECT_EQ(RectOf(w, static_cast<C::Ctrl>(C::kCapCompany + i)), CRect(W - 140, top, W - 90, top + 15));
            EXPECT_EQ(RectOf(w, static_cast<C::Ctrl>(C::kValCompany + i)), CRect(W - 100, top, W, top + 15));
        }
        const CRect drag = RectOf(w, C::kDragBar);
        EXPECT_EQ(drag.top, H - w->InputHeight());
        EXPECT_GE(w->InputHeight(), 140);
        EXPECT_LE(w->InputHeight(), H - 160);
    }
}

TEST_F(ChatWindowTest, FriendDetailsStatusAndHomePage) {
    TestChatWnd* w = Open(3);
    ASSERT_NE(w, nullptr);
    using C = TDlgMbChat;
    CString text;
    w->Control(C::kValCompany).GetText(text);
    EXPECT_STREQ(text, "蓝海贸易");
    w->Control(C::kValHomepage).GetText(text);
    EXPECT_STREQ(text, "http://example.test/bob");
    EXPECT_TRUE(w->Control(C::kValHomepage).IsEnable());
    EXPECT_STREQ(w->ViewPanel().TipText(), "对方“离线”或“隐身”，您可以给对方留言");
    w->ApplyFriendStatus(1);
    EXPECT_STREQ(w->ViewPanel().TipText(), "对方“正忙”，可能无法立即回复");

    std::vector<std::vector<std::string>> spawned;
    platform::ui::testing::SetShellLaunchHook(
        [&](const std::string& program, const std::vector<std::string>& args) {
            std::vector<std::string> all{program};
            all.insert(all.end(), args.begin(), args.end());
            spawned.push_back(all);
        });
    struct Case { const char* homepage; bool opens; };
    for (const Case& c : {Case{"http://example.test/bob", true}, Case{"https://example.test/", true},
                          Case{"example.test", false}, Case{"file:///etc/passwd", false},
                          Case{"http://", false}}) {
        SCOPED_TRACE(c.homepage);
        improto::UserRecord bob = Profile("鲍勃");
        bob.id = friend_;
        bob.company = c.homepage;  // keeps each profile change visible to the wait
        bob.homepage = c.homepage;
        SetFriendProfile(bob);
        spawned.clear();
        w->Control(C::kValHomepage).SetTips("-");
        w->OpenFriendHomepage();
        if (c.opens) {
            ASSERT_EQ(spawned.size(), 1u);
            EXPECT_EQ(spawned[0].back(), c.homepage);
            EXPECT_STREQ(w->TipsOf(C::kValHomepage), "-");
        } else {
            EXPECT_TRUE(spawned.empty());
            EXPECT_STREQ(w->TipsOf(C::kValHomepage), "链接不正确！");
        }
    }
    // A window opened on an empty home page leaves its value disabled.
    improto::UserRecord bob = Profile("鲍勃");
    bob.id = friend_;
    bob.company = "空";
    SetFriendProfile(bob);
    TestChatWnd* second = Open(0);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->Control(C::kValHomepage).IsEnable());
}

// A value of the company box that does not show whole ends in "…" inside the window; one that
// fits shows whole.
TEST_F(ChatWindowTest, CompanyBoxValuesEndInsideTheWindow) {
    const struct {
        const char* email;
        bool whole;
    } cases[] = {{"bob@ex.test", true}, {"bob@example.test", false}, {"robert.bobson.longname@example.test", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.email);
        improto::UserRecord bob = Profile("鲍勃");
        bob.id = friend_;
        bob.company = c.email;  // keeps each profile change visible to the wait
        bob.email = c.email;
        bob.homepage = "http://example.test/bob";
        SetFriendProfile(bob);
        TestChatWnd* w = Open(0);
        ASSERT_NE(w, nullptr);
        platform::ui::PumpPending();
        CRect client;
        w->GetClientRect(&client);
        const CRect value = w->Control(TDlgMbChat::kValEmail).GetRect();
        // The row as shown, from the value's left edge to the window's right edge.
        const CRect row(value.left, value.top, client.right, value.bottom);
        const std::vector<uint32_t> shown = ShownPixels(w, row);
        const uint32_t paper = shown[0];
        const auto ink = [&](int x, int y) {
            const uint32_t p = shown[static_cast<size_t>(y) * row.Width() + x];
            int d = 0;
            for (int shift : {0, 8, 16}) d = std::max(d, std::abs(int((p >> shift) & 0xFF) - int((paper >> shift) & 0xFF)));
            return d > 0x40;
        };
        int right = -1;
        for (int x = 0; x < row.Width(); ++x)
            for (int y = 0; y < row.Height(); ++y)
                if (ink(x, y)) right = x;
        ASSERT_GE(right, 0) << "the value is drawn";
        EXPECT_LT(right, row.Width() - 1) << "the ink ends inside the window";
        // The last few ink columns: dots on the baseline when the value is cut short.
        int top = row.Height(), bottom = -1;
        for (int x = std::max(0, right - 8); x <= right; ++x)
            for (int y = 0; y < row.Height(); ++y)
                if (ink(x, y)) top = std::min(top, y), bottom = std::max(bottom, y);
        const bool dots = bottom - top <= 2;
        EXPECT_EQ(dots, !c.whole) << "ink rows " << top << " to " << bottom << " in the last columns";
    }
}

// The toolbar button that opens the history says so in caption and picture: a round clock
// face, not the tall body of a microphone.
TEST_F(ChatWindowTest, TheHistoryButtonSaysWhatItOpens) {
    TestChatWnd* w = Open(0);
    ASSERT_NE(w, nullptr);
    platform::ui::PumpPending();
    const veneer::TCtrl& button = w->Control(TDlgMbChat::kBtnRecord);
    CString caption;
    button.GetText(caption);
    EXPECT_STREQ(caption, "聊天记录");

    // The glyph's ink (its bluish grey, apart from the dark caption): its bounding box.
    const CRect r = button.GetRect();
    const std::vector<uint32_t> shown = ShownPixels(w, r);
    int left = r.Width(), right = -1, top = r.Height(), bottom = -1;
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x) {
            const uint32_t p = shown[static_cast<size_t>(y) * r.Width() + x];
            const int red = (p >> 16) & 0xFF, blue = p & 0xFF;
            if (red > 0xA0 || blue < red + 0x30) continue;
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
    ASSERT_GE(right, left) << "the button shows its picture";
    EXPECT_GE(right - left, 12);
    EXPECT_LE(std::abs((right - left) - (bottom - top)), 1) << "a round face, " << right - left + 1 << " x " << bottom - top + 1;
    // The caption's dark ink right of the picture spans four square characters, not one cut
    // short with an ellipsis.
    int textLeft = r.Width(), textRight = -1, textTop = r.Height(), textBottom = -1;
    for (int y = 0; y < r.Height(); ++y)
        for (int x = right + 1; x < r.Width(); ++x) {
            const uint32_t p = shown[static_cast<size_t>(y) * r.Width() + x];
            if (((p >> 16) & 0xFF) > 0x80 || ((p >> 8) & 0xFF) > 0x80 || (p & 0xFF) > 0x80) continue;
            textLeft = std::min(textLeft, x), textRight = std::max(textRight, x);
            textTop = std::min(textTop, y), textBottom = std::max(textBottom, y);
        }
    ASSERT_GE(textRight, textLeft) << "the caption is drawn";
    EXPECT_GE(textRight - textLeft + 1, 3 * (textBottom - textTop + 1))
        << "caption ink " << textRight - textLeft + 1 << " x " << textBottom - textTop + 1;

    recorder_.heard.clear();
    ASSERT_TRUE(veneer::testing::Press(button));
    ASSERT_TRUE(PumpUntil([&] { return recorder_.Count(TMSG_CHAT_SHOWHISTORY) == 1; }));
    for (const RequestRecorder::Request& q : recorder_.heard)
        if (q.message == TMSG_CHAT_SHOWHISTORY) {
            EXPECT_EQ(q.wParam, static_cast<WPARAM>(friend_)) << "the history of this friend";
        }
}

// A friend who goes invisible or offline while the chat is open loses the online badge in the
// header: the face then shows what a chat opened on that status shows.
TEST_F(ChatWindowTest, AFriendGoneAwayFromTheNetworkLosesTheOnlineBadge) {
    for (int status : {3, 4}) {
        SCOPED_TRACE(status);
        TestChatWnd* w = Open(0);
        ASSERT_NE(w, nullptr);
        const CRect face = w->Control(TDlgMbChat::kFace).GetRect();
        platform::ui::PumpPending();
        int green = 0;
        for (uint32_t p : ShownPixels(w, face)) {
            const int red = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, blue = p & 0xFF;
            green += g > red + 0x50 && g > blue + 0x30;
        }
        ASSERT_GT(green, 0) << "online, the header shows the badge";
        service_->SetChatStatus(friend_, status);
        platform::ui::PumpPending();
        const std::vector<uint32_t> gone = ShownPixels(w, face);
        TestChatWnd* opened = Open(status);
        ASSERT_NE(opened, nullptr);
        platform::ui::PumpPending();
        const std::vector<uint32_t> want = ShownPixels(opened, face);
        ASSERT_EQ(gone.size(), want.size());
        size_t differ = 0;
        for (size_t i = 0; i < gone.size(); ++i) differ += gone[i] != want[i];
        EXPECT_EQ(differ, 0u) << "pixels of the face unlike a chat opened on the status";
    }
}

TEST_F(ChatWindowTest, SendKeysEscapeAndTheAltKeys) {
    TestChatWnd* w = Open(0);
    ASSERT_NE(w, nullptr);
    HWND input = w->InputEdit()->m_hWnd;
    auto key = [&](UINT message, WPARAM vk) {
        MSG msg{input, message, vk, 0, 0, {}};
        // The input panel hands the key to the window, as the rich edit's parent.
        return w->InputPanel().PreTranslateMessage(&msg) != FALSE;
    };
    auto control = [&](bool down) {
        ::SetFocus(input);
        platform::ui::input::Key(VK_CONTROL, down);
        platform::ui::PumpPending();
    };
    struct Case { int type; bool ctrl; bool sends; };
    for (const Case& c : {Case{0, false, false}, Case{0, true, true}, Case{1, false, true}, Case{1, true, false}}) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << (c.ctrl ? " Ctrl+Enter" : " Enter"));
        w->SendMessage(WM_COMMAND, c.type == 1 ? PMC_SEND_KEY_ENTER : PMC_SEND_KEY_CTRL_ENTER, 0);
        ASSERT_EQ(TDlgMbChat::SendKeyType(), c.type);
        control(c.ctrl);
        recorder_.heard.clear();
        EXPECT_EQ(key(WM_KEYDOWN, VK_RETURN), c.sends);
        platform::ui::PumpPending();
        EXPECT_EQ(recorder_.Count(TMSG_CHAT_SEND), c.sends ? 1 : 0);
        control(false);
    }
    recorder_.heard.clear();
    MSG escape{input, WM_KEYDOWN, VK_ESCAPE, 0, 0, {}};
    EXPECT_TRUE(w->PreTranslateMessage(&escape));
    EXPECT_TRUE(key(WM_SYSKEYDOWN, 'S'));
    EXPECT_TRUE(key(WM_SYSKEYDOWN, 'C'));
    MSG letter{input, WM_KEYDOWN, 'A', 0, 0, {}};
    EXPECT_FALSE(w->PreTranslateMessage(&letter));
    platform::ui::PumpPending();
    EXPECT_EQ(recorder_.Count(TMSG_CHAT_SEND), 1);
    ASSERT_EQ(recorder_.Count(TMSG_WINDOW_CLOSED), 1);
    EXPECT_TRUE(w->IsWindowVisible());
    // From the view too.
    MSG altS{w->ViewEdit()->m_hWnd, WM_SYSKEYDOWN, 'S', 0, 0, {}};
    EXPECT_TRUE(w->ViewPanel().PreTranslateMessage(&altS));
}

TEST_F(ChatWindowTest, ChangingTheSendKeysReachesEveryWindowAndIsStoredForTheUser) {
    TestChatWnd* a = Open(0);
    ASSERT_NE(a, nullptr);
    a->SendMessage(WM_COMMAND, PMC_SEND_KEY_CTRL_ENTER, 0);
    TestChatWnd* b = Open(0);
    ASSERT_NE(b, nullptr);
    using C = TDlgMbChat;
    EXPECT_STREQ(b->TipsOf(C::kBtnSend), "按Ctrl+Enter键发送消息，Enter键换行");
    a->SendMessage(WM_COMMAND, PMC_SEND_KEY_ENTER, 0);
    EXPECT_EQ(TDlgMbChat::SendKeyType(), 1);
    EXPECT_STREQ(a->TipsOf(C::kBtnSend), "按Enter键发送消息，Ctrl+Enter键换行");
    EXPECT_STREQ(b->TipsOf(C::kBtnSend), "按Ctrl+Enter键发送消息，Enter键换行");
    int stored = -1;
    ASSERT_TRUE(GetShortCutKeyType(&stored, DM_GetSelfID()));
    EXPECT_EQ(stored, 1);
    // A new window reads what is stored.
    ASSERT_TRUE(SetShortCutKeyType(0, DM_GetSelfID()));
    TestChatWnd* c = Open(0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(TDlgMbChat::SendKeyType(), 0);
    EXPECT_STREQ(c->TipsOf(C::kBtnSend), "按Ctrl+Enter键发送消息，Enter键换行");
}

TEST_F(ChatWindowTest, SendFileAndInsertPictureActions) {
    TestChatWnd* w = Open(3);
    ASSERT_NE(w, nullptr);
    std::vector<CommonDialogRequest> asked;
    const std::string doc = WriteFile("report.doc", 10);
    ScriptOpen(doc, &asked);
    w->OnSendFile();
    EXPECT_TRUE(asked.empty());
    ASSERT_EQ(w->boxes.size(), 1u);
    EXPECT_EQ(w->boxes[0], "对方不在线，不能发送文件。");
    w->ApplyFriendStatus(0);
    w->OnSendFile();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(PumpUntil([&] {
        for (const auto& r : palaver::testing::AllHandledWork())
            if (r.message == PMS_SEND_FILE && r.text.find("report.doc") != std::string::npos) return true;
        return false;
    }));

    struct Case { std::string path; const char* box; };
    const std::string exact = WritePicture("exact.png", 1048576), over = WritePicture("over.png", 1048577);
    for (const Case& c : {Case{exact, ""}, Case{over, "不能发送大于1M的图片！"},
                          Case{config_.File("missing.png"), "加载图片：\n\r\"missing.png\"失败"}}) {
        SCOPED_TRACE(c.path);
        w->boxes.clear();
        w->InputEdit()->SetWindowText("");
        ScriptOpen(c.path);
        w->OnInsertPicture();
        const bool inserted = w->InputEdit()->GetTextLength() > 0;
        if (*c.box) {
            ASSERT_EQ(w->boxes.size(), 1u);
            EXPECT_EQ(w->boxes[0], c.box);
            EXPECT_FALSE(inserted);
        } else {
            EXPECT_TRUE(w->boxes.empty());
            EXPECT_TRUE(inserted);
        }
    }
}

TEST_F(ChatWindowTest, EmoticonPickerAndChosenEmoticons) {
    TestChatWnd* w = Open(0);
    ASSERT_NE(w, nullptr);
    w->ShowEmoticonPicker();
    _HPLUGIN* picker = w->EmoticonPicker();
    ASSERT_NE(picker, nullptr);
    w->ShowEmoticonPicker();
    EXPECT_EQ(w->EmoticonPicker(), picker);
    w->InputEdit()->SetWindowText("");
    w->SendMessage(PMC_INSERT_EMOTICON, 7, 0);
    EXPECT_EQ(w->InputEdit()->GetTextLength(), 1);
    w->SendMessage(PMC_INSERT_EMOTICON, 999, 0);  // no such picture
    EXPECT_EQ(w->InputEdit()->GetTextLength(), 1);
    char path[260] = {};
    int sysflag = -1, sysid = -1;
    IAnimator* animator = w->Animator();
    ASSERT_NE(animator, nullptr);
    IRichEditOle* ole = nullptr;
    w->InputEdit()->SendMessage(EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole));
    ASSERT_NE(ole, nullptr);
    REOBJECT object{};
    object.cbStruct = sizeof object;
    ASSERT_EQ(ole->GetObject(0, &object, REO_GETOBJ_POLEOBJ), S_OK);
    EXPECT_EQ(animator->GetObjectInfo(object.poleobj, path, sizeof path, &sysflag, &sysid), S_OK);
    EXPECT_EQ(sysflag, 1);
    EXPECT_EQ(sysid, 7);
    EXPECT_NE(std::string(path).find("expression/7.gif"), std::string::npos);
    object.poleobj->Release();
    ole->Release();
}

// The picker the chat window opens, pressed on the display: the window inserts the emoticon the
// cell shows, by its number; a cell whose picture is missing inserts nothing.
TEST_F(ChatWindowTest, APressInThePickerInsertsTheEmoticonItsCellShows) {
    namespace fs = std::filesystem;
    const fs::path product = fs::path(PALAVER_TEST_PROGRAM_DIR) / "skins" / "expression";
    const fs::path here = config_.File("skins/expression");
    fs::remove(here);  // the product's list, linked by the bed
    fs::create_directories(here);
    std::string xml = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<expressions>\n";
    for (int id : {0, 1, 2, 3}) {
        xml += "<expression><id>" + std::to_string(id) + "</id><name>e" + std::to_string(id) + "</name></expression>\n";
        if (id != 2) fs::copy_file(product / (std::to_string(id) + ".gif"), here / (std::to_string(id) + ".gif"));
    }
    std::ofstream(here / "expression.xml") << xml << "</expressions>\n";

    TestChatWnd* w = Open(0);
    ASSERT_NE(w, nullptr);
    w->ShowEmoticonPicker();
    _HPLUGIN* picker = w->EmoticonPicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(::IsWindowVisible(picker->hWnd));
    // The chosen emoticons in the input box, by their numbers.
    auto inserted = [&] {
        std::vector<int> numbers;
        IRichEditOle* ole = nullptr;
        w->InputEdit()->SendMessage(EM_GETOLEINTERFACE, 0, reinterpret_cast<LPARAM>(&ole));
        if (!ole) return numbers;
        for (LONG i = 0, n = ole->GetObjectCount(); i < n; ++i) {
            REOBJECT object{};
            object.cbStruct = sizeof object;
            if (ole->GetObject(i, &object, REO_GETOBJ_POLEOBJ) != S_OK) continue;
            char path[260] = {};
            int sysflag = -1, sysid = -1;
            if (w->Animator()->GetObjectInfo(object.poleobj, path, sizeof path, &sysflag, &sysid) == S_OK && sysflag == 1)
                numbers.push_back(sysid);
            object.poleobj->Release();
        }
        ole->Release();
        return numbers;
    };
    w->InputEdit()->SetWindowText("");
    // The grid lies at (81, 30) in the picker, cells of 24 pixels, 12 to a row.
    auto press = [&](int cell) {
        platform::ui::headless::Click(picker->hWnd, 81 + cell % 12 * 24 + 12, 30 + cell / 12 * 24 + 12);
        platform::ui::PumpPending();
    };
    press(3);
    ASSERT_TRUE(PumpUntil([&] { return inserted().size() == 1; }));
    EXPECT_EQ(inserted(), std::vector<int>{3});
    EXPECT_FALSE(::IsWindowVisible(picker->hWnd));

    w->ShowEmoticonPicker();
    ASSERT_TRUE(::IsWindowVisible(picker->hWnd));
    press(2);
    press(1);  // a picture the next press inserts: what the empty cell did (nothing) is done
    ASSERT_TRUE(PumpUntil([&] { return inserted().size() == 2; }));
    EXPECT_EQ(inserted(), (std::vector<int>{3, 1}));
}

TEST_F(ChatWindowTest, NoticesOfFileResults) {
    TestChatWnd* w = Open(0);
    ASSERT_NE(w, nullptr);
    struct Case { bool sent; int kind; const char* line; const char* path = "/tmp/in/a.txt"; };
    for (const Case& c : {Case{true, 0, "发送文件（a.txt）成功"}, Case{true, 1, "发送文件（a.txt）失败"},
                          Case{true, 2, "好友停止接收文件(a.txt)"}, Case{false, 0, "接收文件(a.txt)成功"},
                          Case{false, 1, "接收文件(a.txt)失败"}, Case{false, 2, "好友取消发送文件(a.txt)"},
                          Case{false, 3, "您已掉线，发送（接收）文件失败"},
                          Case{false, 4, "您的好友已下线，发送（接收）文件失败"},
                          // A cancelled transfer's name comes without a folder.
                          Case{true, 2, "好友停止接收文件(a.txt)", "a.txt"},
                          Case{false, 2, "好友取消发送文件(a.txt)", "a.txt"}}) {
        SCOPED_TRACE(c.line);
        w->ViewEdit()->SetWindowText("");
        if (c.sent) w->ShowSendFileResult(c.path, "t1", c.kind);
        else w->ShowRecvFileResult(c.path, "t1", c.kind);
        const std::string text = ViewText(w);
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        EXPECT_EQ(text.find("打开文件夹") != std::string::npos, !c.sent && c.kind == 0);
    }
    // Sent kinds 3 and 4 write no notice.
    for (int kind : {3, 4}) {
        w->ViewEdit()->SetWindowText("");
        w->ShowSendFileResult("", "", kind);
        EXPECT_EQ(ViewText(w).find("失败"), std::string::npos);
    }
    // The folder link of a received file points at the file.
    w->ViewEdit()->SetWindowText("");
    w->ShowRecvFileResult("/tmp/in/a.txt", "t1", 0);
    ASSERT_NE(ViewText(w).find("打开文件夹"), std::string::npos);
    const LINK_INFO* link = nullptr;
    for (int cp = 0; cp <= w->ViewEdit()->GetTextLength() && !link; ++cp) link = w->ViewEdit()->FindLink(cp);
    ASSERT_NE(link, nullptr);
    EXPECT_STREQ(link->path, "/tmp/in/a.txt");
}

// What the display shows of a window and of its shadow (the top-level window around it, 16
// pixels larger on every side): pixels and shapes.
struct WindowLook {
    SIZE size{}, shadowSize{};
    std::vector<uint32_t> pixels, shadowPixels;
    std::vector<RECT> shape, shadowShape;
};

WindowLook LookOf(HWND window) {
    WindowLook look;
    look.pixels = platform::ui::headless::WindowPixels(window, &look.size);
    look.shape = platform::ui::headless::Shape(window);
    RECT around = platform::ui::headless::ScreenRect(window);
    InflateRect(&around, 16, 16);
    for (HWND h : platform::ui::headless::ZOrder()) {
        const RECT rect = platform::ui::headless::ScreenRect(h);
        if (h == window || !EqualRect(&around, &rect)) continue;
        look.shadowPixels = platform::ui::headless::WindowPixels(h, &look.shadowSize);
        look.shadowShape = platform::ui::headless::Shape(h);
    }
    return look;
}

void ExpectSameLook(const WindowLook& got, const WindowLook& want, const char* what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(got.size.cx, want.size.cx);
    ASSERT_EQ(got.size.cy, want.size.cy);
    ASSERT_EQ(got.shadowSize.cx, want.shadowSize.cx);
    ASSERT_EQ(got.shadowSize.cy, want.shadowSize.cy);
    ASSERT_FALSE(want.shadowPixels.empty()) << "the window has its shadow";
    for (auto [a, b, name] : {std::tuple{&got.pixels, &want.pixels, "window"},
                              std::tuple{&got.shadowPixels, &want.shadowPixels, "shadow"}}) {
        ASSERT_EQ(a->size(), b->size()) << name;
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < a->size(); ++i)
            if ((*a)[i] != (*b)[i] && differ++ == 0) first = i;
        const int width = a == &got.pixels ? want.size.cx : want.shadowSize.cx;
        EXPECT_EQ(differ, 0u) << name << ": first at " << first % width << "," << first / width;
    }
    auto sameShape = [](const std::vector<RECT>& a, const std::vector<RECT>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const RECT& x, const RECT& y) {
                   return EqualRect(&x, &y) != FALSE;
               });
    };
    EXPECT_TRUE(sameShape(got.shape, want.shape));
    EXPECT_TRUE(sameShape(got.shadowShape, want.shadowShape));
}

// A drag of the window's edges, out and in on both axes, ends showing exactly what a window
// opened and sized once shows: the window's layout, its memory picture kept across steps, its
// cut corners and its shadow's picture kept and partly redrawn leave nothing of an earlier size.
TEST_F(ChatWindowTest, AWindowDraggedToASizeLooksAsOneSizedOnce) {
    const CSize last(900, 640);
    {
        TestChatWnd* dragged = Open(0);
        ASSERT_NE(dragged, nullptr);
        for (CSize step : {CSize(1000, 700), CSize(1000, 699), CSize(998, 690), CSize(1010, 720), CSize(960, 660),
                           CSize(905, 646), CSize(899, 641), CSize(900, 640)})
            Resize(dragged, step.cx, step.cy);
        const RECT shown = platform::ui::headless::ScreenRect(dragged->m_hWnd);
        ASSERT_EQ(CSize(shown.right - shown.left, shown.bottom - shown.top), last);
        const WindowLook draggedLook = LookOf(dragged->m_hWnd);
        windows_.pop_back();  // closes it
        TestChatWnd* sized = Open(0);
        ASSERT_NE(sized, nullptr);
        Resize(sized, last.cx, last.cy);
        ExpectSameLook(draggedLook, LookOf(sized->m_hWnd), "dragged against sized once");
    }
}

// The bottom-right corner as the user sees it, rounded off: each of its outermost drawn pixels
// takes a press as the corner grip, and a drag from there sizes the window on both axes.
TEST_F(ChatWindowTest, TheOutermostDrawnCornerPixelsSizeTheWindow) {
    TestChatWnd* w = Open(0);
    ASSERT_NE(w, nullptr);
    platform::ui::PumpPending();  // shown with its cut corners
    namespace input = platform::ui::headless;
    const struct {
        int dx, dy;  // in from the window's last column and row
    } corner[] = {{3, 0}, {2, 1}, {1, 2}, {0, 3}};
    for (const auto& c : corner) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        const RECT before = input::ScreenRect(w->m_hWnd);
        const int W = before.right - before.left, H = before.bottom - before.top;
        const int x = W - 1 - c.dx, y = H - 1 - c.dy;
        const std::vector<RECT> shape = input::Shape(w->m_hWnd);
        EXPECT_TRUE(std::any_of(shape.begin(), shape.end(), [&](const RECT& r) {
            return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        })) << "a pixel the window draws";
        EXPECT_FALSE(std::any_of(shape.begin(), shape.end(), [&](const RECT& r) {
            return x + 1 >= r.left && x + 1 < r.right && y + 1 >= r.top && y + 1 < r.bottom;
        })) << "the outermost one: the next pixel out is cut away";
        input::MouseDown(w->m_hWnd, x, y);
        input::MoveMouse(w->m_hWnd, x + 10, y + 7);
        input::MouseUp(w->m_hWnd, x + 10, y + 7);
        platform::ui::PumpPending();
        const RECT after = input::ScreenRect(w->m_hWnd);
        EXPECT_EQ(after.left, before.left);
        EXPECT_EQ(after.top, before.top);
        EXPECT_EQ(after.right - after.left, W + 10);
        EXPECT_EQ(after.bottom - after.top, H + 7);
    }
}

TEST_F(ChatWindowTest, TransferListRowsRelayedFilesAndOneNotificationAfterManyResizes) {
    TestChatWnd* w = Open(0);
    ASSERT_NE(w, nullptr);
    _HPLUGIN* list = w->TransferList();
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < 10; ++i) Resize(w, 600 + i * 10, 520);
    FrmCallPlugin(list, "onadd", "/tmp/a.txt;1;r1");
    FrmCallPlugin(list, "onadd", "/tmp/b.txt;0;r2");
    auto rows = [list] {
        int n = -1;
        FrmCallPlugin(list, "count", "");
        FrmGetInt(list, "rows", &n);
        return n;
    };
    EXPECT_EQ(rows(), 2);
    // Signed out: every row goes, and each cleared row writes its notice once.
    service_->SetOnline(false);
    w->ViewEdit()->SetWindowText("");
    w->ShowRecvFileResult("", "", 3);
    EXPECT_EQ(rows(), 0);
    const std::string notice = "您已掉线，发送（接收）文件失败";
    auto count = [&] {
        const std::string text = ViewText(w);
        int n = 0;
        for (size_t at = text.find(notice); at != std::string::npos; at = text.find(notice, at + 1)) ++n;
        return n;
    };
    ASSERT_TRUE(PumpUntil([&] { return count() >= 3; }));
    platform::ui::PumpPending();
    EXPECT_EQ(count(), 3);  // the result's own line, then one per cleared row
    service_->SetOnline(true);

    // A relayed incoming file: accepted into the chosen path, removed with its partial file.
    TMbTransfer* t = service_->TrackReceivedFile(friend_, "relay-1");
    t->TSetInt("tsftype", 3);
    t->TSetInt("sdr", 77);
    t->TSetInt("bfl", 1234);
    const std::string partial = WriteFile("partial.bin", 5);
    char* chosen = static_cast<char*>(std::malloc(partial.size() + 1));
    std::memcpy(chosen, partial.c_str(), partial.size() + 1);
    static const char kId[] = "relay-1";
    w->SendMessage(PMC_TSF_ACCEPT, reinterpret_cast<WPARAM>(chosen), reinterpret_cast<LPARAM>(kId));
    char local[260] = {};
    t->TGet("local", local, sizeof local);
    EXPECT_EQ(partial, local);
    int fid = 0;
    t->TGetInt("fid", &fid);
    EXPECT_EQ(fid, friend_);
    const size_t before = service_->RelayTransferCount();
    w->SendMessage(PMC_TSF_REMOVE, 0, reinterpret_cast<LPARAM>(kId));
    EXPECT_EQ(service_->RelayTransferCount(), before - 1);
    // What arrived was under a temporary name, which goes; the chosen file was never touched.
    EXPECT_EQ(Temporaries(config_.File("")), 0u);
    std::ifstream kept(partial, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()), std::string(5, 'x'));
}

TEST_F(ChatWindowTest, TheDragBarMovesTheInputEdgeUntilReleased) {
    TestChatWnd* w = Open(0);
    ASSERT_NE(w, nullptr);
    const CPoint bar = RectOf(w, TDlgMbChat::kDragBar).CenterPoint();
    CRect client;
    w->GetClientRect(&client);
    namespace input = platform::ui::headless;
    // Away from the bar a press with the button held moves nothing.
    input::MouseDown(w->m_hWnd, bar.x, bar.y - 30);
    input::MoveMouse(w->m_hWnd, bar.x, bar.y - 50);
    input::MouseUp(w->m_hWnd, bar.x, bar.y - 50);
    platform::ui::PumpPending();
    EXPECT_EQ(w->InputHeight(), 192);
    // A press on the bar, unseen as it is, starts the drag.
    input::MoveMouse(w->m_hWnd, bar.x, bar.y);
    input::MouseDown(w->m_hWnd, bar.x, bar.y);
    platform::ui::PumpPending();
    ASSERT_TRUE(w->Dragging());
    EXPECT_EQ(::GetCapture(), w->m_hWnd);
    input::MoveMouse(w->m_hWnd, bar.x, bar.y - 40);
    platform::ui::PumpPending();
    EXPECT_EQ(w->InputHeight(), client.Height() - (bar.y - 40));
    // The cursor while dragging is the north-south one.
    EXPECT_EQ(::GetCursor(), ::LoadCursorA(nullptr, IDC_SIZENS));
    input::MouseUp(w->m_hWnd, bar.x, bar.y - 40);
    platform::ui::PumpPending();
    EXPECT_FALSE(w->Dragging());
    EXPECT_NE(::GetCapture(), w->m_hWnd);
    const int kept = w->InputHeight();
    input::MoveMouse(w->m_hWnd, bar.x, bar.y - 80);
    platform::ui::PumpPending();
    EXPECT_EQ(w->InputHeight(), kept);
}

TEST_F(ChatWindowTest, TooltipsShowBelowTheirControlAndHide) {
    TestChatWnd* w = Open(0);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(w->TipsWindow(), nullptr);
    veneer::TCtrl& shot = w->Control(TDlgMbChat::kBtnShotscreen);
    w->OnTTips(5, reinterpret_cast<LONG_PTR>(&shot));
    ASSERT_TRUE(::IsWindowVisible(w->TipsWindow()->m_hWnd));
    CPoint expected(shot.GetRect().left, shot.GetRect().bottom + 8);
    w->ClientToScreen(&expected);
    CRect tips;
    w->TipsWindow()->GetWindowRect(&tips);
    EXPECT_EQ(tips.TopLeft(), expected);
    w->OnTTips(0, 0);
    EXPECT_FALSE(::IsWindowVisible(w->TipsWindow()->m_hWnd));
    // A control without tips shows nothing.
    w->OnTTips(5, reinterpret_cast<LONG_PTR>(&w->Control(TDlgMbChat::kHeaderBg)));
    EXPECT_FALSE(::IsWindowVisible(w->TipsWindow()->m_hWnd));
}

TEST_F(ChatWindowTest, ASendButtonTipNearTheScreensBottomStaysInsideTheWorkArea) {
    TestChatWnd* w = Open(0);
    ASSERT_NE(w, nullptr);
    const RECT work = platform::testing::WorkArea();
    CRect own;
    w->GetWindowRect(&own);
    // Pulled down until its bottom edge meets the task bar.
    w->SetWindowPos(nullptr, own.left, work.bottom - own.Height(), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    veneer::TCtrl& send = w->Control(TDlgMbChat::kBtnSend);
    CPoint pointer = send.GetRect().CenterPoint();
    platform::ui::headless::MoveMouse(w->m_hWnd, pointer.x, pointer.y);
    platform::ui::PumpPending();
    w->OnTTips(5, reinterpret_cast<LONG_PTR>(&send));
    ASSERT_TRUE(::IsWindowVisible(w->TipsWindow()->m_hWnd));
    EXPECT_TRUE(platform::testing::InsideWorkArea(w->TipsWindow()->m_hWnd));
    CRect tips;
    w->TipsWindow()->GetWindowRect(&tips);
    w->ClientToScreen(&pointer);
    EXPECT_LT(tips.bottom, pointer.y) << "above the pointer, not over it";
}

TEST_F(ChatWindowTest, ThePickerOpensAboveItsButtonAndAPressOnTheWindowHidesIt) {
    TestChatWnd* w = Open(0);
    ASSERT_NE(w, nullptr);
    w->MoveWindow(100, 300, 600, 520);
    platform::ui::PumpPending();
    w->ShowEmoticonPicker();
    _HPLUGIN* picker = w->EmoticonPicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_NE(picker->hWnd, nullptr);
    ASSERT_TRUE(::IsWindowVisible(picker->hWnd));
    CPoint button = w->Control(TDlgMbChat::kBtnExpression).GetRect().TopLeft();
    w->ClientToScreen(&button);
    CRect placed;
    ::GetWindowRect(picker->hWnd, &placed);
    EXPECT_EQ(placed.left, button.x);
    EXPECT_EQ(placed.top, std::max(0, static_cast<int>(button.y) + 20 - placed.Height() - 30));
    platform::ui::headless::Click(w->m_hWnd, 5, 5);
    platform::ui::PumpPending();
    EXPECT_FALSE(::IsWindowVisible(picker->hWnd));
    w->ShowEmoticonPicker();
    EXPECT_TRUE(::IsWindowVisible(picker->hWnd));
}

TEST_F(ChatWindowTest, TheSendKeyMenuOpensUnderItsButtonAndChangesTheKey) {
    ASSERT_TRUE(SetShortCutKeyType(0, DM_GetSelfID()));
    TestChatWnd* w = Open(0);
    ASSERT_NE(w, nullptr);
    CPoint at;
    platform::ui::testing::SetMenuTrackHook([&](HWND menu) {
        CRect r;
        ::GetWindowRect(menu, &r);
        at = r.TopLeft();
        RECT item{};
        ASSERT_TRUE(platform::ui::testing::MenuItemScreenRect(menu, 0, &item));
        POINT pt{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
        ::ScreenToClient(menu, &pt);
        platform::ui::headless::Click(menu, pt.x, pt.y);
    });
    w->ShowSendKeyMenu();
    platform::ui::PumpPending();
    CPoint expected(RectOf(w, TDlgMbChat::kBtnKeyChange).left, RectOf(w, TDlgMbChat::kBtnKeyChange).bottom);
    w->ClientToScreen(&expected);
    EXPECT_EQ(at, expected);
    EXPECT_EQ(TDlgMbChat::SendKeyType(), 1);
    EXPECT_STREQ(w->TipsOf(TDlgMbChat::kBtnSend), "按Enter键发送消息，Ctrl+Enter键换行");
}

TEST_F(ChatWindowTest, AChosenSaveNameReceivesTheOfferedFile) {
    TestChatWnd* w = Open(0);
    ASSERT_NE(w, nullptr);
    const std::string file = WriteFile("offer.txt", 12);
    const std::string id = "OFFER-" + palaver::NewId();
    ASSERT_EQ(bobEngine_->SendFile(self_, file, 12, id, "2013-5-7 9:3:2", 0, 0, TDLV_KIND_FILE, 0), 1);
    // The offer reaches the open window's transfer list (a row, then the user's choice).
    ASSERT_TRUE(PumpUntil([&] {
        char name[260];
        tagTDLV_INFO info{};
        return TDLV_GetReceivedFile(id.c_str(), name, sizeof name, &info, sizeof info) == 0;
    }));
    const std::string target = config_.File("chosen name.txt");
    char* chosen = static_cast<char*>(std::malloc(target.size() + 1));
    std::memcpy(chosen, target.c_str(), target.size() + 1);
    w->SendMessage(PMC_TSF_FILENAME, reinterpret_cast<WPARAM>(chosen), reinterpret_cast<LPARAM>(id.c_str()));
    ASSERT_TRUE(PumpUntil([&] { return ViewText(w).find("接收文件(chosen name.txt)成功") != std::string::npos; }));
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), std::string(12, 'x'));
}

// The rows of the window's transfer list (ferryboard's row windows, by their size).
std::vector<HWND> TransferRows(HWND chat) {
    std::vector<HWND> rows;
    ::EnumChildWindows(
        chat,
        [](HWND h, LPARAM p) -> BOOL {
            RECT r{};
            ::GetClientRect(h, &r);
            if (::IsWindowVisible(h) && r.right == kTsfRowWidth && r.bottom == kTsfRowHeight)
                reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&rows));
    return rows;
}

size_t FilesQueued() {
    size_t n = 0;
    for (const auto& r : palaver::testing::AllHandledWork()) n += r.message == PMS_SEND_FILE;
    return n;
}

// What the user names in the file and picture dialogs is never opened in a way that waits: a
// FIFO chosen to send (opening it would hold every window until a writer came) is refused in
// words of its own; a FIFO or a file that is no picture, chosen as a picture, is refused in the
// words of a picture that does not load, where it used to be dropped without a word. Afterwards
// the window takes typing as before. The boxes are the real ones, read and pressed as shown.
TEST_F(ChatWindowTest, ASpecialFileOrANonPictureChosenIsRefusedInWordsAndTheWindowGoesOn) {
    TestChatWnd* w = Open(0);
    ASSERT_NE(w, nullptr);
    service_->showBoxes = true;
    w->showBoxes = true;
    const std::string pipe = config_.File("pipe"), pipePicture = config_.File("pipe.png");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(pipePicture.c_str(), 0600), 0);
    const std::string notPicture = WriteFile("notes.png", 100);
    struct Case {
        std::string path;
        TDlgMbChat::Ctrl button;
        std::string box;
    };
    for (const Case& c : {Case{pipe, TDlgMbChat::kBtnFile, "无法发送文件:pipe\r\n只能发送普通文件。"},
                          Case{pipePicture, TDlgMbChat::kBtnPicture, "加载图片：\n\r\"pipe.png\"失败"},
                          Case{notPicture, TDlgMbChat::kBtnPicture, "加载图片：\n\r\"notes.png\"失败"}}) {
        SCOPED_TRACE(c.path);
        const size_t queued = FilesQueued();
        ScriptOpen(c.path);
        veneer::testing::PressInNextMessageBox ok(veneer::testing::PressInNextMessageBox::kOk);
        ASSERT_TRUE(veneer::testing::Press(w->Control(c.button)));
        ASSERT_TRUE(ok.Pressed()) << "no message box";
        EXPECT_EQ(ok.Text(), c.box);
        platform::ui::PumpPending();
        EXPECT_EQ(FilesQueued(), queued) << "nothing is offered";
        EXPECT_EQ(w->InputEdit()->GetTextLength(), 0) << "nothing is inserted";
    }
    const HWND input = w->InputEdit()->m_hWnd;
    CRect box;
    ::GetClientRect(input, &box);
    platform::ui::headless::Click(input, box.CenterPoint().x, box.CenterPoint().y);
    ASSERT_TRUE(PumpUntil([&] { return ::GetFocus() == input; }));
    platform::ui::headless::Type("还在");
    EXPECT_TRUE(PumpUntil([&] { return InputText(w) == "还在"; })) << InputText(w);
}

// A file the user offers and then cancels in the transfer list: the friend's chat says so, and
// now the user's own chat does too, where its row went without a word.
TEST_F(ChatWindowTest, CancellingAnOwnOfferSaysSoInTheOwnView) {
    TestChatWnd* w = Open(0);
    ASSERT_NE(w, nullptr);
    ScriptOpen(WriteFile("offer.txt", 12));
    ASSERT_TRUE(veneer::testing::Press(w->Control(TDlgMbChat::kBtnFile)));
    std::vector<HWND> rows;
    ASSERT_TRUE(PumpUntil([&] { return (rows = TransferRows(w->GetSafeHwnd())).size() == 1; })) << "no row for the offer";
    platform::ui::headless::Click(rows.front(), kTsfRowWidth - 23, 73);  // its 取消
    EXPECT_TRUE(PumpUntil([&] { return TransferRows(w->GetSafeHwnd()).empty(); }));
    EXPECT_TRUE(PumpUntil([&] { return ViewText(w).find("您取消了发送文件(offer.txt)") != std::string::npos; }))
        << ViewText(w);
    EXPECT_EQ(ViewText(w).find("失败"), std::string::npos);
}

// The friend goes offline (its client killed) while the user's file waits for it: the view says
// the file failed, and the file ends on both sides there and then. Left running, a failure that
// came later sent it to the relay, whose offer the friend's client showed at its next sign-in,
// standing at 0 %, with a new row under the failure line here.
TEST_F(ChatWindowTest, AFileToAFriendWhoGoesOfflineEndsOnBothSides) {
    TestChatWnd* w = Open(0);
    ASSERT_NE(w, nullptr);
    ScriptOpen(WriteFile("big60.bin", 400000));
    ASSERT_TRUE(veneer::testing::Press(w->Control(TDlgMbChat::kBtnFile)));
    ASSERT_TRUE(PumpUntil([&] { return TransferRows(w->GetSafeHwnd()).size() == 1; })) << "no row for the offer";
    DeliveryEvents::Event offered{};
    ASSERT_TRUE(bobEvents_.WaitFor(TDLV_EVT_FILE_OFFERED, "", &offered));

    service_->SetChatStatus(friend_, 4);  // as the buddy list tells it
    EXPECT_TRUE(PumpUntil([&] { return ViewText(w).find("你的好友已下线，发送（接收）文件失败") != std::string::npos; }))
        << ViewText(w);
    EXPECT_TRUE(bobEvents_.WaitFor(TDLV_EVT_RECV_CANCELLED, offered.id)) << "the friend's side still offers it";
    // The friend's client taking the old offer starts nothing, and no row comes back.
    bobEngine_->SetReceivedFileName(offered.id.c_str(), config_.File("bob_saved.bin").c_str());
    EXPECT_TRUE(PumpUntil([&] { return TransferRows(w->GetSafeHwnd()).empty(); }));
    EXPECT_EQ(service_->RelayTransferCount(), 0u);
    EXPECT_FALSE(std::filesystem::exists(config_.File("bob_saved.bin")));
}

// A file the friend offers shows as a row of the open window's transfer list; whatever ground
// lies under the list, the row keeps its own light ground, so its dark captions read.
TEST_F(ChatWindowTest, AnOfferedFilesRowShowsDarkTextOnItsOwnLightGround) {
    TestChatWnd* w = Open(1);
    ASSERT_NE(w, nullptr);
    _HPLUGIN* list = nullptr;
    ASSERT_NO_FATAL_FAILURE(OfferAFile(w, &list));
    Shot shot;
    ASSERT_NO_FATAL_FAILURE(Take(w, list->hWnd, &shot));
    // The first row lies at the list's top left (ferryboard's rows are kTsfRowWidth x 80).
    const auto at = [&](int x, int y) { return shot.At(x, y); };
    const auto light = [](uint32_t c) {
        const uint32_t r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
        return r >= 0xE0 && g >= 0xE0 && b >= 0xE0;
    };
    const auto dark = [](uint32_t c) { return (c >> 16) < 0x70 && ((c >> 8) & 0xFF) < 0x70 && (c & 0xFF) < 0x70; };
    // The ground beside the icon and below the captions.
    for (const POINT p : {POINT{2, 38}, POINT{20, 39}, POINT{120, 41}})
        EXPECT_PRED1(light, at(p.x, p.y)) << "row ground at " << p.x << "," << p.y;
    // The caption "接收文件" (32..134 x 0..20): dark strokes, and every other pixel light.
    int strokes = 0, other = 0;
    for (int y = 2; y < 18; ++y)
        for (int x = 34; x < kTsfRowWidth - 2; ++x) {
            const uint32_t c = at(x, y);
            if (dark(c)) {
                ++strokes;
            } else {
                const int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 0xFF), b = static_cast<int>(c & 0xFF);
                other += std::max({r, g, b}) - std::min({r, g, b}) > 0x40;  // a coloured ground, not grey smoothing
            }
        }
    EXPECT_GT(strokes, 20) << "the caption's text";
    EXPECT_LT(other, 10) << "the caption lies on a coloured ground";
    // 另存为 and 拒绝 (their rectangles reach below the 80-pixel row): whole, their lowest ink
    // clear of the row's bottom edge.
    for (const auto& [left, right] : {std::pair{2, 62}, std::pair{kTsfRowWidth - 44, kTsfRowWidth - 2}}) {
        int lowest = -1;
        for (int y = 58; y < 80; ++y)
            for (int x = left; x < right; ++x)
                if (!light(at(x, y))) lowest = y;
        EXPECT_GE(lowest, 66) << "no caption at x " << left;
        EXPECT_LT(lowest, 78) << "the caption at x " << left << " runs into the row's bottom edge";
    }
}

// Under and beside an offered file's row the transfer list has room to spare (it reaches down to
// the toolbar); there the chat shows its own light ground, as the window is opened and after the
// wallpaper changed, where it showed a column of the wallpaper's saturated blue.
TEST_F(ChatWindowTest, TheTransferListsRoomAroundItsRowShowsNoWallpaper) {
    TestChatWnd* w = Open(1);
    ASSERT_NE(w, nullptr);
    char wallpaper[260] = {};
    ASSERT_EQ(w->GetCurrentBg(wallpaper, sizeof wallpaper), 1) << "the skin tree names no wallpaper";
    _HPLUGIN* list = nullptr;
    ASSERT_NO_FATAL_FAILURE(OfferAFile(w, &list));
    CRect room;
    ::GetClientRect(list->hWnd, &room);
    ASSERT_GT(room.Height(), 2 * 80) << "the list leaves no room below its row";
    ASSERT_GT(room.Width(), kTsfRowWidth);
    // The wallpaper is a saturated blue (about 2D7BD6); the chat's grounds and frames are white,
    // greys and pale blues.
    const auto coloured = [](uint32_t c) {
        const int r = static_cast<int>(c >> 16), g = static_cast<int>((c >> 8) & 0xFF), b = static_cast<int>(c & 0xFF);
        return std::max({r, g, b}) - std::min({r, g, b}) > 0x40;
    };
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "after the wallpaper changed" : "as opened");
        if (changed) {
            ASSERT_EQ(service_->ChangeBkgnd(), 1);  // as the host's promsgbkgndchange has it done
        }
        Shot shot;
        ASSERT_NO_FATAL_FAILURE(Take(w, list->hWnd, &shot));
        int below = 0, beside = 0;
        for (int y = 0; y < room.Height(); ++y)
            for (int x = 0; x < room.Width(); ++x) {
                if (!coloured(shot.At(x, y))) continue;
                if (y >= 80) ++below;
                else if (x >= kTsfRowWidth) ++beside;
            }
        EXPECT_EQ(below, 0) << "saturated pixels below the row, e.g. " << std::hex << shot.At(room.Width() / 2, 160);
        EXPECT_EQ(beside, 0) << "saturated pixels beside the row, e.g. " << std::hex << shot.At(room.Width() - 2, 40);
    }
}

// The temporaries a receive writes into beside its target (docs/wirelink-transfer.md).
size_t Temporaries(const std::string& folder) {
    size_t n = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        n += entry.path().filename().string().rfind(".wlrecv-", 0) == 0;
    return n;
}

// The friend's file, saved through its row's 另存为 into `target`.
void SaveOfferedFile(HWND chat, const std::string& target) {
    std::vector<HWND> rows;
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return (rows = TransferRows(chat)).size() == 1; }, 20000))
        << "no row for the offer";
    platform::ui::testing::ScriptCommonDialog([target](CommonDialogRequest& r) {
        r.paths = {target};
        return true;
    });
    platform::ui::headless::Click(rows.front(), 32, 73);  // its 另存为
}

// A file whose sender vanishes halfway (its client killed): while it arrives nothing bears the
// chosen name, the cut leaves neither the name nor the temporary, and the row, after waiting
// for the sender to come back through the relay, says the file failed instead of standing still.
TEST_F(ChatWindowTest, AFileWhoseSenderVanishesLeavesNothingAndItsRowSaysItFailedInTime) {
    TestChatWnd* w = Open(0);
    ASSERT_NE(w, nullptr);
    const std::string folder = config_.File("downloads");
    std::filesystem::create_directories(folder);
    const std::string target = folder + "/big.bin";
    const std::string id = "CUT-" + palaver::NewId();
    bobEngine_->SetStreamFaultForTest(wirelink::detail::DirectEngine::StreamFault::kStallHalfway);
    ASSERT_EQ(bobEngine_->SendFile(self_, WriteFile("big.bin", 400000), 400000, id, "2013-5-7 9:3:2", 0, 0,
                                   TDLV_KIND_FILE, 0),
              1);
    SaveOfferedFile(w->GetSafeHwnd(), target);
    const auto halfThere = [&] {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            if (entry.file_size(ec) == 200000) return true;
        return false;
    };
    ASSERT_TRUE(PumpUntil(halfThere)) << "the first half did not arrive";
    EXPECT_FALSE(std::filesystem::exists(target)) << "half a file under the chosen name";
    EXPECT_EQ(Temporaries(folder), 1u);

    bobEngine_.reset();  // gone without a word
    ASSERT_TRUE(PumpUntil([&] {
        char name[260];
        tagTDLV_INFO info{};
        return TDLV_GetReceivedFile(id.c_str(), name, sizeof name, &info, sizeof info) == -1;
    })) << "the cut stream was not noticed";
    EXPECT_EQ(Temporaries(folder), 0u);
    EXPECT_FALSE(std::filesystem::exists(target));
    // The relay is asked for; a sender that is gone never offers it there.
    EXPECT_EQ(TransferRows(w->GetSafeHwnd()).size(), 1u);
    display_.clock.Advance(PalaverService::kRelayOfferWaitMs + 1000);
    EXPECT_TRUE(PumpUntil([&] { return ViewText(w).find("接收文件(big.bin)失败") != std::string::npos; })) << ViewText(w);
    EXPECT_TRUE(PumpUntil([&] { return TransferRows(w->GetSafeHwnd()).empty(); })) << "the row stands still";
}

// A full disk is named as the reason, where the row only said the file failed.
TEST_F(ChatWindowTest, AFileThatFindsTheDiskFullSaysSo) {
    struct DiskFull {
        DiskFull() { wirelink::detail::SetReceiveWriteErrorForTest(ENOSPC); }
        ~DiskFull() { wirelink::detail::SetReceiveWriteErrorForTest(0); }
    } full;
    TestChatWnd* w = Open(0);
    ASSERT_NE(w, nullptr);
    const std::string folder = config_.File("downloads");
    std::filesystem::create_directories(folder);
    const std::string id = "FULL-" + palaver::NewId();
    ASSERT_EQ(bobEngine_->SendFile(self_, WriteFile("report.txt", 5000), 5000, id, "2013-5-7 9:3:2", 0, 0,
                                   TDLV_KIND_FILE, 0),
              1);
    SaveOfferedFile(w->GetSafeHwnd(), folder + "/report.txt");
    EXPECT_TRUE(PumpUntil([&] { return ViewText(w).find("接收文件(report.txt)失败：磁盘已满") != std::string::npos; }))
        << ViewText(w);
    EXPECT_TRUE(PumpUntil([&] { return TransferRows(w->GetSafeHwnd()).empty(); }));
    EXPECT_FALSE(std::filesystem::exists(folder + "/report.txt"));
    EXPECT_EQ(Temporaries(folder), 0u);
}

// The program is to end (the main window closed) while a file from the friend is half here: the
// chat asks, as other work in progress does. 取消 keeps the program and the receive; 确定 lets
// it end, and what arrived so far is gone at once, not left for the next start.
TEST_F(ChatWindowTest, QuittingWhileAFileIsReceivedAsksAndAConfirmedQuitLeavesNoPart) {
    using veneer::testing::PressInNextMessageBox;
    TestChatWnd* w = Open(0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->SendMessage(WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP), TRUE) << "nothing on its way";
    const std::string folder = config_.File("downloads");
    std::filesystem::create_directories(folder);
    const std::string target = folder + "/big.bin";
    const std::string id = "QUIT-" + palaver::NewId();
    bobEngine_->SetStreamFaultForTest(wirelink::detail::DirectEngine::StreamFault::kStallHalfway);
    ASSERT_EQ(bobEngine_->SendFile(self_, WriteFile("big.bin", 400000), 400000, id, "2013-5-7 9:3:2", 0, 0,
                                   TDLV_KIND_FILE, 0),
              1);
    SaveOfferedFile(w->GetSafeHwnd(), target);
    ASSERT_TRUE(PumpUntil([&] {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            if (entry.file_size(ec) == 200000) return true;
        return false;
    })) << "the first half did not arrive";
    {
        PressInNextMessageBox cancel(PressInNextMessageBox::kCancel);
        EXPECT_EQ(w->SendMessage(WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP), FALSE) << "the end was not held";
        EXPECT_TRUE(cancel.Pressed()) << "nothing asked";
        EXPECT_NE(cancel.Text().find("文件正在接收"), std::string::npos) << cancel.Text();
    }
    platform::ui::PumpPending();
    EXPECT_EQ(Temporaries(folder), 1u) << "the receive did not go on";
    EXPECT_EQ(TransferRows(w->GetSafeHwnd()).size(), 1u);
    {
        PressInNextMessageBox ok(PressInNextMessageBox::kOk);
        EXPECT_EQ(w->SendMessage(WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP), TRUE);
        EXPECT_TRUE(ok.Pressed());
    }
    EXPECT_EQ(Temporaries(folder), 0u) << "the part is left for the next start";
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_TRUE(bobEvents_.WaitFor(TDLV_EVT_SEND_CANCELLED, id)) << "the friend still sends it";
}

// Texts that arrive while the history cannot store them (a full disk) show, the view says so
// once, and the history holds them once it can write again.
TEST_F(ChatWindowTest, TextsTheHistoryCannotStoreShowAreToldOnceAndStoredLater) {
    TestChatWnd* w = Open(0);
    ASSERT_NE(w, nullptr);
    const std::string older = SendBody("stored before");
    ASSERT_TRUE(PumpUntil([&] { return ViewText(w).find("stored before") != std::string::npos; }));
    wirelink::detail::SetHistoryWritesRefusedForTest(true);
    struct Accept {
        ~Accept() { wirelink::detail::SetHistoryWritesRefusedForTest(false); }
    } accept;
    std::vector<std::string> kept;
    for (const char* text : {"kept one", "kept two", "kept three"}) {
        kept.push_back(SendBody(text));
        ASSERT_TRUE(PumpUntil([&] { return ViewText(w).find(text) != std::string::npos; })) << ViewText(w);
    }
    const std::string notice = "聊天记录保存失败：磁盘空间已满。消息已暂存，腾出空间后将自动补存";
    auto told = [&] {
        const std::string view = ViewText(w);
        size_t n = 0;
        for (size_t at = view.find(notice); at != std::string::npos; at = view.find(notice, at + 1)) ++n;
        return n;
    };
    ASSERT_TRUE(PumpUntil([&] { return told() > 0; })) << ViewText(w);
    platform::ui::PumpPending();
    EXPECT_EQ(told(), 1u) << ViewText(w);
    TMsgHistory history;
    std::vector<std::string> ids;
    EXPECT_EQ(history.QueryGuids(friend_, &ids), 1) << "what was stored before still reads";
    EXPECT_EQ(ids, std::vector<std::string>{older});

    wirelink::detail::SetHistoryWritesRefusedForTest(false);
    const std::string after = SendBody("after recovery");
    ASSERT_TRUE(PumpUntil([&] { return ViewText(w).find("after recovery") != std::string::npos; }));
    ASSERT_EQ(history.QueryGuids(friend_, &ids), 5);
    EXPECT_EQ(ids, (std::vector<std::string>{older, kept[0], kept[1], kept[2], after}));
    EXPECT_EQ(told(), 1u);
}

// The chat tells the cause the store gives, once per cause: a store that may not be written is
// not a full disk (nothing frees space there), and once the rows kept meanwhile reach their
// bound the chat says that further texts show but are not stored. Each text shows either way.
TEST_F(ChatWindowTest, TheHistoryNoticeTellsTheRealCauseAndTheKeptBound) {
    TestChatWnd* w = Open(0);
    ASSERT_NE(w, nullptr);
    struct Restore {
        ~Restore() {
            wirelink::detail::SetHistoryWritesRefusedForTest(false);
            wirelink::detail::SetHistoryKeptBoundForTest(0);
        }
    } restore;
    auto count = [&](const std::string& text) {
        const std::string view = ViewText(w);
        size_t n = 0;
        for (size_t at = view.find(text); at != std::string::npos; at = view.find(text, at + 1)) ++n;
        return n;
    };
    wirelink::detail::SetHistoryWritesRefusedForTest(true, EACCES);
    for (const char* text : {"read-only one", "read-only two"}) {
        SendBody(text);
        ASSERT_TRUE(PumpUntil([&] { return count(text) == 1; })) << ViewText(w);
    }
    const std::string notWritable = "聊天记录保存失败：聊天记录文件不能写入（文件或文件夹只读，或不是文件）（";
    ASSERT_TRUE(PumpUntil([&] { return count(notWritable) > 0; })) << ViewText(w);
    platform::ui::PumpPending();
    EXPECT_EQ(count(notWritable), 1u) << ViewText(w);
    EXPECT_NE(ViewText(w).find("history.db）。消息已暂存，能够写入后将自动补存"), std::string::npos) << ViewText(w);
    EXPECT_EQ(count("磁盘空间"), 0u) << ViewText(w);
    // What the user sees of it, kept for a look.
    SaveShot(w, "chat_history_notice_not_writable.png");

    // The bound: the rows kept so far hold most of it; a long text no longer fits.
    wirelink::detail::SetHistoryKeptBoundForTest(9000);
    const std::string longText(3000, 'L');
    for (int i = 0; i < 3; ++i) {
        const std::string text = longText + std::to_string(i);
        SendBody(text);
        ASSERT_TRUE(PumpUntil([&] { return count(text) == 1; })) << i;
    }
    const std::string bound = "未保存的消息太多，之后的消息只显示，不再保存到聊天记录";
    ASSERT_TRUE(PumpUntil([&] { return count(bound) > 0; })) << ViewText(w);
    SendBody("shown, not stored");
    ASSERT_TRUE(PumpUntil([&] { return count("shown, not stored") == 1; }));
    platform::ui::PumpPending();
    EXPECT_EQ(count(bound), 1u) << ViewText(w);
    EXPECT_LT(ViewText(w).find(bound), ViewText(w).find("shown, not stored"));
    SaveShot(w, "chat_history_notice_bound.png");

    // Writable again: what was kept is written before the next text, in its order.
    wirelink::detail::SetHistoryWritesRefusedForTest(false);
    const std::string after = SendBody("stored again");
    ASSERT_TRUE(PumpUntil([&] { return count("stored again") == 1; }));
    TMsgHistory history;
    std::vector<std::string> ids;
    history.QueryGuids(friend_, &ids);
    ASSERT_GE(ids.size(), 4u);
    EXPECT_EQ(ids.back(), after);
    __HISTORY_WRAP rec;
    ASSERT_EQ(history.QueryHistory(ids[ids.size() - 2].c_str(), &rec, kHistoryWrapSize), 1);
    EXPECT_NE(rec.body.find(longText), std::string::npos) << "the last text kept comes right before";
}

}  // namespace
}  // namespace palaver::testing
