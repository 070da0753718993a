// The trade compose page against the IM server's class tree and the real engine on the local
// services, with the message boxes answered by a script and a plain window standing in for the
// trade start page.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <optional>

#include "outside/services/product_service.h"
#include "platform/controls/button.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/pages/product.h"
#include "promodesk/pages/testing/page_fixture.h"
#include "promodesk/pages/testing/trade_bed.h"
#include "promodesk/pages/trade_rel.h"
#include "veneer/msgbox.h"
#include "platform/ui/headless.h"
#include "veneer/testing/keyboard.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

// Drives the trade compose page from a filled form to the end of a publication, and checks the
// plain validation and record-text functions on their own. A page test calls SignIn, which builds
// the services bed, and then Make, which opens the page and waits for its editor; the page has to
// go before the bed it works on. Publish only starts an attempt, so tests that get past validation
// pump messages until the attempt settles and then read the record, the progress window and the
// services' request logs. Message box texts gather in boxes, and answer is what the scripted box
// returns.
class TradeRelTest : public testing::PageFixture {
protected:
    // The editor pages are written before a test makes a page, because Make waits for the editor
    // to have loaded one. The box script captures this and reads answer at the moment a box comes
    // up, so a test may change the answer between attempts.
    void SetUp() override {
        PageFixture::SetUp();
        testing::WriteEditorPages(env);
        veneer::testing::ScriptVnrMessageBox([this](const veneer::testing::MsgBoxRequest& r) {
            boxes.push_back(r.text);
            return answer;
        });
    }
    // The box script goes first because it points at this fixture. The page is destroyed before
    // the bed, and the bed before the base fixture takes down the environment it was built on.
    void TearDown() override {
        veneer::testing::ScriptVnrMessageBox(nullptr);
        page.reset();
        bed.reset();
        PageFixture::TearDown();
    }
    // Clears the old page and the old bed before the new bed is built. Without the explicit reset,
    // make_unique would construct the second bed while the first was still alive, and two sign-ins
    // would overlap on one environment.
    void SignIn(const std::string& account, bool engine) {
        page.reset();
        bed.reset();
        bed = std::make_unique<testing::TradeBed>(env, account, engine);
    }
    // The host window is set as the notify window, which is where the tests later find
    // WM_MKT_SHOWRESULTS. The editor loads its document asynchronously, so the wait for design
    // mode has to end before Fill sets HTML or a test reads the body.
    void Make() {
        page = std::make_unique<T2_bsm_DlgRel>();
        page->SetNotifyWnd(host->m_hWnd);
        ASSERT_TRUE(page->CreateCompose());
        page->ShowWindow(SW_SHOW);
        ASSERT_TRUE(PumpUntil([&] { return page->Editor().editor.IsDesignMode() == 1; }));
    }
    // A null html leaves the editor as the page opened it, which is how a test gets the untouched
    // clear page. An empty string would be set as a document instead.
    void Fill(const char* title, const char* keywords, const char* html) {
        page->Title().SetWindowText(title);
        page->Keywords().SetWindowText(keywords);
        if (html) {
            ASSERT_EQ(page->Editor().editor.SetDocumentHTML(html), S_OK);
        }
    }
    void ChooseKind(int id) {
        // CheckDlgButton changes one button and does not clear its group, so the loop unchecks the
        // other kinds itself.
        for (int k : T2_bsm_DlgRel::kKindIds) ::CheckDlgButton(page->m_hWnd, k, k == id ? BST_CHECKED : BST_UNCHECKED);
    }
    // A choice in the first-level list, as the list reports it.
    void ChooseFirst(int classId) {
        const auto& ids = page->FirstIds();
        const auto at = std::find(ids.begin(), ids.end(), classId);
        ASSERT_NE(at, ids.end()) << classId;
        // SetCurSel does not send CBN_SELCHANGE, so the notification is sent by hand; without it
        // the page would not refill the second-level list. The position works as a list index
        // because FirstIds runs parallel to the rows of the list.
        page->FirstClasses().SetCurSel(static_cast<int>(at - ids.begin()));
        page->SendMessage(WM_COMMAND, MAKEWPARAM(4040, CBN_SELCHANGE), reinterpret_cast<LPARAM>(page->FirstClasses().m_hWnd));
    }
    // Maps the selected row to its class id. GetCurSel gives -1 when nothing is selected, and that
    // or a row beyond the ids becomes 0, the value the case tables use for no selection.
    int SelectedId(CComboBox& list, const std::vector<int>& ids) const {
        const int at = list.GetCurSel();
        return at >= 0 && at < static_cast<int>(ids.size()) ? ids[at] : 0;
    }
    std::vector<std::string> Names(CComboBox& list) const {
        std::vector<std::string> names;
        for (int i = 0; i < list.GetCount(); ++i) {
            CString text;
            list.GetLBText(i, text);
            names.emplace_back(static_cast<const char*>(text));
        }
        return names;
    }
    std::string Text(CEdit& edit) const {
        CString text;
        edit.GetWindowText(text);
        return static_cast<const char*>(text);
    }
    // Looks for a part of a text in the boxes shown since the last clear, so the order of the
    // boxes and the rest of their wording do not matter.
    bool Asked(const std::string& part) const {
        for (const auto& b : boxes)
            if (b.find(part) != std::string::npos) return true;
        return false;
    }
    // True once an attempt has gone one way or the other: Publish disables the inputs, so they are
    // enabled again only if the attempt ended early, while a successful start shows as PUBLISHING.
    // Callers check CurrentStep afterwards to tell the two apart.
    bool Settled() { return page->CurrentStep() == T2_bsm_DlgRel::PUBLISHING || page->InputsEnabled(); }

