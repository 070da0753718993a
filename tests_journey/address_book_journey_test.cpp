// The address book's contact dialog through real X input: zhangwei opens the recipients' picker
// from the composer (邮件, 写邮件, +收件人), opens the menu of his group Customers with the right
// button, Shift+F10 or the Menu key, chooses 添加联系人 with Down and Return, types a contact and
// leaves the dialog each way a user leaves it. Enter stores the contact as 提交 does; Esc, the
// close button and 取消 store nothing; every way leaves no window behind, and the next dialog
// opens empty, so the next contact stored is made of what was typed for it alone.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "outside/services/mail_service.h"
#include "tests_journey/journey_client.h"
#include "tests_journey/one_client_journey.h"

namespace journey {
namespace {

constexpr int kAbGroupTree = 6051;
constexpr int kAuName = 6054, kAuEmail = 6055, kAuPostAddr = 6056, kAuDesc = 6058, kAuPhone = 6060;
constexpr int kAuSubmit = 6062, kAuCancel = 6063;
constexpr int kBookOwner = 10001;

class AddressBookJourney : public OneClientJourney {
protected:
    void SetUp() override { StartClient(); }

    std::set<uintptr_t> Shown() {
        std::set<uintptr_t> shown;
        for (const TopWindow& w : client->Windows()) shown.insert(w.hwnd);
        return shown;
    }
    // The first top-level window not in `before` (with a title when `titled`), once it shows.
    std::optional<TopWindow> NewWindow(const std::set<uintptr_t>& before, bool titled = true) {
        std::optional<TopWindow> opened;
        Until([&] {
            for (const TopWindow& w : client->Windows())
                if (!before.count(w.hwnd) && (!titled || !w.title.empty())) opened = w;
            return opened.has_value();
        });
        return opened;
    }

    // The recipients' picker, from the composer the mail manager opens.
    void OpenPicker() {
        ASSERT_NO_FATAL_FAILURE(OpenMailManager());
        ASSERT_NO_FATAL_FAILURE(OpenComposerFromManager());
        std::optional<ScreenRect> pick;
        ASSERT_TRUE(Until([&] {
            const Tree tree = client->TreeOf(composer->hwnd);
            if (const Ctrl* c = tree.CtrlWithText("+收件人")) pick = c->rect;
            return pick.has_value();
        }));
        picker = ClickForWindow(pick->CentreX(), pick->CentreY());
        ASSERT_TRUE(picker) << "the recipients' picker did not open";
        groups = Child(picker->hwnd, kAbGroupTree);
        ASSERT_TRUE(groups);
        ASSERT_TRUE(Until([&] { return (customers = Row("Customers")).has_value(); })) << "no group Customers";
        for (const std::string& row : services::ProductGroups(services.server(), kBookOwner))
            if (row.substr(row.find(':') + 1) == "Customers") customersId = std::stoi(row);
        ASSERT_GT(customersId, 0);
    }
    // Where the groups' tree shows a group, now.
    std::optional<ScreenRect> Row(const std::string& name) {
        std::istringstream lines(client->Text(groups->hwnd));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string text;
            ScreenRect r;
            if (std::getline(fields, text, '\t') && text == name && fields >> r.left >> r.top >> r.right >> r.bottom) return r;
        }
        return std::nullopt;
    }
    // `open` brings the group's menu up; Down and Return on its first item, 添加联系人, open the
    // contact dialog, which shows.
    std::optional<TopWindow> AddContactDialog(const std::function<bool()>& open) {
        auto before = Shown();
        if (!open()) return std::nullopt;
        // The menu is a window of its own, untitled; it takes the keys while it is up.
        if (!NewWindow(before, false)) return std::nullopt;
        before = Shown();
        if (!x.Press("Down") || !x.Press("Return")) return std::nullopt;
        return client->WaitWindow("Lumora 联系人资料");
    }
    // The contacts the services store in Customers, "addr_id:eaddr:rname" each.
    std::vector<std::string> Stored() { return services::ProductContacts(services.server(), kBookOwner, customersId); }

