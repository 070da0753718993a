// The news release window: its checks, the record it hands over, the release as the service
// received it with the real engine, the outcomes (also without an engine and with a refused
// session), and the layout by client size.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <mutex>

#include "outside/services/product_service.h"
#include "platform/base/codepage.h"
#include "platform/ui/headless.h"
#include "promodesk/pages/news_release.h"
#include "promodesk/pages/testing/page_fixture.h"
#include "veneer/draw.h"
#include "veneer/msgbox.h"
#include "veneer/testing/keyboard.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

using services::ProductPath;
using services::ScriptedReply;

// CheckInput gets the editor's HTML and its plain text apart. The rows show which one each rule
// reads: a page with only a picture has HTML but no text and is refused, while the length is
// counted on the HTML, since the 20001 byte row has "x" as its text. An empty complaint means the
// input passes. With all four inputs empty the title is named first.
TEST(NewsReleaseCheckTest, FirstFailureWins) {
    // The tags take 3 + 4 = 7 bytes, so 19993 letters bring the HTML to exactly 20000, the longest
    // that passes. One added space makes 20001 and is refused.
    const std::string html20000 = "<p>" + std::string(20000 - 7, 'x') + "</p>";
    const struct {
        const char* what;
        std::string title, html, text, keywords;
        const char* complaint;
        bool owned;
    } cases[] = {
        {"empty title", "", "<p>a</p>", "a", "k", "标题不能为空", false},
        {"pictures only", "t", "<p><img src=\"a.png\"></p>", "", "k", "内容不能为空", false},
        {"spaces", "t", "<p>   </p>", "   ", "k", "", false},
        {"20000 bytes", "t", html20000, "x", "k", "", false},
        {"20001 bytes", "t", html20000 + " ", "x", "k", "您输入的日志正文长度超出20000字节", true},
        {"empty keywords", "t", "<p>a</p>", "a", "", "关键字不能为空", false},
        {"title before body", "", "", "", "", "标题不能为空", false},
        {"full-width separators", "t", "<p>a</p>", "a", "一；二", "", false},
    };
    // The complaints for an empty title, content or keywords come with owned false, the one about
    // the length with true. RefusedInputSendsNothing sees the three unowned ones again as message
    // boxes without a parent.
    for (const auto& c : cases) {
        const auto complaint = T_DlgRel::CheckInput(c.title, c.html, c.text, c.keywords);
        EXPECT_EQ(complaint.text, c.complaint) << c.what;
        EXPECT_EQ(complaint.owned, c.owned) << c.what;
    }
}

// FillNewsRecord is called here without a window or an engine, so the test fixes only how the
// inputs land in the record: the constant bid, type and func, the time as given, the texts, and
// empty doc and pic.
TEST(NewsReleaseCheckTest, TheRecordKeepsTheTextsWithinTheirFields) {
    auto record = std::make_unique<tagBRD_INFO>();
    std::string longTitle;
    for (int i = 0; i < 200; ++i) longTitle += "新";  // 400 bytes
    T_DlgRel::FillNewsRecord(*record, longTitle, "<p>正文</p>", "一；二；三", 1700000000);
    EXPECT_EQ(record->bid, 0);
    EXPECT_EQ(record->type, 1);
    EXPECT_EQ(record->func, 2);
    EXPECT_EQ(record->time, 1700000000);
    EXPECT_STREQ(record->keywords, "一；二；三") << "separators as typed";
    EXPECT_STREQ(record->content, "<p>正文</p>");
    // A Chinese character takes two bytes in code page 936. 127 whole characters make 254 bytes; a
    // 255th byte would be half of the 128th character. The comparison with substr then shows that
    // nothing but the tail was lost.
    EXPECT_EQ(std::strlen(record->title), 254u) << "cut before the character that would not fit";
    EXPECT_EQ(std::string(record->title), longTitle.substr(0, 254));
    EXPECT_STREQ(record->doc, "");
    EXPECT_STREQ(record->pic, "");
}

