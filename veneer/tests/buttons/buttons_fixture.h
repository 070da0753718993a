// A white skinned dialog on the headless display with GDI+ running, solid pictures written on
// the spot, and presented-pixel probes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/testing/temp_folder.h"
#include "platform/ui/headless.h"
#include "veneer/testing/tdialog_fixture.h"
#include "veneer/testing/test_pictures.h"

namespace veneer::testing {

class ButtonsFixture : public DialogFixture {
protected:
    static constexpr uint32_t kWhitePixel = 0xFFFFFFFFu;

    void SetUp() override {
        DialogFixture::SetUp();
        dlg = MakeDialog();
        dlg->SetBkgnd(RGB(255, 255, 255));
    }
    void TearDown() override { dlg.reset(); }

    // A width x height picture of one opaque colour (0xRRGGBB); returns its path.
    std::string Solid(const std::string& name, int width, int height, uint32_t rgb) {
        std::string path = folder.Path() + "/" + name;
        EXPECT_TRUE(WriteSolidPicture(path, width, height, 0xFF000000u | rgb));
        return path;
    }
    // Frames <dir>/0.png .. <count-1>.png, 16 x 16, frame n of colour Frame(n); returns dir.
    std::string Frames(const std::string& name, int count) {
        const std::string dir = folder.Path() + "/" + name;
        std::filesystem::create_directories(dir);
        for (int n = 0; n < count; ++n) Solid(name + "/" + std::to_string(n) + ".png", 16, 16, Frame(n));
        return dir;
    }
    static uint32_t Frame(int n) { return 0x100000u * static_cast<uint32_t>(n + 1) + 0x40; }

    // Repaints now and reads a presented pixel as 0xAARRGGBB.
    uint32_t Px(int x, int y) {
        dlg->Invalidate(FALSE);
        dlg->UpdateWindow();
        return platform::ui::headless::PixelAt(dlg->m_hWnd, x, y);
    }
    static uint32_t Opaque(uint32_t rgb) { return 0xFF000000u | rgb; }

    ScopedGdiplus gdiplus;
    platform::testing::ScopedTempFolder folder;
    std::unique_ptr<HookDialog> dlg;
};

}  // namespace veneer::testing
