// The upgrader's windows, headless: texts, what each state shows, buttons to the observer.
#include <gtest/gtest.h>

#include <optional>

#include "platform/controls/progress.h"
#include "platform/testing/app_loop.h"
#include "platform/testing/headless_fixture.h"
#include "platform/ui/headless.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "programs/freshen/upgrade_dialogs.h"

namespace upgrade {
namespace {

CString Text(CWnd* dialog, UINT id) {
    CString text;
    dialog->GetDlgItemText(static_cast<int>(id), text);
    return text;
}

bool Visible(CWnd* dialog, UINT id) { return ::IsWindowVisible(dialog->GetDlgItem(static_cast<int>(id))->m_hWnd); }

TEST(SpeedText, UnitsByTheSizeOfTheValue) {
    const std::pair<int, const char*> cases[] = {{0, "0 B/S"},          {1023, "1023 B/S"},    {1024, "1 KB/S"},
                                                 {1048575, "1023 KB/S"}, {1048576, "1 MB/S"}, {1073741824, ""}};
    for (const auto& [value, text] : cases) EXPECT_EQ(SpeedText(value), text) << value;
}

TEST(UpgradeDialogs, ProgressDialogStates) {
    platform::testing::HeadlessDisplay display;
    CDlgUpgrade dialog;
    std::vector<UINT> told;
    dialog.observer = [&](UINT m) { told.push_back(m); };
    ASSERT_TRUE(dialog.Create(IDD_UPG_PROGRESS));
    CString caption;
    dialog.GetWindowText(caption);
    EXPECT_STREQ(caption, "Lumora升级");

    struct Case {
        CDlgUpgrade::State state;
        const char* caption;
        const char* hint1;  // null: hidden
        bool bar, speed, percent;
        const char* first;  // null: hidden
        const char* second;
        int height;
    } cases[] = {
        {CDlgUpgrade::Downloading, "正在下载", nullptr, true, true, true, nullptr, "取消下载", 180},
        {CDlgUpgrade::Downloaded, "下载完成", "点击“立即更新”退出客户端并立即更新", false, false, false, "立即更新", "取消更新", 180},
        {CDlgUpgrade::DownloadFailed, "网络繁忙，下载失败", "点击“重新下载”重新下载更新", true, false, true, "重新下载", "取消更新", 180},
        {CDlgUpgrade::Updating, "正在更新", nullptr, true, false, true, nullptr, "取消更新", 140},
        {CDlgUpgrade::UpdateComplete, "更新完成", "点击“立即重启”立即重启客户端", true, false, true, "立即重启", "稍后重启", 180},
        {CDlgUpgrade::UpdateFailed, "更新失败", "点击“重试更新”重新尝试更新", true, false, true, "重试更新", "稍后更新", 180},
        {CDlgUpgrade::NewUpdate, "你有新的更新可升级", "点击“立即更新”退出客户端并立即更新", false, false, false, "立即更新", "取消更新", 160},
        {CDlgUpgrade::InstallerDownloaded, "下载完成", "点击“安装更新”退出客户端并立即安装更新", true, false, true, "安装更新", "取消安装", 180},
        {CDlgUpgrade::InstallerDownloadFailed, "网络繁忙，下载失败", "点击“重新下载”重新下载最新版本", true, false, true, "重新下载", "取消更新", 180},
        {CDlgUpgrade::InstallerUnverified, "无法校验安装程序", "服务器未提供安装程序的校验值，为安全起见未下载安装", false, false, false, "重新下载", "取消更新", 180},
    };
    dialog.ShowWindow(SW_SHOW);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        dialog.SetState(c.state);
        EXPECT_STREQ(Text(&dialog, IDC_UPG_CAPTION), c.caption);
        EXPECT_EQ(Visible(&dialog, IDC_UPG_HINT1), c.hint1 != nullptr);
        if (c.hint1) {
            EXPECT_STREQ(Text(&dialog, IDC_UPG_HINT1), c.hint1);
        }
        EXPECT_EQ(Visible(&dialog, IDC_UPG_BAR), c.bar);
        EXPECT_EQ(Visible(&dialog, IDC_UPG_SPEED), c.speed);
        EXPECT_EQ(Visible(&dialog, IDC_UPG_PERCENT), c.percent);
        EXPECT_EQ(Visible(&dialog, IDOK), c.first != nullptr);
        if (c.first) {
            EXPECT_STREQ(Text(&dialog, IDOK), c.first);
        }
        EXPECT_STREQ(Text(&dialog, IDCANCEL), c.second);
        CRect window;
        dialog.GetWindowRect(&window);
        EXPECT_EQ(window.Height(), c.height);
        if (!c.first) {
            CRect bar, button;
            dialog.GetDlgItem(IDC_UPG_BAR)->GetWindowRect(&bar);
            dialog.GetDlgItem(IDCANCEL)->GetWindowRect(&button);
            EXPECT_EQ(button.top - bar.bottom, 20);
        }
    }

