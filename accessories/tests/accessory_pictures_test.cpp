// The accessory plug-ins' windows (the emoticon picker, the status button and its list, the
// file-transfer list and its rows), loaded through keelson from a program folder that holds the
// product's skin tree and opened as the chat window and the buddy list open them, find every
// picture they ask for.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "accessories/ferryboard/ferryboard_plugin.h"
#include "accessories/presence/presence_plugin.h"
#include "accessories/smileys/smileys_plugin.h"
#include "interfaces/keelson/keelson.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/dialog_template_ids.h"
#include "platform/ui/headless.h"
#include "platform/ui/window.h"
#include "veneer/skin_misses.h"
#include "veneer/testing/product_skins.h"
#include "veneer/testing/tdialog_fixture.h"
#include "veneer/testing/test_pictures.h"

namespace {

namespace fs = std::filesystem;

class AccessoryPicturesTest : public veneer::testing::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        ASSERT_TRUE(veneer::testing::LinkProductSkins(folder.Path())) << "no product skin tree beside libveneer";
        for (const char* module : {"smileys.so", "presence.so", "ferryboard.so"})
            fs::create_symlink(fs::path(ACCESSORIES_PROGRAM_DIR) / module, fs::path(folder.Path()) / module);
        veneer::ClearMissedSkinPictures();
    }
    void TearDown() override {
        for (_HPLUGIN* h : plugins)
            if (h) FrmReleasePlugin(h);
        Settle();
        FrmUnloadModules();
        veneer::ClearMissedSkinPictures();
    }
    _HPLUGIN* Create(const char* module, const char* cls, CWnd& parent) {
        _HPLUGIN* h = FrmCreatePlugin(module, cls, "", parent.GetSafeHwnd());
        plugins.push_back(h);
        return h;
    }

    platform::testing::ScopedProgramFolder folder;
    veneer::testing::ScopedGdiplus gdiplus_;
    std::vector<_HPLUGIN*> plugins;
};

// The modules register their templates under the program's handle as they load: the ids new
// after loading are theirs, so a template an accessory adds later without a way to open it here
// fails by its id.
TEST_F(AccessoryPicturesTest, EveryRegisteredAccessoryTemplateOpensWithAllItsPictures) {
    const std::vector<UINT> before = platform::ui::RegisteredDialogTemplateIds(AfxGetInstanceHandle());
    auto dialog = MakeDialog();
    std::string faults;
    std::set<UINT> opened;
    auto read = [&](const std::string& what, std::initializer_list<UINT> templates) {
        Advance(100);
        for (const std::string& name : veneer::MissedSkinPictures()) faults += "\n  " + what + " asked for skins/" + name;
        veneer::ClearMissedSkinPictures();
        opened.insert(templates);
    };

    // The emoticon picker, placed by the chat window.
    if (_HPLUGIN* smileys = Create("smileys", "TExpress", *dialog)) {
        FrmCallPlugin(smileys, "onposition", "400;700");
        if (!smileys->hWnd || !::IsWindowVisible(smileys->hWnd)) faults += "\n  the emoticon picker did not show";
    } else {
        faults += "\n  smileys did not load";
    }
    read("the emoticon picker", {kExpressTemplate, kExpPnlTemplate});

    // The status button, pressed open to its list.
    if (_HPLUGIN* presence = Create("presence", "TUStatus", *dialog)) {
        FrmCallPlugin(presence, "onposition", "10;10");
        Settle();
        if (presence->hWnd) platform::ui::headless::Click(presence->hWnd, 4, 6);
        Settle();
        // The list: the popup that clips its siblings.
        bool listed = false;
        for (HWND h : platform::ui::ThreadWindows(GetCurrentThreadId()))
            listed |= h != dialog->GetSafeHwnd() && ::IsWindowVisible(h) &&
                      (static_cast<DWORD>(::GetWindowLongA(h, GWL_STYLE)) & (WS_POPUP | WS_CLIPSIBLINGS)) ==
                          (WS_POPUP | WS_CLIPSIBLINGS);
        if (!listed) faults += "\n  the status list did not show";
    } else {
        faults += "\n  presence did not load";
    }
    read("the status button and its list", {kUsButtonTemplate, kUsListTemplate});

    // The transfer list with a row each way.
    if (_HPLUGIN* list = Create("ferryboard", "TTsfList", *dialog)) {
        FrmCallPlugin(list, "onsize", "0;0;480");
        FrmCallPlugin(list, "onadd", "/tmp/sent.txt;1;r1");
        FrmCallPlugin(list, "onadd", "/tmp/received.txt;0;r2");
        int rows = -1;
        FrmCallPlugin(list, "count", "");
        FrmGetInt(list, "rows", &rows);
        if (rows != 2) faults += "\n  the transfer list shows " + std::to_string(rows) + " rows, not 2";
    } else {
        faults += "\n  ferryboard did not load";
    }
    read("the transfer list and its rows", {kTsfListTemplate, kTsfItemTemplate});

    const std::set<UINT> old(before.begin(), before.end());
    for (UINT id : platform::ui::RegisteredDialogTemplateIds(AfxGetInstanceHandle()))
        if (!old.count(id) && !opened.count(id))
            faults += "\n  template " + std::to_string(id) + ": registered, but this test cannot open it";
    EXPECT_TRUE(faults.empty()) << "the accessories' windows and the pictures the skin lacks:" << faults;
}

}  // namespace
