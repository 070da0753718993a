// The main window's key hook with registered editors, fed with injected keys: the editing keys
// run once per press through the key procedure, a typed '.' stays a character, a lone key-up
// does nothing, and Enter outside the editors reaches the main window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ui/clipboard.h"
#include "platform/ui/keys.h"
#include "promodesk/plugin/main_window.h"
#include "promodesk/pages/brand_panels.h"
#include "promodesk/plugin/main_window_hook.h"
#include "promodesk/plugin/testing/window_fixture.h"

namespace promodesk {
namespace {

class RecordingMain : public TDlgMarketing {
public:
    void OnOK() override { ++oks; }
    int oks = 0;
};

void PutClipboardText(const char* text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    const size_t n = std::strlen(text) + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, n);
    std::memcpy(GlobalLock(block), text, n);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
}

// A hook installed before the main window's: it sees what the main window's hook passes on.
struct Passed {
    int code;
    UINT message;
    WPARAM key;
};
std::vector<Passed>& PassedOn() {
    static std::vector<Passed> passed;
    return passed;
}
LRESULT CALLBACK RecordingHook(int code, WPARAM wParam, LPARAM lParam) {
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    if (wParam == PM_REMOVE && msg) PassedOn().push_back({code, msg->message, msg->wParam});
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

class MainWindowHookTest : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        recording = SetWindowsHookExA(WH_GETMESSAGE, &RecordingHook, nullptr, GetCurrentThreadId());
        ASSERT_TRUE(main.CreateMain());
        main.ShowWindow(SW_SHOW);
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(editors[i].Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(10 + 200 * i, 40, 200 + 200 * i, 200),
                                          &main, 4027 + i));
            // Above the main window's own children (the application bars cover this band).
            editors[i].SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            ASSERT_TRUE(editors[i].Navigate("about:blank"));
            ASSERT_TRUE(platform::ui::PumpUntil([&] { return editors[i].GetReadyState() == 4; }));
            SetHtmlEditSlot(i + 1, &editors[i]);
        }
    }
    void TearDown() override {
        for (int slot = 1; slot <= kHtmlEditSlots; ++slot) SetHtmlEditSlot(slot, nullptr);
        for (auto& e : editors)
            if (e.m_hWnd) e.DestroyWindow();
        if (main.m_hWnd) main.DestroyWindow();
        UnhookWindowsHookEx(recording);
        PassedOn().clear();
        WindowFixture::TearDown();
    }
    void Load(veneer::CHtmlEditCtrl2& editor, const char* html) {
        ASSERT_EQ(editor.SetDocumentHTML(html), S_OK);
        ASSERT_EQ(editor.SetDesignMode(1), 1);
    }
    static std::string Text(veneer::CHtmlEditCtrl2& editor) {
        CString body;
        editor.GetDocumentBody(body, 1);
        return static_cast<const char*>(body);
    }
    static void Keys(bool ctrl, std::initializer_list<std::pair<bool, UINT>> strokes) {
        namespace hl = platform::ui::headless;
        if (ctrl) hl::KeyDown(VK_CONTROL);
        for (auto [down, vk] : strokes) down ? hl::KeyDown(vk) : hl::KeyUp(vk);
        if (ctrl) hl::KeyUp(VK_CONTROL);
        platform::ui::PumpPending();
    }

    // Whether a key message of `key` reached the next hook unchanged.
    static bool ReachedUnchanged(UINT message, WPARAM key) {
        for (const Passed& p : PassedOn())
            if (p.code >= 0 && p.message == message && p.key == key) return true;
        return false;
    }

    HHOOK recording = nullptr;
    RecordingMain main;
    veneer::CHtmlEditCtrl2 editors[3];
};

