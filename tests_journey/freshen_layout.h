// Where freshen's windows have their buttons, for the journeys that click them: freshen has no
// test probe, so its own dialogs are made in the test's process on the headless display, as the
// program makes them (templates and states), and measured. Kept apart from the journeys' X11
// headers, whose macros the framework's headers do not stand.
#pragma once

#include "platform/testing/x_input.h"

namespace journey {

// A window of freshen's: its size, and its first button's place inside it.
struct FreshenWindow {
    int width = 0, height = 0;
    platform::testing::ScreenRect button;  // relative to the window's top-left corner
};
struct FreshenLayouts {
    FreshenWindow prompt;      // the new-version prompt; its button 确定
    FreshenWindow downloaded;  // the progress dialog in 下载完成; 立即更新
    FreshenWindow complete;    // the progress dialog in 更新完成; 立即重启
};

// Switches this process's display to the headless one while it measures.
FreshenLayouts LayOutFreshen();

}  // namespace journey
