// The controls' messages by name, beside the window manager's, without a number named twice.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/base/message_names.h"
#include "platform/controls/combobox.h"
#include "platform/controls/edit.h"
#include "platform/controls/listbox.h"
#include "platform/controls/richedit/richedit.h"
#include "platform/controls/scrollbar.h"
#include "platform/controls/spin.h"

namespace {

TEST(ControlMessageNames, NamedBelowWmUserCountedAboveIt) {
    const std::pair<UINT, const char*> cases[] = {
        {EM_GETSEL, "EM_GETSEL"},
        {EM_SETLIMITTEXT, "EM_LIMITTEXT"},  // the alias reads as the message it stands for
        {EM_CHARFROMPOS, "EM_CHARFROMPOS"},
        {SBM_SETSCROLLINFO, "SBM_SETSCROLLINFO"},
        {CB_SETCURSEL, "CB_SETCURSEL"},
        {CB_GETCOMBOBOXINFO, "CB_GETCOMBOBOXINFO"},
        {LB_ADDSTRING, "LB_ADDSTRING"},
        {LB_ITEMFROMPOINT, "LB_ITEMFROMPOINT"},
        {WM_CTLCOLOREDIT, "WM_CTLCOLOREDIT"},
        {EM_EXGETSEL, "WM_USER+52"},   // the rich edit's
        {UDM_SETPOS, "WM_USER+103"},   // the spin button's
    };
    for (auto [msg, name] : cases) EXPECT_EQ(platform::MessageName(msg), name) << std::hex << msg;

    std::map<UINT, std::string> byNumber;
    for (const auto& e : platform::testing::KnownMessageNames())
        EXPECT_TRUE(byNumber.emplace(e.msg, e.name).second) << e.name << " and " << byNumber[e.msg];
}

}  // namespace
