// The trade compose page opened from the marketing window's trade page and used as a user uses
// it, against the services as a program of their own that the test freezes by its process id:
// presses and typing through the display's input, each message box answered by a press in it,
// and what the services stored read back from their state.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/headless.h"
#include "platform/ui/pump.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/testing/page_fixture.h"
#include "promodesk/pages/testing/services_process_fixture.h"
#include "promodesk/pages/testing/trade_bed.h"
#include "promodesk/pages/trade_rel.h"
#include "promodesk/pages/trade_startup.h"
#include "promodesk/plugin/main_window.h"
#include "promodesk/plugin/testing/fake_app_mgr.h"
#include "veneer/testing/msgbox_press.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

class TradeRelByHandTest : public testing::MarketingWindowFixture {
protected:
    // The marketing window on its trade page, and from its compose button the trade compose
    // page with its editor ready.
    T2_bsm_DlgRel* OpenCompose() {
        main = std::make_unique<TDlgMarketing>();
        if (!main->CreateMain()) return nullptr;
        main->ShowWindow(SW_SHOW);
        main->ShowPage(1);
        T2_bsm_DlgStartup& trade = main->TradePage();
        if (!veneer::testing::Press(trade.ComposeButton())) return nullptr;
        T2_bsm_DlgRel& page = trade.Compose();
        if (!page.m_hWnd || !PumpUntil([&] { return page.Editor().editor.IsDesignMode() == 1; })) return nullptr;
        return &page;
    }
    static std::string Text(CEdit& edit) {
        CString text;
        edit.GetWindowText(text);
        return static_cast<const char*>(text);
    }

};

// Frozen before a step's answer: each step waits its bound and no longer, then a box says what is
// known, the inputs come back with the offer, and the late answer, once the services resume,
// brings no other box. A save left unanswered is saved again under the same id: the retry
// publishes one row of the offer, not a second beside the late one.
class TradeComposeBoundAgainstAServicesProcess : public testing::AgainstAServicesProcess<TradeRelByHandTest> {
protected:
    static constexpr const char* kSave = "url_post_marketing_save_v6";
    T2_bsm_DlgRel* Compose(const std::string& title) {
        T2_bsm_DlgRel* page = OpenCompose();
        if (!page) return ADD_FAILURE() << "no compose page", nullptr;
        compose = page;
        if (!PumpUntil([&] { return Engine().HasSiteEntry(201) == 1; }, 30000))
            return ADD_FAILURE() << "the trade sites did not sync", nullptr;
        platform::ui::headless::Click(page->Title().m_hWnd, 10, 10);
        platform::ui::PumpPending();
        platform::ui::headless::Type(title.c_str());
        platform::ui::PumpPending();
        if (page->Editor().editor.SetDocumentHTML("<p>冻结时保存的供应信息</p>") != S_OK) return nullptr;
        return page;
    }
    // 发布 pressed and its question answered with 确定; `then` runs as that press is queued,
    // while the question is still on the screen. True once the question was answered.
    bool PublishAndConfirm(std::function<void()> then = nullptr) {
        veneer::testing::PressInNextMessageBox confirm(veneer::testing::PressInNextMessageBox::kOk, std::move(then));
        if (!veneer::testing::QueuePress(compose->PublishButton())) return false;
        if (!PumpUntil([&] { return confirm.Pressed() && compose->CurrentStep() != T2_bsm_DlgRel::RIGHTS; }, 30000))
            return false;
        EXPECT_NE(confirm.Text().find("你确定要发布吗？"), std::string::npos) << confirm.Text();
        return true;
    }
    std::string WordsAfterTheBound() { return AgainstAServicesProcess::WordsAfterTheBound(T2_bsm_DlgRel::kStepBoundMs); }
    void ResumeQuietly() {
        ResumeWithoutABox();
        EXPECT_EQ(compose->CurrentStep(), T2_bsm_DlgRel::IDLE);
        EXPECT_TRUE(compose->InputsEnabled());
    }

    T2_bsm_DlgRel* compose = nullptr;
};

