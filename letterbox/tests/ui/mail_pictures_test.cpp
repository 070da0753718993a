// Every window letterbox makes from its templates, opened on the skin tree the product ships as
// its owner opens it, finds every picture it asks for: a name the code uses and the skin
// generator does not draw shows here by its name and its window.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "letterbox/testing/manager_fixture.h"
#include "letterbox/ui/addr_book.h"
#include "letterbox/ui/composer.h"
#include "letterbox/ui/contact_dialogs.h"
#include "platform/ui/dialog_template_ids.h"
#include "platform/ui/headless.h"
#include "veneer/skin_misses.h"
#include "veneer/testing/product_skins.h"
#include "veneer/testing/test_pictures.h"

namespace letterbox {
namespace {

class MailPicturesTest : public testing::ManagerFixture {
protected:
    void SetUp() override {
        ManagerFixture::SetUp();
        if (HasFatalFailure()) return;
        // The configuration's folder is the program folder: the product's skins go beside it.
        ASSERT_TRUE(veneer::testing::LinkProductSkins(config_.File(""))) << "no product skin tree beside libveneer";
    }
    void TearDown() override {
        veneer::ClearMissedSkinPictures();
        ManagerFixture::TearDown();
    }
    void Settle() {
        Quiet();
        platform::ui::PumpPending();
    }
    veneer::testing::ScopedGdiplus gdiplus_;
};

// The ids come from the registry: a template added later without a way to open it here fails by
// its id. The address book and its two dialogs are registered by letterbox too (the address-book
// plug-in shows them with letterbox's classes); they are opened as the letterbox variant.
TEST_F(MailPicturesTest, EveryRegisteredMailTemplateOpensWithAllItsPictures) {
    static const char moduleTag = 0;
    const HINSTANCE module = reinterpret_cast<HINSTANCE>(const_cast<char*>(&moduleTag));
    RegisterTemplates(module);
    const std::vector<UINT> ids = platform::ui::RegisteredDialogTemplateIds(module);
    for (UINT id : ids) platform::ui::UnregisterDialogTemplate(id, module);
    RegisterTemplates(nullptr);  // as the fixture had them: shared, and letterbox's module the shared one
    ASSERT_FALSE(ids.empty());

    ScriptTaskPage(1, 3, 0);
    veneer::ClearMissedSkinPictures();
    TDlgMail& w = Open();
    const bool managerOpen = Until([&] { return w.List().GetItemCount() == 3; });
    Settle();

    const std::map<UINT, std::pair<const char*, std::function<bool()>>> openers = {
        {IDD_MAIL, {"mail manager", [&] { return managerOpen && w.IsWindowVisible(); }}},
        {IDD_NEW_MAIL, {"composer", [&] {
             w.ShowComposer(0);
             Settle();
             const bool shown = w.Composer() && w.Composer()->IsWindowVisible();
             if (shown) w.Composer()->ShowWindow(SW_HIDE);  // off the manager's list for the next click
             return shown;
         }}},
        {IDD_MAIL_STATUS, {"report", [&] {
             // The first row's statistics cell, clicked.
             THyperLink* cell = w.List().CellAt(0, 6);
             if (!cell) return false;
             CRect rc;
             cell->GetWindowRect(&rc);
             w.ScreenToClient(&rc);
             display.clock.Advance(1000);
             platform::ui::headless::Click(w.m_hWnd, rc.CenterPoint().x, rc.CenterPoint().y);
             Until([&] { return w.Report() != nullptr; });
             Settle();
             return w.Report() && w.Report()->IsWindowVisible();
         }}},
        {IDD_PROGRESS, {"mailing progress", [&] {
             TDlgProgress progress;
             if (!progress.Create(IDD_PROGRESS, nullptr)) return false;
             progress.ShowWindow(SW_SHOW);
             Settle();
             return progress.DestroyWindow() != FALSE;
         }}},
        {IDD_ADDR_BOOK, {"address book", [&] {
             TDlgAddrBook book;
             if (!book.Create(IDD_ADDR_BOOK, nullptr)) return false;
             book.ShowWindow(SW_SHOW);
             Settle();
             return book.DestroyWindow() != FALSE;
         }}},
        {IDD_ADD_USER, {"contact dialog", [&] {
             TDlgAddrBook book;
             if (!book.Create(IDD_ADDR_BOOK, nullptr)) return false;
             book.ShowContactDlg(1);
             Settle();
             const bool shown = book.ContactDialog() && book.ContactDialog()->IsWindowVisible();
             book.DestroyWindow();
             return shown;
         }}},
        {IDD_UPDATE_NAME, {"group name", [&] {
             TDlgUpdateName dlg;
             if (!dlg.Create(IDD_UPDATE_NAME, nullptr)) return false;
             dlg.ShowWindow(SW_SHOW);
             Settle();
             return dlg.DestroyWindow() != FALSE;
         }}},
    };

    std::string faults;
    for (UINT id : ids) {
        auto it = openers.find(id);
        if (it == openers.end()) {
            faults += "\n  template " + std::to_string(id) + ": registered, but this test cannot open it";
            continue;
        }
        if (id != IDD_MAIL) veneer::ClearMissedSkinPictures();  // the manager's were gathered as it opened
        if (!it->second.second()) faults += "\n  " + std::string(it->second.first) + ": did not open";
        Settle();
        for (const std::string& name : veneer::MissedSkinPictures())
            faults += "\n  " + std::string(it->second.first) + " (template " + std::to_string(id) + ") asked for skins/" + name;
    }
    EXPECT_TRUE(faults.empty()) << "letterbox's windows and the pictures the skin lacks:" << faults;
}

}  // namespace
}  // namespace letterbox