// Runs the real window against the local service. A test makes the engine if it wants one, then
// calls Make, Type and Release in that order and reads the outcome from the window, from boxes and
// from the service's stored rows and requests.
class NewsReleaseTest : public testing::PageFixture {
protected:
    void SetUp() override {
        PageFixture::SetUp();
        // The editor loads its empty pages from this folder, so they have to exist before Make.
        // They are blank here; the test of the hint writes its own emptymd.html over the first
        // one.
        for (const char* name : {"emptymd.html", "clear.html"})
            std::ofstream(env.Folder().File(name), std::ios::binary) << "<html><body></body></html>";
        // The script answers each message box with OK and keeps the request, so no test stops at a
        // box and its text and parent can be checked afterwards. It captures this and must not
        // outlive the fixture.
        veneer::testing::ScriptVnrMessageBox([this](const veneer::testing::MsgBoxRequest& r) {
            boxes.push_back(r);
            return VNR_MSGBOX_OK;
        });
    }
    // Undoes the set-up in reverse. The message box script goes first because it holds a pointer
    // to this fixture, then the window, then the engine the window worked with, and last the
    // environment both of them used.
    void TearDown() override {
        veneer::testing::ScriptVnrMessageBox(nullptr);
        window.reset();
        engine.reset();
        PageFixture::TearDown();
    }
    // As the news panel makes it.
    void Make() {
        window = std::make_unique<T_DlgRel>();
        tagTDLG_TYPE type{};
        type.resize = 1;
        type.move = 1;
        type.frame = 1;
        window->SetType(&type);
        ASSERT_TRUE(window->Create(IDD_NEWS_RELEASE, CWnd::GetDesktopWindow()));
        window->SetWindowPos(nullptr, 0, 0, T_DlgRel::kWidth, T_DlgRel::kHeight, SWP_NOMOVE | SWP_NOZORDER);
        MkCenter(window->m_hWnd);
        window->ShowWindow(SW_SHOW);
        // The editor gets ready only as messages are pumped. Type sets the document's HTML and
        // expects S_OK, so Make does not return to the test before design mode is on.
        ASSERT_TRUE(PumpUntil([&] { return window->Editor().editor.IsDesignMode() == 1; }));
    }
    void Type(const char* title, const char* html, const char* keywords) {
        window->TitleEdit().SetWindowText(title);
        ASSERT_EQ(window->Editor().editor.SetDocumentHTML(html), S_OK);
        window->KeywordEdit().SetWindowText(keywords);
    }
    void Release() { veneer::testing::Press(window->ReleaseButton()); }
    std::string Text(CEdit& edit) {
        CString text;
        edit.GetWindowText(text);
        return static_cast<const char*>(text);
    }
    // True only when the title, the keywords, the editor and the release button are all enabled. A
    // false result therefore means that at least one of them is disabled, not that all are.
    bool InputsEnabled() {
        return window->TitleEdit().IsWindowEnabled() && window->KeywordEdit().IsWindowEnabled() &&
               window->Editor().IsWindowEnabled() && window->ReleaseButton().IsEnable();
    }
    // The releases the service stored: (title, keywords) in UTF-8.
    std::vector<std::pair<std::string, std::string>> Stored() {
        std::vector<std::pair<std::string, std::string>> out;
        // The lock is held until the rows are copied, so the service cannot change its state in
        // the middle of the query. The caller gets a copy and needs no lock to read it.
        std::lock_guard<std::mutex> g(env.Server().StateMutex());
        sqlite3_exec(
            env.Server().State(), "SELECT title, keywords FROM ps_brands ORDER BY bid",
            [](void* to, int, char** v, char**) {
                // sqlite3_exec calls this once for each row, with the address of out as its first
                // argument. A NULL column arrives as a null pointer and is stored as an empty
                // string. Returning 0 lets the query go on; another value would stop it.
                static_cast<decltype(out)*>(to)->emplace_back(v[0] ? v[0] : "", v[1] ? v[1] : "");
                return 0;
            },
            &out, nullptr);
        return out;
    }

    // Stays null in the tests that run without an engine. It is declared before the window, so the
    // window would also be destroyed first if the members went by themselves.
    std::unique_ptr<testing::SignedInEngine> engine;
    std::unique_ptr<T_DlgRel> window;
    std::vector<veneer::testing::MsgBoxRequest> boxes;
};

