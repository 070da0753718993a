// Finding contacts against the IM server's directory, through the main window that hands the
// answers to the find window.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "palbook/dialogs/edit_name.h"
#include "palbook/dialogs/find_contacts.h"
#include "palbook/tests/client_fixture.h"
#include "platform/controls/button.h"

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

}  // namespace
}  // namespace palbook
