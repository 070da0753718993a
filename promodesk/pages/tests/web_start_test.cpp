// The website diagnosis start page (page 6 of the main marketing window): the stored result,
// the address rules, the own home page and the service's domain answer, the button's pause on
// the platform clock and the SEO service answer, against the real engine and the local services.
#include <cstring>
#include <memory>
#include <string>

#include "outside/services/product_service.h"
#include "platform/testing/time_zone_fixture.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/pages/testing/web_start_bed.h"
#include "promodesk/pages/web_start.h"
#include "promodesk/plugin/main_window.h"
#include "promodesk/plugin/testing/fake_app_mgr.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

// The profile's home page in most tests. An unchanged edit holds exactly this text, so pressing
// the button takes the path without a request to the domain service; tests that need the service
// type something else first.
constexpr const char* kHome = "http://www.owner-shop.com";

// The table pins down a case-sensitive substring search, not a suffix check: "x.cnn" passes
// because it contains ".cn", and "x.cn/path" because text may follow the ending. An ending at
// position 0 does not count, so ".com" and ".cn/x" fail, and "x.COM" fails on case alone.
TEST(WebStartRules, AnAddressNeedsAnEndingAfterItsFirstCharacter) {
    const struct {
        const char* address;
        bool accepted;
    } cases[] = {
        {"x.com", true},         {"x.cn/path", true},     {"www.shop.net", true}, {"a.org", true},
        {"http://b.com.cn", true}, {"x.cnn", true},       {".com", false},        {".cn/x", false},
        {"", false},             {"shop", false},         {"shop.co", false},     {"x.COM", false},
        {".com.cn", true},  // ".com" stands first, ".cn" after the first character
    };
    for (const auto& c : cases) EXPECT_EQ(IsDiagnosableAddress(c.address), c.accepted) << c.address;
}

class WebStartTest : public testing::WebStartBed {
protected:
    // Each window is destroyed while its C++ object still exists, and only then is the object
    // released. Both checks are needed: a test may use only one of the two pages, and a failed
    // Create leaves an object without a window.
    void DestroyPages() override {
        if (page && page->m_hWnd) page->DestroyWindow();
        page.reset();
        if (main && main->m_hWnd) main->DestroyWindow();
        main.reset();
    }
    // The page under the host window, registered with the engine as the main window does.
    void Open(bool request = true) {
        // The type is set before Create, and the request is sent last, once the window exists. An
        // ASSERT here leaves only Open, not the calling test.
        page = std::make_unique<TFive_Check_DlgWebStart>();
        tagTDLG_TYPE child{};
        child.child = 1;
        page->SetType(&child);
        ASSERT_TRUE(page->Create(IDD_WEB_START, host.get()));
        PlaceAsInClient(*page);
        page->ShowWindow(SW_SHOW);
        // With request false the page stays in its state before any answer, which lets a test look
        // at the placeholders first.
        if (request) page->RequestCheckResult();
    }
    void Type(const char* address) { page->AddressEdit().SetWindowText(address); }
    std::string Typed() {
        CString text;
        page->AddressEdit().GetWindowText(text);
        return text.GetString();
    }
    void Press() { ASSERT_TRUE(veneer::testing::Press(page->StartButton())); }
    // Reads the site from the open diagnosis display. Gives an empty string when no display is
    // open; the zeroed buffer also keeps the result empty if TGet writes nothing.
    std::string SiteOfDiagnosis() {
        char site[1024] = {};
        if (page->CheckPage()) page->CheckPage()->TGet("sitename", site, sizeof(site));
        return site;
    }
    bool StartControlsShown() {
        return page->StartButton().IsVisible() && page->Picture().IsVisible() && page->AddressEdit().IsWindowVisible();
    }
    // Ends the button's pause.
    void Pause() {
        // No real time passes: the clock jumps by the whole pause, and the pump then lets the page
        // react to it. Both steps are needed before the button may be pressed again.
        display.clock.Advance(TFive_Check_DlgWebStart::kButtonPause);
        platform::ui::PumpPending();
    }

