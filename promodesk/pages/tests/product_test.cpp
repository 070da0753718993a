// The search compose page against the real engine of a signed-in account on the local services,
// with the message boxes answered by a script.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "outside/services/product_service.h"
#include "platform/testing/picture_files.h"
#include "platform/ui/headless.h"
#include "promodesk/pages/page_ids.h"
#include "platform/ui/headless.h"
#include "promodesk/pages/product.h"
#include "promodesk/pages/testing/page_fixture.h"
#include "veneer/msgbox.h"
#include "veneer/testing/keyboard.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

class ProductPageTest : public testing::PageFixture {
protected:
    void SetUp() override {
        PageFixture::SetUp();
        for (const char* name : {"emptymd.html", "clear.html"})
            std::ofstream(env.Folder().File(name), std::ios::binary)
                << "<html><body><p>" << (name[0] == 'e' ? kContentHint : "") << "</p></body></html>";
        veneer::testing::ScriptVnrMessageBox([this](const veneer::testing::MsgBoxRequest& r) {
            boxes.push_back(r.text);
            return answer;
        });
    }
    void TearDown() override {
        veneer::testing::ScriptVnrMessageBox(nullptr);
        page.reset();
        PageFixture::TearDown();
    }
    void Make() {
        // The ids these tests give the page are scripted, so the services hold no product under
        // them to report on: the report's acknowledgement is scripted too.
        env.Controls().Script(services::ProductPath("url_post_marketing_result_v6"), services::ScriptedReply::Of(200, "1"));
        page = std::make_unique<TDlgProduct>();
        page->SetNotifyWnd(host->m_hWnd);
        ASSERT_TRUE(page->CreateCompose());
        page->ShowWindow(SW_SHOW);
        ASSERT_TRUE(PumpUntil([&] { return page->Editor().editor.IsDesignMode() == 1; }));
        page->Field(4001).SetWindowText("  新品——上市  ");
        page->Field(4051).SetWindowText("描述");
        page->Field(4013).SetWindowText("一");
        page->Field(4052).SetWindowText("二—");
        page->Field(4053).SetWindowText("三");
        ASSERT_EQ(page->Editor().editor.SetDocumentHTML("<p>正文内容</p>"), S_OK);
    }
    bool Asked(const std::string& part) const {
        for (const auto& b : boxes)
            if (b.find(part) != std::string::npos) return true;
        return false;
    }

    std::unique_ptr<TDlgProduct> page;
    std::vector<std::string> boxes;
    int answer = VNR_MSGBOX_OK;
};

TEST_F(ProductPageTest, AnArticleIsSavedPublishedAndTheFormReset) {
    testing::SignedInEngine engine(env, 3);
    env.Controls().Script(services::ProductPath("url_request_marketing_id"),
                          services::ScriptedReply::Of(200, "12;1700000000"), 1);
    Make();
    page->Publish();
    EXPECT_FALSE(page->InputsEnabled());
    ASSERT_TRUE(PumpUntil([&] { return page->CurrentStep() == TDlgProduct::PUBLISHING || page->InputsEnabled(); }));
    ASSERT_EQ(page->CurrentStep(), TDlgProduct::PUBLISHING) << (boxes.empty() ? "" : boxes.back());
    EXPECT_TRUE(Asked("你确定要发布吗？"));
    EXPECT_STREQ(page->Record().title, "新品--上市");
    EXPECT_STREQ(page->Record().keywords, "一,二-,三");
    EXPECT_EQ(page->Record().time, 1700000000);
    EXPECT_NE(std::string(page->Record().content).find("正文内容"), std::string::npos);
    ASSERT_NE(page->Progress(), nullptr);
    EXPECT_FALSE(page->IsWindowVisible()) << "hidden while it publishes";

    ASSERT_TRUE(PumpUntil([&] { return page->CurrentStep() == TDlgProduct::IDLE; })) << "the publication ends";
    EXPECT_EQ(page->Progress()->State(), TDlgProgress::STATE_COMPLETED);
    EXPECT_TRUE(page->InputsEnabled());
    CString title;
    page->Field(4001).GetWindowText(title);
    EXPECT_STREQ(title, kTitleHint) << "the form is reset: the title shows its hint";

    page->Progress()->ClickView();
    ASSERT_TRUE(PumpUntil([&] { return !host->Of(WM_MKT_SHOWRESULTS).empty(); }));
    EXPECT_EQ(host->Of(WM_MKT_SHOWRESULTS)[0].lParam, 0) << "立即查看 shows the result list";
    EXPECT_EQ(page->Progress(), nullptr);
}

