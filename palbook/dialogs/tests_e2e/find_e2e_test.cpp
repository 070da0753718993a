// Finding contacts against the IM server's directory, through the main window that hands the
// answers to the find window.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "palbook/dialogs/edit_name.h"
#include "palbook/dialogs/find_contacts.h"
#include "palbook/dialogs/testing/shown_picture.h"
#include "palbook/tests/client_fixture.h"
#include "platform/controls/button.h"
#include "platform/testing/app_loop.h"
#include "platform/ui/headless.h"
#include "platform/ui/input.h"
#include "veneer/testing/msgbox_press.h"

namespace palbook {
namespace {

class FindEndToEndTest : public testing::PalbookClientTest {
protected:
    void SetUp() override {
        PalbookClientTest::SetUp();
        RegisterContactTemplates(nullptr);  // the module's resources
        for (int i = 0; i < 12; ++i)
            traders.insert(bed.AddAccount("trader" + std::to_string(i), "pw", "商人" + std::to_string(i), "华信贸易" + std::to_string(i)));
        Window().ShowFindDialog(0);
        auto* dialog = dynamic_cast<FindContactsDialog*>(Window().FindDialog());
        ASSERT_NE(dialog, nullptr);
        find = dialog->FindWindow();
        ASSERT_NE(find, nullptr);
    }
    void Choose(int mode) {
        ::CheckDlgButton(find->m_hWnd, IDC_FIND_MODE[mode], BST_CHECKED);
        find->SendMessage(WM_COMMAND, IDC_FIND_MODE[mode], 0);
    }
    // The rows once an answer has changed them.
    std::vector<std::string> Answer(const std::function<void()>& ask) {
        const std::vector<std::string> before = find->Rows();
        find->SetDlgItemText(IDC_FIND_NUMBER, "");
        ask();
        platform::ui::PumpUntil([&] { return find->Rows() != before; }, 10000);
        return find->Rows();
    }

    std::set<int> traders;
    TDlgFindFrdWnd* find = nullptr;
};

// By number one user; by keyword eleven asked and ten shown, then the rest on the next page;
// among all users ten a page.
TEST_F(FindEndToEndTest, ModesAndPagesAgainstTheDirectory) {
    find->SetDlgItemText(IDC_FIND_NUMBER, std::to_string(b).c_str());
    Choose(0);
    const std::vector<std::string> byNumber = [&] {
        find->Search();
        platform::ui::PumpUntil([&] { return !find->Rows().empty(); }, 10000);
        return find->Rows();
    }();
    EXPECT_EQ(byNumber, std::vector<std::string>{std::to_string(b)});

    Choose(1);
    find->SetDlgItemText(IDC_FIND_KEYWORD, "华信贸易");
    const auto first = Answer([&] { find->Search(); });
    ASSERT_EQ(first.size(), 10u);
    // The document's first user is at the bottom.
    EXPECT_EQ(first.back(), std::to_string(*traders.begin()));
    for (const auto& id : first) EXPECT_EQ(traders.count(std::stoi(id)), 1u) << id;
    const auto second = Answer([&] { find->Next(); });
    ASSERT_EQ(second.size(), 2u);
    std::set<std::string> all(first.begin(), first.end());
    all.insert(second.begin(), second.end());
    EXPECT_EQ(all.size(), 12u);
    EXPECT_EQ(Answer([&] { find->Previous(); }), first);

    Choose(3);
    EXPECT_EQ(Answer([&] { find->Search(); }).size(), 10u);
}

// What a user sees of the window and does with the keyboard: the search, details and add
// buttons show their pictures; B's number typed into the number field and Enter search, and
// the window stays open with B's row.
TEST_F(FindEndToEndTest, TheButtonsShowAndEnterInTheNumberFieldSearches) {
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return platform::ui::headless::PresentCount(find->m_hWnd) > 0; }, 10000));
    platform::ui::PumpPending();
    const std::string market = folder.Path() + "/skins/blue/market/";
    struct Button {
        veneer::TCtrl& ctrl;
        const char* picture;
    };
    for (const Button& button : {Button{find->SearchButton(), "v6_search_normal.png"}, Button{find->DetailsButton(), "v6_info_normal.png"},
                            Button{find->AddButton(), "v6_join_normal.png"}}) {
        const CRect at = button.ctrl.GetRect();
        EXPECT_TRUE(testing::ShowsPicture(find->m_hWnd, at.left, at.top, market + button.picture));
    }

    CWnd* number = find->GetDlgItem(IDC_FIND_NUMBER);
    CRect box;
    number->GetWindowRect(&box);
    platform::ui::input::MouseButton(box.CenterPoint(), VK_LBUTTON, true);
    platform::ui::input::MouseButton(box.CenterPoint(), VK_LBUTTON, false);
    platform::testing::PumpThroughPreTranslate();
    ASSERT_EQ(::GetFocus(), number->m_hWnd);
    platform::ui::input::Text(std::to_string(b));
    platform::ui::input::Key(VK_RETURN, true);
    platform::ui::input::Key(VK_RETURN, false);
    platform::testing::PumpThroughPreTranslate();
    EXPECT_TRUE(platform::ui::PumpUntil([&] { return !find->Rows().empty(); }, 10000));
    EXPECT_EQ(find->Rows(), std::vector<std::string>{std::to_string(b)});
    EXPECT_TRUE(find->IsWindowVisible());
    EXPECT_TRUE(Window().FindDialog() && Window().FindDialog()->HasWindow());
}

