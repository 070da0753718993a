// Every control tells its parent when it gains and when it loses the focus, in that order; the
// editing controls (and a combo box's field) hold the caret only while they have the focus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/richedit/richedit.h"
#include "platform/controls/tests/lists/parent_recorder.h"
#include "platform/ui/caret.h"

namespace {

using lists_test::Parent;
using platform::ui::PumpPending;

struct FocusCase {
    const char* cls;
    DWORD style;
    UINT msg;  // WM_COMMAND or WM_NOTIFY
    UINT gained;
    UINT lost;
    bool caret;
};

TEST(ControlFocus, ParentHearsTheGainThenTheLossAndTheCaretGoesWithTheFocus) {
    const FocusCase cases[] = {
        {"EDIT", ES_AUTOHSCROLL, WM_COMMAND, EN_SETFOCUS, EN_KILLFOCUS, true},
        {RICHEDIT_CLASSA, ES_MULTILINE, WM_COMMAND, EN_SETFOCUS, EN_KILLFOCUS, true},
        {"LISTBOX", LBS_NOTIFY, WM_COMMAND, LBN_SETFOCUS, LBN_KILLFOCUS, false},
        {"COMBOBOX", CBS_DROPDOWNLIST, WM_COMMAND, CBN_SETFOCUS, CBN_KILLFOCUS, false},
        {"COMBOBOX", CBS_DROPDOWN, WM_COMMAND, CBN_SETFOCUS, CBN_KILLFOCUS, true},  // the field's caret
        {WC_TREEVIEWA, 0, WM_NOTIFY, NM_SETFOCUS, NM_KILLFOCUS, false},
    };
    platform::testing::HeadlessDisplay display;
    for (const FocusCase& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " style " + std::to_string(c.style));
        Parent parent;
        HWND control = parent.Child(c.cls, c.style, 10, 10, 150, 100);
        ASSERT_NE(control, nullptr);
        SetFocus(control);
        PumpPending();
        HWND holder = GetFocus();  // a combo box with a field hands the focus on to it
        EXPECT_TRUE(holder == control || GetParent(holder) == control);
        EXPECT_EQ(platform::ui::CaretVisible(holder), c.caret);
        SetFocus(parent.hwnd);
        PumpPending();
        EXPECT_FALSE(platform::ui::CaretVisible(holder));
        std::vector<UINT> notices;
        for (const lists_test::Event& e : parent.events)
            if (e.msg == c.msg && e.from == control && (e.code == c.gained || e.code == c.lost))
                notices.push_back(e.code);
        EXPECT_EQ(notices, (std::vector<UINT>{c.gained, c.lost}));
    }
}

}  // namespace
