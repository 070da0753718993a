// The contact and group-name dialogs, the progress window and the composer's window behaviour
// (layout, sizes, maximise pictures, the draft question) on the headless display.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corekit/testing/notification_recorder.h"
#include "letterbox/testing/ui_fixture.h"
#include "letterbox/ui/composer.h"
#include "letterbox/ui/contact_dialogs.h"
#include "platform/ui/headless.h"
#include "platform/ui/input.h"
#include "veneer/testing/keyboard.h"
#include "veneer/testing/press.h"

namespace letterbox {
namespace {

using platform::ui::PumpPending;

// Each test starts with a live dialog and a recorder listening to it. Drop and Make can also be
// called in the middle of a test, because a dialog that has accepted a submit is finished and the
// next case needs a fresh one.
class ContactDialogTest : public testing::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        Make();
    }
    void TearDown() override {
        // The dialog goes before the base fixture is taken down, the reverse of SetUp. It also has
        // to go before observer, which is declared after dlg and would otherwise be destroyed
        // first while still advised.
        Drop();
        UiFixture::TearDown();
    }
    // A new dialog, as the book makes one for each opening.
    void Make() {
        dlg = std::make_unique<TDlgAddUser>();
        // A failing ASSERT leaves just Make itself. Called from SetUp, it also keeps the test body
        // from running on a dialog that has no window.
        ASSERT_TRUE(dlg->Create(IDD_ADD_USER, nullptr));
        dlg->Advise(&observer);
    }
    void Drop() {
        // The recorder is detached first, so nothing announced during the destruction is counted
        // as a close.
        dlg->Unadvise(&observer);
        dlg->DestroyWindow();
        dlg.reset();
    }
    std::string Text(UINT id) {
        CString t;
        dlg->GetDlgItemText(static_cast<int>(id), t);
        return static_cast<const char*>(t);
    }
    // CB_GETCURSEL gives the zero-based index of the chosen entry, or -1 when none is chosen.
    int Sex() { return static_cast<int>(dlg->GetDlgItem(IDC_AU_SEX)->SendMessage(CB_GETCURSEL)); }

    std::unique_ptr<TDlgAddUser> dlg;
    corekit::testing::NotificationRecorder observer;
};