TEST_F(MainWindowHookTest, EditingKeysOfEverySlotRunOncePerPress) {
    for (int slot = 1; slot <= 3; ++slot) {
        SCOPED_TRACE(slot);
        veneer::CHtmlEditCtrl2& editor = editors[slot - 1];
        editor.SetFocus();

        // Ctrl+V down and up pastes once (the control's own shortcut does not run as well).
        Load(editor, "<p>ab</p>");
        PutClipboardText("P");
        editor.SelectAll();
        PassedOn().clear();
        Keys(true, {{true, 'V'}, {false, 'V'}});
        EXPECT_EQ(Text(editor), "P");
        EXPECT_FALSE(ReachedUnchanged(WM_KEYDOWN, 'V'));  // taken and emptied
        EXPECT_FALSE(ReachedUnchanged(WM_KEYUP, 'V'));

        // A lone key-up does nothing, and the next press still acts on its key-down.
        Keys(true, {{false, 'V'}});
        EXPECT_EQ(Text(editor), "P");
        editor.SelectAll();
        Keys(true, {{true, 'V'}});
        EXPECT_EQ(Text(editor), "P");
        Keys(true, {{false, 'V'}});

        // Delete deletes one character per press.
        Load(editor, "<p>abc</p>");
        editor.MoveCursorPosition(veneer::CHtmlEditCtrl2::MoveToStart);
        Keys(false, {{true, VK_DELETE}, {false, VK_DELETE}});
        EXPECT_EQ(Text(editor), "bc");

        // A typed '.' is text, never Delete (46).
        PassedOn().clear();
        platform::ui::headless::Type(".");
        platform::ui::PumpPending();
        EXPECT_EQ(Text(editor), ".bc");
        EXPECT_TRUE(ReachedUnchanged(WM_CHAR, '.'));
        EXPECT_EQ(main.oks, 0);
    }
}

TEST_F(MainWindowHookTest, EnterGoesToTheEditorInsideItAndToTheMainWindowElsewhere) {
    Load(editors[0], "<p>ab</p>");
    editors[0].SetFocus();
    editors[0].MoveCursorPosition(veneer::CHtmlEditCtrl2::MoveToEnd);
    CString before, after;
    editors[0].GetDocumentBody(before, 0);
    Keys(false, {{true, VK_RETURN}, {false, VK_RETURN}});
    EXPECT_EQ(main.oks, 0);
    editors[0].GetDocumentBody(after, 0);
    EXPECT_NE(std::string(before), std::string(after));  // the editor made a new paragraph

    main.SetFocus();
    Keys(false, {{true, VK_RETURN}, {false, VK_RETURN}});
    EXPECT_EQ(main.oks, 1);

    // An editor that is not registered gets nothing from the hook.
    SetHtmlEditSlot(1, nullptr);
    Load(editors[0], "<p>abc</p>");
    editors[0].SetFocus();
    editors[0].MoveCursorPosition(veneer::CHtmlEditCtrl2::MoveToStart);
    Keys(false, {{true, VK_DELETE}, {false, VK_DELETE}});
    EXPECT_EQ(Text(editors[0]), "bc");  // the control's own Delete, once
}

// The news release window that the news panel opens puts its editor into slot 2 while it
// exists, so an editing key typed into it runs through the hook once per press.
TEST_F(MainWindowHookTest, TheNewsReleaseEditorFillsSlotTwoWhileItExists) {
    SetHtmlEditSlot(2, nullptr);
    main.ShowPage(3);
    TDlgBrandPnl& news = main.BrandPanel();
    ASSERT_NE(news.m_hWnd, nullptr);
    ASSERT_EQ(news.ShowReleaseWindow(), 1);
    T_DlgRel& release = news.ReleaseWindow();
    veneer::CHtmlEditCtrl2& editor = release.Editor().editor;
    EXPECT_EQ(GetHtmlEditSlot(2), &editor);
    // A blank page of its own: this program folder has no editor pages.
    ASSERT_TRUE(editor.Navigate("about:blank"));
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return editor.GetReadyState() == 4; }));
    Load(editor, "<p>ab</p>");
    editor.SetFocus();
    PutClipboardText("P");
    editor.SelectAll();
    PassedOn().clear();
    Keys(true, {{true, 'V'}, {false, 'V'}});
    EXPECT_EQ(Text(editor), "P");
    EXPECT_FALSE(ReachedUnchanged(WM_KEYDOWN, 'V'));  // the hook gave it to the editor

    release.DestroyWindow();
    EXPECT_EQ(GetHtmlEditSlot(2), nullptr);
}

TEST_F(MainWindowHookTest, SlotsOutsideOneToThreeAreIgnored) {
    EXPECT_EQ(GetHtmlEditSlot(0), nullptr);
    EXPECT_EQ(GetHtmlEditSlot(4), nullptr);
    SetHtmlEditSlot(7, &editors[1]);
    EXPECT_EQ(GetHtmlEditSlot(2), &editors[1]);
    EXPECT_EQ(HookProc(0, PM_REMOVE, 0), 0);
}

}  // namespace
}  // namespace promodesk