    std::unique_ptr<TFive_Check_DlgWebStart> page;
    testing::ScopedFakeAppMgr apps;
    std::unique_ptr<TDlgMarketing> main;
};

// Follows one page through its placeholders, an account with no diagnosis result, three stored
// results and an upload. The wait in each step watches for a value the step before did not show.
TEST_F(WebStartTest, TheStoredResultShowsNeverForTimeZeroItsLocalTimeAndIsAskedAgainAfterAnUpload) {
    // In the POSIX notation the sign is reversed, so "UTC-8" is eight hours ahead of UTC.
    // 1700000000 is 2023-11-14 22:13:20 UTC and is therefore expected as 06:13:20 on the 15th.
    platform::testing::ScopedTimeZone zone("UTC-8");
    SignIn("王经理", "0571-1234", kHome);
    const int user = ServiceUser();
    services::SetCheckResult(env.Server(), user, 1, 77, 1700000000);  // the marketing check's, never shown here
    Open(false);
    EXPECT_EQ(page->LastTimeText(), "-");
    EXPECT_EQ(page->LastIndexText(), "-");
    page->RequestCheckResult();
    // Only module 1 has a result here, so the diagnosis answers with index 0 and time 0. The wait
    // is on the time text, because leaving "-" is the sign that the answer arrived.
    ASSERT_TRUE(PumpUntil([&] { return page->LastTimeText() != "-"; }));
    EXPECT_EQ(page->LastTimeText(), "从未诊断");
    EXPECT_EQ(page->LastIndexText(), "0");

    // Each score differs from the one shown before it (0, then 3, 4, 1), otherwise the wait on the
    // index would end on the old text. The middle row shows that time 0 reads as never diagnosed
    // even with a score, while time 1 is already a real date.
    const struct {
        int score, lastdate;
        const char* time;
    } cases[] = {{3, 1700000000, "2023-11-15 06:13:20"}, {4, 0, "从未诊断"}, {1, 1, "1970-01-01 08:00:01"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.score);
        services::SetCheckResult(env.Server(), user, 2, c.score, c.lastdate);
        CHK_RequestCheckResult(MKT_MODULE_DIAGNOSIS);
        ASSERT_TRUE(PumpUntil([&] { return page->LastIndexText() == std::to_string(c.score); }));
        EXPECT_EQ(page->LastTimeText(), c.time);
    }
    // An uploaded grade (event 24) makes the page ask again.
    CHK_UploadCheckResult(2, MKT_MODULE_DIAGNOSIS);
    ASSERT_TRUE(PumpUntil([&] { return page->LastIndexText() == "2"; }));
    EXPECT_NE(page->LastTimeText(), "1970-01-01 08:00:01") << "the time of the upload";
}

TEST_F(WebStartTest, AddressesWithoutAnEndingAreRefusedAndNothingIsSent) {
    SignIn("王经理", "0571-1234", kHome);
    Open();
    EXPECT_EQ(Typed(), kHome) << "prefilled from the profile";
    // An empty edit and a wrong address differ in more than the text: the first box has type 1 and
    // no parent, the second type 0 and the page as its parent.
    const struct {
        const char* typed;
        const char* text;
        int type;
        bool pageParent;
    } cases[] = {
        {"", "请输入您的要诊断的网站地址", 1, false},
        {".com", "请输入正确的网站地址", 0, true},
        {"shop", "请输入正确的网站地址", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        boxes.clear();
        Type(c.typed);
        Press();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].type, c.type);
        EXPECT_EQ(boxes[0].parent, c.pageParent ? page->m_hWnd : nullptr);
        EXPECT_FALSE(page->StartButton().IsEnable()) << "paused whatever the outcome";
        // Without ending the pause the next row's press would meet a disabled button and show no
        // box.
        Pause();
        EXPECT_TRUE(page->StartButton().IsEnable());
    }
    // Gives a request that was wrongly queued the chance to go out before its absence is checked.
    platform::ui::PumpPending();
    EXPECT_TRUE(Queries("url_upload_userdomain").empty());
    EXPECT_EQ(page->CheckPage(), nullptr);
}

