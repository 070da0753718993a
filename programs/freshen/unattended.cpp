#include "programs/freshen/unattended.h"

#include <cstdio>
#include <vector>

#include "platform/base/paths.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"

namespace upgrade {

namespace {

constexpr DWORD kShownMs = 5000;     // a window drawn on the display
constexpr DWORD kSliceMs = 50;
constexpr DWORD kStepMs = 120000;    // a download, an unpack or a replacement on the local service

bool Captured(HWND window, std::vector<uint32_t>& argb, RECT& rect) {
    return ::IsWindowVisible(window) && ::GetWindowRect(window, &rect) && rect.right > rect.left &&
           rect.bottom > rect.top && platform::ui::CaptureScreen(rect, argb);
}

}  // namespace

void UnattendedRun::Attach(EngineHooks& hooks) {
    hooks.checking = [this](CWnd& window) { Save(window.GetSafeHwnd(), "freshen_check.png"); };
    hooks.prompt = [this](const CString& descriptions) {
        // The prompt itself, shown without its modal loop so that it can be saved and answered.
        TDlgIsUpgrade prompt;
        prompt.SetText(descriptions);
        if (!prompt.Create(IDD_UPG_PROMPT)) {
            failed_ = true;
            return static_cast<INT_PTR>(IDCANCEL);
        }
        prompt.ShowWindow(SW_SHOW);
        Save(prompt.GetSafeHwnd(), "freshen_prompt.png");
        prompt.DestroyWindow();
        return static_cast<INT_PTR>(IDOK);  // 立即更新
    };
    hooks.outcome = [this](const char* text) {
        std::printf("freshen: %s\n", platform::ToNativePath(text).c_str());
        failed_ = true;  // the demo service offers an upgrade: an outcome box means it was not reached
    };
    hooks.ended = [this] { ended_ = true; };
}

bool UnattendedRun::Save(HWND window, const char* name) {
    // Saved once the display shows the window drawn (not black) and unchanged between two looks
    // a slice apart, each after the messages of the slice (its paints among them) were handled.
    std::vector<uint32_t> last, now;
    RECT rect {};
    bool steady = false;
    for (DWORD waited = 0; !steady && waited < kShownMs; waited += kSliceMs) {
        platform::ui::PumpUntil([] { return false; }, kSliceMs);
        if (!Captured(window, now, rect)) continue;
        bool drawn = false;
        for (uint32_t px : now) drawn = drawn || (px & 0xFFFFFF) != 0;
        steady = drawn && now == last;
        last.swap(now);
    }
    const std::string path = shotsDir_ + "/" + name;
    if (!steady || !platform::gfx::SaveOpaqueArgbPngNative(last, rect.right - rect.left, rect.bottom - rect.top, path)) {
        std::fprintf(stderr, "freshen: %s could not be saved\n", path.c_str());
        failed_ = true;
        return false;
    }
    std::printf("freshen: %s\n", path.c_str());
    std::fflush(stdout);
    return true;
}

int UnattendedRun::Drive(CDlgMain& engine) {
    auto reached = [&](std::initializer_list<CDlgUpgrade::State> states) {
        platform::ui::PumpUntil(
            [&] {
                if (ended_ || !engine.ProgressShown()) return ended_;
                for (CDlgUpgrade::State s : states)
                    if (engine.ProgressDialog().CurrentState() == s) return true;
                return false;
            },
            kStepMs);
        return !ended_ && engine.ProgressShown() && engine.ProgressDialog().CurrentState() == *states.begin();
    };
    auto press = [&](UINT button) { engine.ProgressDialog().SendMessage(WM_COMMAND, button, 0); };

    bool complete = false;
    if (reached({CDlgUpgrade::Downloaded, CDlgUpgrade::DownloadFailed})) {
        Save(engine.ProgressDialog().GetSafeHwnd(), "freshen_downloaded.png");
        press(IDOK);  // 立即更新
        if (reached({CDlgUpgrade::UpdateComplete, CDlgUpgrade::UpdateFailed})) {
            Save(engine.ProgressDialog().GetSafeHwnd(), "freshen_updated.png");
            complete = true;
        }
    }
    if (!complete && engine.ProgressShown()) {
        std::fprintf(stderr, "freshen: the upgrade stopped in state %d\n", engine.ProgressDialog().CurrentState());
        Save(engine.ProgressDialog().GetSafeHwnd(), "freshen_failed.png");
    }
    if (!ended_ && engine.ProgressShown()) press(IDCANCEL);  // 稍后重启: the client is not started
    platform::ui::PumpUntil([&] { return ended_; }, kShownMs);
    return complete && !failed_ && ended_ ? 0 : 1;
}

}  // namespace upgrade