TEST_F(NewsReleaseTest, AReleaseReachesTheServiceAndTheWindowEmptiesAndHides) {
    engine = std::make_unique<testing::SignedInEngine>(env, 3);
    Make();
    Type("新品发布会", "<p>正文 <b>内容</b></p>", "新品；发布会");
    // What the press does at once, seen before the local service's answer is pumped.
    ASSERT_TRUE(veneer::testing::QueuePress(window->ReleaseButton()));
    // QueuePress leaves the press in the message queue, so the pump stops at the first moment the
    // window is submitting. The disabled inputs can be checked there; a longer pump could already
    // have brought the answer and enabled them again.
    ASSERT_TRUE(PumpUntil([&] { return window->Submitting(); }));
    EXPECT_FALSE(InputsEnabled());
    ASSERT_TRUE(PumpUntil([&] { return !window->Submitting(); }));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "您的新闻已经提交成功\r\n我们会尽快发布，请耐心等候");
    EXPECT_EQ(boxes[0].parent, nullptr);
    EXPECT_TRUE(InputsEnabled());
    EXPECT_EQ(Text(window->TitleEdit()), "");
    EXPECT_EQ(Text(window->KeywordEdit()), "");
    // Success empties the fields and hides the window but does not destroy it, which is why its
    // controls can still be read here. FailedOutcomesKeepTheInputsForAnotherTry covers the
    // opposite case.
    EXPECT_FALSE(window->IsWindowVisible());

    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    // The literals and the edits hold code page 936 bytes, while the service stores UTF-8. The
    // expected texts are converted before the comparison, or the same characters would differ as
    // bytes.
    EXPECT_EQ(stored[0].first, platform::Cp936ToUtf8("新品发布会"));
    EXPECT_EQ(stored[0].second, platform::Cp936ToUtf8("新品；发布会"));
    const auto posted = env.Controls().Requests(ProductPath("url_post_marketing_brand"));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_NE(posted[0].body.find("func=2"), std::string::npos);
    EXPECT_NE(posted[0].body.find("<srclist></srclist>"), std::string::npos)
        << "no media sources: " << posted[0].body.substr(0, 300);
    // The window synchronised the news site lists (module 3 asks module=4 of the service; the
    // flat interface's module 4 would be the business applications, which have none), on
    // connections of their own that nothing shown waits for.
    const auto dates = [&] { return env.Controls().Requests(ProductPath("url_request_marketing_date")); };
    // Waits for the first request before looking at the module, because the loop below would pass
    // with nothing checked on an empty list. Each call of dates() reads the requests anew, so the
    // loop may see more of them than the wait did.
    ASSERT_TRUE(PumpUntil([&] { return !dates().empty(); }));
    for (const auto& d : dates()) EXPECT_EQ(d.Param("module"), "4");
}

// The leave-a-message side page on its own: "MKT_SyncSiteList for module 3" when it opens.
TEST_F(NewsReleaseTest, TheContactSidePageSyncsTheNewsSiteLists) {
    engine = std::make_unique<testing::SignedInEngine>(env, 3);
    const auto dates = [&] { return env.Controls().Requests(ProductPath("url_request_marketing_date")); };
    // Handles whatever signing in has left in the queue. With nothing asked up to here, the
    // requests counted later come from opening the page.
    platform::ui::PumpPending();
    ASSERT_TRUE(dates().empty()) << "nothing asked before the page opens";
    TDlgContact contact;
    ASSERT_TRUE(contact.Create(IDD_CONTACT, host.get()));
    // Opening the page must lead to at least three requests. The test waits for them to arrive
    // before it checks that each one names module 4.
    ASSERT_TRUE(PumpUntil([&] { return dates().size() >= 3; }));
    for (const auto& d : dates()) EXPECT_EQ(d.Param("module"), "4") << "the service's number of the news module";
    contact.DestroyWindow();
}

TEST_F(NewsReleaseTest, FailedOutcomesKeepTheInputsForAnotherTry) {
    engine = std::make_unique<testing::SignedInEngine>(env, 3);
    Make();
    // The refused session last: the engine reports it once.
    for (const char* answer : {"0", "-3", "-1"}) {
        SCOPED_TRACE(answer);
        boxes.clear();
        // The reply is scripted anew in each round, just before its release. All three answers
        // must lead to the same message, with the inputs enabled, the title kept and the window
        // still on screen.
        env.Controls().Script(ProductPath("url_post_marketing_brand"), ScriptedReply::Of(200, answer), 1);
        Type("标题", "<p>正文</p>", "关键字");
        Release();
        ASSERT_TRUE(PumpUntil([&] { return !window->Submitting(); }));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "提交失败，请您稍后再试");
        EXPECT_TRUE(InputsEnabled());
        EXPECT_EQ(Text(window->TitleEdit()), "标题");
        EXPECT_TRUE(window->IsWindowVisible());
    }
}