    std::unique_ptr<testing::TradeBed> bed;
    // Declared after bed, so that even without TearDown it would be destroyed first.
    std::unique_ptr<T2_bsm_DlgRel> page;
    std::vector<std::string> boxes;
    int answer = VNR_MSGBOX_OK;
};

// No site takes the offer: the dialog says it failed, with the count and the sites' error
// text, and the offer stays in the form.
TEST_F(TradeRelTest, AnOfferNoSiteTookIsNoSuccessAndStaysInTheForm) {
    // Both posting paths of the three sites answer with status 500, so whichever path a site uses,
    // its post fails. This is set up before the sign-in, ahead of any traffic to the sites.
    for (int site : {201, 211, 212})
        for (const char* path : {"/admin.php", "/post.ashx"})
            env.Controls().Script("/site/" + std::to_string(site) + path, services::ScriptedReply::Of(500, "down"));
    SignIn("zhangwei", true);
    Make();
    // The site list arrives in the background. Publishing before it is there would test an engine
    // without its sites, not sites that fail.
    ASSERT_TRUE(PumpUntil([&] { return bed->Engine().HasSiteEntry(201) == 1; })) << "the page synced the trade sites";
    ChooseKind(4043);
    ChooseFirst(20);
    Fill("无人收录的信息", "五金", "<p>内容</p>");
    page->Publish();
    ASSERT_TRUE(PumpUntil([&] { return Settled(); }));
    // A failed start would also satisfy Settled, so this line separates it from a publication
    // under way and prints the last box as the likely cause.
    ASSERT_EQ(page->CurrentStep(), T2_bsm_DlgRel::PUBLISHING) << (boxes.empty() ? "" : boxes.back());
    ASSERT_TRUE(PumpUntil([&] { return page->CurrentStep() == T2_bsm_DlgRel::IDLE; })) << "the publication ends";
    ASSERT_NE(page->Progress(), nullptr);
    const std::string status = page->Progress()->StatusText();
    // rfind with position 0 matches only at the start of the text, so this checks a prefix. The
    // next check leaves out the number of sites and looks for the words after it.
    EXPECT_EQ(status.rfind("发布失败：", 0), 0u) << status;
    EXPECT_NE(status.find("个网站均未发布成功（网络错误）"), std::string::npos) << status;
    EXPECT_TRUE(page->InputsEnabled());
    EXPECT_EQ(Text(page->Title()), "无人收录的信息");
    EXPECT_EQ(Text(page->Keywords()), "五金");
}