TEST_F(WebStartTest, TheOwnHomePageOpensAtOnceAndBackShowsTheStartAgain) {
    SignIn("王经理", "0571-1234", kHome);
    Open();
    Press();
    ASSERT_NE(page->CheckPage(), nullptr) << "no answer awaited";
    EXPECT_EQ(SiteOfDiagnosis(), kHome);
    EXPECT_EQ(::GetParent(page->CheckPage()->m_hWnd), page->m_hWnd);
    // The page's rectangle is in client coordinates and the display's in screen coordinates, so
    // the latter is converted before the two are compared.
    CRect client, placed;
    page->GetClientRect(&client);
    page->CheckPage()->GetWindowRect(&placed);
    page->ScreenToClient(&placed);
    EXPECT_EQ(placed, client) << "laid over the whole page";
    EXPECT_TRUE(page->CheckPage()->IsWindowVisible());
    EXPECT_FALSE(page->StartButton().IsVisible());
    EXPECT_FALSE(page->Picture().IsVisible());
    EXPECT_FALSE(page->AddressEdit().IsWindowVisible());
    EXPECT_TRUE(boxes.empty());

    // The display's back callback posts the page's message; the display goes with it.
    EXPECT_NE(TFive_Check_DlgWebStart::OnCheckPageBack(4, 0, 0, page.get()), 0);
    EXPECT_NE(page->CheckPage(), nullptr) << "posted, not run inside the display's call";
    platform::ui::PumpPending();
    EXPECT_EQ(page->CheckPage(), nullptr);
    EXPECT_TRUE(StartControlsShown());
    // The clock has not been advanced since the press, so the enabled button comes from the return
    // to the start page and not from the end of the pause.
    EXPECT_TRUE(page->StartButton().IsEnable()) << "enabled again on the way back";

    platform::ui::PumpPending();
    EXPECT_TRUE(Queries("url_upload_userdomain").empty());
}