// Every site refuses or cannot be reached (as when the cached site list names a port nobody
// listens on any more): the end is no success. The dialog says so with the count and the
// sites' error text, and the article stays in the form; with one site left that took it, the
// dialog counts the others and the form is reset as after any publication.
TEST_F(ProductPageTest, APublicationThatSitesRefusedSaysSoWithTheCount) {
    const struct {
        const char* name;
        const char* id;
        std::vector<int> down;
        const char* status;
        bool formKept;
        bool barShown;
    } cases[] = {
        {"every site down", "12;1700000000", {111, 112, 113, 114}, "发布失败：4个网站均未发布成功（网络错误）", true, false},
        {"one site took it", "13;1700000000", {111, 112, 113}, "发布已完成，4个网站中3个发布失败（网络错误）", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        env.Controls().ClearAll();
        testing::SignedInEngine engine(env, 3);
        env.Controls().Script(services::ProductPath("url_request_marketing_id"), services::ScriptedReply::Of(200, c.id), 1);
        for (int site : c.down)
            for (const char* path : {"/admin.php", "/post.ashx"})
                env.Controls().Script("/site/" + std::to_string(site) + path, services::ScriptedReply::Of(500, "down"));
        Make();
        ASSERT_TRUE(PumpUntil([&] { return engine.Engine().HasSiteEntry(114) == 1; })) << "the page synced the sites";
        page->Publish();
        ASSERT_TRUE(PumpUntil([&] { return page->CurrentStep() == TDlgProduct::PUBLISHING || page->InputsEnabled(); }));
        ASSERT_EQ(page->CurrentStep(), TDlgProduct::PUBLISHING) << (boxes.empty() ? "" : boxes.back());
        ASSERT_TRUE(PumpUntil([&] { return page->CurrentStep() == TDlgProduct::IDLE; })) << "the publication ends";
        TDlgProgress* progress = page->Progress();
        ASSERT_NE(progress, nullptr);
        EXPECT_EQ(progress->StatusText(), c.status);
        EXPECT_EQ(progress->Bar().IsVisible() != 0, c.barShown);
        EXPECT_TRUE(page->InputsEnabled());
        CString title;
        page->Field(4001).GetWindowText(title);
        EXPECT_EQ(std::string(title.GetString()) == "  新品——上市  ", c.formKept);
        progress->ClickOk();
        ASSERT_TRUE(PumpUntil([&] { return page->Progress() == nullptr; }));
        page->Field(4001).GetWindowText(title);
        EXPECT_EQ(std::string(title.GetString()) == "  新品——上市  ", c.formKept) << "closing the dialog keeps it";
        page.reset();
    }
}

TEST_F(ProductPageTest, CancelStopsThePublicationAndLaterProgressIsIgnored) {
    testing::SignedInEngine engine(env, 3);
    engine.Engine().SetPostLimit(2);
    env.Controls().Script(services::ProductPath("url_request_marketing_id"), services::ScriptedReply::Of(200, "44"), 1);
    Make();
    ASSERT_TRUE(PumpUntil([&] { return engine.Engine().HasSiteEntry(114) == 1; })) << "the page synced the sites";
    env.Controls().ResetGate();
    env.Controls().HoldGate(true);
    page->Publish();
    ASSERT_TRUE(PumpUntil([&] { return env.Controls().Gate().inside == 2; }));
    ASSERT_EQ(page->CurrentStep(), TDlgProduct::PUBLISHING);
    TDlgProgress* progress = page->Progress();
    ASSERT_NE(progress, nullptr);
    const int before = progress->Percent();
    progress->ClickCancel();
    env.Controls().HoldGate(false);
    ASSERT_TRUE(PumpUntil([&] { return page->CurrentStep() == TDlgProduct::IDLE; })) << "the stopped publication ends";
    EXPECT_EQ(progress->State(), TDlgProgress::STATE_CANCELLED);
    EXPECT_EQ(progress->Percent(), before) << "progress after the cancel is ignored";
    EXPECT_EQ(progress->StatusText(), "您已经取消了信息发布，取消前已发布到2个网站") << "what the sites took before";
    EXPECT_EQ(env.Controls().Gate().passed, 2) << "no post after the stop";
    progress->ClickOk();
    ASSERT_TRUE(PumpUntil([&] { return !host->Of(WM_MKT_SHOWRESULTS).empty(); }));
    EXPECT_EQ(host->Of(WM_MKT_SHOWRESULTS)[0].lParam, 1) << "确定 refreshes";
}

TEST_F(ProductPageTest, SaveAnswersOfTheService) {
    testing::SignedInEngine engine(env, 3);
    const std::string idPath = services::ProductPath("url_request_marketing_id");
    const std::string savePath = services::ProductPath("url_post_marketing_save_v6");
    const struct {
        int status;
        const char* reply;
        const char* message;  // null: saved and published
    } cases[] = {{200, "70123", nullptr},
                 {200, "901", "对不起，您输入的内容重复\r\n请修改为原创不重复的内容"},
                 {200, "902", "对不起，您输入的内容不是原创的内容\r\n请您修改为原创的内容"},
                 {200, "-2", kBusyText},
                 {500, "", kBusyText}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        env.Controls().Script(idPath, services::ScriptedReply::Of(200, "70123"), 1);
        env.Controls().Script(savePath, services::ScriptedReply::Of(c.status, c.reply), 6);
        boxes.clear();
        Make();
        page->Publish();
        ASSERT_TRUE(
            PumpUntil([&] { return page->CurrentStep() == TDlgProduct::PUBLISHING || page->InputsEnabled(); }));
        if (c.message) {
            EXPECT_EQ(page->CurrentStep(), TDlgProduct::IDLE);
            EXPECT_TRUE(Asked(c.message));
        } else {
            EXPECT_EQ(page->CurrentStep(), TDlgProduct::PUBLISHING) << "an id answer is a save";
            ASSERT_TRUE(PumpUntil([&] { return page->CurrentStep() == TDlgProduct::IDLE; }));
        }
        page.reset();
        env.Controls().Clear(savePath);
        env.Controls().Clear(idPath);
    }
}

veneer::CHtmlEditCtrl2* g_slot1 = nullptr;

TEST_F(ProductPageTest, ItsEditorFillsSlotOneWhileItExists) {
    TDlgProduct::SetEditorSlotSink([](int slot, veneer::CHtmlEditCtrl2* editor) {
        if (slot == 1) g_slot1 = editor;
    });
    Make();
    EXPECT_EQ(g_slot1, &page->Editor().editor);
    page->DestroyWindow();
    EXPECT_EQ(g_slot1, nullptr);
    TDlgProduct::SetEditorSlotSink(nullptr);
}

TEST_F(ProductPageTest, FailedStepsEndTheAttemptWithTheDataKept) {
    testing::SignedInEngine engine(env, 3);
    const std::string idPath = services::ProductPath("url_request_marketing_id");
    const struct {
        const char* name;
        int answer;
        const char* idReply;  // null: the id is never asked
        const char* message;
    } cases[] = {{"confirmation cancelled", VNR_MSGBOX_CANCEL, nullptr, nullptr},
                 {"confirmation closed", VNR_MSGBOX_CLOSE, nullptr, nullptr},
                 {"id 0", VNR_MSGBOX_OK, "0", kBusyText},
                 {"id not a number", VNR_MSGBOX_OK, "x", kBusyText}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.idReply) env.Controls().Script(idPath, services::ScriptedReply::Of(200, c.idReply), 1);
        boxes.clear();
        answer = c.answer;
        Make();
        page->Publish();
        ASSERT_TRUE(PumpUntil([&] { return page->InputsEnabled(); }));
        EXPECT_EQ(page->CurrentStep(), TDlgProduct::IDLE);
        EXPECT_TRUE(Asked("你确定要发布吗？"));
        if (c.message) {
            EXPECT_TRUE(Asked(c.message));
        }
        CString title;
        page->Field(4001).GetWindowText(title);
        EXPECT_STREQ(title, "  新品——上市  ");
        page.reset();
        env.Controls().Clear(idPath);
    }
}

