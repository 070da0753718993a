// The window manager's process-wide state and the one reset of tests.
#include "platform/ui/ui_state_internal.h"

namespace platform::ui::detail {

UiState& GlobalUiState() {
    static UiState* state = new UiState;  // never destroyed: looked up while the process exits
    return *state;
}

void AddResetHook(ResetHook hook) {
    std::lock_guard<std::mutex> g(HookState().lock);
    HookState().resets.push_back(hook);
}

void ResetUiState() {
    std::vector<ResetHook> resets;
    {
        std::lock_guard<std::mutex> g(HookState().lock);
        resets = HookState().resets;
    }
    for (ResetHook reset : resets) reset();
}

}  // namespace platform::ui::detail