TEST_F(WebStartTest, AnotherAddressIsDiagnosedAsTheServiceAnswersIt) {
    SignIn("王经理", "0571-1234", "");
    Open();
    EXPECT_EQ(Typed(), "") << "an empty home page leaves the edit empty";
    Type("http://Other.example.cn/path?a=1&b=2");
    // The press pauses the button at once; the local service's answer is not pumped yet.
    ASSERT_TRUE(veneer::testing::QueuePress(page->StartButton()));
    ASSERT_TRUE(PumpUntil([&] { return !page->StartButton().IsEnable(); }));
    EXPECT_EQ(page->CheckPage(), nullptr) << "waits for the answer";
    ASSERT_TRUE(PumpUntil([&] { return page->CheckPage() != nullptr; }));
    EXPECT_EQ(SiteOfDiagnosis(), "Other.example.cn") << "the service's answer, not the text typed";
    EXPECT_EQ(services::StoredUserDomain(env.Server(), ServiceUser()), "http://Other.example.cn/path?a=1&b=2")
        << "sent whole, encoded";
    // The display runs the diagnosis of that site.
    const std::string onekey = services::ProductPath("url_request_marketing_onekey");
    // The wait also guards the loop below, which would check nothing if no request had been made.
    ASSERT_TRUE(PumpUntil([&] { return !env.Controls().Requests(onekey).empty(); }));
    for (const auto& request : env.Controls().Requests(onekey)) EXPECT_EQ(request.Param("site"), "Other.example.cn");
    const auto queries = Queries("url_upload_userdomain");
    ASSERT_EQ(queries.size(), 1u);
    // The whole address must be escaped, dots included. A bare "&" would end the domain parameter
    // at "a=1" and turn "b=2" into a parameter of its own.
    EXPECT_NE(queries[0].find("func=1&domain=http%3A%2F%2FOther%2Eexample%2Ecn%2Fpath%3Fa%3D1%26b%3D2"), std::string::npos)
        << queries[0];
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WebStartTest, RefusedAndFailedDomainAnswersShowTheNetworkFailureAndInvalidSessionsNothing) {
    SignIn("王经理", "0571-1234", kHome);
    Open();
    const struct {
        services::ScriptedReply reply;
        bool box;
    } cases[] = {
        {services::ScriptedReply::Of(200, "0"), true},
        {services::ScriptedReply::Of(500, "oops"), true},
        {services::ScriptedReply::Of(200, "-1"), false},
    };
    // Body "0" and status 500 both lead to the failure box; "-1" is the invalid session and stays
    // silent. None of them opens the display.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.body);
        boxes.clear();
        // Until cleared: the engine asks a failed request again.
        env.Controls().Script(services::ProductPath("url_upload_userdomain"), c.reply);
        // The request log grows over the rows, and a failed request may be repeated, so the test
        // waits for more than before instead of an exact count.
        const size_t before = Queries("url_upload_userdomain").size();
        Type("www.elsewhere.com");
        Press();
        ASSERT_TRUE(PumpUntil([&] { return Queries("url_upload_userdomain").size() > before; }));
        if (c.box) {
            ASSERT_TRUE(PumpUntil([&] { return !boxes.empty(); }));
            EXPECT_EQ(boxes[0].text, "网络故障，请稍后再试");
            EXPECT_EQ(boxes[0].type, 1);
            EXPECT_EQ(boxes[0].parent, nullptr);
        }
        // The engine's answer goes through its worker: settle before judging what was not shown.
        for (int i = 0; i < 20; ++i) platform::ui::PumpPending();
        EXPECT_EQ(boxes.size(), c.box ? 1u : 0u);
        EXPECT_EQ(page->CheckPage(), nullptr);
        env.Controls().Clear(services::ProductPath("url_upload_userdomain"));
        Pause();
    }
}

// The engine rewrites its answer text with its next answer: the page keeps what the callback saw.
TEST_F(WebStartTest, TheDomainAnswerIsCopiedInTheEngineCallback) {
    SignIn("王经理", "0571-1234", kHome);
    Open();
    // Plays the engine's own text buffer. It is overwritten after the callback but before the
    // pump, so a page that kept only the pointer would open "second.example.com".
    char answer[32];
    std::strcpy(answer, "first.example.com");
    TFive_Check_DlgWebStart::OnEngineEvent(MKT_MODULE_DIAGNOSIS, MKT_EV_DOMAINUPLOADED,
                                           reinterpret_cast<MKT_EVENT_VALUE>(answer), reinterpret_cast<LONG_PTR>(page.get()));
    std::strcpy(answer, "second.example.com");
    platform::ui::PumpPending();
    EXPECT_EQ(SiteOfDiagnosis(), "first.example.com");
    // Other modules' events and the invalid session reach no handler.
    TFive_Check_DlgWebStart::OnEngineEvent(MKT_MODULE_CHECK, MKT_EV_SEOSERVICE, 1, reinterpret_cast<LONG_PTR>(page.get()));
    TFive_Check_DlgWebStart::OnEngineEvent(MKT_MODULE_DIAGNOSIS, MKT_EV_SEOSERVICE, MKT_EV_SESSIONINVALID,
                                           reinterpret_cast<LONG_PTR>(page.get()));
    platform::ui::PumpPending();
    // The same SEO event with value 1 does show a box when it comes from the diagnosis module, so
    // an empty list proves that the module is checked.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(WebStartTest, TwoPressesWithinOneSecondFindTheButtonDisabled) {
    SignIn("王经理", "0571-1234", kHome);
    Open();
    Type("www.elsewhere.com");
    Press();
    Press();
    ASSERT_TRUE(PumpUntil([&] { return page->CheckPage() != nullptr; }));
    // Leaves time for a second request to show up before the requests are counted.
    for (int i = 0; i < 20; ++i) platform::ui::PumpPending();
    EXPECT_EQ(Queries("url_upload_userdomain").size(), 1u) << "the second press sent nothing";
    // The pause runs from the first press; the hand took more than a double-click time to the second.
    const int sinceFirst = static_cast<int>(GetDoubleClickTime()) + 1;
    // The second press has already moved the clock by sinceFirst. With a double-click time of 500
    // and a pause of 1000, that is 501, this step adds 498 and reaches 999, and the last single
    // step completes the pause. A pause restarted by the second press would still be running then.
    display.clock.Advance(TFive_Check_DlgWebStart::kButtonPause - sinceFirst - 1);
    platform::ui::PumpPending();
    EXPECT_FALSE(page->StartButton().IsEnable());
    display.clock.Advance(1);
    platform::ui::PumpPending();
    EXPECT_TRUE(page->StartButton().IsEnable());
}