TEST_F(ProductPageTest, HintsShowInGreyUntilTheUserTypes) {
    page = std::make_unique<TDlgProduct>();
    ASSERT_TRUE(page->CreateCompose());
    page->ShowWindow(SW_SHOW);
    platform::ui::PumpPending();
    page->Field(4053).SetFocus();  // the page opens on the title: the keyboard elsewhere first
    platform::ui::PumpPending();
    HDC dc = ::CreateCompatibleDC(nullptr);
    const auto colour = [&](int id) {
        ::SetTextColor(dc, RGB(1, 2, 3));
        page->SendMessage(WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(page->Field(id).m_hWnd));
        return ::GetTextColor(dc);
    };
    const auto text = [&](int id) {
        CString t;
        page->Field(id).GetWindowText(t);
        return std::string(static_cast<const char*>(t));
    };
    const struct {
        int id;
        const char* hint;
    } fields[] = {{4001, kTitleHint}, {4051, kDescriptionHint}};
    for (const auto& f : fields) {
        EXPECT_EQ(text(f.id), f.hint);
        EXPECT_EQ(colour(f.id), TDlgProduct::kHintColour) << f.id;
        page->Field(f.id).SetFocus();
        platform::ui::PumpPending();
        EXPECT_EQ(text(f.id), "") << "focus empties the hint";
        EXPECT_EQ(colour(f.id), RGB(0, 0, 0));
        page->Field(4053).SetFocus();
        platform::ui::PumpPending();
        EXPECT_EQ(text(f.id), f.hint) << "left empty: the hint comes back";
        EXPECT_EQ(colour(f.id), TDlgProduct::kHintColour);
        page->Field(f.id).SetWindowText("自己的");
        EXPECT_EQ(colour(f.id), RGB(0, 0, 0)) << "typed text is black";
        page->Field(f.id).SetFocus();
        page->Field(4053).SetFocus();
        platform::ui::PumpPending();
        EXPECT_EQ(text(f.id), "自己的") << "typed text stays";
    }
    ::DeleteDC(dc);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(page->HelpIcon(i).IsVisible()) << "help icons stay hidden";
}

