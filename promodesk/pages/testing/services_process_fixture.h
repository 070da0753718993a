// The services as a program of the test's own, frozen (SIGSTOP) or killed (SIGKILL) by its
// process id as a user's `kill` does, on a state file of the test's; zhangwei signed in to it
// through the network library as the host signs in, and the marketing engine on that session.
// `Base` is the page fixture of the test (a PageFixture and what it adds: a marketing window,
// skins); the pages are then used through the display's input, and what the services stored
// is read back from their state file.
#pragma once

#include <cairo.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "corekit/testing/config_fixture.h"
#include "interfaces/wirelink/im.h"
#include "outside/services/http_host.h"
#include "outside/services/server.h"
#include "outside/services/testing/services_process.h"
#include "outside/wirelink/client.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/testing/paint_due.h"
#include "platform/ui/headless.h"
#include "platform/ui/pump.h"
#include "promodesk/engine/engine_variants.h"
#include "promodesk/pages/testing/page_fixture.h"
#include "promodesk/pages/testing/trade_bed.h"
#include "promodesk/plugin/main_window.h"
#include "promodesk/plugin/testing/fake_app_mgr.h"
#include "veneer/testing/msgbox_press.h"
#include "veneer/testing/product_skins.h"

namespace promodesk::testing {

// The marketing window with the product's pictures (a press reaches a control by what it shows)
// and the editor's pages: the usual `Base`.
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

template <class Base>
class AgainstAServicesProcess : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        if (this->HasFatalFailure()) return;
        state = this->env.Folder().File("services-state.db");
        {
            // The state made once here: the demo's data and what the test adds to it.
            services::ServerOptions options;
            options.stateDb = state;
            options.passwordIterations = services::testing::kTestPasswordIterations;
            services::Server made(options);
            ASSERT_TRUE(made.Start());
            PrepareState(made);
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
        // A test that ended with the services frozen: the engine and the client end their
        // connections only with an answer.
        if (proc) proc->Resume();
        holder.reset();
        Base::TearDown();
        current.reset();
        client.reset();
        proc.reset();
    }
    // What the state holds beside the demo's data, made before the program starts.
    virtual void PrepareState(services::Server&) {}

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

    // The virtual clock on a tenth of a second at a time past a page's bound, until a box came:
    // its text, pressed 确定. `seen` gets the box while it still shows.
    std::string WordsAfterTheBound(UINT boundMs, std::function<void(TDlgMsgBox&)> seen = nullptr) {
        veneer::testing::PressInNextMessageBox box(veneer::testing::PressInNextMessageBox::kOk, [&] {
            const HWND shown = ::FindWindowA(nullptr, "__lmr_module_dialog_windows_name__");
            if (auto* dialog = dynamic_cast<TDlgMsgBox*>(CWnd::FromHandlePermanent(shown)); dialog && seen) seen(*dialog);
        });
        for (UINT t = 0; t < boundMs + 1000 && !box.Pressed(); t += 100) {
            this->display.clock.Advance(100);
            platform::ui::PumpPending();
        }
        // Under load the request's worker may arm its own wait only after the clock has already
        // moved on: the clock goes on a second at a time, with real time for the words to come,
        // for up to one bound more.
        for (UINT t = 0; t < boundMs + 1000 && !box.Pressed(); t += 1000) {
            if (this->PumpUntil([&] { return box.Pressed(); }, 500)) break;
            this->display.clock.Advance(1000);
        }
        this->PumpUntil([&] { return box.Pressed(); }, 5000);
        return box.Pressed() ? box.Text() : std::string("(no box)");
    }
    // Resumed: what the services held is answered, and none of it brings a box.
    void ResumeWithoutABox() {
        ASSERT_TRUE(proc->Resume());
        veneer::testing::PressInNextMessageBox late(veneer::testing::PressInNextMessageBox::kOk);
        EXPECT_TRUE(AdvanceUntil([&] { return Engine().RequestsInFlight() == 0; }));
        platform::ui::PumpPending();
        EXPECT_FALSE(late.Pressed()) << "the late answer brought a box: " << late.Text();
    }