// One table drives Submit through acceptance and each refusal. The row with "&" in the address and
// every other field empty fixes the order: the forbidden character is reported before the missing
// address and phone.
TEST_F(ContactDialogTest, SubmitChecksTheFieldsInOrder) {
    struct Case {
        const char* name;
        const char* who;
        const char* email;
        const char* phone;
        const char* post;
        const char* desc;
        const char* message;  // null: accepted and closed
    } cases[] = {
        {"all filled", "张三", "a@b.test", "138", "北京", "备注", nullptr},
        {"the name may be empty", "", "a@b.test", "138", "", "", nullptr},
        {"& in the name", "张&三", "a@b.test", "138", "", "", "联系人信息中包含非法字符‘&’"},
        {"& in the address wins over empty", "", "&", "", "", "", "联系人信息中包含非法字符‘&’"},
        {"no address", "", "", "138", "", "", "邮件地址不能为空"},
        {"no phone", "", "a@b.test", "", "", "", "手机号码必须填写"},
        {"& in the phone is not tested", "", "a@b.test", "1&2", "", "", nullptr},
        {"& in the postal address", "", "a@b.test", "138", "x&y", "", "联系人信息中包含非法字符‘&’"},
        {"& in the description", "", "a@b.test", "138", "", "&", "联系人信息中包含非法字符‘&’"},
        // Longer than the record's fields: refused, never cut or written past the field.
        {"a name of 24 bytes", "123456789012345678901234", "a@b.test", "138", "", "", "联系人信息过长"},
        {"a phone of 16 bytes", "", "a@b.test", "1234567890123456", "", "", "联系人信息过长"},
    };
    for (const Case& c : cases) {
        // Boxes and notes are emptied for each case, so the counts below belong to that case
        // alone. A refused dialog is used again for the next case, which is why all five fields
        // are written every time.
        boxes().clear();
        observer.notes.clear();
        // Setting a text from code is not held to the edit's typing limit, so the name of 24 bytes
        // reaches Submit whole and its own length check is what gets tested.
        dlg->SetDlgItemText(IDC_AU_NAME, c.who);
        dlg->SetDlgItemText(IDC_AU_EMAIL, c.email);
        dlg->SetDlgItemText(IDC_AU_PHONE, c.phone);
        dlg->SetDlgItemText(IDC_AU_POSTADDR, c.post);
        dlg->SetDlgItemText(IDC_AU_DESC, c.desc);
        EXPECT_EQ(dlg->Submit(), c.message ? 0 : 1) << c.name;
        // Messages still waiting are handled before the counts are read, so a close announced late
        // is seen, both the expected one and a wrong one after a refusal.
        PumpPending();
        if (c.message) {
            // The count is asserted, not just expected, because the next line reads the first box.
            ASSERT_EQ(boxes().size(), 1u) << c.name;
            EXPECT_EQ(boxes()[0], c.message) << c.name;
            EXPECT_EQ(observer.Count(TMSG_WINDOW_CLOSED), 0) << c.name << ": the dialog stays open";
        } else {
            EXPECT_TRUE(boxes().empty()) << c.name;
            EXPECT_EQ(observer.Count(TMSG_WINDOW_CLOSED), 1) << c.name;
            // Handed over and on its way out: a second submit of the same window hands nothing.
            EXPECT_EQ(dlg->Submit(), 0) << c.name;
            // The accepted dialog hands over nothing more, so the following cases need a new one
            // with the recorder advised again.
            Drop();
            Make();
        }
    }
}

TEST_F(ContactDialogTest, EditsAreLimitedAndFillFromContactOnlyInEditMode) {
    // The limits of 23 and 15 are one byte under the 24-byte name and the 16-byte phone that
    // Submit refuses in the test above, so typing alone cannot reach those refusals.
    EXPECT_EQ(dlg->GetDlgItem(IDC_AU_NAME)->SendMessage(EM_GETLIMITTEXT), 23);
    EXPECT_EQ(dlg->GetDlgItem(IDC_AU_PHONE)->SendMessage(EM_GETLIMITTEXT), 15);
    EXPECT_EQ(dlg->GetDlgItem(IDC_AU_POSTADDR)->SendMessage(EM_GETLIMITTEXT), 255);
    EXPECT_EQ(Sex(), 1) << "男 at start";

    // The braces zero the whole record, so a field not set below is an empty string.
    MAIL_CONTACT c{};
    c.addrId = 77;
    SetField(c.name, "李四");
    SetField(c.sex, "0");
    SetField(c.email, "li@x.test");
    SetField(c.phone, "139");
    SetField(c.postAddr, "上海");
    SetField(c.lmrNum, "10001");
    SetField(c.imNum, "20002");
    SetField(c.desc, "同事");
    // A fresh dialog is in add mode: the fill reports 0 and leaves the edits alone. The same
    // record is taken once SetAddMode(0) has switched the dialog to edit mode.
    EXPECT_EQ(dlg->FillFromContact(c), 0) << "add mode";
    EXPECT_EQ(Text(IDC_AU_NAME), "");
    dlg->SetAddMode(0);
    EXPECT_EQ(dlg->FillFromContact(c), 1);
    EXPECT_EQ(Text(IDC_AU_NAME), "李四");
    EXPECT_EQ(Text(IDC_AU_EMAIL), "li@x.test");
    EXPECT_EQ(Text(IDC_AU_PHONE), "139");
    EXPECT_EQ(Text(IDC_AU_POSTADDR), "上海");
    EXPECT_EQ(Text(IDC_AU_LMRNUM), "10001");
    EXPECT_EQ(Text(IDC_AU_IMNUM), "20002");
    EXPECT_EQ(Text(IDC_AU_DESC), "同事");
    EXPECT_EQ(dlg->AddrId(), 77);
    // The expected entries fit a field read as a number: "7" is not zero and selects entry 1, "x"
    // has no digits and selects entry 0. The last row also shows that a later fill moves the
    // choice back from 1.
    const struct {
        const char* sex;
        int index;
    } sexes[] = {{"0", 0}, {"1", 1}, {"7", 1}, {"x", 0}};
    for (const auto& s : sexes) {
        SetField(c.sex, s.sex);
        dlg->FillFromContact(c);
        EXPECT_EQ(Sex(), s.index) << s.sex;
    }
}

