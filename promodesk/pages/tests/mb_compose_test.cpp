// The micro-blog compose page with the real engine of a wirelink session on the local
// services: the text checks, the upper section's rights, confirmation and save, the lower
// section's post and its outcomes, the countdown on the virtual clock, and the picture slots
// against the upload server.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "outside/services/product_service.h"
#include "outside/services/upload_server.h"
#include "platform/afx/commdlg.h"
#include "platform/testing/picture_files.h"
#include "platform/testing/virtual_clock_fixture.h"
#include "platform/ui/headless.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/brand_panels.h"
#include "promodesk/pages/mb_compose.h"
#include "promodesk/pages/testing/brand_bed.h"
#include "promodesk/pages/testing/skin_tree.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

// Drives a compose page with two sections and reads back its message boxes, button states, opened
// pages and the requests the local server recorded. The upper section goes from a rights request
// over a confirmation box to a save; the lower one posts directly and then starts a countdown that
// hides the publish button. Tests script server replies and box answers, submit, and pump until
// WaitOf returns to IDLE. Engine events travel through Route to the panel that holds the page, and
// the tests that use a session create it before calling Make.
constexpr const char* kBusy = "网络繁忙，请稍后再试";
// A fragment is enough, since the cases look for it with find: once for a result of -1, once for
// zero left.
constexpr const char* kUsedUp = "您的账户可用社交营销词数";

// The inherited boxes, answers and opened hold the texts shown, the buttons the next boxes get and
// the pages opened. They carry over from step to step, so tests clear them before a step that
// checks them.
class MbComposeTest : public testing::BrandBed {
protected:
    void SetUp() override {
        BrandBed::SetUp();
        // Binary mode keeps the CRLF line ends as written, and the temporary stream closes the
        // file at the end of the statement, before anything reads it.
        std::ofstream(env.Folder().File("sensitive.txt"), std::ios::binary) << "badword\r\nworse\r\n";
        picture = env.Folder().File("photo.png");
        ASSERT_TRUE(platform::testing::SaveSolidPng(picture, 40, 30, RGB(200, 30, 30)));
        // Stands in for the file dialog and answers with the current value of picture. The lambda
        // holds this, which is why TearDown takes it out again.
        platform::ui::testing::ScriptCommonDialog([this](platform::ui::testing::CommonDialogRequest& r) {
            // Counted before the cancel check, so cancelled dialogs count as well.
            ++fileDialogs;
            if (picture.empty()) return false;
            r.paths = {picture};
            return true;
        });
    }
    // The dialog script and the engine callback, which both hold this, go before the panel does,
    // so neither can reach a destroyed page. The base comes last because the panel's parent
    // window, host, belongs to it.
    void TearDown() override {
        platform::ui::testing::ScriptCommonDialog(nullptr);
        MKT_SetEventCallback(nullptr, reinterpret_cast<LONG_PTR>(this));
        panel.reset();
        BrandBed::TearDown();
    }
    // The compose page inside its panel, which hears the engine's module 2 as the main
    // marketing window hands it over.
    void Make() {
        panel = std::make_unique<TDlgMbPnl>();
        ASSERT_TRUE(panel->Create(IDD_BRAND_PNL, host.get()));
        PlaceAsInClient(*panel);
        panel->ShowPanel();
        panel->OnOpenCompose();
        page = &panel->ComposePage();
        ASSERT_NE(page->m_hWnd, nullptr);
        // Registered last, once panel and page are set, so events arrive at a page that already
        // has its window.
        MKT_SetEventCallback(&Route, reinterpret_cast<LONG_PTR>(this));
    }
    // A callback has no object of its own, so the fixture travels as the user value. Events of
    // other modules and those with the invalid-session value stop here; tests that need the latter
    // call the page's MbPageEventCallback themselves.
    static void CALLBACK Route(int module, int event, MKT_EVENT_VALUE value, LONG_PTR user) {
        auto* self = reinterpret_cast<MbComposeTest*>(user);
        if (module == MKT_MODULE_WEIBO && value != MKT_EV_SESSIONINVALID && self->panel) self->panel->OnMarketingEvent(event, value);
    }
    void Type(int section, const std::string& text) {
        page->SetDlgItemText(section == TDlgMb::UPPER ? IDC_MB_UPPER_TEXT : IDC_MB_LOWER_TEXT, text.c_str());
    }
    std::string Text(int section) {
        CString text;
        page->GetDlgItemText(section == TDlgMb::UPPER ? IDC_MB_UPPER_TEXT : IDC_MB_LOWER_TEXT, text);
        return text.GetString();
    }
    bool Idle(int section) { return page->WaitOf(section) == TDlgMb::IDLE; }
    // The badge is the tip control of the slot's picture control; its visibility stands for "this
    // picture can be removed".
    bool DeleteShown(int section) { return page->PictureSlot(section).ctrl.GetTip()->IsVisible(); }
    // Uploads the test picture into a slot and waits for the upload's end.
    void Upload(int section) {
        page->ChoosePicture(section);
        // The uploading flag drops after success and after failure alike, so callers read remote
        // to tell the two apart. A failed ASSERT leaves this helper but not the calling test.
        ASSERT_TRUE(PumpUntil([&] { return !page->PictureSlot(section).uploading; }));
    }
    // Takes the second of the two group ids of the signed-in user and turns it into the class id,
    // which the save record and the post body are compared with.
    static int ClassId() {
        int first = 0, second = 0;
        DM_GetGroupId(&first, &second, DM_GetSelfID());
        return DM_GetClassId(second);
    }

