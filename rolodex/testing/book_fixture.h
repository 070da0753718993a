// rolodex's address book against the in-process services host: rolodex's client signed in, its
// results handed to the window as WM_ADDRBOOK_RESULT (as the plug-in object does), rolodex's
// templates shared, a friend tree of the test's own, and the window's notifications recorded.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>

#include "corekit/testing/notification_recorder.h"
#include "letterbox/mail_flat.h"
#include "letterbox/testing/mail_fixture.h"
#include "letterbox/testing/ui_fixture.h"
#include "letterbox/ui/addr_book.h"
#include "letterbox/ui/ids.h"

namespace rolodex::testing {

inline std::string Path(const char* key) { return "/" + std::string(key).substr(4) + ".php"; }

// Top-level names with "#", "|", "^" and spaces, one whose double-byte character has "|" as its
// second byte, an empty one (skipped); sub-groups whose class ids differ from their ids.
inline letterbox::AddrBookIm FakeIm() {
    static const std::map<int, std::set<int>> tree = {
        {0, {10, 11, 12, 13}}, {10, {101, 102}}, {11, {111}}, {12, {121}}, {13, {131}}};
    static const std::map<int, std::string> names = {
        {10, "销售部#3"}, {11, "a|b^ c#9"}, {12, ""}, {13, "\xB0\x7C组 x"}, {101, "北京#2"},
        {102, "上海"},     {111, "海 外#1"},  {121, "无名"}, {131, "子^组"}};
    letterbox::AddrBookIm im;
    im.friendsInGroup = [](int g) {
        auto it = tree.find(g);
        return it == tree.end() ? std::set<int>() : it->second;
    };
    im.groupName = [](int id) {
        auto it = names.find(id);
        return it == names.end() ? std::string() : it->second;
    };
    im.classId = [](int g) { return 9000 + g; };
    return im;
}

inline std::string Contacts(int first, int n) {
    std::string body = "<lmr><ueailist>";
    for (int i = first; i < first + n; ++i)
        body += "<ueai addr_id=\"" + std::to_string(i) + "\" eaddr=\"u" + std::to_string(i) + "@x.test\" rname=\"名" +
                std::to_string(i) + "\" rsex=\"1\" phone=\"13" + std::to_string(i) + "\" lmrnum=\"" +
                std::to_string(50000 + i) + "\" postaddr=\"p\" adesc=\"d\"/>";
    return body + "</ueailist></lmr>";
}

// rolodex's group replies are UTF-8.
inline std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }
inline const std::string kGroups =
    Utf8(u8"<lmr><ueaglist><ueag cid=\"700001\" cname=\"客户\"/><ueag cid=\"700002\" cname=\"Alpha\"/></ueaglist></lmr>");

class BookFixture : public letterbox::testing::MailFixture {
protected:
    void SetUp() override {
        MailFixture::SetUp();
        ui = std::make_unique<letterbox::testing::UiRuntime>();
        letterbox::RegisterShownAddrBookTemplates(nullptr);
        controls().Script(Path("url_request_email_ueaglist"), services::ScriptedReply::Of(200, kGroups), 1);
        letterbox::TEmailService& c = MakeSignedIn(letterbox::MailRevision::Rolodex(), Hooks());
        c.Subscribe(&BookFixture::Dispatch, reinterpret_cast<LPARAM>(this));
        c.RequestGroups();
        ASSERT_GE(WaitFor(MSR_GROUP_LIST), 0);
        book = std::make_unique<letterbox::TDlgAddrBook>(FakeIm(), letterbox::AddrBookVariant::kRolodex);
        book->Advise(&observer);
        ASSERT_TRUE(book->Create(letterbox::IDD_ADDR_BOOK, nullptr));
        book->ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        book->Unadvise(&observer);
        book->DestroyWindow();
        book.reset();
        ui.reset();
        MailFixture::TearDown();
    }
    // The plug-in object's part: every result to the window, synchronously.
    static void CALLBACK Dispatch(int code, int value, LPARAM self) {
        auto* t = reinterpret_cast<BookFixture*>(self);
        if (t->book && t->book->m_hWnd)
            t->book->SendMessage(letterbox::WM_ADDRBOOK_RESULT, static_cast<WPARAM>(code), static_cast<LPARAM>(value));
    }
    bool Until(const std::function<bool()>& done) { return corekit::testing::ScopedRuntime::PumpUntil(done, 20000); }
    HTREEITEM Item(CTreeCtrl& tree, const char* text, HTREEITEM parent = nullptr) {
        for (HTREEITEM i = parent ? tree.GetChildItem(parent) : tree.GetRootItem(); i; i = tree.GetNextSiblingItem(i))
            if (tree.GetItemText(i) == text) return i;
        return nullptr;
    }
    std::vector<std::string> Texts(CTreeCtrl& tree, HTREEITEM parent) {
        std::vector<std::string> out;
        for (HTREEITEM i = parent ? tree.GetChildItem(parent) : tree.GetRootItem(); i; i = tree.GetNextSiblingItem(i))
            out.push_back(static_cast<const char*>(tree.GetItemText(i)));
        return out;
    }
    int Rows() { return book->List().GetItemCount(); }
    size_t Asked(const char* key) { return Log(Path(key)).size(); }
    // A double click on the tree as the tree reports it.
    void DoubleClick(UINT treeId) {
        NMHDR nm{};
        nm.hwndFrom = book->GetDlgItem(static_cast<int>(treeId))->m_hWnd;
        nm.idFrom = treeId;
        nm.code = NM_DBLCLK;
        book->SendMessage(WM_NOTIFY, treeId, reinterpret_cast<LPARAM>(&nm));
    }

    platform::testing::HeadlessDisplay display;
    std::unique_ptr<letterbox::testing::UiRuntime> ui;
    std::unique_ptr<letterbox::TDlgAddrBook> book;
    corekit::testing::NotificationRecorder observer;
};

}  // namespace rolodex::testing
