// The SEO service request form: the record's cuts at character boundaries, the profile's
// prefill, the refusal of empty fields, what a submit sends and empties, and the start page
// showing the service's answer, against the real engine and the local services.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "outside/services/product_service.h"
#include "platform/controls/edit.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/pages/seo_guide.h"
#include "promodesk/pages/testing/web_start_bed.h"
#include "promodesk/pages/web_start.h"
#include "platform/testing/placement.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

// Counts copies of the part, not bytes: Repeat("优", 200) holds 400 bytes, since the character
// takes two. Zero copies give an empty string.
std::string Repeat(const std::string& part, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += part;
    return out;
}

TEST(SeoServiceRecord, EachFieldIsCutToItsSizeAtACharacterBoundary) {
    const std::string ascii400 = Repeat("a", 400);
    const std::string han = Repeat("优", 200);       // 400 bytes of double-byte characters
    // The leading byte shifts the characters to odd offsets, so an odd limit falls between two of
    // them: 255 = 1 + 127 * 2, 23 = 1 + 11 * 2 and 31 = 1 + 15 * 2. The unshifted text loses one
    // byte more at the same limits: 254, 22 and 30.
    const std::string oddHan = "x" + han;            // a character would straddle every even limit
    const struct {
        const char* what;
        std::string text;
        size_t contacts, tel, qq, site, context;  // bytes kept in each field
    } cases[] = {
        {"short", "王先生", 6, 6, 6, 6, 6},
        {"ascii", ascii400, 255, 23, 31, 255, 255},
        {"characters from the first byte", han, 254, 22, 30, 254, 254},
        {"characters after one byte", oddHan, 255, 23, 31, 255, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // One text goes into all five fields, so a single case exercises each field's own limit.
        const tagCHK_SEOSERVICE r = MakeSeoServiceRecord(c.text, c.text, c.text, c.text, c.text);
        const struct {
            const char* field;
            size_t size, kept;
        } fields[] = {{r.contacts, sizeof(r.contacts), c.contacts}, {r.tel, sizeof(r.tel), c.tel},
                      {r.qq, sizeof(r.qq), c.qq},                   {r.site, sizeof(r.site), c.site},
                      {r.context, sizeof(r.context), c.context}};
        for (const auto& f : fields) {
            // strnlen stops at the field's size, so a field filled to the last byte without a
            // terminator is counted as its full size, which differs from the expected length.
            EXPECT_EQ(strnlen(f.field, f.size), f.kept);
            EXPECT_EQ(std::string(f.field), c.text.substr(0, f.kept));
        }
        EXPECT_EQ(r.context[c.context + 1], '\0') << "the record is zeroed beyond the text";
    }
    // Each field keeps its own text.
    const tagCHK_SEOSERVICE r = MakeSeoServiceRecord("c", Repeat("1", 30), "12345", "s.cn", "what");
    EXPECT_STREQ(r.contacts, "c");
    EXPECT_STREQ(r.tel, Repeat("1", 23).c_str());
    EXPECT_STREQ(r.qq, "12345");
    EXPECT_STREQ(r.site, "s.cn");
    EXPECT_STREQ(r.context, "what");
}

// Holds the form and the start page for the tests. A test that depends on the profile calls SignIn
// before Open, because the profile's values are expected in the edits as soon as the form is made.
// Read and Fill go through the form and need Open first.
class SeoGuideTest : public testing::WebStartBed {
protected:
    // Can be called in the middle of a test as well as at its end: null pointers and pages without
    // a window are skipped, and the resets leave nothing for a second call to destroy.
    void DestroyPages() override {
        // The window goes while its object still exists; the object is released only afterwards.
        if (form && form->m_hWnd) form->DestroyWindow();
        form.reset();
        if (start && start->m_hWnd) start->DestroyWindow();
        start.reset();
    }
    // The form as the diagnosis display makes it: a pop-up over the desktop, shown.
    void Open() {
        // Assigning here releases any earlier form object, so a test that opens the form twice
        // calls DestroyPages in between.
        form = std::make_unique<TDlgSeoGuide>();
        tagTDLG_TYPE type{};
        type.round = 1;
        type.move = 1;
        type.frame = 1;
        form->SetType(&type);
        // A failed ASSERT returns from this helper only, and it needs a function returning void,
        // which is why Open, OpenStart and Click return nothing.
        ASSERT_TRUE(form->Create(IDD_SEO_GUIDE, CWnd::GetDesktopWindow()));
        form->MoveWindow(0, 0, TDlgSeoGuide::kWidth, TDlgSeoGuide::kHeight, FALSE);
        form->ShowWindow(SW_SHOW);
    }
    // The start page that shows the service's answer.
    void OpenStart() {
        start = std::make_unique<TFive_Check_DlgWebStart>();
        tagTDLG_TYPE child{};
        child.child = 1;
        start->SetType(&child);
        ASSERT_TRUE(start->Create(IDD_WEB_START, host.get()));
        start->RequestCheckResult();
    }
    static std::string Text(CEdit& edit) {
        CString text;
        edit.GetWindowText(text);
        return text.GetString();
    }
    // The order of the members matters: Read and the tests fill this struct by position, so
    // swapping two of them would silently exchange their texts.
    struct Fields {
        std::string contacts, tel, qq, site, content;
    };
    Fields Read() {
        return {Text(form->ContactsEdit()), Text(form->TelEdit()), Text(form->QqEdit()), Text(form->SiteEdit()),
                Text(form->ContentEdit())};
    }
    // Replaces whatever the edits held, the profile's prefill included. SetWindowText does not
    // pass through the keyboard filter of an ES_NUMBER edit, so it can't show that letters are
    // refused.
    void Fill(const Fields& f) {
        form->ContactsEdit().SetWindowText(f.contacts.c_str());
        form->TelEdit().SetWindowText(f.tel.c_str());
        form->QqEdit().SetWindowText(f.qq.c_str());
        form->SiteEdit().SetWindowText(f.site.c_str());
        form->ContentEdit().SetWindowText(f.content.c_str());
    }
    void Click(veneer::TCtrl& button) { ASSERT_TRUE(veneer::testing::Press(button)); }

    std::unique_ptr<TDlgSeoGuide> form;
    std::unique_ptr<TFive_Check_DlgWebStart> start;
};

TEST_F(SeoGuideTest, TheProfileFillsNameTelephoneAndSiteAndTheEditsKeepTheirStyles) {
    // The second account has no telephone or site, so its edits must come up empty and not with
    // the first account's values.
    const struct {
        const char* account;
        const char* name;
        const char* tel;
        const char* home;
    } cases[] = {{"full", "王经理", "0571-88001234", "http://www.owner-shop.com"}, {"bare", "李四", "", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.account);
        SignIn(c.name, c.tel, c.home, c.account);
        Open();
        const Fields f = Read();
        EXPECT_EQ(f.contacts, c.name);
        EXPECT_EQ(f.tel, c.tel);
        EXPECT_EQ(f.site, c.home);
        EXPECT_EQ(f.qq, "");
        EXPECT_EQ(f.content, "");
        // The next case needs a new form, as the prefill is checked on one just created.
        DestroyPages();
    }
    Open();
    EXPECT_TRUE(form->QqEdit().GetStyle() & ES_NUMBER);
    const DWORD content = form->ContentEdit().GetStyle();
    EXPECT_TRUE(content & ES_MULTILINE);
    // With this style Enter starts a new line in the content; without it a dialog would take the
    // key for its default button.
    EXPECT_TRUE(content & ES_WANTRETURN);
    EXPECT_TRUE(content & WS_VSCROLL);
    form->QqEdit().SetWindowText("");
    // WM_CHAR is what a typed key delivers, so the digit filter applies here: of 'a' and '7' only
    // the digit stays.
    form->QqEdit().SendMessage(WM_CHAR, 'a', 0);
    form->QqEdit().SendMessage(WM_CHAR, '7', 0);
    EXPECT_EQ(Text(form->QqEdit()), "7") << "digits only";
    char caption[64] = {};
    form->GetWindowText(caption, sizeof(caption));
    EXPECT_STREQ(caption, "SEO优化服务");
}

// The edits keep their template sizes in 宋体 9 units (177 x 17 and 188 x 64: 266 x 25 or 26,
// as each edge rounds, and 282 x 96 pixels) right of their captions, inside the form and clear
// of each other and of its buttons.
TEST_F(SeoGuideTest, TheEditsLieInsideTheFormApartFromEachOtherAndTheButtons) {
    using platform::testing::Apart;
    Open();
    CRect client;
    form->GetClientRect(&client);
    // Open sets the size of the whole window, so an equal client area means that no system border
    // or caption takes pixels from it.
    EXPECT_EQ(client.Size(), CSize(TDlgSeoGuide::kWidth, TDlgSeoGuide::kHeight));
    // Same order as the expected rectangles below, which are matched by index.
    CEdit* edits[] = {&form->ContactsEdit(), &form->TelEdit(), &form->QqEdit(), &form->SiteEdit(), &form->ContentEdit()};
    std::vector<RECT> places;
    for (CEdit* edit : edits) places.push_back(platform::testing::PlaceInParent(edit->GetSafeHwnd()));
    // Left, top, right, bottom. The tops are 40 pixels apart, and the first edit is 351 - 85 = 266
    // wide and 145 - 119 = 26 high, the second 184 - 159 = 25 high.
    const RECT expected[] = {{85, 119, 351, 145}, {85, 159, 351, 184}, {85, 199, 351, 225}, {85, 239, 351, 264},
                             {85, 279, 367, 375}};
    for (size_t i = 0; i < places.size(); ++i) {
        SCOPED_TRACE(i);
        const RECT& r = places[i];
        EXPECT_TRUE(platform::testing::SameRect(r, expected[i]));
        EXPECT_TRUE(platform::testing::Within(r, client));
        // Starting at i + 1 compares each pair once and never an edit with itself.
        for (size_t j = i + 1; j < places.size(); ++j) EXPECT_TRUE(Apart(r, places[j]));
        for (veneer::TCtrl* button : {&form->SubmitButton(), &form->CancelButton()}) EXPECT_TRUE(Apart(r, button->GetRect()));
    }
}

TEST_F(SeoGuideTest, EmptyFieldsAreRefusedAndLeaveTheFormAsItWas) {
    SignIn("王经理", "0571-88001234", "http://www.owner-shop.com");
    Open();
    // All five are set because the profile leaves the QQ number and the content empty; with one
    // emptied per round, the refusal can come from that field alone.
    const Fields full{"王经理", "0571-88001234", "12345", "www.owner-shop.com", "首页优化"};
    const char* const emptied[] = {"contacts", "tel", "qq", "site", "content"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(emptied[i]);
        Fields f = full;
        // Points into this round's copy, in the order of the emptied names, so the full set stays
        // intact for the next round.
        std::string* parts[5] = {&f.contacts, &f.tel, &f.qq, &f.site, &f.content};
        parts[i]->clear();
        Fill(f);
        // Drops the previous round's box, so the count after the press belongs to this press.
        boxes.clear();
        Click(form->SubmitButton());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "信息项不能为空，请完善请求信息");
        EXPECT_EQ(boxes[0].type, 1);
        EXPECT_EQ(boxes[0].parent, nullptr);
        EXPECT_TRUE(form->IsWindowVisible());
        const Fields after = Read();
        EXPECT_EQ(after.contacts, f.contacts);
        EXPECT_EQ(after.content, f.content);
        EXPECT_EQ(after.qq, f.qq);
    }
    // Gives a request that was sent in spite of the refusal time to go out; without the pumping,
    // an empty query list would prove little.
    for (int i = 0; i < 10; ++i) platform::ui::PumpPending();
    EXPECT_TRUE(Queries("url_mkt_upload_seoservice").empty());
}