    std::unique_ptr<TDlgMbPnl> panel;
    // Points into panel, which owns the page: valid from Make until TearDown resets the panel.
    TDlgMb* page = nullptr;
    // The path the scripted dialog hands out; an empty string makes the dialog act as cancelled.
    std::string picture;
    int fileDialogs = 0;
};

TEST_F(MbComposeTest, TextChecksRefuseBeforeAnyRequest) {
    testing::WeiboSession session(env);
    // Makes the engine read the word list SetUp wrote, before a text is checked against it.
    MKT_ReloadSensitiveWords();
    Make();
    // The third text holds both listed words with "worse" in front, yet the box names "badword",
    // the first in the list. Box texts are compared whole, including the \n\r order.
    const struct {
        bool uploading;
        const char* text;
        const char* box;
    } cases[] = {{true, "hello", "图片上传中，请稍后再发布。"},
                 {false, "", "微博内容不能为空!"},
                 {false, "a worse badword", "微博内容含有敏感词语\"badword\"，\n\r请修改后再发布"}};
    // Compared again after the loop: an upper submit that got past its checks would have asked
    // this address for rights.
    const int hits = env.Controls().Hits(services::ProductPath("url_request_score_perms_t3"));
    for (int section : {TDlgMb::UPPER, TDlgMb::LOWER}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.box);
            boxes.clear();
            // Setting the flag is enough to act as a running upload; no transfer is started.
            page->PictureSlot(section).uploading = c.uploading;
            Type(section, c.text);
            section == TDlgMb::UPPER ? page->SubmitUpper() : page->SubmitLower();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], c.box);
            EXPECT_TRUE(Idle(section));
            EXPECT_TRUE(page->ReleaseButton().IsEnable()) << "the inputs were never disabled";
        }
        page->PictureSlot(section).uploading = false;
    }
    EXPECT_EQ(env.Controls().Hits(services::ProductPath("url_request_score_perms_t3")), hits);

    // A refused session ends the rights wait without a message; only the release click's own
    // request is answered.
    Type(TDlgMb::UPPER, "hello");
    // The section is idle here, so the answer must not bring up a confirmation. The one box still
    // listed is from the last refused check.
    page->OnRightsAnswer(5);
    EXPECT_TRUE(boxes.size() == 1u) << "an answer nobody asked for changes nothing";
    page->SubmitUpper();
    // Read before any pumping, since the submit call itself enters the rights wait.
    ASSERT_EQ(page->WaitOf(TDlgMb::UPPER), TDlgMb::RIGHTS);
    boxes.clear();
    // The page is cast to CWnd* first, because the number has to carry the address of that base,
    // which can differ from the address of the whole object.
    TDlgMb::MbPageEventCallback(MKT_MODULE_WEIBO, MKT_EV_POSTRIGHTS, MKT_EV_SESSIONINVALID,
                                reinterpret_cast<LONG_PTR>(static_cast<CWnd*>(page)));
    ASSERT_TRUE(PumpUntil([&] { return Idle(TDlgMb::UPPER); }));
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(page->ReleaseButton().IsEnable());

    // So does it end the save's and the post's waits, which the panel never hears of.
    services::ScriptedReply slow = services::ScriptedReply::Of(200, "1");
    // The replies stay away for 3000 ms while the waits below allow 2000, so a section that
    // becomes idle in time owes it to the session event and not to a late reply.
    slow.delayBeforeHeadersMs = 3000;
    env.Controls().Script(services::ProductPath("url_post_marketing_mbsave"), slow);
    env.Controls().Script(services::ProductPath("url_post_marketing_wb"), slow);
    // Rights are answered without delay, so the upper section passes its confirmation and reaches
    // the save wait.
    env.Controls().Script(services::ProductPath("url_request_score_perms_t3"),
                          services::ScriptedReply::Of(200, "<lmr><result>1</result><left>5</left></lmr>"));
    const LONG_PTR user = reinterpret_cast<LONG_PTR>(static_cast<CWnd*>(page));
    page->SubmitUpper();
    ASSERT_TRUE(PumpUntil([&] { return page->WaitOf(TDlgMb::UPPER) == TDlgMb::SAVE; }));
    TDlgMb::MbPageEventCallback(MKT_MODULE_WEIBO, MKT_EV_SAVED, MKT_EV_SESSIONINVALID, user);
    ASSERT_TRUE(PumpUntil([&] { return Idle(TDlgMb::UPPER); }, 2000));
    Type(TDlgMb::LOWER, "free post");
    page->SubmitLower();
    ASSERT_EQ(page->WaitOf(TDlgMb::LOWER), TDlgMb::POST);
    TDlgMb::MbPageEventCallback(MKT_MODULE_WEIBO, MKT_EV_POSTDONE, MKT_EV_SESSIONINVALID, user);
    ASSERT_TRUE(PumpUntil([&] { return Idle(TDlgMb::LOWER); }, 2000));
    // The single box is the confirmation before the save, with 5 left shown as 4. Neither of the
    // two waits ended by the session event adds a box.
    EXPECT_EQ(boxes, (std::vector<std::string>{"你确定要发布吗？发完这条信息\r\n今天还可以发布4条"}));
    EXPECT_TRUE(page->PublishButton().IsEnable());
}