// The page opens on its title, also when it comes back hidden with its data; a new size leaves the
// keyboard where it is. The content's hint goes however the keyboard reaches the editor, what is
// typed there is the whole content, and only the untouched hint is refused as no content.
TEST_F(ProductPageTest, ThePageOpensOnItsTitleAndTheContentHintGoesWhereverTheKeyboardArrives) {
    const auto text = [&](int id) {
        CString t;
        page->Field(id).GetWindowText(t);
        return std::string(static_cast<const char*>(t));
    };
    page = std::make_unique<TDlgProduct>();
    ASSERT_TRUE(page->CreateCompose());
    for (UINT show : {SW_SHOWNORMAL, SW_RESTORE, SW_SHOW}) {
        SCOPED_TRACE(show);
        page->ShowWindow(show);
        platform::ui::PumpPending();
        EXPECT_EQ(veneer::testing::FocusName(page->m_hWnd), "#4001");
        EXPECT_EQ(text(4001), "") << "the title's hint goes as the keyboard comes";
        EXPECT_EQ(text(4051), kDescriptionHint);
        veneer::testing::PressKey(VK_TAB);
        EXPECT_EQ(veneer::testing::FocusName(page->m_hWnd), "#4051");
        EXPECT_EQ(text(4001), kTitleHint);
        EXPECT_EQ(text(4051), "");
        page->MoveWindow(0, 0, TDlgProduct::kWidth + 40, TDlgProduct::kHeight + 30, TRUE);
        platform::ui::PumpPending();
        EXPECT_EQ(veneer::testing::FocusName(page->m_hWnd), "#4051") << "a new size keeps the keyboard";
        page->ShowWindow(SW_HIDE);
        platform::ui::PumpPending();
    }
    page.reset();

    HWND document = nullptr;  // the editor's document window, where its keyboard is
    const auto inEditor = [&] { return document && ::GetFocus() == document; };
    const struct {
        const char* way;
        const char* typed;  // null: nothing typed into the content
        std::function<void()> arrive;
        bool refused;
    } ways[] = {
        {"untouched", nullptr, [] {}, true},
        {"Tab from the title", "新品上市",
         [&] {
             for (int i = 0; i < 20 && !inEditor(); ++i) veneer::testing::PressKey(VK_TAB);
         },
         false},
        {"Shift+Tab from the title", "新品上市",
         [&] {
             for (int i = 0; i < 20 && !inEditor(); ++i) veneer::testing::PressKey(VK_TAB, true);
         },
         false},
        {"a click", "新品上市", [&] { platform::ui::headless::Click(document, 30, 12); }, false},
        {"the hint's words typed", kContentHint,
         [&] {
             for (int i = 0; i < 20 && !inEditor(); ++i) veneer::testing::PressKey(VK_TAB);
         },
         false},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        boxes.clear();
        page = std::make_unique<TDlgProduct>();
        ASSERT_TRUE(page->CreateCompose());
        page->ShowWindow(SW_SHOWNORMAL);
        ASSERT_TRUE(PumpUntil([&] { return page->Editor().editor.IsDesignMode() == 1; }));
        document = ::GetWindow(page->Editor().editor.m_hWnd, GW_CHILD);
        ASSERT_NE(document, nullptr);
        ASSERT_EQ(veneer::testing::FocusName(page->m_hWnd), "#4001");
        platform::ui::headless::Type("新品");
        platform::ui::PumpPending();
        EXPECT_EQ(text(4001), "新品");
        w.arrive();
        platform::ui::PumpPending();
        CString body;
        page->Editor().GetBodyText(body);
        if (w.typed) {
            ASSERT_TRUE(inEditor());
            EXPECT_STREQ(body, "") << "the hint went as the keyboard came";
            platform::ui::headless::Type(w.typed);
            platform::ui::PumpPending();
            page->Editor().GetBodyText(body);
            EXPECT_EQ(std::string(body.GetString()), w.typed);
        } else {
            EXPECT_EQ(std::string(body.GetString()), kContentHint);
        }
        ASSERT_TRUE(veneer::testing::Press(page->PublishButton()));
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.front() == "内容不能为空", w.refused) << boxes.front();
        page.reset();
    }
}

