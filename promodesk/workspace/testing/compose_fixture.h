// Test parts of the compose pieces (the HTML editor, the insert-picture dialog, the upload
// list, the format toolbar): the list's fixture folder with the two editor pages, a test page
// to hold them, the upload list's top-level template, the local services as the upload server
// with the configuration pointing at them, and scripted answers for the message box.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <chrono>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "corekit/config_store.h"
#include "corekit/testing/notification_recorder.h"
#include "corekit/testing/runtime_fixture.h"
#include "outside/services/testing/services_fixture.h"
#include "outside/services/upload_server.h"
#include "platform/afx/commdlg.h"
#include "platform/testing/headless_fixture.h"
#include "platform/ui/dialog_templates.h"
#include "platform/ui/pump.h"
#include "promodesk/workspace/testing/demo_page.h"
#include "veneer/msgbox.h"

namespace promodesk::testing {

constexpr UINT kComposePageTemplate = 30962;
// What the two editor pages show.
constexpr char kClearText[] = "信息已发布";

// Writes the editor's two pages, the shared top-level template 4000 (the plug-in registers its
// own per module) and the page template into the fixture's program folder.
inline void WriteComposeFiles(const ScopedListSkins& skins) {
    auto write = [&](const char* name, const std::string& body) {
        std::ofstream(skins.Folder() + "/" + name, std::ios::binary | std::ios::trunc)
            << "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"></head><body>"
            << body << "</body></html>";
    };
    write("emptymd.html", "<p style=\"color:#999999\">请勿输入重复内容，重复信息将不能通过审核且不会被搜索引擎收录</p>");
    write("clear.html", std::string("<p>") + kClearText + "</p>");
    platform::ui::DialogTemplate top;
    top.style = WS_POPUP | WS_CLIPCHILDREN | DS_SETFONT;
    top.cx = 600;
    top.cy = 400;
    platform::ui::RegisterDialogTemplate(4000, top);
    platform::ui::DialogTemplate page;
    page.style = WS_POPUP | WS_CLIPCHILDREN | DS_SETFONT;
    page.cx = 640;
    page.cy = 400;
    platform::ui::RegisterDialogTemplate(kComposePageTemplate, page);
}

// A test page: a plain skinned dialog the pieces are placed on.
class TComposePage : public veneer::TDialog {
public:
    TComposePage() : veneer::TDialog(kComposePageTemplate, nullptr) {}
    bool Make(int w = 960, int h = 640) {
        if (!Create(kComposePageTemplate, nullptr)) return false;
        MoveWindow(0, 0, w, h, TRUE);
        SetBkgnd(RGB(249, 249, 249));
        ShowWindow(SW_SHOW);
        return true;
    }
};

// Answers every skinned message box shown while it lives with OK (from a message hook, inside
// the box's modal loop) and keeps the texts.
class MessageBoxAnswers {
public:
    MessageBoxAnswers() {
        Self() = this;
        hook_ = SetWindowsHookExA(WH_GETMESSAGE, &Hook, nullptr, GetCurrentThreadId());
    }
    ~MessageBoxAnswers() {
        if (hook_) UnhookWindowsHookEx(hook_);
        Self() = nullptr;
    }
    std::vector<std::string> texts;

private:
    static MessageBoxAnswers*& Self() {
        static MessageBoxAnswers* self = nullptr;
        return self;
    }
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        MessageBoxAnswers* self = Self();
        if (self && code >= 0) {
            HWND hwnd = FindWindowA(nullptr, "__lmr_module_dialog_windows_name__");
            if (auto* box = dynamic_cast<TDlgMsgBox*>(CWnd::FromHandlePermanent(hwnd)); box && !box->m_nPressed) {
                if (self->seen_ != hwnd) {
                    self->seen_ = hwnd;
                    self->texts.push_back(box->m_szText);
                    box->EndDialog(IDOK);
                }
            }
        }
        return CallNextHookEx(self ? self->hook_ : nullptr, code, wParam, lParam);
    }
    HHOOK hook_ = nullptr;
    HWND seen_ = nullptr;
};

// The local services with the configuration pointing at them (upload_srv_ip and _port).
class ScopedUploadServer {
public:
    explicit ScopedUploadServer(const ScopedListSkins& skins) {
        if (!services_.Started()) return;
        std::ofstream(skins.Folder() + "/syscfg.xml", std::ios::binary | std::ios::trunc)
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lmr><param><debug>0</debug></param><cfgsrv><host>127.0.0.1:"
            << services_.server().HttpPort() << "</host><debughost></debughost></cfgsrv></lmr>\r\n";
        InitCfg();
        corekit::testing::ScopedRuntime::PumpUntil([] { return corekit::CfgRefreshState() != corekit::CfgRefresh::kRunning; },
                                                   30000);
        int port = 0;
        ready_ = GetCfgInt("upload_srv_port", &port) && port == services_.server().UploadPort();
    }
    ~ScopedUploadServer() { UnInitCfg(); }
    bool Ready() const { return ready_; }
    services::UploadServer& Upload() { return services_.server().Upload(); }
    services::Server& server() { return services_.server(); }

private:
    services::testing::ScopedServices services_;
    bool ready_ = false;
};

// Writes a file of `size` bytes (a PNG signature first) and returns its path.
inline std::string WritePictureFile(const std::string& folder, const std::string& name, size_t size) {
    std::filesystem::create_directories(folder);
    std::string bytes(size, '\x5A');
    const char signature[] = "\x89PNG\r\n\x1a\n";
    for (size_t i = 0; i < 8 && i < size; ++i) bytes[i] = signature[i];
    const std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

// Answers the common dialogs with a script while it lives.
class ScriptedChooser {
public:
    explicit ScriptedChooser(std::function<bool(platform::ui::testing::CommonDialogRequest&)> script) {
        platform::ui::testing::ScriptCommonDialog(std::move(script));
    }
    ~ScriptedChooser() { platform::ui::testing::ScriptCommonDialog(nullptr); }
};

class ComposeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        WriteComposeFiles(skins);
        page = std::make_unique<TComposePage>();
        ASSERT_TRUE(page->Make());
    }
    void TearDown() override {
        if (page && page->GetSafeHwnd()) page->DestroyWindow();
        Settle();
        page.reset();
    }
    static void Settle() {
        for (int i = 0; i < 200 && platform::ui::PumpPending() > 0; ++i) {
        }
    }
    void Advance(uint64_t ms) {
        display.clock.Advance(ms);
        Settle();
    }
    // Pumps, moving the virtual clock 10 ms a round, until `done` or the real timeout.
    bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            platform::ui::PumpPending();
            display.clock.Advance(10);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    platform::testing::HeadlessDisplay display;
    corekit::testing::ScopedRuntime runtime;
    ScopedListSkins skins;
    std::unique_ptr<TComposePage> page;
};

}  // namespace promodesk::testing