TEST_F(MbComposeTest, UpperSectionRightsConfirmationAndSaveAnswers) {
    testing::WeiboSession session(env);
    Make();
    const std::string rights = services::ProductPath("url_request_score_perms_t3");
    const std::string save = services::ProductPath("url_post_marketing_mbsave");
    // A row is one run from the rights answer to the last box. Result -1 and zero left both show
    // the used-up box, but the pop-up opens in the row that presses OK there. The confirmation
    // already counts the post about to go out: 5 left is shown as 4, and 1 left as 0. Status 500
    // shows the busy box instead.
    const struct {
        int rightsStatus;
        const char* rightsReply;
        std::vector<int> pressed;  // the boxes' buttons in order
        // A save succeeds with a non-zero number. 65536 is among them because its low 16 bits are
        // zero: a result cut to 16 bits would read as 0 and be taken for a failure. "0" and status
        // 500 both fail.
        int saveStatus;
        const char* saveReply;  // null: no save
        // Fragments in the order of the boxes; the number of boxes has to match exactly.
        std::vector<std::string> shown;
        bool popup;
    } cases[] = {
        {200, "<lmr><result>-1</result></lmr>", {VNR_MSGBOX_OK}, 0, nullptr, {kUsedUp}, true},
        {500, "", {VNR_MSGBOX_OK}, 0, nullptr, {kBusy}, false},
        {200, "<lmr><result>1</result><left>0</left></lmr>", {VNR_MSGBOX_CLOSE}, 0, nullptr, {kUsedUp}, false},
        {200, "<lmr><result>1</result><left>1</left></lmr>", {VNR_MSGBOX_CANCEL}, 0, nullptr,
         {"你确定要发布吗？发完这条信息\r\n今天还可以发布0条"}, false},
        {200, "<lmr><result>1</result><left>5</left></lmr>", {VNR_MSGBOX_CLOSE}, 0, nullptr, {"今天还可以发布4条"}, false},
        {200, "<lmr><result>1</result><left>5</left></lmr>", {VNR_MSGBOX_OK, VNR_MSGBOX_OK}, 200, "70000",
         {"今天还可以发布4条", "您的微博营销已经成功提交"}, false},
        {200, "<lmr><result>1</result><left>5</left></lmr>", {VNR_MSGBOX_OK, VNR_MSGBOX_OK}, 200, "65536",
         {"今天还可以发布4条", "您的微博营销已经成功提交"}, false},
        {200, "<lmr><result>1</result><left>5</left></lmr>", {VNR_MSGBOX_OK, VNR_MSGBOX_OK}, 200, "0",
         {"今天还可以发布4条", "网络繁忙，请稍后再提交微博内容"}, false},
        {200, "<lmr><result>1</result><left>5</left></lmr>", {VNR_MSGBOX_OK, VNR_MSGBOX_OK}, 500, "",
         {"今天还可以发布4条", "网络繁忙，请稍后再提交微博内容"}, false},
    };
    // One upload serves the whole table: its address is kept in remote and put back into the slot
    // after a case has sent it.
    Upload(TDlgMb::UPPER);
    const std::string remote = page->PictureSlot(TDlgMb::UPPER).remote;
    ASSERT_EQ(remote.rfind("http://127.0.0.1:", 0), 0u) << remote;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rightsReply) + " / " + (c.saveReply ? c.saveReply : "-"));
        // Cleared before scripting, so a reply left from an earlier row can't answer this one.
        env.Controls().Clear(rights);
        env.Controls().Script(rights, services::ScriptedReply::Of(c.rightsStatus, c.rightsReply));
        env.Controls().Clear(save);
        if (c.saveReply) env.Controls().Script(save, services::ScriptedReply::Of(c.saveStatus, c.saveReply));
        // The baseline for this row, taken after the Clear; a save shows up as a higher count.
        const size_t saves = env.Controls().Requests(save).size();
        boxes.clear();
        answers.assign(c.pressed.begin(), c.pressed.end());
        // A pop-up left open by an earlier row would spoil the check in rows that expect none. The
        // handle is tested first because the pop-up may not have been created yet.
        if (page->ContactPopup().m_hWnd) page->ContactPopup().ShowWindow(SW_HIDE);
        Type(TDlgMb::UPPER, "hello weibo");
        page->SubmitUpper();
        EXPECT_FALSE(page->PublishButton().IsEnable()) << "both sections wait";
        // One wait covers the rights answer, the boxes and the save, since the section does not
        // fall back to idle between them.
        ASSERT_TRUE(PumpUntil([&] { return Idle(TDlgMb::UPPER); }));
        EXPECT_TRUE(page->PublishButton().IsEnable());
        EXPECT_FALSE(page->Waiting(TDlgMb::UPPER).AnmPart().IsVisible());
        ASSERT_EQ(boxes.size(), c.shown.size());
        for (size_t i = 0; i < boxes.size(); ++i) EXPECT_NE(boxes[i].find(c.shown[i]), std::string::npos) << boxes[i];
        EXPECT_EQ(page->ContactPopup().m_hWnd && page->ContactPopup().IsWindowVisible(), c.popup);
        const auto sent = env.Controls().Requests(save);
        // The count must grow in rows with a save reply and stay the same in the others, which
        // shows that cancelling or closing the confirmation sends nothing.
        ASSERT_EQ(sent.size() > saves, c.saveReply != nullptr);
        if (!c.saveReply) {
            EXPECT_EQ(Text(TDlgMb::UPPER), "hello weibo");
            EXPECT_EQ(page->PictureSlot(TDlgMb::UPPER).remote, remote) << "the picture stays with the unsent post";
            EXPECT_TRUE(DeleteShown(TDlgMb::UPPER)) << "and can still be removed";
            continue;
        }
        // The newest request belongs to this row, as the count has just grown.
        const services::RecordedRequest& body = sent.back();
        // The upper section sends and records type 2; the lower section's post records 1.
        EXPECT_EQ(body.Param("mbtype"), "2");
        EXPECT_NE(body.body.find("<content>hello weibo</content>"), std::string::npos) << body.body;
        EXPECT_NE(body.body.find("<pic>" + remote + "</pic>"), std::string::npos) << body.body;
        EXPECT_EQ(page->Record().clsid, ClassId());
        EXPECT_EQ(page->Record().mbtype, 2);
        EXPECT_TRUE(page->PictureSlot(TDlgMb::UPPER).remote.empty()) << "the picture went with the post";
        // The outcome decides about the text alone. After a failed save the text stays for another
        // try, while the picture has left the slot in both cases.
        const bool saved = c.shown.back() == std::string("您的微博营销已经成功提交");
        EXPECT_EQ(Text(TDlgMb::UPPER), saved ? "" : "hello weibo");
        page->PictureSlot(TDlgMb::UPPER).remote = remote;  // the next case sends one again
    }
}