class GroupNameTest : public testing::UiFixture {};

TEST_F(GroupNameTest, ModesSetTheTextsAndOkCutsTheNameAtACharacter) {
    struct Case {
        int rename;
        const char* label;
        const char* caption;
        const char* shown;
    } cases[] = {{1, "更改组名", "Lumora 更改地址薄自定义组名", "老名字"}, {0, "输入组名", "Lumora 添加地址薄自定义组", ""}};
    // Both modes get the same old name before Create. Renaming shows it in the edit; adding leaves
    // the edit empty although SetName was called.
    for (const Case& c : cases) {
        TDlgUpdateName dlg;
        dlg.SetRenameMode(c.rename);
        dlg.SetName("老名字");
        ASSERT_TRUE(dlg.Create(IDD_UPDATE_NAME, nullptr));
        CString text;
        dlg.GetDlgItemText(IDC_UN_LABEL, text);
        EXPECT_STREQ(text, c.label);
        dlg.GetWindowText(text);
        EXPECT_STREQ(text, c.caption);
        dlg.GetDlgItemText(IDC_UN_NAME, text);
        EXPECT_STREQ(text, c.shown);
        // 200 double-byte characters: what fits the record's 255 bytes, whole characters only.
        std::string longName;
        // 200 characters of two bytes are 400 bytes. 255 bytes hold 127 whole characters, which is
        // 254 bytes; a plain cut at 255 would leave half a character at the end.
        for (int i = 0; i < 200; ++i) longName += "组";
        dlg.SetDlgItemText(IDC_UN_NAME, longName.c_str());
        // OnOK is called directly and the window stays usable after it, so the same dialog can be
        // confirmed a second time with an empty edit.
        dlg.OnOK();
        std::string name;
        dlg.GetName(name);
        EXPECT_EQ(name.size(), 254u);
        dlg.SetDlgItemText(IDC_UN_NAME, "");
        dlg.OnOK();
        // name still holds the 254 bytes of the first round, so an empty result shows that GetName
        // replaces the old content.
        dlg.GetName(name);
        EXPECT_EQ(name, "") << "an empty edit gives an empty name";
        dlg.DestroyWindow();
    }
}

class ProgressTest : public testing::UiFixture {};

TEST_F(ProgressTest, SetProgressMovesTheBarAndTheTexts) {
    TDlgProgress progress;
    ASSERT_TRUE(progress.Create(IDD_PROGRESS, nullptr));
    CString caption;
    progress.GetWindowText(caption);
    EXPECT_STREQ(caption, "Lumora 群发邮件");
    struct Case {
        int value;
        int position;
        const char* button;
        const char* text;
    } cases[] = {{-5, 0, "取消", "正在发送邮件"}, {50, 50, "取消", "正在发送邮件"}, {120, 100, "确定", "邮件发送成功"},
                 {30, 30, "确定", "邮件发送成功"}, {-1, 0, "取消", "正在发送邮件"}};
    // The rows are one sequence on one window, and their order matters. 120 is held at 100 and
    // switches the button and the sentence to the finished wording; 30 then moves the bar back but
    // keeps that wording; -1 sets the bar to 0 and brings the sending wording back.
    for (const Case& c : cases) {
        EXPECT_EQ(progress.SetProgress(c.value), c.position) << c.value;
        EXPECT_EQ(progress.Position(), c.position) << c.value;
        CString t;
        progress.GetDlgItemText(IDCANCEL, t);
        EXPECT_STREQ(t, c.button) << c.value;
        progress.GetDlgItemText(IDC_PG_TEXT, t);
        EXPECT_STREQ(t, c.text) << c.value;
    }
    // The window is brought to its finished state and shown first, so that the command below acts
    // as 确定 and the hiding can be seen.
    progress.SetProgress(120);
    progress.ShowWindow(SW_SHOW);
    progress.SendMessage(WM_COMMAND, IDCANCEL);
    EXPECT_FALSE(progress.IsWindowVisible()) << "确定 hides the window";
    // The window is hidden, not destroyed: its position can still be read, it is back at 0 for the
    // next use, and the test has to destroy it itself.
    EXPECT_EQ(progress.Position(), 0);
    progress.DestroyWindow();
}