// Text that is no number, typed into the number field and sent with Enter, is answered with a
// box that says the number is digits, and nothing is searched; the digits alone then search.
TEST_F(FindEndToEndTest, TextThatIsNoNumberIsToldAndNotSearched) {
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return platform::ui::headless::PresentCount(find->m_hWnd) > 0; }, 10000));
    CWnd* number = find->GetDlgItem(IDC_FIND_NUMBER);
    CRect box;
    number->GetWindowRect(&box);
    auto typeAndEnter = [&](const std::string& text) {
        find->SetDlgItemText(IDC_FIND_NUMBER, "");
        platform::ui::input::MouseButton(box.CenterPoint(), VK_LBUTTON, true);
        platform::ui::input::MouseButton(box.CenterPoint(), VK_LBUTTON, false);
        platform::testing::PumpThroughPreTranslate();
        ASSERT_EQ(::GetFocus(), number->m_hWnd);
        platform::ui::input::Text(text);
        platform::ui::input::Key(VK_RETURN, true);
        platform::ui::input::Key(VK_RETURN, false);
        platform::testing::PumpThroughPreTranslate();
    };
    const std::string digits = std::to_string(b);
    // Past the range of a number, digits that a cut to 32 bits would make this user's number.
    const std::string beyond = std::to_string((1LL << 32) + b);
    for (const std::string& typed : {std::string("abc"), digits + "x", std::string("张三"), "-" + digits, beyond}) {
        SCOPED_TRACE(typed);
        veneer::testing::PressInNextMessageBox ok(veneer::testing::PressInNextMessageBox::kOk);
        typeAndEnter(typed);
        EXPECT_TRUE(ok.Pressed()) << "no word about the text";
        EXPECT_EQ(ok.Text(), "请输入由数字组成的Lumora号");
        platform::ui::PumpPending();
        EXPECT_TRUE(find->Rows().empty());
    }
    typeAndEnter(" " + digits + " ");
    EXPECT_TRUE(platform::ui::PumpUntil([&] { return !find->Rows().empty(); }, 10000));
    EXPECT_EQ(find->Rows(), std::vector<std::string>{digits});
}

// Each mode's caption stands level with its box: the middle of the caption's ink is the
// middle of the circle's.
TEST_F(FindEndToEndTest, TheModeCaptionsAreLevelWithTheirBoxes) {
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return platform::ui::headless::PresentCount(find->m_hWnd) > 0; }, 10000));
    platform::ui::PumpPending();
    // The first and last rows of a column band that hold grey ink (the circle's frame, the
    // caption's glyphs), not the blue band; a row inked across most of the band is an edit's
    // border, not text.
    auto inkRows = [&](int left, int right, int top, int bottom, int* first, int* last) {
        *first = -1;
        *last = -1;
        for (int y = top; y < bottom; ++y) {
            int inked = 0;
            for (int x = left; x < right; ++x) {
                const uint32_t p = platform::ui::headless::PixelAt(find->m_hWnd, x, y);
                inked += ((p >> 16) & 0xFF) < 0xC8 && ((p >> 8) & 0xFF) < 0xC8 && (p & 0xFF) < 0xC8;
            }
            if (inked == 0 || inked > (right - left) * 4 / 5) continue;
            if (*first < 0) *first = y;
            *last = y;
        }
    };
    for (int mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(mode);
        CRect radio;
        find->GetDlgItem(IDC_FIND_MODE[mode])->GetWindowRect(&radio);
        find->ScreenToClient(&radio);
        const CRect caption = find->ModeCaption(mode).GetRect();
        int boxTop = 0, boxBottom = 0, inkTop = 0, inkBottom = 0;
        inkRows(radio.left, radio.right, radio.top - 4, radio.bottom + 4, &boxTop, &boxBottom);
        inkRows(radio.right + 6, caption.right, radio.top - 4, radio.bottom + 4, &inkTop, &inkBottom);
        ASSERT_GE(boxTop, 0);
        ASSERT_GE(inkTop, 0);
        EXPECT_LE(std::abs((boxTop + boxBottom) - (inkTop + inkBottom)), 2)
            << "circle rows " << boxTop << "-" << boxBottom << ", caption rows " << inkTop << "-" << inkBottom;
    }
}

}  // namespace
}  // namespace palbook