// The way a user reaches the contact pop-up: the members-only release pressed with the
// allowance used up, and the real box's "联系我们" pressed through the display (from inside the
// box's modal loop: a message hook that looks for the box among the messages the loop takes).
// In the product's skin the pop-up's 取消 has a face on the form's bottom band.
TEST_F(MbComposeTest, ThePressOnTheUsedUpBoxsContactButtonOpensTheContactPopUp) {
    std::error_code error;
    // Copied over the environment's skins before a window exists. Skins loaded earlier in the
    // process would still be served from the cache, so it is cleared afterwards.
    std::filesystem::copy(testing::ProcessProductSkinTree(), env.Folder().File("skins"),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, error);
    ASSERT_FALSE(error) << error.message();
    veneer::ClearSkinCache();
    testing::WeiboSession session(env);
    Make();
    const std::string rights = services::ProductPath("url_request_score_perms_t3");
    env.Controls().Script(rights, services::ScriptedReply::Of(200, "<lmr><result>1</result><left>0</left></lmr>"));
    // Null takes the scripted answers away, so the real box appears and runs its own modal loop,
    // which blocks the test's code until a button is pressed.
    veneer::testing::ScriptVnrMessageBox(nullptr);
    struct BoxPresser {
        // A hook procedure gets no user value and a local struct can't have static data members,
        // so the caption lives in a static inside a function.
        static std::string& Caption() {
            static std::string caption;
            return caption;
        }
        static LRESULT CALLBACK OnMessage(int code, WPARAM wParam, LPARAM lParam) {
            const HWND hwnd = ::FindWindowA(nullptr, "__lmr_module_dialog_windows_name__");
            auto* box = dynamic_cast<TDlgMsgBox*>(CWnd::FromHandlePermanent(hwnd));
            // The empty caption doubles as a latch: it is filled before the click, so messages
            // caused by the click don't press a second time.
            if (box && box->IsWindowVisible() && Caption().empty()) {
                Caption() = box->m_strOk.GetString();
                const CPoint at = box->m_btnOk.GetRect().CenterPoint();
                platform::ui::headless::Click(hwnd, at.x, at.y);
            }
            // Passed on in every case, so other hooks of the thread still see the message.
            return ::CallNextHookEx(nullptr, code, wParam, lParam);
        }
    };
    // The static outlives a run of the test; left filled, it would keep the hook from pressing in
    // a repeated run.
    BoxPresser::Caption().clear();
    const HHOOK hook = ::SetWindowsHookExA(WH_GETMESSAGE, &BoxPresser::OnMessage, nullptr, ::GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    Type(TDlgMb::UPPER, "hello weibo");
    ASSERT_TRUE(veneer::testing::Press(page->ReleaseButton()));
    // The result is kept and not asserted at once, because a failed ASSERT would leave the test
    // with the hook still installed.
    const bool opened =
        PumpUntil([&] { return page->ContactPopup().m_hWnd && page->ContactPopup().IsWindowVisible(); });
    ::UnhookWindowsHookEx(hook);
    ASSERT_TRUE(opened);
    EXPECT_EQ(BoxPresser::Caption(), "联系我们");
    CString title;
    page->ContactPopup().GetWindowText(title);
    EXPECT_STREQ(title.GetString(), "社交营销 微博发布 联系我们");
    CRect placed;
    page->ContactPopup().GetWindowRect(&placed);
    EXPECT_EQ(placed.Size(), CSize(450, 300));
    // 取消 on the bottom band: its face inside its rounded corners is not the band beside it.
    TDlgPopContact& popup = page->ContactPopup();
    // Pending messages and the paint have to be done before pixels are read, or the samples would
    // show an unfinished window.
    platform::ui::PumpPending();
    popup.UpdateWindow();
    const CRect cancel = popup.CancelButton().GetRect();
    // The mask drops the top byte and leaves the three colour bytes to compare.
    const auto pixel = [&](int x, int y) { return platform::ui::headless::PixelAt(popup.m_hWnd, x, y) & 0xFFFFFF; };
    // The reference colour, taken 4 pixels right of the button and 4 below its top, outside its
    // face.
    const uint32_t band = pixel(cancel.right + 4, cancel.top + 4);
    EXPECT_EQ(pixel(cancel.left - 4, cancel.top + 4), band) << "the band on both sides";
    EXPECT_NE(pixel(cancel.left + 4, cancel.top + 4), band) << "the face";
    // Sampled at half height, where the rounded corners don't reach, so one pixel inside is
    // already the edge.
    EXPECT_NE(pixel(cancel.left + 1, cancel.CenterPoint().y), band) << "its edge";
    // The open pop-up does not keep the section waiting: once the box is answered it becomes idle.
    ASSERT_TRUE(PumpUntil([&] { return Idle(TDlgMb::UPPER); }));
    EXPECT_EQ(Text(TDlgMb::UPPER), "hello weibo") << "the unsent text stays";
}

TEST_F(MbComposeTest, LowerSectionOutcomesOpenTheirPages) {
    testing::WeiboSession session(env);
    Make();
    const std::string post = services::ProductPath("url_post_marketing_wb");
    // The page a successful post opens, addressed with the user's own id and the session's key.
    const std::string check = env.BaseUrl() + "/web_lumora_weibo_check.php/uid=" + std::to_string(DM_GetSelfID()) +
                              "&sssid=" + session.Session();
    // Reply "1" means published and opens the check page. "2" asks a first-time user to go to the
    // login page, which opens after OK but not after cancel or close. "0" reports a failure and
    // opens nothing.
    const struct {
        const char* reply;
        int pressed;
        const char* box;
        std::vector<std::string> pages;
    } cases[] = {
        {"1", VNR_MSGBOX_OK, "您的微博已经发布成功", {check}},
        {"2", VNR_MSGBOX_OK, "您第一次使用Lumora微博", {env.BaseUrl() + "/web_lumora_weibo_login.php"}},
        {"2", VNR_MSGBOX_CANCEL, "您第一次使用Lumora微博", {}},
        {"2", VNR_MSGBOX_CLOSE, "您第一次使用Lumora微博", {}},
        {"0", VNR_MSGBOX_OK, "微博发布失败", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.reply) + " " + std::to_string(c.pressed));
        env.Controls().Clear(post);
        env.Controls().Script(post, services::ScriptedReply::Of(200, c.reply));
        boxes.clear();
        opened.clear();
        answers = {c.pressed};
        Type(TDlgMb::LOWER, "free post");
        // From the second row on, the countdown of the row before still hides the publish button.
        // Calling SubmitLower directly goes past the button, so the rows need not wait for it.
        page->SubmitLower();
        // The lock works in both directions: a waiting lower section disables the upper section's
        // release button too.
        EXPECT_FALSE(page->ReleaseButton().IsEnable());
        ASSERT_TRUE(PumpUntil([&] { return Idle(TDlgMb::LOWER); }));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find(c.box), std::string::npos);
        EXPECT_EQ(opened, c.pages);
        // Reply "1" alone empties the text; after "2" and "0" the user can send it again.
        EXPECT_EQ(Text(TDlgMb::LOWER), c.reply[0] == '1' ? "" : "free post");
        EXPECT_TRUE(page->CountingDown()) << "every outcome rests the publish button";
        EXPECT_FALSE(page->PublishButton().IsVisible());
        EXPECT_TRUE(page->ReleaseButton().IsEnable());
        const auto sent = env.Controls().Requests(post);
        ASSERT_FALSE(sent.empty());
        EXPECT_NE(sent.back().body.find("content=free post"), std::string::npos) << sent.back().body;
        EXPECT_NE(sent.back().body.find("classid=" + std::to_string(ClassId())), std::string::npos);
        // The lower section's counterpart to the type 2 of the upper section's save.
        EXPECT_EQ(page->Record().mbtype, 1);
    }
}

