// The watchdog's windows (the two manager instances, the screenshot tool shown by its command)
// opened on the skin tree the product ships, as the program opens them, find every picture they
// ask for.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/afx/msgbox.h"
#include "platform/afx/winapp.h"
#include "platform/ui/dialog_template_ids.h"
#include "programs/warden/dlg_mgr.h"
#include "programs/warden/scrnshot_dlg.h"
#include "programs/warden/tests/warden_fixture.h"
#include "veneer/skin_misses.h"
#include "veneer/testing/product_skins.h"
#include "veneer/testing/test_pictures.h"

namespace warden {
namespace {

class WardenPicturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(veneer::testing::LinkProductSkins(folder.Path())) << "no product skin tree beside libveneer";
        platform::ui::testing::ScriptMessageBox([](const platform::ui::testing::MessageBoxRequest&) { return IDOK; });
        veneer::ClearMissedSkinPictures();
    }
    void TearDown() override {
        working.reset();
        hidden.reset();
        context.reset();
        platform::ui::testing::ScriptMessageBox(nullptr);
        veneer::ClearMissedSkinPictures();
    }
    void Settle() {
        for (int i = 0; i < 5; ++i) {
            display.clock.Advance(100);
            for (int k = 0; k < 20 && runtime.Pump() > 0; ++k) {
            }
        }
    }

    platform::testing::HeadlessDisplay display;
    corekit::testing::ScopedRuntime runtime;
    platform::testing::ScopedProgramFolder folder;
    veneer::testing::ScopedGdiplus gdiplus_;
    testing::UdpPeer peer;
    std::unique_ptr<WardenContext> context;
    std::unique_ptr<TDlgMgr> hidden, working;
};

// The ids come from the registry, under a handle of the test's own: a template the watchdog
// registers later without a way to open it here fails by its id.
TEST_F(WardenPicturesTest, EveryRegisteredWardenTemplateOpensWithAllItsPictures) {
    static const char moduleTag = 0;
    const HINSTANCE module = reinterpret_cast<HINSTANCE>(const_cast<char*>(&moduleTag));
    RegisterWardenTemplates(module);
    const std::vector<UINT> ids = platform::ui::RegisteredDialogTemplateIds(module);
    for (UINT id : ids) platform::ui::UnregisterDialogTemplate(id, module);
    ASSERT_FALSE(ids.empty());
    RegisterWardenTemplates(AfxGetResourceHandle());

    std::string faults;
    std::set<UINT> opened;
    auto read = [&](const std::string& what, std::initializer_list<UINT> templates) {
        Settle();
        for (const std::string& name : veneer::MissedSkinPictures()) faults += "\n  " + what + " asked for skins/" + name;
        veneer::ClearMissedSkinPictures();
        opened.insert(templates);
    };

    // Both manager instances, as the program makes them; the hidden one makes the tool.
    WardenOptions options;
    options.heartbeatPort = 0;
    options.commandPort = 0;
    options.mgrMsgBox = 1;
    options.listName = testing::UniqueName("map");
    options.listMutex = testing::UniqueName("mutex");
    context = std::make_unique<WardenContext>(options);
    hidden = std::make_unique<TDlgMgr>(nullptr, 0, *context);
    working = std::make_unique<TDlgMgr>(hidden.get(), 1, *context);
    if (!hidden->Create(IDD_MGR, nullptr) || !working->Create(IDD_MGR, hidden.get()))
        faults += "\n  the manager did not open";
    read("the manager", {IDD_MGR});

    // The screenshot tool, shown by its command as a client's screenshot button sends it.
    TDlgScrnShot* tool = context->shot.get();
    if (tool && tool->CommandPort() != 0) {
        const std::string command("ctrl_shift_a\0", 13);
        peer.SendRaw(tool->CommandPort(), command.data(), command.size());
        if (!platform::ui::PumpUntil([&] { return ::IsWindowVisible(tool->GetSafeHwnd()) != FALSE; }, 5000))
            faults += "\n  the screenshot tool did not show";
    } else {
        faults += "\n  the manager made no screenshot tool";
    }
    read("the screenshot tool", {IDD_SCRNSHOT});

    for (UINT id : ids)
        if (!opened.count(id)) faults += "\n  template " + std::to_string(id) + ": registered, but this test cannot open it";
    EXPECT_TRUE(faults.empty()) << "the watchdog's windows and the pictures the skin lacks:" << faults;
}

}  // namespace
}  // namespace warden