    dialog.SetProgress(150);
    EXPECT_EQ(dialog.GetDlgItem(IDC_UPG_BAR)->SendMessage(PBM_GETPOS, 0, 0), 100);
    EXPECT_STREQ(Text(&dialog, IDC_UPG_PERCENT), "100 %");
    dialog.SetProgress(45);
    EXPECT_STREQ(Text(&dialog, IDC_UPG_PERCENT), "45 %");
    dialog.SetSpeed(2048);
    EXPECT_STREQ(Text(&dialog, IDC_UPG_SPEED), "2 KB/S");

    // The buttons never close the dialog; the title-bar close acts as the second button.
    dialog.SendMessage(WM_COMMAND, IDOK, 0);
    dialog.SendMessage(WM_COMMAND, IDCANCEL, 0);
    dialog.SendMessage(WM_CLOSE, 0, 0);
    platform::ui::PumpPending();
    EXPECT_EQ(told, (std::vector<UINT>{TMSG_UPG_BUTTON1, TMSG_UPG_BUTTON2, TMSG_UPG_BUTTON2}));
    EXPECT_TRUE(::IsWindow(dialog.m_hWnd));
    dialog.DestroyWindow();
}

// The boxes that wait for the user's answer take it from the keyboard as from the mouse: the
// keyboard is on the first button as the state shows it (its mark), Enter presses it, Tab moves
// to the second and Enter then presses that one; a state without a first button answers no
// Enter. Keys go as the program's loop hands them over (the dialog keys first).
TEST(UpgradeDialogs, TheWaitingStatesTakeEnterAndTab) {
    platform::testing::HeadlessDisplay display;
    CDlgUpgrade dialog;
    std::vector<UINT> told;
    dialog.observer = [&](UINT m) { told.push_back(m); };
    ASSERT_TRUE(dialog.Create(IDD_UPG_PROGRESS));
    dialog.SetState(CDlgUpgrade::Downloading);
    dialog.ShowWindow(SW_SHOW);
    platform::ui::PumpPending();
    auto key = [](UINT vk) {
        platform::ui::headless::KeyPress(vk);
        platform::testing::PumpThroughPreTranslate();
    };
    struct Case {
        CDlgUpgrade::State state;
        const char* first;
    };
    for (const Case& c : {Case{CDlgUpgrade::Downloaded, "立即更新"}, Case{CDlgUpgrade::UpdateComplete, "立即重启"},
                          Case{CDlgUpgrade::InstallerDownloaded, "安装更新"}}) {
        SCOPED_TRACE(c.first);
        dialog.SetState(CDlgUpgrade::Downloading);
        ::SetFocus(dialog.m_hWnd);  // the keyboard on the window, as it opens
        platform::ui::PumpPending();
        told.clear();
        key(VK_RETURN);
        EXPECT_TRUE(told.empty()) << "Enter pressed a button that does not show";
        dialog.SetState(c.state);
        platform::ui::PumpPending();
        ASSERT_EQ(::GetFocus(), dialog.GetDlgItem(IDOK)->m_hWnd) << "the keyboard is not on " << c.first;
        EXPECT_EQ(Text(&dialog, IDOK), c.first);
        key(VK_RETURN);
        EXPECT_EQ(told, std::vector<UINT>{TMSG_UPG_BUTTON1});
        key(VK_TAB);
        EXPECT_EQ(::GetFocus(), dialog.GetDlgItem(IDCANCEL)->m_hWnd);
        key(VK_RETURN);
        EXPECT_EQ(told, (std::vector<UINT>{TMSG_UPG_BUTTON1, TMSG_UPG_BUTTON2}));
    }
    dialog.DestroyWindow();
}

TEST(UpgradeDialogs, AButtonMovedByAStateChangeLeavesNoPictureBehind) {
    // Downloading centres its one button under the bar; Downloaded moves it to the template's
    // place at the same window size. The old place must show the dialog's background again.
    platform::testing::HeadlessDisplay display;
    CDlgUpgrade dialog;
    ASSERT_TRUE(dialog.Create(IDD_UPG_PROGRESS));
    dialog.SetState(CDlgUpgrade::Downloading);
    dialog.ShowWindow(SW_SHOW);
    platform::ui::PumpPending();
    CRect old, window;
    dialog.GetDlgItem(IDCANCEL)->GetWindowRect(&old);
    dialog.GetWindowRect(&window);
    dialog.SetState(CDlgUpgrade::Downloaded);
    platform::ui::PumpPending();
    CRect now;
    dialog.GetDlgItem(IDCANCEL)->GetWindowRect(&now);
    ASSERT_NE(old, now);
    // The row through the old button's middle, from the dialog's left edge on.
    const int y = old.CenterPoint().y;
    std::vector<uint32_t> row;
    ASSERT_TRUE(platform::ui::CaptureScreen(RECT{window.left + 4, y, old.right, y + 1}, row));
    ASSERT_FALSE(row.empty());
    for (size_t x = 0; x < row.size(); ++x) ASSERT_EQ(row[x], row[0]) << "at x " << x;
    dialog.DestroyWindow();
}

// The finished update's "100 %" stands under its full bar, as every percent reading does.
TEST(UpgradeDialogs, TheFinishedUpdateShowsItsPercentUnderAFullBar) {
    platform::testing::HeadlessDisplay display;
    CDlgUpgrade dialog;
    ASSERT_TRUE(dialog.Create(IDD_UPG_PROGRESS));
    dialog.SetState(CDlgUpgrade::Updating);
    dialog.ShowWindow(SW_SHOW);
    dialog.SetProgress(100);
    dialog.SetState(CDlgUpgrade::UpdateComplete);
    dialog.UpdateWindow();
    platform::ui::PumpPending();
    CRect window, percent;
    dialog.GetWindowRect(&window);
    dialog.GetDlgItem(IDC_UPG_PERCENT)->GetWindowRect(&percent);
    // The rows between the second hint and the percent text, across the dialog's width.
    CRect hint;
    dialog.GetDlgItem(IDC_UPG_HINT2)->GetWindowRect(&hint);
    std::vector<uint32_t> band;
    ASSERT_TRUE(platform::ui::CaptureScreen(RECT{hint.left, hint.bottom, percent.right, percent.top}, band));
    ASSERT_FALSE(band.empty());
    const int width = percent.right - hint.left;
    // A full bar: one row whose every pixel from a fifth to four fifths of the way across is
    // the same colour, other than the dialog's ground at its left edge.
    const uint32_t ground = band[0];
    bool full = false;
    for (size_t y = 0; y * width < band.size() && !full; ++y) {
        const uint32_t c = band[y * width + width / 5];
        if (c == ground) continue;
        full = true;
        for (int x = width / 5; x < width * 4 / 5; ++x) full = full && band[y * width + x] == c;
    }
    EXPECT_TRUE(full) << "no bar above the percent";
    dialog.DestroyWindow();
}

TEST(UpgradeDialogs, CheckingWindowCancelsByButtonAndByClose) {
    platform::testing::HeadlessDisplay display;
    CDlgCheck check;
    std::vector<UINT> told;
    check.observer = [&](UINT m) { told.push_back(m); };
    ASSERT_TRUE(check.Create(IDD_UPG_CHECK));
    CString caption;
    check.GetWindowText(caption);
    EXPECT_STREQ(caption, "Lumora在线升级");
    EXPECT_STREQ(Text(&check, IDC_CHECK_CANCEL), "取消升级");
    check.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CHECK_CANCEL, BN_CLICKED), 0);
    check.SendMessage(WM_CLOSE, 0, 0);
    EXPECT_EQ(told, (std::vector<UINT>{TMSG_CHECK_CANCEL, TMSG_CHECK_CANCEL}));
}