// What a compose field shows inside its frame, as the display presents it: for each column of
// the edit's format rectangle the first and last row of ink darker than `below` on any channel.
struct FieldInk {
    std::vector<std::pair<int, int>> rows;  // per column; {-1, -1}: no ink
    std::string picture;                    // the ink as text, for a failure's message

    static FieldInk Of(TDlgProduct& page, int id, int below) {
        page.UpdateWindow();
        platform::ui::PumpPending();
        CRect field, format;
        page.Field(id).GetWindowRect(&field);
        page.ScreenToClient(&field);
        page.Field(id).GetRect(&format);
        format.OffsetRect(field.TopLeft());
        FieldInk ink;
        ink.rows.assign(static_cast<size_t>(format.Width()), {-1, -1});
        for (int y = format.top; y < format.bottom; ++y) {
            for (int x = format.left; x < format.right; ++x) {
                const uint32_t p = platform::ui::headless::PixelAt(page.m_hWnd, x, y);
                const bool dark = std::min({int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)}) < below;
                ink.picture += dark ? '#' : '.';
                if (!dark) continue;
                auto& r = ink.rows[static_cast<size_t>(x - format.left)];
                if (r.first < 0) r.first = y;
                r.second = y;
            }
            ink.picture += '\n';
        }
        return ink;
    }
    // The column after the last one with ink (0: none), and where that ink is, in columns.
    int End() const {
        for (size_t x = rows.size(); x > 0; --x)
            if (rows[x - 1].first >= 0) return static_cast<int>(x);
        return 0;
    }
    // The marks at the end of the text that stand no higher than `tall` rows, right to left:
    // the dots of "…" are three alike, side by side; a glyph cut at the edge is a tall mark.
    std::vector<std::pair<int, int>> LowMarksAtTheEnd(int tall) const {
        std::vector<std::pair<int, int>> marks;
        for (int x = End() - 1; x >= 0;) {
            if (rows[static_cast<size_t>(x)].first < 0) {
                --x;
                continue;
            }
            int top = rows[static_cast<size_t>(x)].first, bottom = rows[static_cast<size_t>(x)].second;
            for (; x >= 0 && rows[static_cast<size_t>(x)].first >= 0; --x) {
                top = std::min(top, rows[static_cast<size_t>(x)].first);
                bottom = std::max(bottom, rows[static_cast<size_t>(x)].second);
            }
            if (bottom - top + 1 > tall) break;
            marks.push_back({top, bottom});
        }
        return marks;
    }
};

// The title's and description's hints are longer than their fields hold: each is drawn cut at
// its end with "…" inside the field, not broken off at the frame, while the text the page
// compares stays the whole hint. A click into the field empties it for typing as before, and
// leaving it empty brings the fitted hint back; a page wide enough shows the whole hint.
TEST_F(ProductPageTest, HintsWiderThanTheirFieldsEndInAnEllipsis) {
    page = std::make_unique<TDlgProduct>();
    ASSERT_TRUE(page->CreateCompose());
    page->ShowWindow(SW_SHOW);
    platform::ui::PumpPending();
    page->Field(4053).SetFocus();  // the page opens on the title: the keyboard elsewhere first
    platform::ui::PumpPending();
    const int kHintInk = 0xF0, kTypedInk = 0x60;  // the hint's grey (197) and typed black, on white
    const auto text = [&](int id) {
        CString t;
        page->Field(id).GetWindowText(t);
        return std::string(static_cast<const char*>(t));
    };
    const auto endsInEllipsis = [&](int id) {
        const FieldInk ink = FieldInk::Of(*page, id, kHintInk);
        const auto dots = ink.LowMarksAtTheEnd(3);
        const bool alike = dots.size() >= 3 && dots[0] == dots[1] && dots[1] == dots[2];
        const bool inside = ink.End() > 0 && ink.End() < static_cast<int>(ink.rows.size());
        return ::testing::AssertionResult(alike && inside) << "field " << id << ":\n" << ink.picture;
    };
    const struct {
        int id;
        const char* hint;
    } fields[] = {{4001, kTitleHint}, {4051, kDescriptionHint}};
    for (const auto& f : fields) {
        SCOPED_TRACE(f.id);
        EXPECT_EQ(text(f.id), f.hint) << "the page's comparisons see the whole hint";
        EXPECT_TRUE(endsInEllipsis(f.id));

        CRect field;
        page->Field(f.id).GetWindowRect(&field);
        page->ScreenToClient(&field);
        platform::ui::headless::Click(page->m_hWnd, field.CenterPoint().x, field.CenterPoint().y);
        platform::ui::PumpPending();
        EXPECT_EQ(text(f.id), "") << "a click empties the hint";
        platform::ui::headless::Type("自己的");
        platform::ui::PumpPending();
        EXPECT_EQ(text(f.id), "自己的");
        EXPECT_GT(FieldInk::Of(*page, f.id, kTypedInk).End(), 0) << "typed text shows in black";
        platform::ui::headless::KeyPress(VK_BACK);
        platform::ui::headless::KeyPress(VK_BACK);
        platform::ui::headless::KeyPress(VK_BACK);
        platform::ui::PumpPending();
        ASSERT_EQ(text(f.id), "");
        CRect keyword;
        page->Field(4053).GetWindowRect(&keyword);
        page->ScreenToClient(&keyword);
        platform::ui::headless::Click(page->m_hWnd, keyword.CenterPoint().x, keyword.CenterPoint().y);
        platform::ui::PumpPending();
        EXPECT_EQ(text(f.id), f.hint) << "left empty, the hint comes back";
        EXPECT_TRUE(endsInEllipsis(f.id)) << "and fits again";
    }

    page->SetWindowPos(nullptr, 0, 0, 1200, TDlgProduct::kHeight, SWP_NOMOVE | SWP_NOZORDER);
    platform::ui::PumpPending();
    for (const auto& f : fields) {
        const FieldInk ink = FieldInk::Of(*page, f.id, kHintInk);
        EXPECT_LT(ink.LowMarksAtTheEnd(3).size(), 3u) << "the whole hint, no dots:\n" << ink.picture;
        EXPECT_LT(ink.End(), static_cast<int>(ink.rows.size()) - 20) << f.id;
    }
}

