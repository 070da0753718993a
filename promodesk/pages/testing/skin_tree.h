// What the pages' screen tests set up: the product skin tree (every picture drawn, the blue
// theme and the Chinese texts chosen) and a bed with the engine's environment, veneer and the
// marketing templates around it.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/afx/cdialog.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/dialog_templates.h"
#include "promodesk/engine/testing/engine_fixture.h"
#include "promodesk/plugin/ids.h"
#include "tools/skingen/skingen.h"
#include "veneer/draw.h"
#include "veneer/skin.h"

namespace promodesk::testing {

inline bool DrawProductSkinTree(const std::string& folder) {
    if (!skingen::DrawProductSkins(folder)) return false;
    std::ofstream(folder + "/skins.xml", std::ios::binary)
        << "<skins><thmlg><theme>blue</theme><lang>chs</lang></thmlg></skins>";
    return true;
}

// The product skin tree drawn once for the process: drawing every picture takes seconds under the
// sanitizers, and the drawing never changes. Empty when it could not be drawn.
inline const std::string& ProcessProductSkinTree() {
    static const platform::testing::ScopedTempFolder folder;
    static const std::string tree =
        !folder.Path().empty() && DrawProductSkinTree(folder.Path() + "/skins") ? folder.Path() + "/skins" : "";
    return tree;
}

// A copy of the process's product skin tree at `folder`, the test's own to change.
inline bool CopyProductSkinTree(const std::string& folder) {
    const std::string& tree = ProcessProductSkinTree();
    if (tree.empty()) return false;
    std::error_code error;
    std::filesystem::copy(tree, folder, std::filesystem::copy_options::recursive, error);
    return !error;
}

// The services, a configuration pointing at them, veneer, the marketing templates and the
// product skin tree in the program folder; veneer is shut down with the bed.
class PageScreenBed {
public:
    PageScreenBed() {
        VnrInitialize(0);
        RegisterTemplates(nullptr);
        skinsDrawn_ = CopyProductSkinTree(env.Folder().File("skins"));
        veneer::ClearSkinCache();
    }
    ~PageScreenBed() { VnrUninitialize(); }
    PageScreenBed(const PageScreenBed&) = delete;
    PageScreenBed& operator=(const PageScreenBed&) = delete;

    bool SkinsDrawn() const { return skinsDrawn_; }

    EngineEnvironment env;

private:
    bool skinsDrawn_ = false;
};

// A bare top-level window at 0, 0 of the size given, for a page under test to live in.
class ScreenHost : public CDialog {
public:
    ScreenHost(UINT templateId, int cx, int cy) : CDialog(templateId, nullptr) {
        platform::ui::DialogTemplate t;
        t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
        t.cx = 640;
        t.cy = 380;
        platform::ui::RegisterDialogTemplate(templateId, t);
        created_ = Create(templateId, nullptr);
        if (created_) MoveWindow(0, 0, cx, cy, TRUE);
    }
    bool Created() const { return created_; }

private:
    bool created_ = false;
};

}  // namespace promodesk::testing