// The close button only hides this window. The submission goes on behind it, so the test can show
// the same window again, find it still waiting, and then get the one message box about the
// failure.
TEST_F(NewsReleaseTest, ClosedWhileSubmittingItStillWaitsForTheOutcome) {
    engine = std::make_unique<testing::SignedInEngine>(env, 3);
    Make();
    ScriptedReply slow = ScriptedReply::Of(200, "0");
    // The reply is held back for 700 ms, which leaves time to close the window and show it again
    // while the release is still on its way. With a quick answer the checks on Submitting could
    // come too late.
    slow.delayBeforeHeadersMs = 700;
    env.Controls().Script(ProductPath("url_post_marketing_brand"), slow, 1);
    Type("标题", "<p>正文</p>", "关键字");
    Release();
    ASSERT_TRUE(veneer::testing::Press(window->TitleBar().CloseButton()));
    EXPECT_FALSE(window->IsWindowVisible());
    window->ShowWindow(SW_SHOW);
    EXPECT_TRUE(window->Submitting());
    EXPECT_FALSE(InputsEnabled()) << "reopened, it still shows the release going out";
    ASSERT_TRUE(PumpUntil([&] { return !window->Submitting(); }));
    EXPECT_TRUE(InputsEnabled());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "提交失败，请您稍后再试");
}

TEST_F(NewsReleaseTest, WithoutAnEngineTheWaitEndsAtOnce) {
    Make();
    Type("标题", "<p>正文</p>", "关键字");
    Release();
    // There is no pump between the press and this check. Without an engine no answer will ever
    // come, so the failure has to be reported and the inputs enabled by the time the press
    // returns.
    EXPECT_FALSE(window->Submitting());
    EXPECT_TRUE(InputsEnabled());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "提交失败，请您稍后再试");
}

TEST_F(NewsReleaseTest, RefusedInputSendsNothing) {
    engine = std::make_unique<testing::SignedInEngine>(env, 3);
    Make();
    const struct {
        const char* title;
        const char* html;
        const char* keywords;
        const char* complaint;
    } cases[] = {{"", "<p>正文</p>", "k", "标题不能为空"},
                 {"t", "<p><img src=\"a.png\"></p>", "k", "内容不能为空"},
                 {"t", "<p>正文</p>", "", "关键字不能为空"}};
    // The same refusals as in the check test, but here the text comes from the real editor, which
    // must report a page with only a picture as empty. The refusal shows at once: one box, no
    // submission, and in the end no request at the service.
    for (const auto& c : cases) {
        boxes.clear();
        Type(c.title, c.html, c.keywords);
        Release();
        EXPECT_FALSE(window->Submitting()) << c.complaint;
        ASSERT_EQ(boxes.size(), 1u) << c.complaint;
        EXPECT_EQ(boxes[0].text, c.complaint);
        EXPECT_EQ(boxes[0].parent, nullptr);
    }
    EXPECT_TRUE(env.Controls().Requests(ProductPath("url_post_marketing_brand")).empty());
    // The edits hold at most their fields.
    EXPECT_EQ(window->TitleEdit().GetLimitText(), 255u);
    EXPECT_EQ(window->KeywordEdit().GetLimitText(), 1023u);
}