// The note "其中带“*”为必填项！" is written when the page is made and placed by the layout: its
// text is drawn under the editor, not where the control was made (over the title bar).
TEST_F(ProductPageTest, TheNoteIsDrawnUnderTheEditor) {
    page = std::make_unique<TDlgProduct>();
    ASSERT_TRUE(page->CreateCompose());
    page->ShowWindow(SW_SHOW);
    page->UpdateWindow();
    platform::ui::PumpPending();
    CRect client;
    page->GetClientRect(&client);
    // Grey text pixels (the note's colour is RGB 97, 96, 96; anti-aliased edges are lighter).
    auto greyIn = [&](const CRect& r) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const uint32_t p = platform::ui::headless::PixelAt(page->m_hWnd, x, y);
                const int red = (p >> 16) & 0xFF, green = (p >> 8) & 0xFF, blue = p & 0xFF;
                n += red < 0xA0 && std::abs(red - green) < 12 && std::abs(red - blue) < 12;
            }
        return n;
    };
    EXPECT_EQ(greyIn(CRect(2, 2, 160, 16)), 0) << "nothing grey in the title band (inside its frame)";
    EXPECT_GT(greyIn(CRect(80, client.Height() - 50, 230, client.Height() - 34)), 20) << "the note under the editor";
}