TEST_F(MbComposeTest, CountdownOnTheVirtualClockWaitsForTheUpperSection) {
    // In force before the page exists, so the countdown's timer follows clock.Advance and the test
    // need not wait out real seconds.
    platform::testing::ScopedVirtualClock clock;
    testing::WeiboSession session(env);
    Make();
    const std::string post = services::ProductPath("url_post_marketing_wb");
    env.Controls().Script(post, services::ScriptedReply::Of(200, "0"));
    auto caption = [&] {
        CString text;
        page->CountdownLabel().GetText(text);
        return std::string(text.GetString());
    };
    // Advancing makes the timer due; the pump lets the page handle it before the caption is read.
    auto tick = [&] {
        clock.Advance(1000);
        Pump();
    };
    // The first round lets the countdown run out undisturbed. The second shows that it starts from
    // 10 again and then ends it while the upper section waits.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Type(TDlgMb::LOWER, "free post");
        page->SubmitLower();
        ASSERT_TRUE(PumpUntil([&] { return Idle(TDlgMb::LOWER); }));
        EXPECT_TRUE(page->CountdownLabel().IsVisible());
        EXPECT_EQ(caption(), "10") << "on every start";
        std::vector<std::string> seen;
        for (int i = 0; i < 10; ++i) {
            tick();
            seen.push_back(caption());
        }
        // The first tick still shows 10 and the lowering begins with the second, so ten ticks end
        // on "1" and the button needs one more.
        EXPECT_EQ(seen, (std::vector<std::string>{"10", "9", "8", "7", "6", "5", "4", "3", "2", "1"}));
        EXPECT_FALSE(page->PublishButton().IsVisible());
        if (round == 0) {
            tick();
            EXPECT_TRUE(page->PublishButton().IsVisible()) << "back on the eleventh tick";
            EXPECT_FALSE(page->CountdownLabel().IsVisible());
            continue;
        }
        // The upper section asks its rights while the countdown ends: the button stays away.
        const std::string rights = services::ProductPath("url_request_score_perms_t3");
        services::ScriptedReply slow = services::ScriptedReply::Of(200, "<lmr><result>1</result><left>0</left></lmr>");
        // The delay keeps the upper section in its rights wait while the ticks below pass the end
        // of the countdown.
        slow.delayBeforeHeadersMs = 1500;
        env.Controls().Script(rights, slow);
        Type(TDlgMb::UPPER, "member post");
        page->SubmitUpper();
        // The first of these is the eleventh tick, which brought the button back in round one; the
        // other two show that it stays held.
        for (int i = 0; i < 3; ++i) tick();
        EXPECT_FALSE(page->PublishButton().IsVisible()) << "held while the upper section waits";
        // Zero left brings up the used-up box once the reply arrives. Its answer is set before
        // that pump, and close ends the wait without a save.
        answers = {VNR_MSGBOX_CLOSE};
        ASSERT_TRUE(PumpUntil([&] { return Idle(TDlgMb::UPPER); }));
        // The upper section's end does not show the button by itself. The next tick does, so the
        // countdown's timer has to keep running past its last number while the button is held.
        EXPECT_FALSE(page->PublishButton().IsVisible());
        tick();
        EXPECT_TRUE(page->PublishButton().IsVisible());
        EXPECT_TRUE(page->PublishButton().IsEnable());
        EXPECT_FALSE(page->CountingDown());
    }
}

