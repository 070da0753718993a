// A program folder whose skin tree holds only what the user card reads: skins.xml, the texts
// of lang.xml and the "userinfo" layout, with any of its entries left out.
#pragma once

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/testing/temp_folder.h"
#include "veneer/skin.h"

namespace palbook::testing {

// One ctrl element of the layout. A null text leaves the text element out, and pictures adds three
// file names built from the name: lbl_logo asks for lbl_logo_n.png, lbl_logo_h.png and
// lbl_logo_c.png. This folder writes only the names, not the picture files.
struct CardEntry {
    const char* name;
    int left, top, width, height;
    const char* text;  // lang.xml key, or null
    bool pictures;
};

// The entries of the layout, as the card's tests place them.
inline constexpr CardEntry kCardEntries[] = {
    {"lbl_logo", 12, 12, 50, 50, nullptr, true},        {"lbl_company", 72, 10, 170, 20, "ui_company", false},
    {"lbl_name", 72, 32, 170, 20, "ui_name", false},    {"lbl_email", 72, 54, 170, 20, "ui_email", false},
    {"lbl_tel", 72, 76, 170, 20, "ui_tel", false},      {"lbl_site", 72, 98, 120, 20, "ui_site", false},
    {"btn_site", 196, 98, 44, 20, nullptr, true},       {"lbl_site_text", 0, 0, 0, 0, "ui_site_text", false},
};

class CardSkinFolder {
public:
    // Names in leftOut are matched exactly against kCardEntries; one that matches no entry is
    // ignored, so a misspelt name leaves the layout complete.
    explicit CardSkinFolder(const std::set<std::string>& leftOut = {}) {
        // The theme and language chosen here must agree with the rest of the tree: blue is the
        // folder the layout is written under, and chs is the element that holds the texts in
        // lang.xml.
        Write("skins.xml", "<?xml version=\"1.0\" encoding=\"gb2312\"?><skins><thmlg><theme>blue</theme>"
                           "<lang>chs</lang></thmlg></skins>");
        Write("lang.xml", "<?xml version=\"1.0\" encoding=\"gb2312\"?><lang><chs><ui_company>公司：</ui_company>"
                          "<ui_name>姓名：</ui_name><ui_email>邮箱：</ui_email><ui_tel>电话：</ui_tel>"
                          "<ui_site>网址：</ui_site><ui_site_text>访问</ui_site_text></chs></lang>");
        std::string layout =
            "<?xml version=\"1.0\" encoding=\"gb2312\"?><layout><dialog><width>250</width><height>150</height>"
            "<resize>0</resize><move>0</move><frame>1</frame><round>0</round><shadow>1</shadow><child>0</child>"
            "</dialog><control>";
        for (const CardEntry& e : kCardEntries) {
            if (leftOut.count(e.name)) continue;
            layout += std::string("<ctrl><name>") + e.name + "</name><left>" + std::to_string(e.left) + "</left><top>" +
                      std::to_string(e.top) + "</top><width>" + std::to_string(e.width) + "</width><height>" +
                      std::to_string(e.height) + "</height>";
            if (e.text) layout += std::string("<text>") + e.text + "</text>";
            if (e.pictures)
                layout += std::string("<normal>") + e.name + "_n.png</normal><hover>" + e.name + "_h.png</hover><clicked>" +
                          e.name + "_c.png</clicked>";
            layout += "</ctrl>";
        }
        Write("blue/xml/userinfo.xml", layout + "</control></layout>");
        // Cleared only once the files are in place, so that nothing cached from an earlier folder
        // answers for this one.
        veneer::ClearSkinCache();
    }
    // The body runs before folder_ is destroyed, so the cache is emptied while the tree still
    // exists.
    ~CardSkinFolder() { veneer::ClearSkinCache(); }

    std::string Skins() const { return folder_.Path() + "/skins/"; }

private:
    // The path is relative to the skins folder, and missing parent folders such as blue/xml are
    // created first. Binary mode keeps the bytes as given, and the temporary stream closes at the
    // end of its statement, so the file is complete when Write returns.
    void Write(const std::string& relative, const std::string& bytes) const {
        const std::filesystem::path path = std::filesystem::path(folder_.Path()) / "skins" / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    platform::testing::ScopedProgramFolder folder_;
};

}  // namespace palbook::testing
