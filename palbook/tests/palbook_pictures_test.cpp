// The buddy list's own windows (the main window, its friend list, the menus and the quick
// search's drop-down, the new-message notifier and the history viewer) opened on the skin tree
// the product ships, as the main window opens them, find every picture they ask for. The contact
// dialogs have their own check (palbook/dialogs/tests/contact_pictures_test.cpp).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "palbook/dialogs/edit_name.h"
#include "palbook/history/history_viewer.h"
#include "palbook/history/notifier.h"
#include "palbook/listwnd/friend_panel_wnd.h"
#include "palbook/listwnd/popups.h"
#include "palbook/listwnd/templates.h"
#include "palbook/tests/client_fixture.h"
#include "platform/ui/dialog_template_ids.h"
#include "platform/ui/headless.h"
#include "platform/ui/input.h"
#include "veneer/skin_misses.h"
#include "veneer/testing/test_pictures.h"

namespace palbook {
namespace {

class PalbookPicturesTest : public testing::PalbookClientTest {
protected:
    bool MakeAtStart() override { return false; }
    void SetUp() override {
        PalbookClientTest::SetUp();
        if (HasFatalFailure()) return;
        RegisterContactTemplates(nullptr);
        listwnd::RegisterListTemplates(nullptr);
        // The product's parts where they make windows: the list's menus and drop-down, the
        // notifier; the history viewer is the product's already.
        parts.makeDropDown = [this] {
            auto made = std::make_unique<listwnd::TDlgFrdPnl>();
            dropDown = made.get();
            return made;
        };
        parts.makeMenu = [](const std::string& name) { return std::make_unique<listwnd::TDlgMenu>(name); };
        parts.makeNotifier = [] { return std::make_unique<history::NotifierPart>(); };
        veneer::ClearMissedSkinPictures();
    }
    void TearDown() override {
        veneer::ClearMissedSkinPictures();
        PalbookClientTest::TearDown();
    }

    listwnd::TFriendPanel* Panel() { return dynamic_cast<listwnd::TFriendPanel*>(plugin->Panel()); }
    listwnd::TDlgFrdList* List() { return Panel() && Panel()->Container() ? Panel()->Container()->List() : nullptr; }
    void TypeText(const std::string& text) {
        const CRect rc = Window().SearchEdit().GetRect();
        Click(OnScreen(Window(), CRect(rc.left + 10, rc.top, rc.left + 50, rc.bottom)));
        HWND typing = ::GetFocus();
        if (!typing) return;
        ::SetWindowTextA(typing, "");
        if (dropDown) dropDown->Clear();
        platform::ui::input::Text(text);
    }

    listwnd::TDlgFrdPnl* dropDown = nullptr;
    veneer::testing::ScopedGdiplus gdiplus_;
};

// The ids come from the registry, under a handle of the test's own: a template the buddy list
// registers later without a way to open it here fails by its id.
TEST_F(PalbookPicturesTest, EveryRegisteredBuddyListTemplateOpensWithAllItsPictures) {
    static const char moduleTag = 0;
    const HINSTANCE module = reinterpret_cast<HINSTANCE>(const_cast<char*>(&moduleTag));
    TDlgZOVA::RegisterTemplate(module);
    listwnd::RegisterListTemplates(module);
    history::RegisterNotifierTemplate(module);
    history::RegisterHistoryTemplates(module);
    // The list's popup and the notifier share an id in different modules; here each is one entry.
    const std::vector<UINT> ids = platform::ui::RegisteredDialogTemplateIds(module);
    for (UINT id : ids) platform::ui::UnregisterDialogTemplate(id, module);
    ASSERT_FALSE(ids.empty());

    std::string faults;
    std::set<UINT> opened;
    auto read = [&](const std::string& what, std::initializer_list<UINT> templates) {
        for (const std::string& name : veneer::MissedSkinPictures()) faults += "\n  " + what + " asked for skins/" + name;
        veneer::ClearMissedSkinPictures();
        opened.insert(templates);
    };

    // The main window with the friend list in it, past the list's deferred first load.
    veneer::ClearMissedSkinPictures();
    plugin = std::make_unique<RecordingPlugin>(&handle, &calls, true, &parts, listwnd::MakeFriendPanel());
    ASSERT_NE(Panel(), nullptr);
    auto rowShown = [&] { return List() && List()->FriendRow(b) && List()->FriendRow(b)->IsVisible(); };
    for (int i = 0; i < 200 && !rowShown(); ++i) Advance(50);
    const bool loaded = rowShown();
    if (!loaded) faults += "\n  the friend list never showed its friend";
    Advance(100);
    read("the main window and its friend list", {IDD_DLG_ZOVA, listwnd::IDD_DLG_FRDSPNL, listwnd::IDD_DLG_FRDLIST});

    // A friend's menu, right-clicked on the friend's row.
    if (loaded) {
        CRect place = List()->FriendRow(b)->GetRect();
        List()->ClientToScreen(&place);
        Window().ScreenToClient(&place);
        platform::ui::headless::RightClick(Window().m_hWnd, place.left + 60, place.CenterPoint().y);
        Advance(100);
        bool shown = false;
        for (const auto& [name, menu] : Window().Menus()) {
            auto* real = dynamic_cast<listwnd::TDlgMenu*>(menu.get());
            shown |= real && real->IsWindowVisible();
        }
        if (!shown) faults += "\n  the friend's menu did not show";
        // Closed as the main window closes a menu it no longer shows, off the search edit.
        for (const auto& [name, menu] : Window().Menus()) menu->HideWnd();
        Advance(100);
    }
    // The quick search's drop-down, typed into as the user types (the first text after the
    // caption was set goes unanswered).
    TypeText("x");
    for (int i = 0; i < 30; ++i) Advance(100);
    TypeText("伯");
    for (int i = 0; i < 100 && !(dropDown && dropDown->IsWindowVisible()); ++i) Advance(100);
    if (!dropDown || !dropDown->IsWindowVisible()) faults += "\n  the search's drop-down did not show";
    read("the list's menu and drop-down", {listwnd::IDD_DLG_POPUP});

    // The new-message notifier with a friend's message waiting.
    TDlgZOVA::ChildNotifyProc(590853, static_cast<WPARAM>(b), 0, Window().Palaver(), &Window());
    platform::ui::PumpUntil([&] { return Window().PendingCount() == 1; });
    SetCursorPos(1250, 1000);
    Window().PostMessage(WM_ZOVA_APMCALL_SHOW, 0, 0);
    auto* notifier = dynamic_cast<history::NotifierPart*>(Window().Notifier());
    if (!platform::ui::PumpUntil([&] { return notifier && notifier->Window() && notifier->Window()->IsWindowVisible(); }))
        faults += "\n  the notifier did not show";
    Advance(100);
    read("the notifier", {history::IDD_DLG_NTF});

    // The history viewer, pressed open, with its contact picker and group sections.
    Click(OnScreen(Window(), Window().HistoryButton().GetRect()));
    auto* viewer = dynamic_cast<history::HistoryPart*>(Window().HistoryDialog());
    if (!viewer || !viewer->Window() || !viewer->Window()->IsWindowVisible()) faults += "\n  the history viewer did not show";
    Advance(200);
    read("the history viewer", {history::IDD_DLG_HISTORY, history::IDD_DLG_FRD, history::IDD_DLG_GROUP});

    for (UINT id : ids)
        if (!opened.count(id)) faults += "\n  template " + std::to_string(id) + ": registered, but this test cannot open it";
    EXPECT_TRUE(faults.empty()) << "the buddy list's windows and the pictures the skin lacks:" << faults;
}

}  // namespace
}  // namespace palbook