TEST_F(TradeComposeBoundAgainstAServicesProcess, FrozenEachStepEndsInWordsAndTheRetryPublishesOneRow) {
    ASSERT_TRUE(SignIn());
    const std::string title = "冻结时发布的供应信息";
    T2_bsm_DlgRel* page = Compose(title);
    ASSERT_NE(page, nullptr);
    const int before = SavedArticles();
    const std::string nothingPublished = "服务器没有及时答复：信息未发布，可再点发布重试";

    // Frozen before the press: the first step, the rights, is never answered.
    ASSERT_TRUE(proc->Freeze());
    ASSERT_TRUE(veneer::testing::QueuePress(page->PublishButton()));
    ASSERT_TRUE(PumpUntil([&] { return page->CurrentStep() == T2_bsm_DlgRel::RIGHTS; }));
    ASSERT_EQ(WordsAfterTheBound(), nothingPublished);
    EXPECT_EQ(page->CurrentStep(), T2_bsm_DlgRel::IDLE);
    EXPECT_TRUE(page->InputsEnabled());
    EXPECT_EQ(Text(page->Title()), title) << "the typed offer is kept";
    ResumeQuietly();
    EXPECT_EQ(SavedArticles(), before);

    // Frozen while the question is on the screen: the information id is never answered.
    ASSERT_TRUE(PublishAndConfirm([&] { EXPECT_TRUE(proc->Freeze()); }));
    ASSERT_EQ(page->CurrentStep(), T2_bsm_DlgRel::INFOID);
    ASSERT_EQ(WordsAfterTheBound(), nothingPublished);
    EXPECT_EQ(page->CurrentStep(), T2_bsm_DlgRel::IDLE);
    ResumeQuietly();
    EXPECT_EQ(SavedArticles(), before);

    // Frozen as the save goes: whether it landed is not known, and it is not told as saved. The
    // save waits inside the services until they froze, so it cannot have been answered before.
    ASSERT_TRUE(HoldRequests(kSave, true));
    ASSERT_TRUE(PublishAndConfirm());
    ASSERT_TRUE(PumpUntil([&] { return page->CurrentStep() != T2_bsm_DlgRel::INFOID; }, 30000));
    ASSERT_EQ(page->CurrentStep(), T2_bsm_DlgRel::SAVE);
    ASSERT_TRUE(PumpUntil([&] { return HeldRequests(kSave) == 1; }, 30000)) << "the save did not reach the services";
    ASSERT_TRUE(proc->Freeze());
    const int mid = page->Record().mid;
    ASSERT_EQ(WordsAfterTheBound(), "服务器没有及时答复：信息未发布；是否已保存，待服务器答复，可再点发布重试");
    EXPECT_EQ(page->CurrentStep(), T2_bsm_DlgRel::IDLE);
    ASSERT_TRUE(proc->Resume());
    ASSERT_TRUE(HoldRequests(kSave, false));
    ResumeQuietly();
    // The services take what waited for them after the client gave up on it: the save lands.
    EXPECT_TRUE(PumpUntil([&] { return SavedArticles() == before + 1; }, 30000)) << SavedArticles() - before;

    // 发布 again: the same row is saved and published, once.
    ASSERT_TRUE(PublishAndConfirm());
    {
        veneer::testing::PressInNextMessageBox failure(veneer::testing::PressInNextMessageBox::kOk);
        PumpUntil([&] { return page->CurrentStep() == T2_bsm_DlgRel::PUBLISHING || failure.Pressed(); }, 30000);
        ASSERT_FALSE(failure.Pressed()) << failure.Text();
    }
    ASSERT_EQ(page->CurrentStep(), T2_bsm_DlgRel::PUBLISHING);
    EXPECT_EQ(page->Record().mid, mid) << "the retry saved under another id";
    TDlgProgress* progress = page->Progress();
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return progress->State() != TDlgProgress::STATE_PUBLISHING; }, 60000))
        << progress->StatusText();
    EXPECT_EQ(progress->StatusText().rfind("发布已完成", 0), 0u) << progress->StatusText();
    EXPECT_EQ(SavedArticles(), before + 1) << "the unanswered save and its retry are two rows" << RequestLog();
    EXPECT_GT(Copies(mid), 0);
    EXPECT_EQ(SitesTwice(mid), 0) << "sites that got the offer twice";
}

}  // namespace
}  // namespace promodesk
