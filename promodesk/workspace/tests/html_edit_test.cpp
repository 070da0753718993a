// The HTML editor on the headless browser control: the tool buttons and the font lists change
// the document, the two local pages load in design mode, text and HTML read back in code page
// 936, the colour chooser answered by a script, the insert-picture tool uploading a chosen file
// to the local upload server (the inserted address serving it), the tips and the layout on resize.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "outside/services/testing/loopback_client.h"
#include "platform/controls/combobox.h"
#include "promodesk/workspace/html_edit.h"
#include "promodesk/workspace/insert_image.h"
#include "promodesk/workspace/testing/compose_fixture.h"
#include "veneer/tips.h"
#include "veneer/testing/keyboard.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

using testing::ComposeFixture;

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

class HtmlEditTest : public ComposeFixture {
protected:
    void SetUp() override {
        ComposeFixture::SetUp();
        edit = std::make_unique<TDlgHtmlEdit>(page.get());
        ASSERT_TRUE(edit->Create(IDD_HTML_EDIT, page.get()));
        edit->MoveWindow(10, 10, 600, 400, TRUE);
        edit->ShowWindow(SW_SHOW);
        ASSERT_TRUE(Loaded());
    }
    void TearDown() override {
        edit.reset();
        ComposeFixture::TearDown();
    }
    // The page has loaded and the load-complete notice switched design mode on.
    bool Loaded() {
        return PumpUntil([&] { return edit->editor.GetReadyState() == 4 && edit->editor.IsDesignMode() == 1; });
    }
    void Load(const char* html) {
        ASSERT_EQ(edit->editor.SetDocumentHTML(html), S_OK);
        edit->editor.SetDesignMode(1);
        ASSERT_EQ(edit->editor.SelectAll(), S_OK);
    }
    std::string Html() {
        CString html;
        EXPECT_EQ(edit->GetBodyHtml(html), 0);
        return Lower(static_cast<const char*>(html));
    }
    std::string Text() {
        CString text;
        EXPECT_EQ(edit->GetBodyText(text), 0);
        return static_cast<const char*>(text);
    }
    void Choose(int list, int index) {
        HWND combo = ::GetDlgItem(edit->m_hWnd, list);
        ASSERT_NE(combo, nullptr);
        ::SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
        edit->SendMessage(WM_COMMAND, MAKEWPARAM(list, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    }

    std::unique_ptr<TDlgHtmlEdit> edit;
};

TEST_F(HtmlEditTest, EachToolButtonFormatsTheSelection) {
    const struct {
        TDlgHtmlEdit::Tool tool;
        std::vector<const char*> anyOf;
    } cases[] = {
        {TDlgHtmlEdit::kBold, {"<b>", "<strong>", "bold"}},
        {TDlgHtmlEdit::kItalic, {"<i>", "<em>", "italic"}},
        {TDlgHtmlEdit::kUnderline, {"<u>", "underline"}},
        {TDlgHtmlEdit::kLeft, {"left"}},
        {TDlgHtmlEdit::kCentre, {"center"}},
        {TDlgHtmlEdit::kRight, {"right"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        Load("<p>ab</p>");
        ASSERT_TRUE(veneer::testing::Press(edit->ToolButton(c.tool)));
        const std::string html = Html();
        EXPECT_TRUE(std::any_of(c.anyOf.begin(), c.anyOf.end(), [&](const char* s) { return html.find(s) != std::string::npos; }))
            << html;
        EXPECT_EQ(Text(), "ab");
    }
}

TEST_F(HtmlEditTest, FontListsSendTheIndexAsSizeAndTheFaceAfterThePrompt) {
    const struct {
        int list;
        int index;
        const char* present;  // in the HTML afterwards; null: the HTML is unchanged
    } cases[] = {
        {IDC_FONT_SIZE, 3, "size=\"3\""}, {IDC_FONT_SIZE, 7, "size=\"7\""}, {IDC_FONT_SIZE, 0, nullptr},
        {IDC_FONT_FACE, 4, "arial"},      {IDC_FONT_FACE, 1, nullptr},     {IDC_FONT_FACE, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        Load("<p>ab</p>");
        const std::string before = Html();
        Choose(c.list, c.index);
        if (c.present) {
            EXPECT_NE(Html().find(c.present), std::string::npos) << Html();
        } else if (c.list == IDC_FONT_SIZE || c.index == 0) {
            EXPECT_EQ(Html(), before);
        }
    }
    // "宋体" is the face after the prompt.
    Load("<p>ab</p>");
    Choose(IDC_FONT_FACE, 1);
    EXPECT_NE(Html().find(Lower("宋体")), std::string::npos) << Html();
    ASSERT_EQ(edit->Faces().size(), 7u);
    EXPECT_EQ(edit->Faces()[6], "Fixedxys");
}

TEST_F(HtmlEditTest, LocalPagesLoadEditableAndReadBackInCp936) {
    EXPECT_NE(Text().find("请勿输入重复内容"), std::string::npos) << Text();
    EXPECT_NE(Html().find("border"), std::string::npos) << Html();

    edit->NavigateClear();
    ASSERT_TRUE(Loaded());
    EXPECT_EQ(Text(), testing::kClearText);

    Load("<p>中文</p>");
    EXPECT_EQ(Text(), "中文");
    edit->NavigateEmpty();
    ASSERT_TRUE(Loaded());
    EXPECT_NE(Text().find("不会被搜索引擎收录"), std::string::npos);
    EXPECT_NE(edit->editor.GetLocationURL().Find("emptymd.html"), -1);
    EXPECT_EQ(std::string(edit->editor.GetLocationURL()).rfind("file:///", 0), 0u);

    // No document: 1, and the text is left as it was.
    TDlgHtmlEdit bare(nullptr);
    CString kept = "kept";
    EXPECT_EQ(bare.GetBodyText(kept), 1);
    EXPECT_EQ(bare.GetBodyHtml(kept), 1);
    EXPECT_EQ(kept, "kept");
}

// The empty page's hint goes as soon as the keyboard is in the editor, however it came there,
// and what the user then types is all the editor holds; until then the editor shows the hint.
// Text equal to the hint that the user types is the user's.
TEST_F(HtmlEditTest, TheHintGoesWhereverTheKeyboardArrives) {
    const std::string hint = "请勿输入重复内容，重复信息将不能通过审核且不会被搜索引擎收录";
    const HWND document = ::GetWindow(edit->editor.m_hWnd, GW_CHILD);
    ASSERT_NE(document, nullptr);
    const auto inEditor = [&] { return ::GetFocus() == document; };
    const struct {
        const char* way;
        std::function<void()> arrive;
    } ways[] = {
        {"a click", [&] { platform::ui::headless::Click(document, 30, 12); }},
        {"Tab",
         [&] {
             page->SetFocus();
             for (int i = 0; i < 20 && !inEditor(); ++i) veneer::testing::PressKey(VK_TAB);
         }},
        {"Shift+Tab",
         [&] {
             page->SetFocus();
             for (int i = 0; i < 20 && !inEditor(); ++i) veneer::testing::PressKey(VK_TAB, true);
         }},
        {"the program's SetFocus", [&] { edit->editor.SetFocus(); }},
        {"a reset with the keyboard inside",
         [&] {
             edit->editor.SetFocus();
             platform::ui::headless::Type("旧");
             platform::ui::PumpPending();
             edit->NavigateEmpty();
         }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        page->SetFocus();
        edit->NavigateEmpty();
        ASSERT_TRUE(Loaded());
        EXPECT_TRUE(edit->ShowsHint());
        EXPECT_EQ(Text(), hint) << "untouched, the editor shows its hint";
        w.arrive();
        platform::ui::PumpPending();
        ASSERT_TRUE(inEditor());
        EXPECT_FALSE(edit->ShowsHint());
        EXPECT_EQ(Text(), "") << Html();
        platform::ui::headless::Type("新品上市");
        platform::ui::PumpPending();
        EXPECT_EQ(Text(), "新品上市") << Html();
        EXPECT_EQ(Html().find("999999"), std::string::npos) << Html();
    }

    // The hint's own words typed by the user are the user's text.
    page->SetFocus();
    edit->NavigateEmpty();
    edit->editor.SetFocus();
    platform::ui::headless::Type(hint.c_str());
    platform::ui::PumpPending();
    EXPECT_EQ(Text(), hint);
    EXPECT_FALSE(edit->ShowsHint());
    // Changed by the program, the page is no hint either.
    page->SetFocus();
    edit->NavigateEmpty();
    Load("<p>正文</p>");
    EXPECT_FALSE(edit->ShowsHint());
    // The cleared page's words are the editor's own too (a page may start there with a prompt).
    edit->NavigateClear();
    EXPECT_TRUE(edit->ShowsHint());
    edit->editor.SetFocus();
    platform::ui::PumpPending();
    EXPECT_EQ(Text(), "");
}

TEST_F(HtmlEditTest, ColourChooserOkColoursTheSelectionAndCancelLeavesIt) {
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        Load("<p>ab</p>");
        const std::string before = Html();
        platform::ui::testing::CommonDialogRequest seen;
        {
            testing::ScriptedChooser chooser([&](platform::ui::testing::CommonDialogRequest& r) {
                seen = r;
                r.color = RGB(0xCC, 0x11, 0x22);
                return ok;
            });
            ASSERT_TRUE(veneer::testing::Press(edit->ToolButton(TDlgHtmlEdit::kColour)));
        }
        EXPECT_EQ(seen.kind, platform::ui::testing::CommonDialogKind::Color);
        EXPECT_EQ(seen.flags & (CC_RGBINIT | CC_FULLOPEN), static_cast<DWORD>(CC_RGBINIT | CC_FULLOPEN));
        EXPECT_EQ(seen.color, 0u);
        if (ok) {
            EXPECT_NE(Html().find("cc1122"), std::string::npos) << Html();
        } else {
            EXPECT_EQ(Html(), before);
        }
    }
}

TEST_F(HtmlEditTest, TipsShowUnderTheToolAndHide) {
    ASSERT_NE(edit->Tips(), nullptr);
    veneer::TCtrl& tool = edit->ToolButton(TDlgHtmlEdit::kPicture);
    edit->OnTTips(5, reinterpret_cast<LONG_PTR>(&tool));
    EXPECT_TRUE(edit->Tips()->IsWindowVisible());
    CRect tips;
    edit->Tips()->GetWindowRect(&tips);
    CPoint at(tool.GetRect().left, tool.GetRect().bottom + 8);
    edit->ClientToScreen(&at);
    EXPECT_EQ(tips.TopLeft(), at);
    edit->OnTTips(0, 0);
    EXPECT_FALSE(edit->Tips()->IsWindowVisible());
}

TEST_F(HtmlEditTest, ResizeKeepsTheEditorUnderTheToolRow) {
    edit->MoveWindow(0, 0, 500, 300, TRUE);
    CRect rc;
    edit->editor.GetWindowRect(&rc);
    edit->ScreenToClient(&rc);
    EXPECT_EQ(rc, CRect(2, 33, 498, 298));
}

TEST_F(HtmlEditTest, TheBrowserWindowIsMadeByItsRuntimeClassAndTakesNavigate) {
    std::unique_ptr<CObject> made(RUNTIME_CLASS(CExplorer_html_edit)->CreateObject());
    auto* browser = dynamic_cast<CExplorer_html_edit*>(made.get());
    ASSERT_NE(browser, nullptr);
    EXPECT_FALSE(browser->Navigate(ProgramFileUrl("clear.html").c_str()));  // no window yet
    ASSERT_TRUE(browser->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), page.get(), 7001));
    EXPECT_TRUE(browser->Navigate(ProgramFileUrl("clear.html").c_str()));
    EXPECT_FALSE(browser->Navigate(nullptr));
    browser->DestroyWindow();
}

// The whole HTTP/1.0 reply to a GET of a loopback address ("http://127.0.0.1:<port>/<path>").
std::string HttpGet(const std::string& url) {
    const size_t hostAt = url.find("//") + 2;
    const size_t pathAt = url.find('/', hostAt);
    const size_t colon = url.find(':', hostAt);
    if (pathAt == std::string::npos || colon == std::string::npos || colon > pathAt) return "";
    const int fd = services::testing::ConnectLoopback(std::stoi(url.substr(colon + 1, pathAt - colon - 1)), 5);
    if (fd < 0) return "";
    const std::string request = "GET " + url.substr(pathAt) + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    std::string reply;
    if (::send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
        char buffer[8192];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return reply;
}

// The picture tool: the dialog's browse uploads a chosen file to the local upload server, the
// dialog closes with the returned address, and the editor inserts a picture from it.
class InsertPictureFlow : public HtmlEditTest {
protected:
    static InsertPictureFlow*& Self() {
        static InsertPictureFlow* self = nullptr;
        return self;
    }
    // Acts once inside the dialog's modal loop.
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        auto* msg = reinterpret_cast<MSG*>(lParam);
        InsertPictureFlow* self = Self();
        if (self && code >= 0 && msg && msg->hwnd && !self->acted) {
            if (auto* dialog = dynamic_cast<TDlgIsertImage*>(CWnd::FromHandlePermanent(msg->hwnd))) {
                self->acted = true;
                self->inLoop(*dialog);
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    void Run(std::function<void(TDlgIsertImage&)> action) {
        Self() = this;
        acted = false;
        inLoop = std::move(action);
        HHOOK hook = SetWindowsHookExA(WH_GETMESSAGE, &Hook, nullptr, GetCurrentThreadId());
        EXPECT_TRUE(veneer::testing::Press(edit->ToolButton(TDlgHtmlEdit::kPicture)));
        UnhookWindowsHookEx(hook);
        Self() = nullptr;
    }
    bool acted = false;
    std::function<void(TDlgIsertImage&)> inLoop;
};

TEST_F(InsertPictureFlow, AnUploadedFileIsInsertedFromTheReturnedAddress) {
    testing::ScopedUploadServer server(skins);
    ASSERT_TRUE(server.Ready());
    const std::string file = testing::WritePictureFile(skins.Folder() + "/pics", "sun.png", 3000);
    testing::ScriptedChooser chooser([&](platform::ui::testing::CommonDialogRequest& r) {
        r.paths = {file};
        return true;
    });
    Load("<p>ab</p>");
    edit->editor.MoveCursorPosition(veneer::CHtmlEditCtrl2::MoveToEnd);
    Run([](TDlgIsertImage& dialog) { dialog.OnBrowse(); });
    ASSERT_TRUE(acted);
    const auto received = server.Upload().Received();
    ASSERT_EQ(received.size(), 1u);
    const std::string url = server.Upload().RemoteUrl(received[0].id, "png");
    ASSERT_FALSE(url.empty());
    EXPECT_NE(Html().find(Lower("<img src=\"" + url + "\"")), std::string::npos) << Html() << " " << url;
    std::string ext, data;
    ASSERT_TRUE(server.Upload().StoredFile(received[0].id, &ext, &data));
    EXPECT_EQ(data.size(), 3000u);
    // The inserted address serves the picture.
    const std::string reply = HttpGet(url);
    ASSERT_GE(reply.size(), data.size());
    EXPECT_EQ(reply.rfind("HTTP/1.", 0), 0u) << reply.substr(0, 80);
    EXPECT_NE(reply.find(" 200 "), std::string::npos) << reply.substr(0, 80);
    EXPECT_EQ(reply.substr(reply.size() - data.size()), data);
}

TEST_F(InsertPictureFlow, ClosingDuringAnUploadStopsItAndInsertsNothing) {
    testing::ScopedUploadServer server(skins);
    ASSERT_TRUE(server.Ready());
    services::UploadBehaviour hold;
    hold.holdAfterBytes = 0;
    server.Upload().SetBehaviour(hold);
    // Larger than what the sockets' buffers take in while a hand moves to the close button: a
    // smaller file has wholly left before the press, and the server rightly stores it.
    const std::string file = testing::WritePictureFile(skins.Folder() + "/pics", "moon.png", 4 << 20);
    testing::ScriptedChooser chooser([&](platform::ui::testing::CommonDialogRequest& r) {
        r.paths = {file};
        return true;
    });
    Load("<p>ab</p>");
    const std::string before = Html();
    Run([](TDlgIsertImage& dialog) {
        dialog.OnBrowse();
        EXPECT_EQ(dialog.UploadCount(), 1u);
        EXPECT_TRUE(veneer::testing::Press(dialog.ButtonCtrl(TDlgIsertImage::kClose)));
    });
    ASSERT_TRUE(acted);
    EXPECT_EQ(Html(), before);
    server.Upload().ReleaseHold();
    ASSERT_TRUE(PumpUntil([&] {
        auto r = server.Upload().Received();
        return !r.empty() && r[0].closedByPeer;
    }));
    EXPECT_FALSE(server.Upload().Received()[0].answered);
}

}  // namespace
}  // namespace promodesk
