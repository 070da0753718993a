// Test parts of the application list pages: the pictures the pages read, in colours of their
// own, written into a list skin tree; a host window the pages are made in; and applications in
// each state for a stand-in manager.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/afx/afxwin.h"
#include "platform/ui/dialog_templates.h"
#include "promodesk/plugin/testing/fake_app_mgr.h"
#include "promodesk/workspace/testing/demo_page.h"
#include "veneer/testing/test_pictures.h"

namespace promodesk::testing {

constexpr uint32_t kPageFill = 0xFFF0F4FA;    // gb_sub.png and bg_sub.png
constexpr uint32_t kActionFill = 0xFF3A7BD5;  // msgbox_button_*
constexpr uint32_t kTileIconFill = 0xFF7A4FC2;
constexpr uint32_t kTileCheckOn = 0xFF2E9E4F;
constexpr uint32_t kWebButtonFill = 0xFF2FA36B;
constexpr uint32_t kStripFill = 0xFFE8F0FA;

// Writes the pages' pictures into `skins` (its theme "blue") and an icon per id 1..`icons`.
inline void WriteAppPictures(const ScopedListSkins& skins, int icons) {
    auto solid = [&](const std::string& relative, int w, int h, uint32_t colour) {
        std::filesystem::create_directories(std::filesystem::path(skins.Path(relative)).parent_path());
        veneer::testing::WritePicture(skins.Path(relative), w, h, [colour](int, int) { return colour; });
    };
    solid("blue/gb_sub.png", 902, 488, kPageFill);
    solid("blue/bg_sub.png", 902, 488, kPageFill);
    solid("blue/bg_mid.png", 196, 267, 0xFFFFFFFF);
    solid("blue/bg_webtoolbar.png", 676, 26, kStripFill);
    solid("blue/icon_btn_fresh.png", 16, 16, 0xFF2D7BD6);
    solid("blue/btn_fresh_hover.png", 130, 23, 0xFFD6E6F8);
    solid("blue/login_check_clicked.png", 18, 18, kTileCheckOn);
    solid("blue/app_hover.png", 32, 32, 0x332D7BD6);
    solid("blue/app_clicked.png", 32, 32, 0x662D7BD6);
    solid("blue/sep_h.png", 580, 1, 0xFFCCDAEA);
    solid("blue/vert_line.png", 2, 488, 0xFFCCDAEA);
    for (const char* state : {"normal", "hover", "clicked"}) {
        solid(std::string("blue/msgbox_button_") + state + ".png", 100, 35, kActionFill);
        solid(std::string("blue/btn_access_net_") + state + ".png", 139, 49, kWebButtonFill);
    }
    for (int id = 1; id <= icons; ++id)
        solid("icons/app_icon_" + std::to_string(id) + ".png", 32, 32, kTileIconFill);
    veneer::ClearSkinCache();
}

// An application for the list: not a default one unless said, named after its id.
inline tagAPP_INFO ListApp(int id, int status, int sortid, int sizeKb = 2048, int isdefault = 0) {
    char name[64];
    std::snprintf(name, sizeof(name), "应用%d", id);
    tagAPP_INFO a = App(id, name, isdefault, sortid, APP_TYPE_WEB, 0, "http://127.0.0.1/", status);
    std::snprintf(a.app_desc, sizeof(a.app_desc), "第%d个应用的说明", id);
    a.module_size = sizeKb;
    return a;
}

// A popup window the pages are made in.
class AppHost : public CDialog {
public:
    static constexpr UINT kTemplate = 30981;
    AppHost() : CDialog(kTemplate, nullptr) {
        platform::ui::DialogTemplate t;
        t.style = WS_POPUP | DS_SETFONT;
        t.cx = 600;
        t.cy = 300;
        platform::ui::RegisterDialogTemplate(kTemplate, t);
    }
    ~AppHost() override {
        if (m_hWnd) DestroyWindow();
    }
    bool Make(int x, int y, int w, int h) {
        if (!Create(kTemplate, nullptr)) return false;
        SetWindowPos(nullptr, x, y, w, h, SWP_NOZORDER | SWP_SHOWWINDOW);
        return true;
    }
    void OnOK() override {}
    void OnCancel() override {}
};

}  // namespace promodesk::testing