TEST_F(SeoGuideTest, ASubmitSendsTheCutFieldsEmptiesOnlyTheContentAndTheStartPageShowsTheAnswer) {
    SignIn("王经理", "0571-88001234", "http://www.owner-shop.com");
    OpenStart();
    Open();
    // The cut keeps everything up to and including '#'. The spaces, '&' and '#' have a meaning in
    // a query string, so they arrive intact only if the value is encoded.
    const std::string tel = "0571-8800 1234 & 5678 #90";  // 25 bytes, cut to 23
    // 44 * 9 + 4 = 400 bytes. 28 whole repeats take 252 bytes and 需 the next two, so 要 starts at
    // the 255th byte; a limit of 255 would split it, and 254 bytes are kept.
    const std::string content = Repeat("需要优化&", 44) + "abcd";  // 400 bytes
    Fill({"王经理", tel, "12345", "www.owner-shop.com/a?b=1", content});
    Click(form->SubmitButton());
    // No refusal; the service's answer may already be there on a slow machine, where the press's
    // pumping lasts until the reply.
    const std::string answer = "您的SEO优化请求已经提交\r\n我们技术人员稍后马上和您取得联系";
    // The message is evaluated only when the check fails, which needs at least one box, so front()
    // has an element.
    EXPECT_TRUE(boxes.empty() || (boxes.size() == 1 && boxes[0].text == answer)) << boxes.front().text;
    EXPECT_FALSE(form->IsWindowVisible());
    Fields after = Read();
    EXPECT_EQ(after.content, "");
    EXPECT_EQ(after.contacts, "王经理");
    // The edit still holds all 25 bytes: the cut applies to what is sent, not to what the user
    // sees.
    EXPECT_EQ(after.tel, tel);
    EXPECT_EQ(after.qq, "12345");
    EXPECT_EQ(after.site, "www.owner-shop.com/a?b=1");

    ASSERT_TRUE(PumpUntil([&] { return !boxes.empty(); }));
    EXPECT_EQ(boxes[0].text, answer);
    const auto sent = services::SeoServiceRequests(env.Server(), ServiceUser());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].contacts, "王经理");
    EXPECT_EQ(sent[0].tel, tel.substr(0, 23));
    EXPECT_EQ(sent[0].qq, "12345");
    EXPECT_EQ(sent[0].site, "www.owner-shop.com/a?b=1") << "the engine encodes every value";
    ASSERT_EQ(content.size(), 400u);
    EXPECT_EQ(sent[0].context, content.substr(0, 254)) << "the 255th byte starts a character";

    // Shown again and submitted at once, it asks for the content.
    boxes.clear();
    form->ShowWindow(SW_SHOW);
    // The first submit emptied the content and left the other four filled, so the content alone
    // causes this refusal.
    Click(form->SubmitButton());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "信息项不能为空，请完善请求信息");

    // A refused request (the service's 0) and a failed one show the failure on the start page.
    for (const auto& reply : {services::ScriptedReply::Of(200, "0"), services::ScriptedReply::Of(500, "oops")}) {
        SCOPED_TRACE(reply.status);
        boxes.clear();
        // Until cleared: the engine asks a failed request again.
        env.Controls().Script(services::ProductPath("url_mkt_upload_seoservice"), reply);
        form->ShowWindow(SW_SHOW);  // a submit hides it: the user opens it again
        // Filled in again for each reply, since the submit before emptied it and an empty content
        // would be refused without a request.
        form->ContentEdit().SetWindowText("再次请求");
        Click(form->SubmitButton());
        ASSERT_TRUE(PumpUntil([&] { return !boxes.empty(); }));
        EXPECT_EQ(boxes[0].text, "网络故障\r\n请稍后在提交您的SEO请求");
        // The scripted reply stays in force until this call, so it is removed before the next one
        // is set.
        env.Controls().Clear(services::ProductPath("url_mkt_upload_seoservice"));
    }
}

TEST_F(SeoGuideTest, CloseAndCancelEmptyAllButTheQqNumberAndHideTheForm) {
    SignIn("王经理", "0571-88001234", "http://www.owner-shop.com");
    Open();
    for (veneer::TCtrl* button : {&form->CancelButton(), &form->CloseButton()}) {
        // Refilled for each button, because the press before emptied four of the edits and an
        // already empty edit would prove nothing.
        Fill({"王经理", "0571", "12345", "x.cn", "内容"});
        form->ShowWindow(SW_SHOW);
        Click(*button);
        EXPECT_FALSE(form->IsWindowVisible());
        // The form is hidden, not destroyed, so its edits can still be read.
        const Fields after = Read();
        EXPECT_EQ(after.contacts, "");
        EXPECT_EQ(after.tel, "");
        EXPECT_EQ(after.site, "");
        EXPECT_EQ(after.content, "");
        EXPECT_EQ(after.qq, "12345");
    }
    form->ShowWindow(SW_SHOW);
    Click(form->MinimizeButton());
    platform::ui::PumpPending();
    EXPECT_TRUE(form->IsIconic());
    // Covers the whole test: cancelling, closing and minimizing bring up no message box.
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
}  // namespace promodesk