TEST_F(TradeRelTest, ATradeOfferIsSavedPublishedAndTheFormPartlyReset) {
    SignIn("zhangwei", true);
    Make();
    ASSERT_TRUE(PumpUntil([&] { return bed->Engine().HasSiteEntry(201) == 1; })) << "the page synced the trade sites";
    ChooseKind(4043);
    ChooseFirst(20);
    Fill("  新品——上市  ", "五金—配件", "<p><b>正文</b>内容</p>");
    const std::string idPath = services::ProductPath("url_request_marketing_id");

    int previousMid = 0;
    // The second round fills in new texts but chooses neither kind nor class. The checks on type 0
    // and class 21 therefore pass again only if the form kept both choices after the first
    // publication.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round == 1) Fill("第二条", "", "<p>又一条</p>");
        boxes.clear();
        const int64_t before = static_cast<int64_t>(std::time(nullptr));
        page->Publish();
        // Checked with no messages pumped since Publish, so the inputs must already be locked when
        // it returns. That keeps a second press from starting another attempt.
        EXPECT_FALSE(page->InputsEnabled());
        ASSERT_TRUE(PumpUntil([&] { return Settled(); }));
        ASSERT_EQ(page->CurrentStep(), T2_bsm_DlgRel::PUBLISHING) << (boxes.empty() ? "" : boxes.back());
        // The number is what remains after this offer: 19 in the first round and 18 in the second,
        // so the first publication must have been counted by the service.
        EXPECT_TRUE(Asked("你确定要发布吗？发完这条信息\r\n今天还可以发布" + std::to_string(19 - round) + "条"));
        const auto idRequests = env.Controls().Requests(idPath);
        ASSERT_FALSE(idRequests.empty());
        // The id request must carry module 2; the last request is examined because the log keeps
        // the ones from the earlier round.
        EXPECT_EQ(idRequests.back().Param("module"), "2");
        const tagPRD_INFO& record = page->Record();
        EXPECT_GT(record.mid, previousMid) << "a fresh record with a new id";
        previousMid = record.mid;
        EXPECT_EQ(record.type, 0) << "求购";
        EXPECT_EQ(record.clsid, 21) << "the first sub-class of the chosen class";
        if (round == 0) {
            // Blanks at both ends are trimmed and each long dash becomes one hyphen, so the two
            // dashes in the title give two hyphens and the single one in the keywords gives one.
            EXPECT_STREQ(record.title, "新品--上市");
            EXPECT_STREQ(record.keywords, "五金-配件");
            EXPECT_NE(std::string(record.content).find("内容"), std::string::npos);
        }
        // The date that came with the id (the service's clock, read around the attempt).
        EXPECT_GE(record.limit_, before);
        EXPECT_LE(record.limit_, static_cast<int64_t>(std::time(nullptr)));
        EXPECT_EQ(record.time, record.limit_);
        EXPECT_FALSE(page->IsWindowVisible()) << "hidden while it publishes";
        ASSERT_NE(page->Progress(), nullptr);

        ASSERT_TRUE(PumpUntil([&] { return page->CurrentStep() == T2_bsm_DlgRel::IDLE; })) << "the publication ends";
        EXPECT_EQ(page->Progress()->State(), TDlgProgress::STATE_COMPLETED);
        EXPECT_TRUE(page->InputsEnabled());
        EXPECT_EQ(Text(page->Title()), "");
        EXPECT_EQ(Text(page->Keywords()), "");
        EXPECT_EQ(page->Kind(), 0) << "the kind stays";
        EXPECT_EQ(SelectedId(page->FirstClasses(), page->FirstIds()), 20) << "the class stays";
        EXPECT_EQ(SelectedId(page->SecondClasses(), page->SecondIds()), 21);
        // The reset loads the clear page into the editor again, and its text can be read only once
        // that load has ended.
        ASSERT_TRUE(PumpUntil([&] { return page->Editor().editor.IsDesignMode() == 1; }));
        CString body;
        page->Editor().GetBodyText(body);
        // The body text is trimmed before the comparison because the editor may put blanks or line
        // ends around it.
        EXPECT_EQ(TrimBlanks(static_cast<const char*>(body)), testing::kClearPageText) << "back on the clear page";

        // What the target sites received: the kind, the class and the trade status.
        bool posted = false;
        for (const auto& entry : services::ProductRequestLog(env.Server())) {
            // The log holds requests of both rounds and to other services. Only site posts whose
            // body begins with this record's id count, and the closing ampersand keeps an id such
            // as 12 from matching 123.
            if (entry.path.rfind("/site/", 0) != 0 || entry.body.find("mid=" + std::to_string(record.mid) + "&") != 0)
                continue;
            posted = true;
            EXPECT_NE(entry.body.find("&btype=0&"), std::string::npos) << entry.body;
            EXPECT_NE(entry.body.find("&bdate=" + std::to_string(record.limit_) + "&"), std::string::npos) << entry.body;
            EXPECT_NE(entry.body.find("&clsid=21&"), std::string::npos) << entry.body;
            EXPECT_NE(entry.body.find("&status=2"), std::string::npos) << entry.body;
        }
        // Without this flag the loop would pass silently if no site had received the offer.
        EXPECT_TRUE(posted);

        page->Progress()->ClickView();
        // The host keeps the messages of earlier rounds, so the expected count is 1 after the
        // first round and 2 after the second.
        ASSERT_TRUE(PumpUntil([&] { return host->Of(WM_MKT_SHOWRESULTS).size() == static_cast<size_t>(round + 1); }));
        EXPECT_EQ(host->Of(WM_MKT_SHOWRESULTS).back().lParam, 0) << "立即查看 shows the result list";
        EXPECT_EQ(page->Progress(), nullptr);
        // The page hid itself for the publication, so it is shown again before the next round
        // fills it.
        page->ShowWindow(SW_SHOW);
    }
}