    // The requests to the address of configuration value `key` wait inside the services while
    // held, whatever else they answer; let go, they go on to their route as they came. A step
    // held this way is known to be unanswered when the services are frozen after it arrived.
    bool HoldRequests(const char* key, bool hold) {
        httplib::Client http("127.0.0.1", proc->HttpPort());
        const auto res = http.Post(("/_test/hold?on=" + std::string(hold ? "1" : "0") + "&path=" + PathOf(key)).c_str());
        return res && res->status == 200;
    }
    // How many of them wait there now (-1: the services did not say).
    int HeldRequests(const char* key) {
        httplib::Client http("127.0.0.1", proc->HttpPort());
        const auto res = http.Get(("/_test/held?path=" + PathOf(key)).c_str());
        return res && res->status == 200 ? std::atoi(res->body.c_str()) : -1;
    }
    static std::string PathOf(const char* key) {
        const std::string url = corekit::testing::ScopedConfigFolder::Value(key);
        const size_t host = url.find("://");
        const size_t path = url.find('/', host == std::string::npos ? 0 : host + 3);
        return path == std::string::npos ? "/" : url.substr(path, url.find('?', path) - path);
    }

    // A window as the display shows it, written where PROMODESK_SHOTS names a folder.
    static void Shot(const CWnd& window, const char* name) {
        const char* folder = std::getenv("PROMODESK_SHOTS");
        if (!folder || !window.m_hWnd) return;
        // What the window shows once its due paints have run, as the display would show it.
        platform::testing::PaintDue();
        const RECT r = platform::ui::headless::ScreenRect(window.m_hWnd);
        const int w = r.right - r.left, h = r.bottom - r.top;
        platform::gfx::SurfacePtr surface = platform::gfx::NewImageSurface(w, h);
        if (!surface) return;
        cairo_surface_flush(surface.get());
        auto* data = cairo_image_surface_get_data(surface.get());
        const int stride = cairo_image_surface_get_stride(surface.get());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                reinterpret_cast<uint32_t*>(data + y * stride)[x] =
                    platform::ui::headless::PixelAt(window.m_hWnd, x, y) | 0xFF000000u;
        cairo_surface_mark_dirty(surface.get());
        platform::gfx::SavePictureFileNative(surface.get(), platform::gfx::PictureFormat::Png, 0,
                                             std::string(folder) + "/" + name);
    }

    // What the services' state holds: a number a query counts.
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
    // The services' requests other than site posts, newest first: what a failure message shows.
    std::string RequestLog() const {
        std::string out;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(state.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            sqlite3_stmt* q = nullptr;
            const char* sql = "SELECT path, user, query FROM ps_log WHERE path NOT LIKE '/site/%' ORDER BY id DESC LIMIT 30";
            if (sqlite3_prepare_v2(db, sql, -1, &q, nullptr) == SQLITE_OK) {
                while (sqlite3_step(q) == SQLITE_ROW) {
                    const auto* path = sqlite3_column_text(q, 0);
                    const auto* query = sqlite3_column_text(q, 2);
                    // Piece by piece: GCC 12's optimiser warns of an overflowing copy in the
                    // concatenation of a temporary.
                    out += '\n';
                    if (path) out += reinterpret_cast<const char*>(path);
                    out += " user ";
                    out += std::to_string(sqlite3_column_int(q, 1));
                    out += ' ';
                    if (query) out += reinterpret_cast<const char*>(query);
                }
            }
            sqlite3_finalize(q);
        }
        sqlite3_close(db);
        return out;
    }
    int Copies(int mid) const { return Count("SELECT COUNT(*) FROM ps_articles WHERE mid = ?", mid); }
    // Sites that hold the product more than once.
    int SitesTwice(int mid) const {
        return Count("SELECT COUNT(*) FROM (SELECT siteid FROM ps_articles WHERE mid = ? GROUP BY siteid "
                     "HAVING COUNT(*) > 1)",
                     mid);
    }
    // The articles the services hold with a composed text (an id reserved and never saved has
    // none).
    int SavedArticles() const { return Count("SELECT COUNT(*) FROM ps_products WHERE content LIKE '%<p>%'", 0); }

    std::string state;
    std::unique_ptr<services::testing::ServicesProcess> proc;
    std::unique_ptr<wirelink::detail::Client> client;
    std::optional<wirelink::detail::ScopedCurrentClient> current;
    std::unique_ptr<TMarketMgrHolder> holder;
};

}  // namespace promodesk::testing