// After a release the editor shows the empty page's hint: left untouched it is no news; Tab into
// the editor takes it away, and what is typed there is the news.
TEST_F(NewsReleaseTest, TheEmptyPagesHintIsNoNewsAndGoesWhenTheKeyboardComes) {
    const std::string hint = "请勿输入重复内容，重复信息将不能通过审核且不会被搜索引擎收录";
    // Replaces the blank page written in SetUp. This has to come before NavigateEmpty, which loads
    // the page with the hint in place of the news.
    std::ofstream(env.Folder().File("emptymd.html"), std::ios::binary | std::ios::trunc)
        << "<html><body><p style=\"color:#999999\">" << hint << "</p></body></html>";
    engine = std::make_unique<testing::SignedInEngine>(env, 3);
    Make();
    window->Editor().NavigateEmpty();
    window->TitleEdit().SetWindowText("标题");
    window->KeywordEdit().SetWindowText("k");
    Release();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "内容不能为空");
    EXPECT_FALSE(window->Submitting());

    const HWND document = ::GetWindow(window->Editor().editor.m_hWnd, GW_CHILD);
    window->TitleEdit().SetFocus();
    // Tab is pressed until the document has the focus, at most 20 times, so a broken tab order
    // ends in the failed check below and not in an endless loop.
    for (int i = 0; i < 20 && ::GetFocus() != document; ++i) veneer::testing::PressKey(VK_TAB);
    ASSERT_EQ(::GetFocus(), document);
    CString body;
    window->Editor().GetBodyText(body);
    // Nothing has been typed yet. The hint must be gone through the focus alone, or the typed news
    // would be mixed with it.
    EXPECT_STREQ(body, "");
    platform::ui::headless::Type("新闻正文");
    platform::ui::PumpPending();
    window->Editor().GetBodyText(body);
    EXPECT_STREQ(body, "新闻正文");
    // Drops the complaint from the first release. Without this the loop at the end would find the
    // old box and fail.
    boxes.clear();
    Release();
    // Sent: still waiting for the services, or already answered.
    EXPECT_TRUE(window->Submitting() || !boxes.empty());
    for (const auto& box : boxes) EXPECT_NE(box.text, "内容不能为空");
}

// A keyboard user finishes the page by Tab: the title, the content, the keywords and then the
// page's own 提交发布, in that order, before the side page's form; the editor's formatting tools
// never stand between the content and the fields after it.
TEST_F(NewsReleaseTest, TabWalksTheFieldsInReadingOrderThenTheSubmitButton) {
    Make();
    const HWND document = ::GetWindow(window->Editor().editor.m_hWnd, GW_CHILD);
    window->TitleEdit().SetFocus();
    platform::ui::PumpPending();
    // Names the place of the focus. The order of the tests matters: the document is asked for
    // before the wide test on the editor's children, so only the rest of the editor counts as
    // "tools". The submit button is recognised by the page itself having the focus while
    // KeyFocusButton points to it.
    auto where = [&]() -> std::string {
        const HWND focus = ::GetFocus();
        if (focus == window->TitleEdit().m_hWnd) return "title";
        if (focus == document) return "content";
        if (focus == window->KeywordEdit().m_hWnd) return "keywords";
        if (focus == window->m_hWnd && window->KeyFocusButton() == &window->ReleaseButton()) return "submit";
        if (focus && ::IsChild(window->Contact().m_hWnd, focus)) return "side";
        if (focus && (focus == window->Contact().m_hWnd)) return "side";
        if (focus && (focus == window->Editor().m_hWnd || ::IsChild(window->Editor().m_hWnd, focus))) return "tools";
        return veneer::testing::FocusName(window->m_hWnd);
    };
    std::vector<std::string> round{where()};
    for (int i = 0; i < 40; ++i) {
        veneer::testing::PressKey(VK_TAB);
        const std::string at = where();
        if (at == "title") break;
        // Neighbouring stops in the side page or the tools are merged into one entry, since their
        // number does not matter. The others are added every time, so a Tab that stays on the
        // keywords gives "keywords" twice and fails the comparison. The walk ends on coming back
        // to the title, or after 40 presses.
        if (round.back() != at || (at != "side" && at != "tools")) round.push_back(at);
    }
    std::string walked;
    for (const std::string& stop : round) walked += " -> " + stop;
    // The editor's tools stand above its text, where reading reaches them: between the title
    // and the content, and nowhere else.
    const auto content = std::find(round.begin(), round.end(), "content");
    ASSERT_NE(content, round.end()) << walked;
    std::vector<std::string> fields{"title"};
    // Everything from the content on is kept, tools included, so a tool after the content would
    // show up in the list and fail. A round of title, tools, content, keywords, submit, side
    // becomes title, content, keywords, submit, side.
    for (auto it = content; it != round.end(); ++it) fields.push_back(*it);
    for (auto it = round.begin() + 1; it != content; ++it) EXPECT_EQ(*it, "tools") << walked;
    EXPECT_EQ(fields, (std::vector<std::string>{"title", "content", "keywords", "submit", "side"})) << walked;
}