TEST_F(WebStartTest, TheSeoServiceAnswerIsShownHere) {
    SignIn("王经理", "0571-1234", kHome);
    Open();
    // Value 1 is the only row that reports success; a refusal (0) and a failed download share the
    // failure text. All three boxes have type 0 and no parent.
    const struct {
        MKT_EVENT_VALUE value;
        const char* text;
    } cases[] = {{1, "您的SEO优化请求已经提交\r\n我们技术人员稍后马上和您取得联系"},
                 {0, "网络故障\r\n请稍后在提交您的SEO请求"},
                 {MKT_EV_DOWNLOADFAILED, "网络故障\r\n请稍后在提交您的SEO请求"}};
    for (const auto& c : cases) {
        boxes.clear();
        TFive_Check_DlgWebStart::OnEngineEvent(MKT_MODULE_DIAGNOSIS, MKT_EV_SEOSERVICE, c.value,
                                               reinterpret_cast<LONG_PTR>(page.get()));
        platform::ui::PumpPending();
        ASSERT_EQ(boxes.size(), 1u) << c.value;
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].type, 0);
        EXPECT_EQ(boxes[0].parent, nullptr);
    }
}

// The main window's page 6 is this page; made after the panel registered the engine, it asks
// for its stored result when it is made.
TEST_F(WebStartTest, PageSixOfTheMainWindowAsksItsResultOnceMade) {
    SignIn("王经理", "0571-1234", kHome);
    // Stored before the window is made, because the page asks by itself on creation and the test
    // never calls RequestCheckResult.
    services::SetCheckResult(env.Server(), ServiceUser(), 2, 3, 1700000000);
    main = std::make_unique<TDlgMarketing>();
    ASSERT_TRUE(main->CreateMain());
    // A refresh before the page was ever shown must not create it; ShowPage(6) below does that.
    main->RefreshWebDiag();
    EXPECT_EQ(main->WebStartPage().m_hWnd, nullptr);
    main->ShowPage(6);
    TFive_Check_DlgWebStart& start = main->WebStartPage();
    ASSERT_NE(start.m_hWnd, nullptr);
    EXPECT_EQ(main->PageWnd(6), &start);
    EXPECT_TRUE(start.IsWindowVisible());
    ASSERT_TRUE(PumpUntil([&] { return start.LastIndexText() == "3"; }));
    // Typed() cannot be used here: it reads the fixture's own page, which this test leaves null.
    CString typed;
    start.AddressEdit().GetWindowText(typed);
    EXPECT_STREQ(typed.GetString(), kHome);
}

}  // namespace
}  // namespace promodesk