TEST_F(ProductPageTest, TitleBarAndRelayoutFollowTheSize) {
    page = std::make_unique<TDlgProduct>();
    ASSERT_TRUE(page->CreateCompose());
    page->ShowWindow(SW_SHOW);
    platform::ui::PumpPending();
    for (const CSize size : {CSize(TDlgProduct::kWidth, TDlgProduct::kHeight), CSize(800, 600)}) {
        page->SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
        platform::ui::PumpPending();
        CRect client;
        page->GetClientRect(&client);
        TTitleBar& bar = page->TitleBar();
        const CRect close = bar.CloseButton().GetRect();
        EXPECT_EQ(close.right, client.right);
        EXPECT_EQ(close.top, 0);
        EXPECT_EQ(bar.MaximiseButton().GetRect().right, close.left - 1);
        EXPECT_EQ(bar.MinimiseButton().GetRect().right, bar.MaximiseButton().GetRect().left - 1);
        EXPECT_EQ(bar.MinimiseButton().GetRect().Width(), close.Width());
        EXPECT_EQ(page->PublishButton().GetRect(),
                  CRect(client.right - 115, client.Height() - 29, client.right - 30, client.Height() - 8));
        const auto rectOf = [&](int id) {
            CRect r;
            page->Field(id).GetWindowRect(&r);
            page->ScreenToClient(&r);
            return r;
        };
        const CRect title = rectOf(4001);
        EXPECT_EQ(title.Width(), client.Width() - 100 - 80) << "the title edit grows with the page";
        EXPECT_EQ(title.left, 80);
        // The note's text is drawn where the note is placed, not at the top-left where it was made.
        const auto greyIn = [&](const CRect& r) {
            page->UpdateWindow();
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) {
                    // A stroke of the grey text: every channel dark, unlike the bands and the title.
                    const uint32_t p = platform::ui::headless::PixelAt(page->m_hWnd, x, y);
                    if (((p >> 16) & 0xFF) < 160 && ((p >> 8) & 0xFF) < 160 && (p & 0xFF) < 160) return true;
                }
            return false;
        };
        const CRect note = page->Note().GetRect();
        EXPECT_EQ(note, CRect(80, client.Height() - 50, 230, client.Height() - 40));
        EXPECT_TRUE(greyIn(CRect(note.left, note.top - 4, note.right, note.bottom + 4)));
        EXPECT_FALSE(greyIn(CRect(2, 2, 150, 12))) << "inside the frame";
        // The labels' texts go where the labels are placed, not where they were made, each
        // caption's line inside the first row of its box: title, description, the keyword boxes
        // and the editor.
        CRect editor;
        page->Editor().GetWindowRect(&editor);
        page->ScreenToClient(&editor);
        const CRect boxes[4] = {rectOf(4001), rectOf(4051), rectOf(4013), editor};
        for (int i = 0; i < 4; ++i) {
            const CRect label = page->Label(i).GetRect(), line = page->Label(i).Part(1).GetRect();
            EXPECT_TRUE(label.PtInRect(line.TopLeft())) << i;
            EXPECT_EQ(line.top, label.top) << i;
            EXPECT_GE(line.top, boxes[i].top) << i;
            EXPECT_LE(line.bottom, boxes[i].top + 20) << i;
            EXPECT_LE(line.right, boxes[i].left + 8) << i << ": beside its box";
        }
    }
    // Maximise switches to the restore images and back; minimise and restore are the window
    // manager's commands.
    ASSERT_TRUE(veneer::testing::Press(page->TitleBar().MaximiseButton()));
    EXPECT_TRUE(page->TitleBar().MaximisedImages());
    platform::ui::PumpPending();
    EXPECT_TRUE(page->IsZoomed());
    ASSERT_TRUE(veneer::testing::Press(page->TitleBar().MaximiseButton()));
    platform::ui::PumpPending();
    EXPECT_FALSE(page->TitleBar().MaximisedImages());
    EXPECT_FALSE(page->IsZoomed());
    ASSERT_TRUE(veneer::testing::Press(page->TitleBar().CloseButton()));
    platform::ui::PumpPending();
    EXPECT_FALSE(page->IsWindowVisible()) << "close hides the page";
}

// "four help icons | ... images market\1.png, market\2.png, market\3.png (normal, hover,
// pressed), tips ... | created hidden" and "Tips (OnTTips): type 5 with a control: the tips popup
// gets the control's tips text, is moved ... to the control's left edge and 8 pixels below the
// control's bottom ... and shown; type 0: hidden". The page never shows an icon; the test does,
// then points at it through the display.
TEST_F(ProductPageTest, HelpIconsShowTheirThreePicturesAndTheirTipsBelowThem) {
    const uint32_t colours[3] = {0xC02020, 0x20C040, 0x2040C0};
    std::filesystem::create_directories(env.Folder().File("skins/blue/market"));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(platform::testing::SaveSolidPng(env.Folder().File("skins/blue/market/" + std::to_string(i + 1) + ".png"),
                                                    19, 19, RGB(colours[i] >> 16, (colours[i] >> 8) & 0xFF, colours[i] & 0xFF)));
    page = std::make_unique<TDlgProduct>();
    ASSERT_TRUE(page->CreateCompose());
    page->ShowWindow(SW_SHOW);
    platform::ui::PumpPending();
    TDlgTips* tips = page->Tips();
    ASSERT_NE(tips, nullptr);
    ASSERT_NE(tips->GetSafeHwnd(), nullptr);
    EXPECT_FALSE(tips->IsWindowVisible());
    veneer::TCtrl& icon = page->HelpIcon(1);
    EXPECT_FALSE(icon.IsVisible()) << "created hidden";
    icon.Visible(1);
    icon.Enable(1);  // hiding disabled it
    const CPoint centre = icon.GetRect().CenterPoint();
    const auto drawn = [&] {
        page->Invalidate(FALSE);
        page->UpdateWindow();
        platform::ui::PumpPending();
        return platform::ui::headless::PixelAt(page->m_hWnd, centre.x, centre.y) & 0xFFFFFF;
    };
    EXPECT_EQ(drawn(), colours[0]) << "normal";
    const auto pumpUntil = [&](const std::function<bool()>& done) {
        for (int waited = 0; !done() && waited < 5000; waited += 10) {
            platform::ui::PumpPending();
            display.clock.Advance(10);
        }
        return done();
    };
    platform::ui::headless::MoveMouse(page->m_hWnd, centre.x, centre.y);
    ASSERT_TRUE(pumpUntil([&] { return tips->IsWindowVisible() != 0; }));
    EXPECT_EQ(drawn(), colours[1]) << "hover";
    CPoint below(icon.GetRect().left, icon.GetRect().bottom + 8);
    page->ClientToScreen(&below);
    CRect shown;
    tips->GetWindowRect(&shown);
    EXPECT_EQ(shown.TopLeft(), below);
    platform::ui::headless::MouseDown(page->m_hWnd, centre.x, centre.y);
    platform::ui::PumpPending();
    EXPECT_EQ(drawn(), colours[2]) << "pressed";
    platform::ui::headless::MouseUp(page->m_hWnd, centre.x, centre.y);
    platform::ui::headless::MoveMouse(page->m_hWnd, 5, 200);
    EXPECT_TRUE(pumpUntil([&] { return tips->IsWindowVisible() == 0; })) << "leaving the icon hides the tips";
}