// The user's own classification decides the first selections; a change of the first-level
// class refills the second list and reselects the user's class when it is there.
TEST_F(TradeRelTest, IndustryClassesFromTheClassTree) {
    improto::UserRecord ghost;
    // Neither id is in the tree, so the lists must open with no selection and not with a wrong
    // one. Choosing class 30 afterwards still works as for any other user.
    ghost.classId = 99;  // a class the tree does not hold
    ghost.subclassId = 98;
    env.Server().Im().AddAccount("ghost", "demo1234", ghost);
    const std::vector<std::string> top = {"电子电工", "机械设备", "纺织服装", "五金", "化工"};
    // Each row gives an account, an optional change of the first-level class and the expected
    // outcome. For liuyang, whose own classes are 20 and 22, the page opens on 22; after a change
    // to 10 the new list does not hold 22, so its first entry, 11, is selected.
    const struct {
        const char* account;
        int choose;  // 0: no change
        int first, second;  // selected ids, 0 for none
        std::vector<std::string> secondNames;
    } cases[] = {
        {"zhangwei", 0, 10, 11, {"电子元器件", "电工电气"}},
        {"zhangwei", 20, 20, 21, {"通用机械", "五金工具"}},
        {"liuyang", 0, 20, 22, {"通用机械", "五金工具"}},
        {"liuyang", 10, 10, 11, {"电子元器件", "电工电气"}},
        {"sunli", 0, 40, 43, {"", "建筑材料"}},  // "#特种" gives an empty entry, the nameless one none
        {"sunli", 60, 60, 0, {}},
        {"zhouqiang", 0, 0, 0, {}},
        {"ghost", 0, 0, 0, {}},
        {"ghost", 30, 30, 31, {"服装", "面料"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.account) + " " + std::to_string(c.choose));
        SignIn(c.account, false);
        Make();
        if (c.choose) ChooseFirst(c.choose);
        EXPECT_EQ(Names(page->FirstClasses()), top) << "ascending ids, cut at \"#\", the nameless class left out";
        EXPECT_EQ(SelectedId(page->FirstClasses(), page->FirstIds()), c.first);
        EXPECT_EQ(Names(page->SecondClasses()), c.secondNames);
        EXPECT_EQ(SelectedId(page->SecondClasses(), page->SecondIds()), c.second);
        // The record takes the second-level id alone. With class 60, which has no sub-classes, the
        // result is therefore 0 and not 60.
        EXPECT_EQ(page->ChosenClassId(), c.second) << "the record's class id";
    }
    // Back to the user's own first-level class: the user's own second-level class again.
    SignIn("liuyang", false);
    // Going to 10 and back to 20 must select 22 again. A page that took the first entry on every
    // change would give 21.
    Make();
    ChooseFirst(10);
    ChooseFirst(20);
    EXPECT_EQ(SelectedId(page->SecondClasses(), page->SecondIds()), 22);
}

