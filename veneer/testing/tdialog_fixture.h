// Test fixture for skinned dialogs and windowless controls: a headless display on a virtual
// clock, the observer runtime, a dialog template, a dialog that logs its hooks, controls that
// log their own calls, and an observer that records control messages.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "corekit/testing/notification_recorder.h"
#include "corekit/testing/runtime_fixture.h"
#include "corekit/tobject.h"
#include "platform/afx/afxwin.h"
#include "platform/testing/headless_fixture.h"
#include "platform/ui/headless.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"

namespace veneer::testing {

// A caption-less popup of 300 x 195 pixels (200 x 120 dialog units).
constexpr UINT kTestDialogTemplate = 30901;

inline void RegisterTestDialogTemplate() {
    platform::ui::DialogTemplate t;
    t.style = WS_POPUP | WS_CLIPCHILDREN | DS_SETFONT;
    t.cx = 200;
    t.cy = 120;
    platform::ui::RegisterDialogTemplate(kTestDialogTemplate, t);
}

// A control that logs what the base calls on it into a shared log, under its name.
class LoggingCtrl : public TCtrl {
public:
    LoggingCtrl(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
    const std::string& Name() const { return name_; }

    int OnPreCreate(UINT_PTR w, LONG_PTR l) override {
        Log("precreate");
        return TCtrl::OnPreCreate(w, l);
    }
    int OnCreate(UINT_PTR w, LONG_PTR l) override {
        Log("create");
        return TCtrl::OnCreate(w, l);
    }
    int OnFocus(int focus) override {
        Log("focus" + std::to_string(focus));
        return TCtrl::OnFocus(focus);
    }
    int OnParentSize(int cx, int cy) override {
        Log("parentsize" + std::to_string(cx) + "x" + std::to_string(cy));
        return TCtrl::OnParentSize(cx, cy);
    }

private:
    void Log(const std::string& what) {
        if (log_) log_->push_back(what + ":" + name_);
    }
    std::string name_;
    std::vector<std::string>* log_;
};

inline std::string NameOf(LONG_PTR ctrl) {
    if (!ctrl) return "0";
    auto* c = dynamic_cast<LoggingCtrl*>(reinterpret_cast<TCtrl*>(ctrl));
    return c ? c->Name() : "?";
}

// A dialog that logs its hooks as "hook:control".
class HookDialog : public TDialog {
public:
    explicit HookDialog(const tagTDLG_TYPE& type, CWnd* parent = nullptr) : TDialog(kTestDialogTemplate, parent) {
        tagTDLG_TYPE t = type;
        SetType(&t);
    }

    std::vector<std::string> log;
    // Runs inside OnTLButtonClick, e.g. to close the dialog from a handler.
    std::function<void(LONG_PTR)> onClick;

    int OnTLButtonDown(UINT_PTR w, LONG_PTR l) override { return Log("down", l, TDialog::OnTLButtonDown(w, l)); }
    int OnTLButtonUp(UINT_PTR w, LONG_PTR l) override { return Log("up", l, TDialog::OnTLButtonUp(w, l)); }
    int OnTLButtonClick(UINT_PTR, LONG_PTR l) override {
        Log("click", l, 1);
        if (onClick) onClick(l);
        return 1;
    }
    int OnTMouseHover(UINT_PTR w, LONG_PTR l) override { return Log("hover", l, TDialog::OnTMouseHover(w, l)); }
    int OnTMouseLeave(UINT_PTR w, LONG_PTR l) override { return Log("leave", l, TDialog::OnTMouseLeave(w, l)); }
    int OnTRButtonDown(UINT_PTR w, LONG_PTR l) override { return Log("rdown", l, TDialog::OnTRButtonDown(w, l)); }
    int OnTLButtonDblClk(UINT_PTR w, LONG_PTR l) override { return Log("dblclk", l, TDialog::OnTLButtonDblClk(w, l)); }
    int OnTTips(UINT_PTR show, LONG_PTR l) override {
        return Log("tips" + std::to_string(show), l, TDialog::OnTTips(show, l));
    }

    // Hooks of one kind, in order ("down", "click", ...).
    std::vector<std::string> Only(const std::string& hook) const {
        std::vector<std::string> out;
        for (const auto& e : log)
            if (e.compare(0, hook.size() + 1, hook + ":") == 0) out.push_back(e);
        return out;
    }

private:
    int Log(const std::string& hook, LONG_PTR ctrl, int result) {
        log.push_back(hook + ":" + NameOf(ctrl));
        return result;
    }
};

// Records the observer messages of the objects it observes.
class MessageRecorder : public corekit::testing::NotificationRecorder {
public:
    std::vector<UINT> MessagesOf(const TCtrl* ctrl) const {
        std::vector<UINT> out;
        for (const Note& note : notes)
            if (note.lParam == reinterpret_cast<LPARAM>(ctrl)) out.push_back(note.message);
        return out;
    }
};

inline tagTDLG_TYPE PlainType() { return tagTDLG_TYPE{}; }

class DialogFixture : public ::testing::Test {
protected:
    void SetUp() override { RegisterTestDialogTemplate(); }

    // A shown modeless dialog of the test template.
    std::unique_ptr<HookDialog> MakeDialog(const tagTDLG_TYPE& type = PlainType()) {
        auto dlg = std::make_unique<HookDialog>(type);
        EXPECT_TRUE(dlg->Create(kTestDialogTemplate, nullptr));
        dlg->ShowWindow(SW_SHOW);
        Settle();
        return dlg;
    }

    // Dispatches until nothing is left queued (timers only fire when the clock moves).
    static void Settle() {
        for (int i = 0; i < 50 && platform::ui::PumpPending() > 0; ++i) {
        }
    }
    void Advance(uint64_t ms) {
        display.clock.Advance(ms);
        Settle();
    }
    // Advise goes through the delivery window: settle before anything is posted.
    void Observe(corekit::TObject* sender) {
        sender->Advise(&recorder);
        Settle();
    }

    platform::testing::HeadlessDisplay display;
    corekit::testing::ScopedRuntime runtime;
    MessageRecorder recorder;
};

}  // namespace veneer::testing
