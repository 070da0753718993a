// Test parts for the marketing plug-in: the engine's environment (UI loop, services, the
// configuration pointed at them), a signed-in wirelink session, a host that loads promodesk.so
// through keelson and records what the plug-in hands up, and a panel that records its calls.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "interfaces/keelson/keelson.h"
#include "interfaces/wirelink/im.h"
#include "outside/services/product_service.h"
#include "platform/base/paths.h"
#include "promodesk/engine/engine_variants.h"
#include "promodesk/engine/testing/engine_fixture.h"
#include "promodesk/plugin/panel_link.h"

namespace promodesk::testing {

struct HostNote {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// The services, the configuration and the process's wirelink signed in as "seller".
class PluginEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        env_ = std::make_unique<EngineEnvironment>();
        env_->Server().Im().AddAccount("seller", "secret-pass");
        ASSERT_EQ(TNW_Login("127.0.0.1", env_->Server().ImPort(), "seller", "secret-pass"), TNW_LOGIN_OK);
    }
    void TearDown() override {
        TNW_Logout();
        env_.reset();
    }
    EngineEnvironment& Env() { return *env_; }
    static std::string Path(const std::string& key) { return services::ProductPath(key); }
    static bool Until(const std::function<bool()>& done) {
        return corekit::testing::ScopedRuntime::PumpUntil(done, 10000);
    }
    // The engine the current holder made; null before a permission reply.
    static TMarketMgr* Engine() {
        TMarketMgrHolder* holder = TMarketMgrHolder::Current();
        return holder ? holder->GetManager() : nullptr;
    }

private:
    std::unique_ptr<EngineEnvironment> env_;
};

// promodesk.so loaded from the program folder as the main program loads it, with a callback
// that records every notification.
class PluginHost : public PluginEnvironment {
protected:
    void TearDown() override {
        Release();
        FrmUnloadModules();
        platform::SetProgramFolderOverride("");
        PluginEnvironment::TearDown();
    }
    _HPLUGIN* Load(HWND parent = nullptr) {
        platform::SetProgramFolderOverride(PROMODESK_PROGRAM_DIR);
        h = FrmCreatePlugin("promodesk", "TPromodeskPlugin", nullptr, parent);
        if (h) FrmAdviseCallback(h, &PluginHost::Record, this);
        return h;
    }
    void Release() {
        if (h) FrmReleasePlugin(h);
        h = nullptr;
        corekit::testing::ScopedRuntime::PumpUntil([] { return false; }, 0);
    }
    // Hands a notice to the plug-in object as one of the objects it observes would.
    void Notify(UINT msg, WPARAM wParam, LPARAM lParam) {
        static_cast<corekit::TObject*>(h->pPlugin)->OnMessage(msg, wParam, lParam, nullptr);
    }
    _HPLUGIN* h = nullptr;
    std::vector<HostNote> notes;

private:
    static int __stdcall Record(UINT msg, WPARAM wParam, LPARAM lParam, _HPLUGIN*, void* user) {
        static_cast<PluginHost*>(user)->notes.push_back({msg, wParam, lParam});
        return 0;
    }
};

// A panel that records each call as a line of text.
class RecordingPanel : public TPanelLink {
public:
    explicit RecordingPanel(std::vector<std::string>& calls, bool hasWindow = true)
        : calls_(calls), hasWindow_(hasWindow) {}
    bool HasWindow() const override { return hasWindow_; }
    void OnSize(int w, int h) override { Note("OnSize " + std::to_string(w) + "," + std::to_string(h)); }
    void OnPosition(int l, int t) override { Note("OnPosition " + std::to_string(l) + "," + std::to_string(t)); }
    void ApplyBackground(const char* file) override { Note(std::string("ApplyBackground ") + (file ? file : "(null)")); }
    void OnBuiltinCall(int code) override { Note("OnBuiltinCall " + std::to_string(code)); }
    void OnAuditNotice(int id, int passed) override {
        Note("OnAuditNotice " + std::to_string(id) + "," + std::to_string(passed));
    }
    void ShowMainWindow() override { Note("ShowMainWindow"); }
    void UpdateGroup() override { Note("UpdateGroup"); }
    // Takes the messages of the window `takes` (none when null).
    bool PreTranslate(MSG* msg) override {
        Note("PreTranslate " + std::to_string(msg ? msg->message : 0));
        return msg && takes && msg->hwnd == takes;
    }
    HWND takes = nullptr;
    void RegisterEngine() override { Note("RegisterEngine"); }

private:
    void Note(std::string text) { calls_.push_back(std::move(text)); }
    std::vector<std::string>& calls_;
    bool hasWindow_;
};

}  // namespace promodesk::testing