// A body the test sets, in place of the HTML editor.
class FakeBody : public TMailBody {
public:
    std::string text, html;
    std::string Text() override { return text; }
    std::string Html() override { return html; }
    // This changes html alone; text keeps what the test gave it. A test that wants the two to
    // agree sets both.
    void SetHtml(const std::string& h) override { html = h; }
};

class ComposerWindowTest : public testing::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        MakeComposer();
    }
    void TearDown() override {
        // The composer holds the address of body and is advised with observer. Both are declared
        // after it and so are destroyed before it, which is why it has to be dropped here and not
        // left to the destructor.
        DropComposer();
        UiFixture::TearDown();
    }
    void MakeComposer() {
        composer = std::make_unique<TDlgNewMail>();
        // The fake goes in before Create, so the window is built with it. ComposerEditorTest below
        // leaves this step out and works on the real editor.
        composer->SetBodyForTest(&body);
        tagTDLG_TYPE type{};
        type.move = type.frame = type.resize = 1;
        composer->SetType(&type);
        ASSERT_TRUE(composer->Create(IDD_NEW_MAIL, nullptr));
        composer->ShowWindow(SW_SHOW);  // on the screen, where its buttons are pressed
        // The recorder is advised last, so what the composer announces while it is created and
        // shown is not recorded.
        composer->Advise(&observer);
    }
    void DropComposer() {
        composer->Unadvise(&observer);
        composer->DestroyWindow();
        composer.reset();
    }
    std::unique_ptr<TDlgNewMail> composer;
    FakeBody body;
    corekit::testing::NotificationRecorder observer;
};

TEST_F(ComposerWindowTest, RelayoutKeepsTheEditorItsDistanceFromTheEdgesAndTheMinimumSize) {
    for (SIZE size : {SIZE{600, 450}, SIZE{800, 600}, SIZE{1200, 900}}) {
        // The size given is that of the whole window, so the distances below are measured from the
        // client area read back afterwards. SWP_NOMOVE makes the two zeros for the position count
        // for nothing.
        composer->SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
        PumpPending();
        CRect client;
        composer->GetClientRect(&client);
        const CRect editor = composer->EditorRect();
        EXPECT_EQ(client.right - editor.right, 25 + 2) << size.cx << ": 25 to the frame, the frame's two pixels";
        EXPECT_EQ(client.bottom - editor.bottom, 60) << size.cy;
        CRect title;
        composer->GetDlgItem(IDC_NM_TITLE)->GetWindowRect(&title);
        // GetWindowRect answers in screen coordinates; without this step the right edge could not
        // be compared with the client area's.
        composer->ScreenToClient(&title);
        EXPECT_EQ(client.right - title.right, 25) << size.cx;
        const CRect exit = composer->ExitButton().GetRect();
        // The button is 78 by 26 pixels and hangs on the lower right corner. In a client area of
        // 800 by 600 it covers 697 to 775 across and 570 to 596 down.
        EXPECT_EQ(exit, CRect(client.right - 103, client.bottom - 30, client.right - 25, client.bottom - 4));
    }
    // The structure starts zeroed, so the minimum sizes read below were written while the message
    // was handled.
    MINMAXINFO info{};
    composer->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, TDlgNewMail::kMinWidth);
    EXPECT_EQ(info.ptMinTrackSize.y, TDlgNewMail::kMinHeight);
}

