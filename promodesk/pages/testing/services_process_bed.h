// The marketing window against the services program in a process of its own, which a test
// freezes, resumes, kills and starts again by its id: what a user sees when the services hang or
// die half way. The account is zhangwei of the demo data, signed in as the host signs in.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "outside/services/product_service.h"
#include "outside/services/server.h"
#include "outside/services/testing/services_process.h"
#include "platform/ui/pump.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/testing/page_fixture.h"
#include "promodesk/pages/testing/trade_bed.h"
#include "promodesk/plugin/main_window.h"
#include "promodesk/plugin/testing/fake_app_mgr.h"
#include "veneer/testing/msgbox_press.h"
#include "veneer/testing/product_skins.h"

namespace promodesk::testing {

// The marketing window with the product's pictures (a press reaches a control by what it shows)
// and the editor's pages.
class MarketingWindowFixture : public PageFixture {
protected:
    void SetUp() override {
        PageFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(veneer::testing::LinkProductSkins(env.Folder().File(""))) << "no product skin tree beside libveneer";
        WriteEditorPages(env);
    }
    void TearDown() override {
        if (main) main->DestroyWindow();
        main.reset();
        PageFixture::TearDown();
    }

    ScopedFakeAppMgr apps;
    std::unique_ptr<TDlgMarketing> main;
};

// `Base` (a MarketingWindowFixture) with the services program started on a state made once,
// the demo's data and `extraSites` level-2 sites of the search module beside the demo's four.
template <class Base>
class AgainstAServicesProcess : public Base {
protected:
    int extraSites = 400;

    void SetUp() override {
        Base::SetUp();
        if (this->HasFatalFailure()) return;
        state = this->env.Folder().File("services-state.db");
        {
            services::ServerOptions options;
            options.stateDb = state;
            options.passwordIterations = services::testing::kTestPasswordIterations;
            services::Server made(options);
            ASSERT_TRUE(made.Start());
            services::AddProductSites(made, MKT_MODULE_SEARCH, 2, 1001, extraSites);
            made.Stop();
        }
        proc = std::make_unique<services::testing::ServicesProcess>(SUITE_SERVICES_PROGRAM, state);
        ASSERT_TRUE(proc->Started()) << "the services program did not start";
        this->env.PointAt(proc->HttpPort());
        ASSERT_NE(corekit::testing::ScopedConfigFolder::Value("url_post_marketing_save_v6")
                      .find(":" + std::to_string(proc->HttpPort()) + "/"),
                  std::string::npos);
    }
    void TearDown() override {
        holder.reset();
        Base::TearDown();
        current.reset();
        client.reset();
        proc.reset();
    }
    // zhangwei signed in through the network library, as the host signs in (the pages' SS_ and
    // DM_ calls go to it); the first time the engine starts on that session, later it takes the
    // new session and replays what waits for a sign-in, as after the host's sign-in.
    bool SignIn() {
        current.reset();
        client = std::make_unique<wirelink::detail::Client>();
        client->SetDataRoot(this->env.Folder().File("im_users"));
        if (client->Login("127.0.0.1", proc->ImPort(), "zhangwei", "demo1234") != TNW_LOGIN_OK) return false;
        current.emplace(*client);
        char sid[128] = {};
        SS_GetSessionId(sid, sizeof(sid));
        if (!holder) {
            holder = std::make_unique<TMarketMgrHolder>();
            holder->CreateManager(3);
            holder->OnPropertyChangeInt("userid", DM_GetSelfID());
            holder->OnPropertyChange("sessionid", sid);
            return this->PumpUntil([&] { return Engine().LoadedUser() == DM_GetSelfID(); }, 20000);
        }
        Engine().TSetInt("sessionidinvalid", 0);
        holder->OnPropertyChange("sessionid", sid);
        return Engine().PostToWorker(TM_MKT_SESSIONRESTORED, 1, 0);
    }
    TMarketMgr& Engine() { return *holder->GetManager(); }

    // The virtual clock on past the downloads' time-outs, a step at a time, until `done`.
    bool AdvanceUntil(const std::function<bool()>& done) {
        for (int step = 0; step < 6 && !done(); ++step) {
            this->display.clock.Advance(21000);
            this->PumpUntil(done, 5000);
        }
        return done();
    }
    // The virtual clock on a tenth of a second at a time past `boundMs`, until a box came: its
    // words, answered with its OK.
    std::string WordsAfter(unsigned boundMs) {
        veneer::testing::PressInNextMessageBox box(veneer::testing::PressInNextMessageBox::kOk);
        for (unsigned t = 0; t < boundMs + 1000 && !box.Pressed(); t += 100) {
            this->display.clock.Advance(100);
            platform::ui::PumpPending();
        }
        this->PumpUntil([&] { return box.Pressed(); }, 5000);
        return box.Pressed() ? box.Text() : std::string("(no box)");
    }

    // A number the services' state answers to `sql` with `value` bound to its one parameter, read
    // beside the running program (-1 when it cannot be read).
    int Count(const std::string& sql, int64_t value) const {
        sqlite3* db = nullptr;
        int n = -1;
        if (sqlite3_open_v2(state.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            sqlite3_stmt* q = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr) == SQLITE_OK) {
                sqlite3_bind_int64(q, 1, value);
                if (sqlite3_step(q) == SQLITE_ROW) n = sqlite3_column_int(q, 0);
            }
            sqlite3_finalize(q);
        }
        sqlite3_close(db);
        return n;
    }

    std::string state;
    std::unique_ptr<services::testing::ServicesProcess> proc;
    std::unique_ptr<wirelink::detail::Client> client;
    std::optional<wirelink::detail::ScopedCurrentClient> current;
    std::unique_ptr<TMarketMgrHolder> holder;
};

}  // namespace promodesk::testing