    std::optional<TopWindow> picker;
    std::optional<Node> groups;
    std::optional<ScreenRect> customers;
    int customersId = 0;
};

TEST_F(AddressBookJourney, EnterStoresTheContactAsSubmitDoesAndNoWayOutLeavesItsTextForTheNext) {
    ASSERT_NO_FATAL_FAILURE(OpenPicker());
    const size_t initially = Stored().size();
    struct Case {
        const char* how;
        std::function<bool(const TopWindow& dialog, const Tree& tree)> leave;
        bool stored;
    };
    auto button = [&](const Tree& tree, int id) -> std::optional<ScreenRect> {
        for (const Node& n : tree.windows)
            if (n.id == id) return n.rect;
        return std::nullopt;
    };
    const std::vector<Case> cases = {
        {"Enter", [&](const TopWindow&, const Tree&) { return x.Press("Return"); }, true},
        {"Esc", [&](const TopWindow&, const Tree&) { return x.Press("Escape"); }, false},
        {"the close button",
         [&](const TopWindow& d, const Tree& tree) {
             // The skinned close button in the band's top-right corner.
             for (const Ctrl& c : tree.ctrls)
                 if (c.rect.right == d.rect.right && c.rect.top == d.rect.top) return x.Click(c.rect.CentreX(), c.rect.CentreY());
             return false;
         },
         false},
        {"取消",
         [&](const TopWindow&, const Tree& tree) {
             const auto at = button(tree, kAuCancel);
             return at && x.Click(at->CentreX(), at->CentreY());
         },
         false},
        {"提交",
         [&](const TopWindow&, const Tree& tree) {
             const auto at = button(tree, kAuSubmit);
             return at && x.Click(at->CentreX(), at->CentreY());
         },
         true},
    };
    size_t stored = initially;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.how);
        const auto dialog = AddContactDialog([&] { return x.RightClick(customers->CentreX(), customers->CentreY()); });
        ASSERT_TRUE(dialog) << "添加联系人 opened no contact dialog";
        const Tree tree = client->TreeOf(dialog->hwnd);
        const int boxes[] = {kAuName, kAuEmail, kAuPhone, kAuPostAddr, kAuDesc};
        const std::string n = std::to_string(i);
        const std::string typed[] = {"KBUser" + n, "kb" + n + "@example.com", "1380000000" + n, "通讯" + n, "备注" + n};
        for (size_t f = 0; f < std::size(boxes); ++f) {
            const auto box = Child(dialog->hwnd, boxes[f]);
            ASSERT_TRUE(box);
            EXPECT_EQ(client->Text(box->hwnd), "") << "an earlier contact's text is still in box " << boxes[f];
            ASSERT_TRUE(client->TypeInto(x, box->rect, typed[f]));
            ASSERT_EQ(client->TypedText(typed[f]), typed[f]);
        }
        ASSERT_TRUE(c.leave(*dialog, tree));
        EXPECT_TRUE(Gone(*client, dialog->hwnd)) << "the dialog stayed";
        if (c.stored) {
            ++stored;
            ASSERT_TRUE(Until([&] { return Stored().size() == stored; })) << "nothing was stored";
            const std::string last = Stored().back();
            EXPECT_NE(last.find(":" + typed[1] + ":" + typed[0]), std::string::npos) << last;
        }
        // A way out that stored something would show at the next store: the services then hold
        // one contact more than were submitted, and the count above is never met.
    }
    EXPECT_EQ(Stored().size(), stored);
}

// The group's menu opens from the keyboard, as desktop menus do: the groups' tree chosen with a
// click, Shift+F10 and then the Menu key open its menu; 添加联系人 (Down, Return) and a contact
// stored with Enter.
TEST_F(AddressBookJourney, ShiftF10AndTheMenuKeyOpenTheGroupsMenu) {
    ASSERT_NO_FATAL_FAILURE(OpenPicker());
    ASSERT_TRUE(x.Click(customers->CentreX(), customers->CentreY()));
    ASSERT_TRUE(Until([&] { return client->FocusNow().hwnd == groups->hwnd; })) << "the groups' tree took no keyboard";
    size_t stored = Stored().size();
    const struct {
        const char* chord;
        const char* name;
    } cases[] = {{"shift+F10", "MenuUserA"}, {"Menu", "MenuUserB"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chord);
        const auto dialog = AddContactDialog([&] { return x.Press(c.chord); });
        ASSERT_TRUE(dialog) << c.chord << " opened no menu whose 添加联系人 opens the dialog";
        const std::string mail = std::string(c.name) + "@example.com";
        for (const auto& [id, text] : {std::pair{kAuName, std::string(c.name)}, std::pair{kAuEmail, mail},
                                       std::pair{kAuPhone, std::string("13900000000")}}) {
            const auto box = Child(dialog->hwnd, id);
            ASSERT_TRUE(box);
            ASSERT_TRUE(client->TypeInto(x, box->rect, text));
            ASSERT_EQ(client->TypedText(text), text);
        }
        ASSERT_TRUE(x.Press("Return"));
        EXPECT_TRUE(Gone(*client, dialog->hwnd));
        ++stored;
        ASSERT_TRUE(Until([&] { return Stored().size() == stored; })) << "nothing was stored";
        EXPECT_NE(Stored().back().find(":" + mail + ":" + c.name), std::string::npos) << Stored().back();
        // The keyboard back in the groups' tree, on Customers.
        ASSERT_TRUE(x.Click(customers->CentreX(), customers->CentreY()));
        ASSERT_TRUE(Until([&] { return client->FocusNow().hwnd == groups->hwnd; }));
    }
}

}  // namespace
}  // namespace journey
