// Test parts for the marketing windows on the headless display: corekit and veneer started,
// the windows' templates shared, a program folder with a skin tree of the test's own and a
// host dialog for the panel, and an observer that records what a window posts.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "corekit/runtime.h"
#include "platform/afx/afxwin.h"
#include "platform/testing/headless_fixture.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/dialog_templates.h"
#include "platform/ui/pump.h"
#include "promodesk/plugin/ids.h"
#include "veneer/draw.h"

namespace promodesk::testing {

constexpr UINT kHostTemplate = 30970;

// Records what an observed object posts.
class PostRecorder : public virtual corekit::TObject {
public:
    struct Note {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    int OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, void*) override {
        notes.push_back({msg, wParam, lParam});
        return 1;
    }
    std::vector<Note> Of(UINT msg) const {
        std::vector<Note> out;
        for (const Note& n : notes)
            if (n.msg == msg) out.push_back(n);
        return out;
    }
    std::vector<Note> notes;
};

class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ::Initialize(0);
        VnrInitialize(0);
        RegisterTemplates(nullptr);
        platform::ui::DialogTemplate t;
        t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
        t.cx = 400;
        t.cy = 246;
        platform::ui::RegisterDialogTemplate(kHostTemplate, t);
        WriteFile("skins/skins.xml", "<skins><thmlg><theme>blue</theme><lang>chs</lang></thmlg></skins>");
        host = std::make_unique<CDialog>(kHostTemplate, nullptr);
        ASSERT_TRUE(host->Create(kHostTemplate, nullptr));
    }
    void TearDown() override {
        if (host && host->m_hWnd) host->DestroyWindow();
        host.reset();
        platform::ui::PumpPending();
        VnrUninitialize();
        ::Uninitialize();
    }
    // Writes a file of the program folder (folders made as needed).
    void WriteFile(const std::string& relative, const std::string& bytes) {
        const std::filesystem::path path = std::filesystem::path(program.Path()) / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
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
    platform::testing::ScopedProgramFolder program;
    std::unique_ptr<CDialog> host;
};

}  // namespace promodesk::testing
