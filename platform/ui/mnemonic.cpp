/*
 * Finds the access key in a caption, reads the one a message asks for, and picks the control that
 * answers it. Keys from both sides pass through UpperKey, so FindMnemonic can compare them
 * directly, and 0 means no key throughout. No state is kept between calls: the caller supplies the
 * items and the current position each time.
 */
#include "platform/ui/mnemonic.h"

#include "platform/ui/input.h"
#include "platform/ui/keys.h"

namespace platform::ui {
namespace {

char UpperKey(unsigned c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<char>(c);
    return 0;
}

}  // namespace

char MnemonicOf(std::string_view caption) {
    for (size_t i = 0; i < caption.size(); ++i) {
        const auto c = static_cast<unsigned char>(caption[i]);
        if (c >= 0x81 && c <= 0xFE && i + 1 < caption.size()) {
            ++i;  // a double-byte character: its second byte is no ampersand
            continue;
        }
        // An ampersand at the very end has nothing to mark and is passed over.
        if (c != '&' || i + 1 >= caption.size()) continue;
        if (caption[i + 1] == '&') {
            ++i;  // "&&" is an ampersand shown
            continue;
        }
        // The first single ampersand decides: in "A& B&C" it marks a space, so the result is 0 and
        // the C is not reached.
        return UpperKey(static_cast<unsigned char>(caption[i + 1]));
    }
    return 0;
}

char MnemonicKeyOf(const MSG& msg, bool typing) {
    const bool control = GetKeyState(VK_CONTROL) < 0, alt = GetKeyState(VK_MENU) < 0;
    if (msg.message == WM_SYSKEYDOWN) return alt && !control ? UpperKey(static_cast<unsigned>(msg.wParam)) : 0;
    if (msg.message == WM_SYSCHAR) return control ? 0 : UpperKey(static_cast<unsigned>(msg.wParam));
    if (msg.message == WM_CHAR && !typing && !control && !alt) return UpperKey(static_cast<unsigned>(msg.wParam));
    return 0;
}

MnemonicHit FindMnemonic(const std::vector<MnemonicItem>& items, int current, char key) {
    const int n = static_cast<int>(items.size());
    if (!key || n == 0) return {};
    key = UpperKey(static_cast<unsigned char>(key));
    auto answers = [&](int i) {
        const MnemonicItem& item = items[static_cast<size_t>(i)];
        return item.enabled && item.key == key && item.kind != MnemonicKind::kOther;
    };
    // An index out of range counts as no current control, so the search then begins at item 0.
    const int start = current >= 0 && current < n ? current : -1;
    int found = -1, matches = 0;
    for (int step = 1; step <= n; ++step) {
        // With four items and start 2 the order is 3, 0, 1, 2: the current control comes last, so
        // it is found again only if no other answers.
        const int i = ((start + step) % n + n) % n;
        if (!answers(i)) continue;
        if (found < 0) found = i;
        // The scan goes on after the first match because the count decides between pressing and
        // focusing.
        ++matches;
    }
    if (found < 0) return {};
    const MnemonicItem& item = items[static_cast<size_t>(found)];
    // The search after a label does not wrap; a label with no enabled control behind it gives no
    // hit.
    if (item.kind == MnemonicKind::kLabel) {
        for (int i = found + 1; i < n; ++i)
            if (items[static_cast<size_t>(i)].enabled && items[static_cast<size_t>(i)].kind != MnemonicKind::kLabel)
                return {i, MnemonicAct::kFocus};
        return {};
    }
    // Labels count as matches too, so a button sharing its key with an enabled label is focused,
    // not pressed.
    return {found, matches == 1 ? MnemonicAct::kPress : MnemonicAct::kFocus};
}

}  // namespace platform::ui