TEST_F(ComposerWindowTest, MaximiseAndRestoreSwapThePictures) {
    // Stem 1 stands for the maximise pictures and 0 for the restore pictures. The same button does
    // both jobs, so the stem has to follow the window's state in each direction.
    EXPECT_EQ(composer->MaximizeStem(), 1);
    ASSERT_TRUE(veneer::testing::Press(composer->MaximizeButton()));
    PumpPending();
    EXPECT_TRUE(composer->IsZoomed());
    EXPECT_EQ(composer->MaximizeStem(), 0) << "the restore pictures";
    display.clock.Advance(1000);  // a second press, not a double click
    ASSERT_TRUE(veneer::testing::Press(composer->MaximizeButton()));
    PumpPending();
    EXPECT_FALSE(composer->IsZoomed());
    EXPECT_EQ(composer->MaximizeStem(), 1);
}

// Every way the composer closes itself meets in one decision: nothing typed, it goes unasked;
// typed, it asks "是否保存草稿?". 取消 drops the mail; the question closed unanswered keeps it.
// 确定 without recipients keeps the mail on disk, and here (no account to keep it for) the disk
// cannot: the composer goes only once the user agreed in words that the mail is lost, and stays
// with it when he did not. Enter in a box closes nothing.
TEST_F(ComposerWindowTest, EveryCloseOfItsOwnAsksAboutTheDraftAndLosesNothingUnasked) {
    // The closers reach the composer through the fixture when they are called, not when the table
    // is built, so they work on each composer made anew in the loop.
    const struct Way {
        const char* name;
        std::function<void()> close;
    } ways[] = {
        {"退出", [&] { ASSERT_TRUE(veneer::testing::Press(composer->ExitButton())); }},
        {"×", [&] { ASSERT_TRUE(veneer::testing::Press(composer->CloseButton())); }},
        {"Esc in the title",
         [&] {
             CWnd* title = composer->GetDlgItem(IDC_NM_TITLE);
             CRect rc;
             title->GetClientRect(&rc);
             // The click puts the keyboard focus in the title box, so that Esc arrives there and
             // not at the composer directly.
             platform::ui::headless::Click(title->m_hWnd, 5, rc.CenterPoint().y);
             veneer::testing::PressKey(VK_ESCAPE);
         }},
        {"the window manager's close", [&] { platform::ui::input::CloseRequested(composer->m_hWnd); }},
    };
    const char* kLost = "邮件没有选择收件人，现在不能保存为草稿；也未能保存到本机，退出后这封邮件将丢失。\r\n是否仍要退出?";
    const struct Case {
        const char* name;
        const char* title;
        const char* text;
        // The answers are button positions: 0 is 确定, 1 is 取消 and 2 is the box closed without an
        // answer.
        int pressedDraft;  // the answer to "是否保存草稿?"
        int pressedLoss;   // the answer to the loss, when asked
        // The questions expected, in order and in full. An empty list means that the composer must
        // not ask at all.
        std::vector<std::string> asked;
        bool closed;
    } cases[] = {
        {"nothing typed", "", "", 0, 0, {}, true},
        {"a title, 取消", "标题", "", 1, 0, {"是否保存草稿?"}, true},
        {"a body, the question closed", "", "正文", 2, 0, {"是否保存草稿?"}, false},
        {"a title, 确定, the loss agreed", "标题", "正文", 0, 0, {"是否保存草稿?", kLost}, true},
        {"a title, 确定, the loss refused", "标题", "正文", 0, 1, {"是否保存草稿?", kLost}, false},
    };
    for (const Way& way : ways) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ", " + c.name);
            boxes().clear();
            observer.notes.clear();
            // The composer of the case before is dropped whether it closed itself or stayed open:
            // a close of its own leaves the object in place.
            DropComposer();
            // A failed ASSERT inside MakeComposer would leave that function alone; the wrapper
            // ends the test here, before a composer without a window is used.
            ASSERT_NO_FATAL_FAILURE(MakeComposer());
            PumpPending();
            composer->SetDlgItemText(IDC_NM_TITLE, c.title);
            body.text = c.text;
            body.html = c.text;
            SetMessageBoxScript([&](const char* text, int, int* pressed) {
                ui->boxes.emplace_back(text);
                // The box has just been added to the list, so a size of 1 means the draft
                // question, and a later box is the warning about the loss.
                const int answer = ui->boxes.size() == 1 ? c.pressedDraft : c.pressedLoss;
                if (pressed) *pressed = answer;
                // 取消 and the closed box both return IDCANCEL. What tells them apart is the
                // position written to pressed, 1 or 2, and the two must end differently: one drops
                // the mail, the other keeps it.
                return answer == 0 ? IDOK : IDCANCEL;
            });
            // A press apart from the last one.
            display.clock.Advance(1000);
            way.close();
            PumpPending();
            EXPECT_EQ(boxes(), c.asked);
            // A closed composer is known by one notification and by no longer being initialised.
            // Its window is expected to be visible in either outcome, so visibility says nothing
            // about the close.
            EXPECT_EQ(observer.Count(TMSG_WINDOW_CLOSED), c.closed ? 1 : 0);
            EXPECT_EQ(composer->Initialised(), c.closed ? 0 : 1);
            EXPECT_TRUE(composer->IsWindowVisible()) << "hidden with the mail in it";
        }
    }
    // Enter in the title box is no close: the window and its mail stay.
    boxes().clear();
    observer.notes.clear();
    // The composer of the last case is still open, since the loss was refused there, and it serves
    // for the Enter check.
    composer->SetDlgItemText(IDC_NM_TITLE, "标题");
    CWnd* title = composer->GetDlgItem(IDC_NM_TITLE);
    display.clock.Advance(1000);
    platform::ui::headless::Click(title->m_hWnd, 5, 5);
    veneer::testing::PressKey(VK_RETURN);
    PumpPending();
    EXPECT_TRUE(composer->IsWindowVisible()) << "Enter hid the mail";
    EXPECT_EQ(observer.Count(TMSG_WINDOW_CLOSED), 0);
    EXPECT_TRUE(boxes().empty());
    // The loop's script refers to a case that ends with the loop. A script that answers from the
    // fixture's own settings replaces it before TearDown drops the composer.
    SetMessageBoxScript([this](const char* text, int, int* pressed) {
        boxes().emplace_back(text);
        if (pressed) *pressed = ui->boxPressed;
        return ui->boxAnswer;
    });
}

}  // namespace
}  // namespace letterbox

