// The main program's own windows (the sign-in window and the main window) opened on the skin
// tree the product ships, as the program opens them, find every picture they ask for.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "outside/lmr/login_dialog.h"
#include "outside/lmr/main_window.h"
#include "outside/lmr/tests/lmr_fixture.h"
#include "platform/ui/dialog_template_ids.h"
#include "veneer/skin_misses.h"

namespace lmr {
namespace {

class HostPicturesTest : public testing::HostFixture {
protected:
    void TearDown() override {
        veneer::ClearMissedSkinPictures();
        HostFixture::TearDown();
    }
};

// The host registers its templates under the program's handle as it starts, where veneer's own
// already are: the ids new after the start are the host's, so a window it adds later without a
// way to open it here fails by its id.
TEST_F(HostPicturesTest, EveryRegisteredHostTemplateOpensWithAllItsPictures) {
    const std::vector<UINT> before = platform::ui::RegisteredDialogTemplateIds(AfxGetInstanceHandle());
    std::string faults;
    std::set<UINT> opened;
    auto read = [&](const std::string& what, std::initializer_list<UINT> templates) {
        for (int i = 0; i < 5; ++i) {
            display.clock.Advance(100);
            Settle();
        }
        for (const std::string& name : veneer::MissedSkinPictures()) faults += "\n  " + what + " asked for skins/" + name;
        veneer::ClearMissedSkinPictures();
        opened.insert(templates);
    };

    // No account given: the sign-in window waits for one.
    veneer::ClearMissedSkinPictures();
    StartHost(MakeOptions(nullptr, nullptr));
    if (!host->SignInWindow() || !host->SignInWindow()->IsWindowVisible()) faults += "\n  the sign-in window did not show";
    read("the sign-in window", {IDD_LMR_LOGIN});
    const std::vector<UINT> registered = platform::ui::RegisteredDialogTemplateIds(AfxGetInstanceHandle());
    host.reset();
    Settle();
    veneer::ClearMissedSkinPictures();

    // Signed in: the main window.
    StartHost(MakeOptions("zhangwei", "demo1234"));
    if (!host->MainWindow() || !host->MainWindow()->IsWindowVisible()) faults += "\n  the main window did not show";
    read("the main window", {IDD_LMR_MAIN});

    const std::set<UINT> old(before.begin(), before.end());
    for (UINT id : registered)
        if (!old.count(id) && !opened.count(id))
            faults += "\n  template " + std::to_string(id) + ": registered, but this test cannot open it";
    EXPECT_TRUE(faults.empty()) << "the main program's windows and the pictures the skin lacks:" << faults;
}

}  // namespace
}  // namespace lmr
