// The trade platforms' windows against the real engine of a signed-in account on the local
// services, with the services' demo platforms (six classes, 25 platforms in the third), a
// recording opener and scripted message boxes.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "outside/services/platform_stand_in.h"
#include "platform/ui/shellapi.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/platform_mgr.h"
#include "promodesk/pages/testing/page_fixture.h"
#include "promodesk/workspace/list_records.h"
#include "promodesk/workspace/list_row.h"
#include "veneer/msgbox.h"

namespace promodesk::testing {

class PlatformBed : public PageFixture {
protected:
    // Class positions of the demo: 综合平台, 行业平台, B2B商贸平台 (25), 博客, 论坛平台, 博客平台.
    enum { kGeneral = 0, kIndustry = 1, kTrade = 2, kBlog = 3, kForum = 4, kBlogs = 5 };

    void SetUp() override {
        PageFixture::SetUp();
        services::AddDemoPlatforms(env.Server());
        engine = std::make_unique<SignedInEngine>(env, 3);
        platform::ui::testing::SetShellLaunchHook(
            [this](const std::string&, const std::vector<std::string>& args) { opened.push_back(args.empty() ? "" : args.back()); });
        veneer::testing::ScriptVnrMessageBox([this](const veneer::testing::MsgBoxRequest& r) {
            boxes.push_back(r.text);
            if (onBox) onBox();
            return VNR_MSGBOX_OK;
        });
    }
    void TearDown() override {
        TDlgPlaformAccount::SetOpenHook(nullptr);
        T2_bsm_DlgSync::SetMenuHook(nullptr);
        window.reset();
        veneer::testing::ScriptVnrMessageBox(nullptr);
        platform::ui::testing::SetShellLaunchHook(nullptr);
        engine.reset();
        PageFixture::TearDown();
    }

    // Opens the management window and waits for the tree and the first class's page.
    void Open() {
        window = std::make_unique<T2_Mgr_Child>();
        ASSERT_TRUE(window->CreateManager(host->m_hWnd));
        mgr = window->Manager();
        ASSERT_NE(mgr, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return mgr->Classes().size() == 6 && !mgr->Pending() && mgr->Total() > 0; }));
    }
    // Chooses class `index` under `branch` as a click does (the tree's selection change) and
    // waits for its page.
    void Choose(int branch, int index) {
        mgr->Tree().SelectItem(mgr->ClassItem(branch, index));
        ASSERT_TRUE(PumpUntil([&] { return !mgr->Pending(); }));
        Settle();
    }
    void Press(veneer::TCtrl& button) { mgr->OnTLButtonClick(0, reinterpret_cast<LONG_PTR>(&button)); }
    void Tick(int row, bool on) {
        mgr->OnMessage(TLM_CHECKCHANGE, (T2_bsm_DlgSync::COL_SELECT << 16) | (on ? 1 : 0),
                       reinterpret_cast<LPARAM>(mgr->List().GetItem(row)), nullptr);
    }
    void RowButton(int row, int button) {
        mgr->OnMessage(TLM_BTNCLICK, (static_cast<WPARAM>(row) << 16) | static_cast<WPARAM>(button),
                       reinterpret_cast<LPARAM>(mgr->List().GetItem(row)), nullptr);
    }
    std::string Cell(int row, int col) {
        CString text;
        mgr->List().GetItemText(row, col, text);
        return static_cast<const char*>(text);
    }
    std::string TreeText(int branch, int index) {
        return static_cast<const char*>(mgr->Tree().GetItemText(mgr->ClassItem(branch, index)));
    }
    int ClassId(int index) const { return mgr->Classes()[static_cast<size_t>(index)].cid; }
    static void Settle() {
        for (int i = 0; i < 200 && platform::ui::PumpPending() > 0; ++i) {
        }
    }

    std::unique_ptr<SignedInEngine> engine;
    std::unique_ptr<T2_Mgr_Child> window;
    T2_bsm_DlgSync* mgr = nullptr;
    std::vector<std::string> opened;
    std::vector<std::string> boxes;
    std::function<void()> onBox;
};

}  // namespace promodesk::testing
