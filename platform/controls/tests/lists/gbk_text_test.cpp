// GBK text in the lists: the second byte of a double-byte character may be an ASCII letter,
// so a case-blind search must not fold it, and no search, sort or copy may cut a character.
#include <gtest/gtest.h>

#include <string>

#include "platform/controls/list_drawing.h"
#include "platform/controls/tests/lists/parent_recorder.h"

namespace {

using lists_test::Parent;

// "癆" is B0 41 and "癮" is B0 61: they differ only in a trail byte that reads as 'A' / 'a'.
TEST(GbkText, CaseBlindComparisonsLeaveTrailBytesAlone) {
    using namespace platform::controls;
    EXPECT_FALSE(EqualsNoCase("癆", "癮"));
    EXPECT_NE(CompareNoCase("癆", "癮"), 0);
    EXPECT_TRUE(EqualsNoCase("QQ号码", "qq号码"));
    EXPECT_LT(CompareNoCase("apple", "Banana"), 0);
    EXPECT_LT(CompareNoCase("ab", "abc"), 0);
    EXPECT_TRUE(StartsWithNoCase("Mail邮箱", "mAIL"));
    EXPECT_TRUE(StartsWithNoCase("中文", "中"));
    EXPECT_FALSE(StartsWithNoCase("中文", std::string("中文").substr(0, 1).c_str()));  // half a character
    EXPECT_FALSE(StartsWithNoCase("癮君子", "癆"));
}

TEST(GbkText, CutsFallBetweenCharacters) {
    using platform::controls::GbkCutLength;
    const std::string text = "a中文";  // 61 D6 D0 CE C4
    EXPECT_EQ(GbkCutLength(text, 0), 0u);
    EXPECT_EQ(GbkCutLength(text, 2), 1u);
    EXPECT_EQ(GbkCutLength(text, 3), 3u);
    EXPECT_EQ(GbkCutLength(text, 4), 3u);
    EXPECT_EQ(GbkCutLength(text, 99), text.size());
}

TEST(GbkText, ListBoxFindsAndSortsWholeCharacters) {
    platform::testing::HeadlessDisplay display;
    Parent parent;
    HWND list = parent.Child("LISTBOX", LBS_SORT, 10, 10, 150, 100);
    auto add = [&](const char* s) { return SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s)); };
    auto find = [&](UINT msg, const char* s) { return SendMessageA(list, msg, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(s)); };
    add("癮");
    add("癆");
    add("中文");
    EXPECT_EQ(find(LB_FINDSTRINGEXACT, "癮"), 1);
    EXPECT_EQ(find(LB_FINDSTRINGEXACT, "癆"), 0);
    EXPECT_EQ(find(LB_FINDSTRING, std::string("中文").substr(0, 1).c_str()), LB_ERR);
    EXPECT_EQ(find(LB_FINDSTRING, "中"), 2);
}

TEST(GbkText, ShortBuffersGetWholeCharactersAndLongTreeTextsComeBackWhole) {
    platform::testing::HeadlessDisplay display;
    Parent parent;
    HWND hwnd = parent.Child(WC_TREEVIEWA, 0, 0, 0, 200, 200, 6051);
    CTreeCtrl tree;
    ASSERT_TRUE(tree.SubclassWindow(hwnd));
    HTREEITEM item = tree.InsertItem("中文字");
    char buffer[6] = "xxxxx";
    TVITEMA tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = buffer;
    tv.cchTextMax = sizeof(buffer);  // room for five bytes: two characters and half of the third
    ASSERT_TRUE(tree.GetItem(&tv));
    EXPECT_STREQ(buffer, "中文");

    // 255 bytes would end on a lead byte: the name of a group as the address book copies it.
    std::string name = "a";
    for (int i = 0; i < 200; ++i) name += "组";
    item = tree.InsertItem(name.c_str());
    EXPECT_EQ(std::string(tree.GetItemText(item).GetString()), name);

    // The dropped-down combo box's field text follows the same rule.
    HWND combo = parent.Child("COMBOBOX", CBS_DROPDOWNLIST, 10, 10, 100, 100, 4055);
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("宋体"));
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    char field[4] = {};
    EXPECT_EQ(GetWindowTextA(combo, field, sizeof(field)), 2);
    EXPECT_STREQ(field, "宋");
    tree.UnsubclassWindow();
}

}  // namespace