// The page's bands and the title's icon are passive controls with one picture each. The pointer
// over one puts it in the hover state, which the scan leaves as it is: the picture still shows,
// through the scan, and after the pointer has gone on to the editor.
TEST_F(ProductPageTest, PassivePicturesStillShowUnderThePointer) {
    // The top band has a colour of its own: an icon gone would show it.
    const struct {
        const char* file;
        COLORREF colour;
    } pictures[] = {{"top_mask.png", RGB(0x30, 0x50, 0x70)},
                    {"bottom_mask.png", RGB(0x20, 0x60, 0xA0)},
                    {"btn_marketing_title_icon.png", RGB(0xC0, 0x80, 0x20)}};
    std::filesystem::create_directories(env.Folder().File("skins/blue"));
    for (const auto& p : pictures) {
        const std::string path = env.Folder().File("skins/blue/" + std::string(p.file));
        ASSERT_TRUE(platform::testing::SaveSolidPng(path, 24, 24, p.colour));
    }
    page = std::make_unique<TDlgProduct>();
    ASSERT_TRUE(page->CreateCompose());
    page->ShowWindow(SW_SHOW);
    platform::ui::PumpPending();
    CRect client;
    page->GetClientRect(&client);
    const struct {
        const char* name;
        CPoint at;
        COLORREF colour;
    } places[] = {{"the bottom band, left of the publish button", CPoint(40, client.bottom - 15), pictures[1].colour},
                  {"the title's icon", CPoint(17, 15), pictures[2].colour}};
    // The pointer goes on to the editor, a child window: the page hears no move there, and the
    // control it left stays hovered.
    CRect editor;
    page->Editor().GetWindowRect(&editor);
    page->ScreenToClient(&editor);
    const CPoint away = editor.CenterPoint();
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        const auto shown = [&] {
            platform::ui::PumpPending();
            page->UpdateWindow();
            return platform::ui::headless::PixelAt(page->m_hWnd, place.at.x, place.at.y) & 0xFFFFFF;
        };
        const uint32_t colour =
            (GetRValue(place.colour) << 16) | (GetGValue(place.colour) << 8) | GetBValue(place.colour);
        ASSERT_EQ(shown(), colour) << "before the pointer comes";
        platform::ui::headless::MoveMouse(page->m_hWnd, place.at.x, place.at.y);
        EXPECT_EQ(shown(), colour) << "under the pointer";
        display.clock.Advance(1100);  // a scan
        EXPECT_EQ(shown(), colour) << "under the pointer, after a scan";
        platform::ui::headless::MoveMouse(page->m_hWnd, away.x, away.y);
        EXPECT_EQ(shown(), colour) << "the pointer gone on to the editor";
    }
}

TEST(PendingUploadsTest, OnlyCancelStopsThePublication) {
    const struct {
        int pending;
        int answer;
        bool asked, goOn;
    } cases[] = {{0, VNR_MSGBOX_CANCEL, false, true},
                 {2, VNR_MSGBOX_OK, true, true},
                 {2, VNR_MSGBOX_CLOSE, true, true},
                 {1, VNR_MSGBOX_CANCEL, true, false}};
    for (const auto& c : cases) {
        std::string asked;
        const bool goOn = GoOnWithPendingUploads(c.pending, [&](const char* q) {
            asked = q;
            return c.answer;
        });
        EXPECT_EQ(goOn, c.goOn) << c.pending << " " << c.answer;
        EXPECT_EQ(asked, c.asked ? kPendingUploadQuestion : "");
    }
}

}  // namespace
}  // namespace promodesk