TEST(UpgradeDialogs, PromptShowsTheDescriptions) {
    platform::testing::HeadlessDisplay display;
    TDlgIsUpgrade prompt;
    prompt.SetText("修复了问题\r\n新功能\r\n");
    ASSERT_TRUE(prompt.Create(IDD_UPG_PROMPT));
    CString caption;
    prompt.GetWindowText(caption);
    EXPECT_STREQ(caption, "Lumora升级");
    EXPECT_NE(std::string(Text(&prompt, IDC_UPG_DESC)).find("新功能"), std::string::npos);
    EXPECT_STREQ(Text(&prompt, IDOK), "确定");
    EXPECT_STREQ(Text(&prompt, IDCANCEL), "取消");
    prompt.DestroyWindow();
}

// Each window comes up where it covers none of the client's windows: left where it is when that
// place covers none, else beside the main window (the client's first) on the first side the screen
// has room on (right, left, below, above), centred along it, preferring a side where it covers
// none of them; centred where no side has room. The progress dialog makes room for its tallest
// state, since its states keep its top and grow it.
TEST(UpgradeDialogs, TheWindowsComeUpBesideTheClientsMainWindow) {
    platform::testing::HeadlessDisplay display;
    platform::ui::headless::SetScreenSize(1280, 1024);
    platform::ui::headless::SetWorkArea(RECT{0, 0, 1280, 1024});
    enum Side { kStays, kRight, kLeft, kBelow, kAbove };
    struct Case {
        const char* what;
        bool progress;  // the progress dialog, else the prompt
        std::vector<RECT> client;
        Side side;
    } cases[] = {
        {"no client window", false, {}, kStays},
        {"a small main window clear of the centre", false, {{0, 0, 300, 300}}, kStays},
        {"the main window centred: no side has room", false, {{160, 192, 1120, 832}}, kStays},
        {"room on the right", false, {{0, 0, 700, 600}}, kRight},
        {"room on the left only", false, {{580, 100, 1280, 700}}, kLeft},
        {"room below only", false, {{0, 0, 960, 640}}, kBelow},
        {"room above only", false, {{100, 600, 1200, 1024}}, kAbove},
        {"the buddy list on the right: below instead", false, {{0, 0, 700, 600}, {700, 0, 1000, 530}}, kBelow},
        {"the buddy list below too: the first side with room", false,
         {{0, 0, 700, 600}, {700, 0, 1000, 530}, {0, 600, 1280, 700}}, kRight},
        {"the progress dialog below", true, {{0, 0, 960, 640}}, kBelow},
        {"no room below for its tallest state", true, {{0, 0, 960, 850}}, kStays},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDlgIsUpgrade prompt;
        CDlgUpgrade progress;
        CDlgMovable& dialog = c.progress ? static_cast<CDlgMovable&>(progress) : prompt;
        // Where it comes up with no client.
        ASSERT_TRUE(dialog.Create(c.progress ? IDD_UPG_PROGRESS : IDD_UPG_PROMPT));
        CRect centred;
        dialog.GetWindowRect(&centred);
        dialog.DestroyWindow();

        dialog.clientWindows = [&] { return c.client.empty() ? ClientWindows{} : ClientWindows{c.client}; };
        ASSERT_TRUE(dialog.Create(c.progress ? IDD_UPG_PROGRESS : IDD_UPG_PROMPT));
        CRect at;
        dialog.GetWindowRect(&at);
        dialog.DestroyWindow();
        EXPECT_EQ(at.Size(), centred.Size());
        const int w = at.Width(), h = at.Height();
        const RECT main = c.client.empty() ? RECT{} : c.client.front();
        const CPoint expected = [&] {
            switch (c.side) {
                case kRight: return CPoint(main.right, (main.top + main.bottom - h) / 2);
                case kLeft: return CPoint(main.left - w, (main.top + main.bottom - h) / 2);
                case kBelow: return CPoint((main.left + main.right - w) / 2, main.bottom);
                case kAbove: return CPoint((main.left + main.right - w) / 2, main.top - h);
                default: return centred.TopLeft();
            }
        }();
        EXPECT_EQ(at.TopLeft(), expected) << "at " << at.left << "," << at.top;
    }
}