TEST_F(MbComposeTest, PictureSlotsAgainstTheUploadServer) {
    testing::WeiboSession session(env);
    Make();
    const int U = TDlgMb::UPPER, L = TDlgMb::LOWER;
    // A finished upload keeps its address and its bar; the delete badge removes it.
    Upload(L);
    ASSERT_FALSE(page->PictureSlot(L).remote.empty());
    EXPECT_TRUE(page->PictureSlot(L).progress.IsVisible());
    EXPECT_TRUE(DeleteShown(L));
    // The upload object is gone once the transfer ends; the slot keeps just the address in remote.
    EXPECT_EQ(page->PictureSlot(L).upload, nullptr);
    // The badge's release message is handed to the page directly; lParam carries the slot's
    // picture control, which tells the page which slot to empty.
    page->OnMessage(TMSG_CMBCFRL_TIP_UP, 0, reinterpret_cast<LPARAM>(&page->PictureSlot(L).ctrl), nullptr);
    EXPECT_TRUE(page->PictureSlot(L).remote.empty());
    EXPECT_FALSE(DeleteShown(L));
    EXPECT_FALSE(page->PictureSlot(L).progress.IsVisible());

    // A failed upload says so and leaves the slot empty: no post goes out without its picture.
    services::UploadBehaviour failing;
    // The server closes the connection before taking a byte of the picture, which makes the upload
    // fail.
    failing.closeAfterBytes = 0;
    env.Server().Upload().SetBehaviour(failing);
    boxes.clear();
    Upload(U);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "图片上传失败，请重新选择图片");
    EXPECT_TRUE(page->PictureSlot(U).remote.empty());
    EXPECT_FALSE(DeleteShown(U));
    EXPECT_FALSE(page->PictureSlot(U).progress.IsVisible());

    // Deleted while it uploads: the upload ends and nothing arrives later.
    services::UploadBehaviour holding;
    // The server stops after the first byte and holds the transfer, so the slot stays in the
    // uploading state for the checks below, however fast the machine is.
    holding.holdAfterBytes = 1;
    env.Server().Upload().SetBehaviour(holding);
    page->ChoosePicture(U);
    EXPECT_TRUE(page->PictureSlot(U).uploading);
    EXPECT_TRUE(DeleteShown(U));
    // A click on an uploading slot chooses nothing; a release click is refused and keeps the badge.
    const int dialogs = fileDialogs;
    ASSERT_TRUE(veneer::testing::Press(page->PictureSlot(U).ctrl));
    EXPECT_EQ(fileDialogs, dialogs);
    boxes.clear();
    Type(U, "with picture");
    ASSERT_TRUE(veneer::testing::Press(page->ReleaseButton()));
    EXPECT_EQ(boxes, (std::vector<std::string>{"图片上传中，请稍后再发布。"}));
    EXPECT_TRUE(DeleteShown(U));
    EXPECT_TRUE(page->PictureSlot(U).progress.IsVisible());
    // Removing the picture has to end the transfer at once: flag and upload object are checked
    // before the server is let go.
    page->OnMessage(TMSG_CMBCFRL_TIP_UP, 0, reinterpret_cast<LPARAM>(&page->PictureSlot(U).ctrl), nullptr);
    EXPECT_FALSE(page->PictureSlot(U).uploading);
    EXPECT_EQ(page->PictureSlot(U).upload, nullptr);
    // Normal behaviour is restored first, then the hold is lifted. The pump after it gives a late
    // completion its chance to arrive, and remote must still be empty.
    env.Server().Upload().SetBehaviour(services::UploadBehaviour());
    env.Server().Upload().ReleaseHold();
    Pump();
    EXPECT_TRUE(page->PictureSlot(U).remote.empty());

    // A cancelled choice changes nothing; a published picture travels in the post's body.
    const std::string kept = picture;
    // An empty path makes the scripted dialog return false, as if the user had cancelled.
    picture.clear();
    page->ChoosePicture(L);
    EXPECT_FALSE(page->PictureSlot(L).uploading);
    picture = kept;
    Upload(L);
    const std::string remote = page->PictureSlot(L).remote;
    ASSERT_FALSE(remote.empty());
    const std::string post = services::ProductPath("url_post_marketing_wb");
    // The post is answered with a failure on purpose: the checks below hold for a refused post as
    // well.
    env.Controls().Script(post, services::ScriptedReply::Of(200, "0"));
    Type(L, "");
    boxes.clear();
    ASSERT_TRUE(veneer::testing::Press(page->PublishButton()));
    EXPECT_EQ(boxes, (std::vector<std::string>{"微博内容不能为空!"}));
    EXPECT_TRUE(DeleteShown(L)) << "a refused check leaves the picture removable";
    Type(L, "free post");
    ASSERT_TRUE(veneer::testing::Press(page->PublishButton()));
    // Checked before the wait for the answer: once the post is accepted, the badge and the bar go,
    // and the picture can no longer be taken back.
    EXPECT_FALSE(DeleteShown(L));
    EXPECT_FALSE(page->PictureSlot(L).progress.IsVisible());
    ASSERT_TRUE(PumpUntil([&] { return Idle(L); }));
    const auto sent = env.Controls().Requests(post);
    ASSERT_FALSE(sent.empty());
    EXPECT_NE(sent.back().body.find("pic=" + remote), std::string::npos) << sent.back().body;
    // The slot is empty although the reply was "0", so another try needs the picture chosen again.
    EXPECT_TRUE(page->PictureSlot(L).remote.empty());
}

}  // namespace
}  // namespace promodesk

