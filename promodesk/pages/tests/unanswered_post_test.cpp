// A post of the news release window (发布) and of the micro-blog page (立即发布) that the
// services program, frozen by its process id, never answered: after the post's bound the box
// says the outcome is unknown, not failed; the services, resumed, store it late; the same press
// again asks the services' list first and stores no second copy, also when the late copy is no
// longer among the newest items. Used through the display's input, inside the marketing window.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "corekit/http_session.h"
#include "platform/ui/headless.h"
#include "platform/ui/pump.h"
#include "platform/ui/shellapi.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/brand_panels.h"
#include "promodesk/pages/mb_compose.h"
#include "promodesk/pages/news_release.h"
#include "promodesk/pages/testing/services_process_fixture.h"
#include "veneer/testing/msgbox_press.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

class UnansweredPostAgainstAServicesProcess : public testing::AgainstAServicesProcess<testing::MarketingWindowFixture> {
protected:
    void SetUp() override {
        AgainstAServicesProcess::SetUp();
        // A published post opens the service's check page: recorded, no browser.
        platform::ui::testing::SetShellLaunchHook(
            [this](const std::string&, const std::vector<std::string>& args) { opened.push_back(args.empty() ? "" : args.back()); });
    }
    // The services publish a micro-blog post "the newest saved one of the same text, else the
    // newest saved": the program's demo posts saved for review are made published, so 立即发布
    // stores its own text.
    bool PublishTheSavedPosts() {
        sqlite3* db = nullptr;
        bool done = sqlite3_open_v2(state.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
        if (done) {
            sqlite3_busy_timeout(db, 5000);
            done = sqlite3_exec(db, "UPDATE ps_weibo SET status = 2 WHERE status = 1", nullptr, nullptr, nullptr) == SQLITE_OK;
        }
        sqlite3_close(db);
        return done;
    }
    static void CALLBACK Route(int module, int event, MKT_EVENT_VALUE value, LONG_PTR main) {
        if (value != MKT_EV_SESSIONINVALID) reinterpret_cast<TDlgMarketing*>(main)->RouteEngineEvent(module, event, value);
    }
    void TearDown() override {
        if (main) MKT_SetEventCallback(nullptr, reinterpret_cast<LONG_PTR>(main.get()));
        platform::ui::testing::SetShellLaunchHook(nullptr);
        AgainstAServicesProcess::TearDown();
    }

    // The box's message as it shows: every line of it, above the buttons (its last line is the
    // advice to press again).
    static void ShowsAllOf(TDlgMsgBox& box) {
        veneer::TFont font;
        font.size = 12;
        std::strcpy(font.face, "宋体");
        const CRect label = box.m_lblText.GetRect();
        BITMAP caption{};
        ::GetObject(::GetCurrentObject(box.m_lblText.GetTextDC()->m_hDC, OBJ_BITMAP), sizeof(caption), &caption);
        EXPECT_GE(caption.bmHeight, TDlgMsgBox::TTextLabel::WrappedHeight(box.m_szText, font, label.Width()))
            << "lines of the message are cut";
        EXPECT_LE(label.top + caption.bmHeight, box.m_btnOk.GetRect().top);
    }

    // Clicks into an edit and types, as a user does.
    static void TypeInto(CWnd* edit, const char* text) {
        ASSERT_NE(edit, nullptr);
        platform::ui::headless::Click(edit->m_hWnd, 10, 10);
        platform::ui::PumpPending();
        platform::ui::headless::Type(text);
        platform::ui::PumpPending();
    }

    // One page's post: how it is opened and filled, the press, what says it waits, the words of
    // the unknown outcome and of the post found stored, and the services' copies of it.
    struct Post {
        const char* name;
        const char* shot;
        std::function<void()> open;
        std::function<veneer::TCtrl&(TDlgMarketing&)> button;
        std::function<bool(TDlgMarketing&)> waiting;
        // Once the unknown outcome was told, the press is taken again (the micro-blog button
        // rests ten seconds after every outcome).
        std::function<bool(TDlgMarketing&)> ready;
        const char* unknown;
        const char* published;
        const char* copies;
        // Stores an item of another text (?1 makes it differ) as new as the newest.
        const char* another;
    };

    // What the services store besides: `sql` run once for each of 1..`times`.
    bool Store(const char* sql, int times) {
        sqlite3* db = nullptr;
        bool done = sqlite3_open_v2(state.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* q = nullptr;
        done = done && sqlite3_prepare_v2(db, sql, -1, &q, nullptr) == SQLITE_OK;
        for (int n = 1; done && n <= times; ++n) {
            sqlite3_bind_int(q, 1, n);
            done = sqlite3_step(q) == SQLITE_DONE && sqlite3_changes(db) == 1;
            sqlite3_reset(q);
        }
        sqlite3_finalize(q);
        sqlite3_close(db);
        return done;
    }

    // `newer`: items the user posted after the one left unanswered, before pressing again.
    void Run(const Post& c, int newer) {
        SCOPED_TRACE(c.name);
        main = std::make_unique<TDlgMarketing>();
        ASSERT_TRUE(main->CreateMain());
        main->ShowWindow(SW_SHOW);
        // As the plug-in hands the engine's events to the main window, which routes them by module.
        MKT_SetEventCallback(&Route, reinterpret_cast<LONG_PTR>(main.get()));
        c.open();
        if (HasFatalFailure()) return;
        const int before = Count(c.copies, 0);

        ASSERT_TRUE(proc->Freeze());
        ASSERT_TRUE(veneer::testing::Press(c.button(*main)));
        ASSERT_TRUE(c.waiting(*main)) << "the press started no post";
        EXPECT_EQ(WordsAfterTheBound(corekit::THttpSession::kResponseTimeoutMs,
                                     [&](TDlgMsgBox& box) {
                                         Shot(box, (std::string(c.shot) + ".png").c_str());
                                         ShowsAllOf(box);
                                     }),
                  c.unknown);
        EXPECT_FALSE(c.waiting(*main));

        // Resumed, the services take the post they held; its late answer finds no one waiting.
        ASSERT_TRUE(proc->Resume());
        EXPECT_TRUE(PumpUntil([&] { return Count(c.copies, 0) == before + 1; }, 90000)) << "the services did not store it late";
        EXPECT_TRUE(AdvanceUntil([&] { return Engine().RequestsInFlight() == 0; }));
        for (int second = 0; second < 30 && !c.ready(*main); ++second) {
            display.clock.Advance(1000);
            PumpUntil([&] { return c.ready(*main); }, 100);
        }
        ASSERT_TRUE(c.ready(*main)) << "the button did not come back";
        ASSERT_TRUE(Store(c.another, newer));

        // The same press again: the services' list holds it, so it is told published, once.
        veneer::testing::PressInNextMessageBox again(veneer::testing::PressInNextMessageBox::kOk);
        ASSERT_TRUE(veneer::testing::QueuePress(c.button(*main)));
        EXPECT_TRUE(PumpUntil([&] { return again.Pressed(); }, 30000)) << "the retry told nothing";
        EXPECT_EQ(again.Text().rfind(c.published, 0), 0u) << again.Text();
        EXPECT_TRUE(PumpUntil([&] { return !c.waiting(*main) && Engine().RequestsInFlight() == 0; }, 30000));
        EXPECT_EQ(Count(c.copies, 0), before + 1 + newer) << "the retry stored a second copy";
        MKT_SetEventCallback(nullptr, reinterpret_cast<LONG_PTR>(main.get()));
        main->DestroyWindow();
        main.reset();
        platform::ui::PumpPending();
    }

    std::vector<Post> Posts() {
        return {
            {"the news release window's 发布", "news_unknown_box",
             [this] {
                 ASSERT_TRUE(main->BrandPanel().ShowReleaseWindow());
                 T_DlgRel& window = main->BrandPanel().ReleaseWindow();
                 ASSERT_TRUE(PumpUntil([&] { return window.Editor().editor.IsDesignMode() == 1; }));
                 TypeInto(&window.TitleEdit(), "冻结时提交的新闻");
                 ASSERT_EQ(window.Editor().editor.SetDocumentHTML("<p>冻结时提交的正文</p>"), S_OK);
                 TypeInto(&window.KeywordEdit(), "冻结；新闻");
             },
             [](TDlgMarketing& m) -> veneer::TCtrl& { return m.BrandPanel().ReleaseWindow().ReleaseButton(); },
             [](TDlgMarketing& m) { return m.BrandPanel().ReleaseWindow().Submitting(); },
             [](TDlgMarketing& m) { return m.BrandPanel().ReleaseWindow().ReleaseButton().IsEnable() != 0; },
             "服务器没有及时答复：新闻可能已经提交\r\n请稍后在新闻营销处理结果中查看\r\n再点发布会先查询，已提交的不会重复提交",
             "您的新闻已经提交成功", "SELECT COUNT(*) FROM ps_brands WHERE bid > ?",
             "INSERT INTO ps_brands(user, type, func, title, keywords, body, status, addtime) SELECT user, type, func, "
             "'之后的新闻' || ?1, keywords, body, status, addtime FROM ps_brands ORDER BY bid DESC LIMIT 1"},
            {"the micro-blog page's 立即发布", "mb_unknown_box",
             [this] {
                 ASSERT_TRUE(PublishTheSavedPosts());
                 main->ShowPage(2);
                 ASSERT_TRUE(main->MbPanel().OnOpenCompose());
                 TypeInto(main->MbPanel().ComposePage().GetDlgItem(IDC_MB_LOWER_TEXT), "冻结时发布的微博");
             },
             [](TDlgMarketing& m) -> veneer::TCtrl& { return m.MbPanel().ComposePage().PublishButton(); },
             [](TDlgMarketing& m) { return m.MbPanel().ComposePage().WaitOf(TDlgMb::LOWER) != TDlgMb::IDLE; },
             [](TDlgMarketing& m) { return m.MbPanel().ComposePage().PublishButton().IsVisible() != 0; },
             "服务器没有及时答复：微博可能已经发布\r\n请稍后在社交营销处理结果中查看\r\n再点立即发布会先查询，已发布的不会重复发布",
             "您的微博已经发布成功", "SELECT COUNT(*) FROM ps_weibo WHERE status = 2 AND mbid > ?",
             "INSERT INTO ps_weibo(user, mbtype, content, pic, status, atime) SELECT user, mbtype, '之后的微博' || ?1, "
             "pic, status, atime FROM ps_weibo ORDER BY mbid DESC LIMIT 1"},
        };
    }

    std::vector<std::string> opened;
};

TEST_F(UnansweredPostAgainstAServicesProcess, FrozenThePostIsToldUnknownAndTheRetryStoresNoSecondCopy) {
    ASSERT_TRUE(SignIn());
    for (const Post& c : Posts()) Run(c, 0);
}

// The late copy behind more newer items than a page of the list holds.
TEST_F(UnansweredPostAgainstAServicesProcess, ALateCopyPastTheNewestPageIsNotPostedAgain) {
    ASSERT_TRUE(SignIn());
    for (const Post& c : Posts()) Run(c, TUnansweredPost::kListed + 1);
}

}  // namespace
}  // namespace promodesk
