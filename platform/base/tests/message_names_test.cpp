/*
 * Checks how message numbers are turned into text. A number with an entry in a table gives that
 * name, one in the WM_USER or WM_APP range gives its distance from the base, and the rest give
 * hex. The tables are also walked directly for duplicates, and one test adds a table of its own
 * for the length of a block.
 */
#include "platform/base/message_names.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "platform/base/msgqueue.h"

namespace {

TEST(MessageName, NamesTheMessagesAndTheRangesAboveThem) {
    // Offsets are decimal. The last number of each range shows it: 0x7FFF - 0x0400 = 31743 and
    // 0xBFFF - 0x8000 = 16383.
    const std::pair<UINT, const char*> cases[] = {
        {WM_NULL, "WM_NULL"},
        {WM_PAINT, "WM_PAINT"},
        {WM_MOUSEMOVE, "WM_MOUSEMOVE"},  // not its alias WM_MOUSEFIRST
        {WM_MOUSEWHEEL, "WM_MOUSEWHEEL"},
        {WM_NCDESTROY, "WM_NCDESTROY"},
        {WM_INITDIALOG, "WM_INITDIALOG"},
        {WM_CTLCOLORSCROLLBAR, "WM_CTLCOLORSCROLLBAR"},
        {WM_EXITMENULOOP, "WM_EXITMENULOOP"},
        {WM_PRINTCLIENT, "WM_PRINTCLIENT"},
        {0x0009, "0x0009"},  // no message of the platform
        {0x03FF, "0x03FF"},
        {WM_USER, "WM_USER"},
        {WM_USER + 5, "WM_USER+5"},
        {0x7FFF, "WM_USER+31743"},
        {WM_APP, "WM_APP"},
        {WM_APP + 1, "WM_APP+1"},
        {0xBFFF, "WM_APP+16383"},
        {0xC123, "0xC123"},  // registered window messages
        {0x12345, "0x12345"},
    };
    for (auto [msg, name] : cases) EXPECT_EQ(platform::MessageName(msg), name) << std::hex << msg;
}

TEST(MessageName, EveryNumberHasOneNameAndEveryNameOneNumber) {
    std::map<UINT, std::string> byNumber;
    std::set<std::string> names;
    for (const auto& e : platform::testing::KnownMessageNames()) {
        // A refused emplace leaves the map as it was, so the failure text shows the earlier name
        // beside the new one.
        EXPECT_TRUE(byNumber.emplace(e.msg, e.name).second) << e.name << " and " << byNumber[e.msg];
        EXPECT_TRUE(names.insert(e.name).second) << e.name;
        EXPECT_LT(e.msg, static_cast<UINT>(WM_USER)) << e.name;
        EXPECT_EQ(platform::MessageName(e.msg), e.name);
    }
    EXPECT_GE(byNumber.size(), 90u);
}

TEST(MessageName, ATableCountsWhileItLivesAndOnlyBelowWmUser) {
    static constexpr platform::MessageNameEntry kMine[] = {{0x01F0, "XX_MINE"}, {WM_USER + 9, "XX_HIGH"}};
    {
        platform::MessageNameTable table(kMine);
        EXPECT_EQ(platform::MessageName(0x01F0), "XX_MINE");
        // The table's own entry for this number is passed over: from WM_USER up the offset form
        // wins.
        EXPECT_EQ(platform::MessageName(WM_USER + 9), "WM_USER+9");
    }
    EXPECT_EQ(platform::MessageName(0x01F0), "0x01F0");
}

TEST(MessageName, DescribesAMessageForTheTrace) {
    // MAKELPARAM puts its second argument in the high word: 30 << 16 | 40 is 0x1e0028.
    EXPECT_EQ(platform::DescribeMessage(reinterpret_cast<HWND>(uintptr_t{0x10004}), WM_SIZE, 0, MAKELPARAM(40, 30)),
              "hwnd=0x10004 WM_SIZE wParam=0x0 lParam=0x1e0028");
    // An lParam of -1 is printed as its 64-bit pattern, not as a signed number.
    EXPECT_EQ(platform::DescribeMessage(nullptr, WM_USER + 1, 0xff, -1),
              "hwnd=0x0 WM_USER+1 wParam=0xff lParam=0xffffffffffffffff");
}

}  // namespace