TEST(TradeRulesTest, Validation) {
    // Stands in for the engine's word search, so the rules can be tested without an engine. Like
    // the real search it reports the word found, which ends up inside the message.
    const SensitiveFinder find = [](const std::string& text, std::string* word) {
        if (text.find("违禁词") == std::string::npos) return false;
        *word = "违禁词";
        return true;
    };
    const std::string clear = "在此输入信息内容";
    // The opening tag takes 3 bytes and the closing one 4, so 20000 - 7 = 19993 letters make
    // exactly 20000 bytes. That length passes, and the case with one more byte is refused.
    const std::string html20000 = "<p>" + std::string(20000 - 7, 'a') + "</p>";
    const struct {
        const char* name;
        // The fields are title, keywords, HTML and plain text, in that order. The HTML is measured
        // against the 20000 byte limit, while the emptiness and word checks look at the plain
        // text.
        TradeFields f;
        const char* message;  // "" passes
    } cases[] = {
        {"passes", {"标题", "关键", "<p>正文</p>", "正文"}, ""},
        {"hint title", {kTitleHint, "", "<p>正文</p>", "正文"}, "主题不能为空"},
        {"blank title", {" \xA1\xA1 ", "", "<p>正文</p>", "正文"}, "主题不能为空"},
        {"clear page", {"标题", "", "<p>在此输入信息内容</p>", " 在此输入信息内容\r\n"}, "内容不能为空"},
        {"no text", {"标题", "", "<p></p>", ""}, "内容不能为空"},
        {"20000 bytes", {"标题", "", html20000, "a"}, ""},
        {"20001 bytes", {"标题", "", html20000 + "b", "a"}, "您输入的日志正文长度超出20000字节"},
        {"word in title", {"违禁词标题", "违禁词", "<p>正文</p>", "违禁词"}, "主题含有敏感词语\"违禁词\" \r\n请修改后再发布"},
        {"word in keywords", {"标题", "违禁词", "<p>违禁词</p>", "违禁词"}, "关键字含有敏感词语\"违禁词\" \r\n请修改后再发布"},
        {"word in text", {"标题", "关键", "<p>违禁词</p>", "违禁词"}, "内容含有敏感词语\"违禁词\" \r\n请修改后再发布"},
        {"text too long", {"标题", "", "<p>x</p>", std::string(21846, 'x')}, "发布内容过多，请精简后再发"},
        // The search page's content hint is that page's rule only.
        {"the search page's hint quoted", {"标题", "", "<p>x</p>", std::string("引用：") + kContentHint}, ""},
        {"the search page's hint alone", {"标题", "", "<p>x</p>", kContentHint}, ""},
    };
    // The first broken rule supplies the only message. The title case has the word in all three
    // texts and must name the title; the keywords case has it in two and must name the keywords.
    for (const auto& c : cases) EXPECT_EQ(ValidateTrade(c.f, clear, find), c.message) << c.name;
    // With an empty clear text there is nothing to compare the content with, so the same words
    // that count as empty above are accepted as content here.
    EXPECT_EQ(ValidateTrade({"标题", "", "<p>x</p>", "在此输入信息内容"}, "", find), "") << "without a clear text";
}

TEST(TradeRulesTest, RecordTexts) {
    const std::string title300 = std::string(254, 'a') + "中文";  // the character would end at byte 256
    EXPECT_EQ(RecordTitle(title300), std::string(254, 'a')) << "cut before the character, not inside it";
    EXPECT_EQ(RecordTradeKeywords("五金—配件"), "五金-配件");
    // "\xB0\xA1\xAA" is 啊 followed by a byte: its trail byte and the next are no dash.
    EXPECT_EQ(RecordTradeKeywords("\xB0\xA1\xAA"), "\xB0\xA1\xAA");
    // 1022 letters and a two-byte character make 1024 bytes, which is too long, and the cut
    // removes the whole character instead of leaving its first byte.
    EXPECT_EQ(RecordTradeKeywords(std::string(1022, 'k') + "中"), std::string(1022, 'k'));
    tagMKT_PIC pic{};
    std::snprintf(pic.url, sizeof(pic.url), "http://p/1.png");
    std::snprintf(pic.desc, sizeof(pic.desc), "a\"b&c");
    // The description stands inside a quoted attribute, so its quote and ampersand have to be
    // escaped or the element would end early or fail to parse.
    EXPECT_EQ(RecordPictures({pic}), "<pic url=\"http://p/1.png\" desc=\"a&quot;b&amp;c\"/>");
}