namespace promodesk {
namespace {

TEST_F(MbComposeTest, BindButtonsHomeBackAndTips) {
    // No session is created in this test; the submits further down rely on there being no engine.
    Make();
    // Records the messages the page sends to its observers, in order.
    struct Observer : corekit::TObject {
        std::vector<UINT> got;
        int OnMessage(UINT m, WPARAM, LPARAM, void*) override {
            got.push_back(m);
            return 1;
        }
    } watcher;
    page->Advise(&watcher);
    // The bind buttons open a web page and post nothing; home and back post a message and open
    // nothing. Both lists are compared whole, so an extra effect of a button fails too.
    const struct {
        veneer::TCtrl* button;
        const char* opens;  // null: nothing opens
        UINT posts;         // 0: nothing posted
    } clicks[] = {{&page->TencentButton(), "/microblog_qq_bind.php", 0},
                  {&page->SinaButton(), "/microblog_sina_bind.php", 0},
                  {&page->HomeButton(), nullptr, PGM_GOHOME},
                  {&page->BackButton(), nullptr, PGM_GOBACK}};
    for (const auto& c : clicks) {
        opened.clear();
        watcher.got.clear();
        // The home button leaves the page: a user opens it again to press on it.
        if (!page->IsWindowVisible()) panel->OnOpenCompose();
        ASSERT_TRUE(veneer::testing::Press(*c.button));
        // Lets posted messages arrive before the two lists are read.
        Pump();
        EXPECT_EQ(opened, c.opens ? std::vector<std::string>{env.BaseUrl() + c.opens} : std::vector<std::string>{});
        EXPECT_EQ(watcher.got, c.posts ? std::vector<UINT>{c.posts} : std::vector<UINT>{});
    }
    // The watcher lives on the test's stack and the page lives until TearDown, so the page must
    // drop its pointer here.
    page->Unadvise(&watcher);

    // Without an engine neither section waits for an answer that cannot come.
    boxes.clear();
    Type(TDlgMb::UPPER, "member post");
    page->SubmitUpper();
    Type(TDlgMb::LOWER, "free post");
    page->SubmitLower();
    // Both boxes are there without a pump in between: the submit calls themselves report the
    // failure, the upper section as busy and the lower one as a failed post.
    EXPECT_EQ(boxes, (std::vector<std::string>{"网络繁忙，请稍后再试", "微博发布失败"}));
    EXPECT_TRUE(Idle(TDlgMb::UPPER));
    EXPECT_TRUE(Idle(TDlgMb::LOWER));
    EXPECT_TRUE(page->ReleaseButton().IsEnable());
    // The countdown starts after this failure too, although no request went out.
    EXPECT_TRUE(page->CountingDown());

    // Tips: below the control's left edge, hidden again by type 0.
    ASSERT_NE(page->TipsWindow(), nullptr);
    // The last entry is the delete badge, itself the tip control of a picture slot; it has a text
    // of its own, apart from the picture's.
    const struct {
        veneer::TCtrl* ctrl;
        const char* text;
    } tips[] = {{&page->HomeButton(), "首页"},
                {&page->BackButton(), "返回"},
                {&page->PictureSlot(TDlgMb::UPPER).ctrl, "上传图片"},
                {page->PictureSlot(TDlgMb::LOWER).ctrl.GetTip(), "删除"}};
    for (const auto& t : tips) {
        SCOPED_TRACE(t.text);
        page->OnTTips(5, reinterpret_cast<LONG_PTR>(t.ctrl));
        ASSERT_TRUE(page->TipsWindow()->IsWindowVisible());
        ASSERT_NE(page->TipsWindow()->m_pTip, nullptr);
        CString text;
        page->TipsWindow()->m_pTip->GetText(text);
        EXPECT_STREQ(text, t.text);
        CRect placed;
        page->TipsWindow()->GetWindowRect(&placed);
        // Worked out in the page's client coordinates and then turned into screen coordinates, as
        // GetWindowRect reports those. A control with left 20 and bottom 40 puts the tip at 20, 48
        // in the page.
        CPoint expected(t.ctrl->GetRect().left, t.ctrl->GetRect().bottom + 8);
        page->ClientToScreen(&expected);
        EXPECT_EQ(placed.TopLeft(), expected);
        page->OnTTips(0, 0);
        EXPECT_FALSE(page->TipsWindow()->IsWindowVisible());
    }
}

}  // namespace
}  // namespace promodesk