#include "platform/base/paths.h"
#include "platform/ui/keys.h"

namespace letterbox {
namespace {

// The composer on the real HTML editor, started from the program folder's clear.html.
class ComposerEditorTest : public testing::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // The folder is set before the composer is created, because its editor starts from the
        // clear.html found there.
        platform::SetProgramFolderOverride(LETTERBOX_PROGRAM_DIR);
        composer = std::make_unique<TDlgNewMail>();
        ASSERT_TRUE(composer->Create(IDD_NEW_MAIL, nullptr));
        // The editor loads its page while messages run; the tests need it ready and in design
        // mode.
        PumpFor(200);
    }
    void TearDown() override {
        composer->DestroyWindow();
        composer.reset();
        platform::SetProgramFolderOverride("");
        UiFixture::TearDown();
    }
    std::string Text() {
        CString body;
        composer->Editor().GetDocumentBody(body, 1);
        return static_cast<const char*>(body);
    }
    std::unique_ptr<TDlgNewMail> composer;
};

TEST_F(ComposerEditorTest, LoadedHtmlRunsNoScript) {
    ASSERT_NE(composer->Editor().m_hWnd, nullptr);
    EXPECT_EQ(composer->Editor().IsDesignMode(), 1);
    MAIL_MSG* mail = new MAIL_MSG{};
    // LoadMail gets a plain pointer and the test stays the owner. The mail is freed when the test
    // body ends, which is before TearDown destroys the composer.
    std::unique_ptr<MAIL_MSG> owned(mail);
    mail->eid = 3;
    SetField(mail->title, "标题%LM#R@二");
    // The script would replace the paragraph's own text with 脚本, so a run would leave a trace in
    // the body that Text reads back.
    SetField(mail->content, "<p id=\"a\">正文%LM#R@</p><script>document.getElementById('a').innerHTML='脚本';</script>");
    composer->LoadMail(mail);
    PumpFor(100);
    EXPECT_EQ(Text().find("脚本"), std::string::npos) << "the script did not run";
    // An empty page would pass the check above as well. Finding the paragraph proves that the
    // content was loaded, and also that the mark %LM#R@ comes back as "&".
    EXPECT_NE(Text().find("正文&"), std::string::npos);
}

}  // namespace
}  // namespace letterbox

