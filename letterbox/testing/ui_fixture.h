// letterbox's windows on the headless display: corekit and veneer started, the module's
// templates registered as shared ones, a plain host dialog for controls, and the message boxes
// answered by the test and recorded.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corekit/runtime.h"
#include "letterbox/ui/ids.h"
#include "letterbox/ui/window_kit.h"
#include "platform/afx/afxwin.h"
#include "platform/testing/headless_fixture.h"
#include "platform/ui/dialog_templates.h"
#include "platform/ui/pump.h"
#include "veneer/draw.h"

namespace letterbox::testing {

constexpr UINT kHostTemplate = 30960;

// A plain framework dialog of 600 x 400 pixels that hosts controls.
class HostDialog : public CDialog {
public:
    HostDialog() : CDialog(kHostTemplate, nullptr) {}
    std::vector<NMHDR> notices;

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (auto* nm = reinterpret_cast<NMHDR*>(lParam)) notices.push_back(*nm);
        return CDialog::OnNotify(wParam, lParam, result);
    }
};

// Runs `script` from inside the next modal loop of this thread: a thread timer that is due as
// soon as the loop starts (the virtual clock is moved on past it).
class ModalScript {
public:
    ModalScript(platform::testing::ScopedVirtualClock& clock, std::function<void()> script) {
        Script() = std::move(script);
        id_ = ::SetTimer(nullptr, 0, 10, &Fire);
        clock.Advance(10);
    }
    ~ModalScript() {
        if (id_) ::KillTimer(nullptr, id_);
        Script() = nullptr;
    }
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

private:
    static std::function<void()>& Script() {
        static std::function<void()> script;
        return script;
    }
    static void CALLBACK Fire(HWND, UINT, UINT_PTR id, DWORD) {
        ::KillTimer(nullptr, id);
        if (auto script = std::move(Script())) script();
    }
    UINT_PTR id_ = 0;
};

// veneer started, the module's templates shared, the host template, the message boxes
// answered and recorded; corekit is started by the fixture that holds it.
class UiRuntime {
public:
    UiRuntime() {
        VnrInitialize(0);
        RegisterTemplates(nullptr);
        platform::ui::DialogTemplate t;
        t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
        t.cx = 400;
        t.cy = 246;
        platform::ui::RegisterDialogTemplate(kHostTemplate, t);
        SetMessageBoxScript([this](const char* text, int, int* pressed) {
            boxes.emplace_back(text ? text : "");
            if (pressed) *pressed = boxPressed;
            return boxAnswer;
        });
    }
    ~UiRuntime() {
        SetMessageBoxScript(nullptr);
        platform::ui::PumpPending();
        VnrUninitialize();
    }
    UiRuntime(const UiRuntime&) = delete;
    UiRuntime& operator=(const UiRuntime&) = delete;

    std::vector<std::string> boxes;  // every message box's text, in order
    int boxAnswer = IDOK;
    int boxPressed = 0;  // 0 OK, 1 Cancel, 2 the close box
};

class UiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ::Initialize(0);
        ui = std::make_unique<UiRuntime>();
    }
    void TearDown() override {
        ui.reset();
        ::Uninitialize();
    }
    // Pumps while the virtual clock goes `ms` further.
    void PumpFor(uint64_t ms) {
        for (uint64_t t = 0; t < ms; t += 10) {
            platform::ui::PumpPending();
            display.clock.Advance(10);
        }
        platform::ui::PumpPending();
    }

    platform::testing::HeadlessDisplay display;
    std::unique_ptr<UiRuntime> ui;
    std::vector<std::string>& boxes() { return ui->boxes; }
};

}  // namespace letterbox::testing