TEST_F(NewsReleaseTest, LayoutFollowsTheClientSize) {
    Make();
    for (const CSize size : {CSize(768, 518), CSize(1000, 700)}) {
        SCOPED_TRACE(size.cx);
        window->SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
        CRect client;
        window->GetClientRect(&client);
        // The expected places follow from the measured client area. For 768 x 518 the title edit
        // is (100, 42)-(438, 62), the editor (100, 75)-(518, 393), keywordTop is 403 and the
        // release button (419, 435)-(518, 461), so the button ends flush with the editor's right
        // edge.
        const int W = client.Width(), H = client.Height(), R = client.right;
        EXPECT_EQ(window->TitleEditRect(), CRect(100, 42, 100 + W - 430, 62));
        EXPECT_EQ(window->EditorRect(), CRect(100, 75, 100 + W - 350, 75 + H - 200));
        const int keywordTop = 75 + H - 190;
        EXPECT_EQ(window->KeywordEditRect(), CRect(100, keywordTop - 3, 100 + W - 460, keywordTop + 17));
        EXPECT_EQ(window->ReleaseRect(), CRect(R - 349, keywordTop + 17 + 15, R - 250, keywordTop + 17 + 41));
        EXPECT_EQ(window->ContactRect(), CRect(R - 220, 36, R - 2, 36 + H - 71));
        EXPECT_EQ(window->SeparatorRect(), CRect(R - 222, 36, R - 220, H - 35));
        EXPECT_EQ(window->KeywordHintRect().TopLeft(), CPoint(95, 75 + H - 160));
        EXPECT_EQ(window->KeywordLabelRect().top, keywordTop) << "the label's caption goes with it";
        // "close, maximise, minimise buttons | image buttons, 43 x 21", flush right, 1 pixel apart.
        EXPECT_EQ(window->TitleBar().CloseButton().GetRect(), CRect(R - 43, 0, R, 21));
        EXPECT_EQ(window->TitleBar().MaximiseButton().GetRect(), CRect(R - 87, 0, R - 44, 21));
        EXPECT_EQ(window->TitleBar().MinimiseButton().GetRect(), CRect(R - 131, 0, R - 88, 21));
    }
    // "caption | text control | "新闻营销信息发布"" at (10, 5)-(200, 20): no title icon before it.
    EXPECT_FALSE(window->TitleBar().HasIcon());
    MINMAXINFO info{};
    // Asks the window the way Windows does before a resize. The answer must keep the user from
    // dragging it below the size Make gives it.
    window->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, T_DlgRel::kWidth);
    EXPECT_EQ(info.ptMinTrackSize.y, T_DlgRel::kHeight);

    // Maximise and restore swap the button's pictures each time.
    auto* maximise = static_cast<veneer::TCtrl*>(&window->TitleBar().MaximiseButton());
    ASSERT_TRUE(veneer::testing::Press(*maximise));
    ASSERT_TRUE(PumpUntil([&] { return window->IsZoomed() != 0; }));
    EXPECT_TRUE(window->TitleBar().MaximisedImages());
    ASSERT_TRUE(veneer::testing::Press(*maximise));
    ASSERT_TRUE(PumpUntil([&] { return window->IsZoomed() == 0; }));
    EXPECT_FALSE(window->TitleBar().MaximisedImages());
    // The help icons and their tips stay hidden.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(window->HelpIcon(i).IsVisible());
    ASSERT_NE(window->Tips(), nullptr);
    EXPECT_FALSE(window->Tips()->IsWindowVisible());
    // The position is in screen coordinates, as the comparison with GetWindowRect shows. The later
    // call with zeros and a null text hides the tips window again.
    window->ShowTips(5, 40, 50, "如何编写标题");
    EXPECT_TRUE(window->Tips()->IsWindowVisible());
    CRect tips;
    window->Tips()->GetWindowRect(&tips);
    EXPECT_EQ(tips.TopLeft(), CPoint(40, 50));
    window->ShowTips(0, 0, 0, nullptr);
    EXPECT_FALSE(window->Tips()->IsWindowVisible());
}

}  // namespace
}  // namespace promodesk