// The rules on the page itself, with the engine's own word list: the first failure is the one
// message, and nothing is asked of the service.
TEST_F(TradeRelTest, ValidationOnThePageWithTheEnginesWords) {
    // The word list is written before the sign-in starts the engine. The wait below then lasts
    // until the engine finds the word, since until then the page would let it through.
    std::ofstream(env.Folder().File("sensitive.txt"), std::ios::binary) << "违禁\r\n";
    SignIn("zhangwei", true);
    char word[16] = {};
    ASSERT_TRUE(PumpUntil([&] { return MKT_FindSensitiveWord("违禁品", word, sizeof(word)) > 0; }));
    const struct {
        const char* title;
        const char* keywords;
        const char* html;  // null: the clear page as the page opened
        const char* message;
    } cases[] = {
        {kTitleHint, "", "<p>正文</p>", "主题不能为空"},
        {"标题", "", nullptr, "内容不能为空"},
        {"标题", "违禁品", "<p>正文</p>", "关键字含有敏感词语\"违禁\" \r\n请修改后再发布"},
        {"标题", "", "<p>出售<b>违禁</b>品</p>", "内容含有敏感词语\"违禁\" \r\n请修改后再发布"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        boxes.clear();
        Make();
        Fill(c.title, c.keywords, c.html);
        page->Publish();
        // Compared right after Publish without pumping, so validation must finish inside the call.
        // Comparing the whole vector also proves that exactly one box came up.
        EXPECT_EQ(boxes, std::vector<std::string>{c.message});
        EXPECT_EQ(page->CurrentStep(), T2_bsm_DlgRel::IDLE);
        EXPECT_TRUE(page->InputsEnabled());
        page.reset();
    }
    EXPECT_EQ(env.Controls().Hits(services::ProductPath("url_request_score_perms_t2")), 0) << "no rights asked";
}

TEST_F(TradeRelTest, RightsAndIdAnswersEndTheAttemptWithTheDataKept) {
    SignIn("zhangwei", true);
    const std::string rightsPath = services::ProductPath("url_request_score_perms_t2");
    const std::string idPath = services::ProductPath("url_request_marketing_id");
    const std::string savePath = services::ProductPath("url_post_marketing_save_v6");
    // Builds a rights answer with a given number of offers left out of 20 for the day. The
    // confirmation shows one less, because it counts the offer about to be sent: 5 left reads as
    // 4, and 1 left as 0.
    const auto rights = [](int left) {
        return services::ScriptedReply::Of(200, "<lmr><result>1</result><left>" + std::to_string(left) +
                                                    "</left><maxinday>20</maxinday></lmr>");
    };
    const struct {
        const char* name;
        // An empty rights or id entry leaves that request to the service's normal answer, so a row
        // scripts only the step it is about.
        std::optional<services::ScriptedReply> rights;
        int answer;
        std::optional<services::ScriptedReply> id;
        const char* confirmation;  // null: none asked
        const char* message;       // null: none shown after the confirmation
    } cases[] = {
        {"refused (-3)", services::ScriptedReply::Of(200, "<lmr><value>1</value></lmr>"), VNR_MSGBOX_OK, {}, nullptr,
         kBusyText},
        {"failed (-2)", services::ScriptedReply::Of(500, ""), VNR_MSGBOX_OK, {}, nullptr, kBusyText},
        {"none left (0)", rights(0), VNR_MSGBOX_OK, {}, nullptr,
         "抱歉，你今天已发布了20条信息\r\n请您明天（00:00之后）再发布"},
        {"one left, closed", rights(1), VNR_MSGBOX_CLOSE, {}, "今天还可以发布0条", nullptr},
        {"five left, cancelled", rights(5), VNR_MSGBOX_CANCEL, {}, "今天还可以发布4条", nullptr},
        {"one left, id x", rights(1), VNR_MSGBOX_OK, services::ScriptedReply::Of(200, "x"), "今天还可以发布0条",
         kBusyText},
        {"id 0", {}, VNR_MSGBOX_OK, services::ScriptedReply::Of(200, "0"), "今天还可以发布19条", kBusyText},
        {"id failed", {}, VNR_MSGBOX_OK, services::ScriptedReply::Of(500, ""), "今天还可以发布19条", kBusyText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rights) env.Controls().Script(rightsPath, *c.rights, c.rights->status == 500 ? 6 : 1);
        if (c.id) env.Controls().Script(idPath, *c.id, 6);
        boxes.clear();
        answer = c.answer;
        Make();
        Fill("标题——一", "关键", "<p>正文</p>");
        page->Publish();
        ASSERT_TRUE(PumpUntil([&] { return page->InputsEnabled(); }));
        EXPECT_EQ(page->CurrentStep(), T2_bsm_DlgRel::IDLE);
        // The confirmation comes before any later message, and the vectors are compared whole. A
        // row where the user closes or cancels therefore expects the question and nothing after
        // it.
        std::vector<std::string> expected;
        if (c.confirmation) expected.push_back(std::string("你确定要发布吗？发完这条信息\r\n") + c.confirmation);
        if (c.message) expected.push_back(c.message);
        EXPECT_EQ(boxes, expected);
        EXPECT_EQ(Text(page->Title()), "标题——一") << "the typed data is kept";
        // The hits add up over the rows, so a save made in any earlier row would show here as
        // well.
        EXPECT_EQ(env.Controls().Hits(savePath), 0) << "nothing saved";
        EXPECT_EQ(page->Progress(), nullptr);
        page.reset();
        // Removes what this row scripted, including answers not used up, so that the next row
        // starts from the normal service.
        env.Controls().Clear(rightsPath);
        env.Controls().Clear(idPath);
    }
}

// Cancel stops the running publication by its own id (a stop of id 0 would match none), and
// 确定 then closes the dialog without showing the results.
TEST_F(TradeRelTest, CancelStopsThePublicationByItsId) {
    SignIn("zhangwei", true);
    bed->Engine().SetPostLimit(2);
    Make();
    ASSERT_TRUE(PumpUntil([&] { return bed->Engine().HasSiteEntry(201) == 1; }));
    Fill("标题", "关键", "<p>正文</p>");
    env.Controls().ResetGate();
    // The gate is closed before Publish, so the posts get stuck inside it. With a post limit of 2,
    // two posts inside means the publication is at work and has more sites waiting, a fixed point
    // at which to cancel.
    env.Controls().HoldGate(true);
    page->Publish();
    ASSERT_TRUE(PumpUntil([&] { return env.Controls().Gate().inside == 2; }));
    ASSERT_EQ(page->CurrentStep(), T2_bsm_DlgRel::PUBLISHING);
    TDlgProgress* progress = page->Progress();
    ASSERT_NE(progress, nullptr);
    progress->ClickCancel();
    // Opened only after the cancel. The two held posts may then finish, and a passed count of 2
    // shows that the stop kept the others from starting.
    env.Controls().HoldGate(false);
    ASSERT_TRUE(PumpUntil([&] { return page->CurrentStep() == T2_bsm_DlgRel::IDLE; })) << "the stopped publication ends";
    EXPECT_EQ(progress->State(), TDlgProgress::STATE_CANCELLED);
    EXPECT_EQ(env.Controls().Gate().passed, 2) << "no post after the stop";
    // The progress pointer is not used after this click, because confirming ends the window and
    // the page then reports none.
    progress->ClickOk();
    platform::ui::PumpPending();
    EXPECT_EQ(page->Progress(), nullptr);
    EXPECT_TRUE(host->Of(WM_MKT_SHOWRESULTS).empty()) << "确定 shows no results";
    EXPECT_FALSE(page->IsWindowVisible());
}

// The sink below captures nothing, so it stores the editor of slot 3 in this variable at namespace
// level.
veneer::CHtmlEditCtrl2* g_slot3 = nullptr;

TEST_F(TradeRelTest, ItsEditorFillsSlotThreeWhileItExistsAndTheHelpIconsStayHidden) {
    TDlgProduct::SetEditorSlotSink([](int slot, veneer::CHtmlEditCtrl2* editor) {
        if (slot == 3) g_slot3 = editor;
    });
    SignIn("zhangwei", false);
    Make();
    EXPECT_EQ(g_slot3, &page->Editor().editor);
    EXPECT_EQ(page->Kind(), 1) << "供应 is checked when the page opens";
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(page->HelpIcon(i).IsVisible());
    // Destroying the window alone must empty the slot, while the page object still exists. The
    // sink is removed afterwards so that later tests do not write to the variable.
    page->DestroyWindow();
    EXPECT_EQ(g_slot3, nullptr);
    TDlgProduct::SetEditorSlotSink(nullptr);
}

// The trade page opens on its title, and its editor's prompt (the clear page's words) goes when
// Tab brings the keyboard there: what is typed is the whole content.
TEST_F(TradeRelTest, ThePageOpensOnItsTitleAndTheEditorsPromptGoesWhenTheKeyboardComes) {
    SignIn("zhangwei", false);
    Make();
    EXPECT_EQ(veneer::testing::FocusName(page->m_hWnd), "#4001");
    CString body;
    page->Editor().GetBodyText(body);
    EXPECT_STREQ(body, testing::kClearPageText);
    // The keyboard goes to the editor's child window and not to the editor control, so that child
    // is the one to compare the focus with.
    const HWND document = ::GetWindow(page->Editor().editor.m_hWnd, GW_CHILD);
    // Limited to 20 presses, so a broken tab order fails at the next assertion instead of looping
    // for ever.
    for (int i = 0; i < 20 && ::GetFocus() != document; ++i) veneer::testing::PressKey(VK_TAB);
    ASSERT_EQ(::GetFocus(), document);
    page->Editor().GetBodyText(body);
    EXPECT_STREQ(body, "");
    platform::ui::headless::Type("钢材");
    platform::ui::PumpPending();
    page->Editor().GetBodyText(body);
    EXPECT_STREQ(body, "钢材");
}

TEST_F(TradeRelTest, LayoutFollowsTheSize) {
    SignIn("zhangwei", false);
    Make();
    // The same formulas are checked at the template's size and at a larger one. For a client area
    // of 800 by 600 the title runs from 100 to 687, the editor ends at 162 + 380 = 542, and the
    // publish button spans 685 to 770 across and 572 to 593 down.
    for (const CSize size : {CSize(T2_bsm_DlgRel::kWidth, T2_bsm_DlgRel::kHeight), CSize(800, 600)}) {
        page->SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
        platform::ui::PumpPending();
        CRect client;
        page->GetClientRect(&client);
        const int W = client.Width(), H = client.Height();
        // GetWindowRect gives screen coordinates, so they are converted to the page's client area
        // before being compared with the expected positions.
        const auto rectOf = [&](CWnd& wnd) {
            CRect r;
            wnd.GetWindowRect(&r);
            page->ScreenToClient(&r);
            return r;
        };
        const int column = 100;
        EXPECT_EQ(rectOf(page->Title()), CRect(column, 45, W - 113, 65));
        EXPECT_EQ(rectOf(page->Keywords()), CRect(column, 133, W - 113, 153));
        EXPECT_EQ(rectOf(page->Editor()), CRect(column, 162, W - 20, 162 + H - 220));
        EXPECT_EQ(page->PublishButton().GetRect(), CRect(W - 115, H - 28, W - 30, H - 7));
        EXPECT_EQ(page->TitleBar().CloseButton().GetRect().right, W);
        CRect first = rectOf(page->FirstClasses()), second = rectOf(page->SecondClasses());
        EXPECT_EQ(first.top, second.top) << "both lists on one row, where the template puts them";
        EXPECT_LT(first.right, second.left);
        // The texts are written where their controls are placed, not where they were made.
        for (int i = 0; i < 4; ++i) {
            // Part 1 is the caption text and part 2 the star after it. Both must end at or before
            // x = 100, where the inputs begin.
            const CRect label = page->Label(i).GetRect(), part = page->Label(i).Part(1).GetRect();
            EXPECT_TRUE(label.PtInRect(part.TopLeft())) << i;
            // One line, ending ("*" too) before the inputs' column: no input covers a caption.
            EXPECT_LT(part.Height(), 20) << i;
            EXPECT_LE(part.right, column) << i;
            EXPECT_LE(page->Label(i).Part(2).GetRect().right, column) << i;
        }
        EXPECT_GE(first.left, column);
        EXPECT_EQ(page->Label(1).GetRect().top, first.top + 2) << "行业分类 beside the lists";
        for (int i = 0; i < 3; ++i) {
            // Each caption starts 2 pixels right of its radio button and has to end before the
            // next button; the last one has no neighbour to check against.
            CRect radio = rectOf(*page->GetDlgItem(T2_bsm_DlgRel::kKindIds[i]));
            const CRect caption = page->KindCaption(i).GetRect();
            EXPECT_EQ(caption.left, radio.right + 2) << i;
            if (i < 2) {
                const CRect next = rectOf(*page->GetDlgItem(T2_bsm_DlgRel::kKindIds[i + 1]));
                EXPECT_LE(caption.right, next.left) << "a caption never covers the next radio button";
            }
        }
    }
    ASSERT_TRUE(veneer::testing::Press(page->TitleBar().CloseButton()));
    EXPECT_FALSE(page->IsWindowVisible()) << "close hides the page";
}

}  // namespace
}  // namespace promodesk
