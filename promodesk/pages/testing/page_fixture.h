// Test parts for the module pages: the headless display, the real engine of a signed-in account
// against the local services, the windows' templates, a skin tree of the program folder and a
// host window for child pages; a window that records what is posted to it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/afx/afxwin.h"
#include "platform/testing/headless_fixture.h"
#include "platform/ui/dialog_templates.h"
#include "platform/ui/pump.h"
#include "promodesk/engine/testing/engine_fixture.h"
#include "promodesk/plugin/ids.h"
#include "veneer/draw.h"

namespace promodesk::testing {

constexpr UINT kPageHostTemplate = 30971;
// The page area of the main window: its width, and its height between the bars.
constexpr int kClientPageWidth = 902;
constexpr int kClientPageHeight = 488;

// A plain window that keeps every message in the private range 2025..2040 posted to it.
class MessageSink : public CDialog {
public:
    struct Note {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    MessageSink() : CDialog(kPageHostTemplate, nullptr) {}
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg >= 2025 && msg <= 2040) notes.push_back({msg, wParam, lParam});
        return CDialog::WindowProc(msg, wParam, lParam);
    }
    std::vector<Note> Of(UINT msg) const {
        std::vector<Note> out;
        for (const Note& n : notes)
            if (n.msg == msg) out.push_back(n);
        return out;
    }
    std::vector<Note> notes;
};

class PageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        VnrInitialize(0);
        RegisterTemplates(nullptr);
        platform::ui::DialogTemplate t;
        t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
        t.cx = 600;
        t.cy = 330;
        platform::ui::RegisterDialogTemplate(kPageHostTemplate, t);
        std::filesystem::create_directories(env.Folder().File("skins"));
        std::ofstream(env.Folder().File("skins/skins.xml"), std::ios::binary)
            << "<skins><thmlg><theme>blue</theme><lang>chs</lang></thmlg></skins>";
        host = std::make_unique<MessageSink>();
        ASSERT_TRUE(host->Create(kPageHostTemplate, nullptr));
    }
    void TearDown() override {
        if (host && host->m_hWnd) host->DestroyWindow();
        host.reset();
        platform::ui::PumpPending();
        platform::ui::UnregisterDialogTemplate(kPageHostTemplate);
        VnrUninitialize();
    }
    // Gives a child page the place the main window gives its pages (TDlgMarketing::Fit), the
    // host growing to hold it: a press reaches a control only where the page shows it.
    void PlaceAsInClient(CWnd& page, int cx = kClientPageWidth, int cy = kClientPageHeight) {
        host->MoveWindow(0, 0, cx, cy, FALSE);
        page.MoveWindow(0, 0, cx, cy, TRUE);
    }
    static bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
        return corekit::testing::ScopedRuntime::PumpUntil(done, timeoutMs);
    }

    platform::testing::HeadlessDisplay display;
    EngineEnvironment env;
    std::unique_ptr<MessageSink> host;
};

}  // namespace promodesk::testing