#include "letterbox/ui/mail_status.h"

namespace letterbox {
namespace {

class CtlColorTest : public testing::UiFixture {};

// One colour answer for the white windows, the kinds as its parameter: the composer colours its
// static labels only, the report (as the manager and the contact dialog) edits too.
TEST_F(CtlColorTest, StaticsAlwaysAndEditsOnlyWhereAsked) {
    TDlgNewMail composer;
    ASSERT_TRUE(composer.Create(IDD_NEW_MAIL, nullptr));
    TDlgMailStatus report;
    ASSERT_TRUE(report.Create(IDD_MAIL_STATUS, nullptr));
    HWND composerEdit = composer.GetDlgItem(IDC_NM_TITLE)->m_hWnd;
    HWND composerStatic = composer.GetDlgItem(IDC_NM_PICK)->m_hWnd;
    HWND reportStatic = report.GetDlgItem(6035)->m_hWnd;
    // Stock brushes are shared handles, so comparing the handle is enough to recognise the white
    // one.
    const HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    // The report's three rows pass the handle of one and the same static. What differs between
    // them is the message, so the answer is shown to depend on the message and not on the control.
    struct Case {
        const char* name;
        CWnd* dialog;
        UINT message;
        HWND control;
        bool white;
    } cases[] = {
        {"composer static", &composer, WM_CTLCOLORSTATIC, composerStatic, true},
        {"composer edit", &composer, WM_CTLCOLOREDIT, composerEdit, false},
        {"report static", &report, WM_CTLCOLORSTATIC, reportStatic, true},
        {"report edit", &report, WM_CTLCOLOREDIT, reportStatic, true},
        {"report list box", &report, WM_CTLCOLORLISTBOX, reportStatic, false},
    };
    HDC dc = ::GetDC(composer.m_hWnd);
    // The text colour is set to an odd value before each message. A device context starts out
    // black, so without this the check for black would pass even if the dialog had set nothing.
    for (const Case& c : cases) {
        ::SetTextColor(dc, RGB(1, 2, 3));
        const auto brush = reinterpret_cast<HBRUSH>(
            c.dialog->SendMessage(c.message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(c.control)));
        EXPECT_EQ(brush == white, c.white) << c.name;
        // Where the white brush is not expected, the text colour is left open and just the brush
        // is compared.
        if (c.white) {
            EXPECT_EQ(::GetTextColor(dc), RGB(0, 0, 0)) << c.name;
        }
    }
    ::ReleaseDC(composer.m_hWnd, dc);
    // Both dialogs are local objects, so their windows are destroyed here, before the objects go
    // out of scope.
    composer.DestroyWindow();
    report.DestroyWindow();
}

}  // namespace
}  // namespace letterbox