// With several clients (each ended by the upgrade, their main windows alike) the prompt stands
// beside whichever main window leaves it over none of them, on the work area: not beside the
// first client's where that puts it over the second's. Each case takes a place beside the first
// main window that covers the second, and has one place beside the second that covers no main
// window, or (the last case) none at all.
TEST(UpgradeDialogs, ThePromptComesUpClearOfEveryClientsMainWindow) {
    platform::testing::HeadlessDisplay display;
    const LONG W = 1440, H = 900;
    platform::ui::headless::SetScreenSize(W, H);
    // Its size, as it comes up with no client.
    LONG w = 0, h = 0;
    {
        TDlgIsUpgrade prompt;
        ASSERT_TRUE(prompt.Create(IDD_UPG_PROMPT));
        CRect r;
        prompt.GetWindowRect(&r);
        prompt.DestroyWindow();
        w = r.Width(), h = r.Height();
    }
    ASSERT_TRUE(w > 0 && h > 0 && 2 * w < W && 2 * h < H);
    // A panel along the top of the screen. The first client's main window leaves a strip of the
    // prompt's width on the right, its middle taken by the top of the second client's.
    const RECT work{0, 30, W, H};
    platform::ui::headless::SetWorkArea(work);
    const RECT first{0, work.top, W - w, H}, second{W - w, work.top, W, (work.top + H - h) / 2 + 10};
    const RECT secondList{W - w, second.bottom, W, H};  // the second client's buddy list
    const POINT belowSecond{W - w, second.bottom};
    struct Case {
        const char* what;
        ClientWindows clients;
        std::optional<POINT> at;  // none: centred, where it came up
    } cases[] = {
        {"two clients: below the second's main window", {{first}, {second}}, belowSecond},
        {"a third client's main window over the second's, as it opens", {{first}, {second}, {second}}, belowSecond},
        {"the second's buddy list below it: over the list rather than over a main window",
         {{first}, {second, secondList}}, belowSecond},
        {"no side has room on the work area", {{RECT{w / 2, work.top + h / 2, W - w / 2, H - h / 2}}, {work}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDlgIsUpgrade centred;
        ASSERT_TRUE(centred.Create(IDD_UPG_PROMPT));
        CRect alone;
        centred.GetWindowRect(&alone);
        centred.DestroyWindow();

        TDlgIsUpgrade prompt;
        prompt.clientWindows = [&] { return c.clients; };
        ASSERT_TRUE(prompt.Create(IDD_UPG_PROMPT));
        prompt.ShowWindow(SW_SHOW);
        CRect shown;
        prompt.GetWindowRect(&shown);
        prompt.DestroyWindow();
        const POINT want = c.at.value_or(POINT{alone.left, alone.top});
        EXPECT_EQ(shown.TopLeft(), CPoint(want))
            << "at " << shown.left << "," << shown.top << ", not " << want.x << "," << want.y;
        EXPECT_EQ(shown.Size(), alone.Size());
        if (!c.at) continue;
        RECT overlap{};
        for (const std::vector<RECT>& client : c.clients)
            EXPECT_FALSE(IntersectRect(&overlap, &shown, &client.front()))
                << "over a main window at " << client.front().left << "," << client.front().top;
        EXPECT_TRUE(shown.left >= work.left && shown.top >= work.top && shown.right <= work.right &&
                    shown.bottom <= work.bottom);
    }
}

}  // namespace
}  // namespace upgrade
