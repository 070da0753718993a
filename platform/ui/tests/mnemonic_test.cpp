// The access key of a caption and which control a key reaches, as the desktop's dialog manager
// reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/mnemonic.h"

namespace platform::ui {
namespace {

TEST(Mnemonic, TheKeyACaptionMarks) {
    struct Case {
        const char* caption;
        char key;
    };
    for (const Case& c : {Case{"下一步(&N) >", 'N'}, Case{"&Print", 'P'}, Case{"C&opy", 'O'}, Case{"保存(&s)", 'S'},
                          Case{"R&&D", 0}, Case{"R&&&D", 'D'}, Case{"&&", 0}, Case{"取消", 0}, Case{"end&", 0},
                          Case{"&1 first", '1'}, Case{"", 0}}) {
        EXPECT_EQ(MnemonicOf(c.caption), c.key) << c.caption;
    }
    // A double-byte character whose second byte is no ampersand stays whole: "&" after it
    // still marks the letter.
    EXPECT_EQ(MnemonicOf("\xB5\x40&X"), 'X');
}

TEST(Mnemonic, WhatAKeyReachesAmongTheControls) {
    using K = MnemonicKind;
    using A = MnemonicAct;
    // In tab order: 0 "下一步(&N)", 1 "&Print", 2 a label "姓名(&M):", 3 its box, 4 a disabled
    // "&Delete", 5 and 6 two "&Save"s, 7 a label "&Tail" with nothing after it.
    const std::vector<MnemonicItem> items{{'N', K::kButton, true},  {'P', K::kButton, true}, {'M', K::kLabel, true},
                                          {0, K::kOther, true},     {'D', K::kButton, false}, {'S', K::kButton, true},
                                          {'S', K::kButton, true},  {'T', K::kLabel, true}};
    struct Case {
        const char* what;
        int current;
        char key;
        int item;
        A act;
    };
    for (const Case& c : {
             Case{"a button whose key is its own is pressed", -1, 'N', 0, A::kPress},
             Case{"the key in either case", 3, 'p', 1, A::kPress},
             Case{"a label's key goes to the box after it", 0, 'M', 3, A::kFocus},
             Case{"a disabled button answers nothing", 0, 'D', -1, A::kNone},
             Case{"a key two share moves to the first after the keyboard", 0, 'S', 5, A::kFocus},
             Case{"and again to the next", 5, 'S', 6, A::kFocus},
             Case{"and round to the first", 6, 'S', 5, A::kFocus},
             Case{"a label with nothing after it answers nothing", 0, 'T', -1, A::kNone},
             Case{"a key no caption marks answers nothing", 0, 'Z', -1, A::kNone},
         }) {
        const MnemonicHit hit = FindMnemonic(items, c.current, c.key);
        EXPECT_EQ(hit.item, c.item) << c.what;
        EXPECT_EQ(hit.act, c.act) << c.what;
    }
}

}  // namespace
}  // namespace platform::ui
