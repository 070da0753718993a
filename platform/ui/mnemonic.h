// A caption's access key, as the desktop's dialog manager reads it: "下一步(&N)" answers Alt+N
// (and N alone where the keyboard is not in a box for typing), "&&" shows an ampersand and marks
// nothing. The one lookup that native dialogs (IsDialogMessage), the skinned dialogs and the
// posting forms share: each lists its controls in its own tab order and acts on the answer.
#pragma once

#include <string_view>
#include <vector>

#include "platform/base/export.h"
#include "platform/ui/message.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::ui {

// The key a caption marks, upper-cased ('A'..'Z', '0'..'9'); 0 when it marks none. The caption
// is code page 936: a double-byte character's second byte is never taken for an "&".
char MnemonicOf(std::string_view caption);

// The key a message asks for as an access key, upper-cased; 0 when it asks none: Alt with a
// letter or digit (the key itself, as the display sends no character under Alt), or a plain
// letter or digit typed (its character) when `typing` is false, i.e. the control with the
// keyboard takes no characters.
char MnemonicKeyOf(const MSG& msg, bool typing);

enum class MnemonicKind {
    kButton,  // pressed by its key (a push button, check box, radio button)
    kLabel,   // a label: its key moves the keyboard to the next control after it
    kOther,   // a control the keyboard goes to (a box, a list); its caption marks nothing
};

struct MnemonicItem {
    char key = 0;  // MnemonicOf its caption (0 for a kOther)
    MnemonicKind kind = MnemonicKind::kOther;
    bool enabled = true;  // a disabled control neither answers its key nor takes the keyboard
};

enum class MnemonicAct { kNone, kPress, kFocus };

struct MnemonicHit {
    int item = -1;  // the control to press or to give the keyboard
    MnemonicAct act = MnemonicAct::kNone;
};

// What `key` does among `items` (in tab order; `current` is the one with the keyboard, -1 for
// none). The search starts after the current control and wraps. A button whose key no other
// control shares is pressed; where several share it, the keyboard goes to the next of them, so
// pressing the key again walks them in turn. A label's key gives the keyboard to the first
// enabled control after it that is not a label.
MnemonicHit FindMnemonic(const std::vector<MnemonicItem>& items, int current, char key);

}  // namespace platform::ui

PLATFORM_PUBLIC_END
