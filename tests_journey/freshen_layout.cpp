/*
 * Creates freshen's two dialogs in this process, puts the progress one through two states, and
 * returns each window's size with its IDOK button's place.
 */
#include "tests_journey/freshen_layout.h"

#include "platform/testing/headless_fixture.h"
#include "programs/freshen/upgrade_dialogs.h"

namespace journey {

namespace {

// Both rectangles share one origin, so subtracting the window's corner leaves offsets: window left
// 100, button left 180 gives 80. The dialog must have an IDOK control.
FreshenWindow Measure(CDialog& dialog) {
    CRect window, button;
    dialog.GetWindowRect(&window);
    dialog.GetDlgItem(IDOK)->GetWindowRect(&button);
    return {window.Width(), window.Height(),
            {button.left - window.left, button.top - window.top, button.right - window.left, button.bottom - window.top}};
}

}  // namespace

FreshenLayouts LayOutFreshen() {
    // Declared first, so it outlives both dialogs.
    platform::testing::HeadlessDisplay display;
    FreshenLayouts out;
    upgrade::TDlgIsUpgrade prompt;
    // A dialog that cannot be created leaves its sizes at zero.
    if (prompt.Create(upgrade::IDD_UPG_PROMPT)) out.prompt = Measure(prompt);
    upgrade::CDlgUpgrade progress;
    if (progress.Create(upgrade::IDD_UPG_PROGRESS)) {
        progress.SetState(upgrade::CDlgUpgrade::Downloaded);
        out.downloaded = Measure(progress);
        progress.SetState(upgrade::CDlgUpgrade::UpdateComplete);
        out.complete = Measure(progress);
    }
    return out;
}

}  // namespace journey
