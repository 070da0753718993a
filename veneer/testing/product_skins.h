// Test fixture part: the product's skin tree as the build installed it (beside libveneer), for
// tests whose program folder is made by another fixture (a configuration folder, a client's
// folder) and must also hold the skins the product ships.
#pragma once

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "veneer/skin.h"

namespace veneer::testing {

// The skins/ folder of the program folder the build fills (beside libveneer); empty when unknown.
inline std::string InstalledProductSkins() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&GetTheme), &info) || !info.dli_fname) return std::string();
    std::error_code error;
    const auto library = std::filesystem::canonical(info.dli_fname, error);
    return error ? std::string() : (library.parent_path() / "skins").string();
}

// Links every part of the installed tree into `programFolder`/skins, beside what a test keeps
// there itself: skins/user/ is a folder of its own, so that a user's downloaded faces the test
// writes stay in the test's folder, and only the faces the skin ships are linked into it.
// False when the build has not installed the tree. Empties the skin document cache.
inline bool LinkProductSkins(const std::string& programFolder) {
    namespace fs = std::filesystem;
    const fs::path product = InstalledProductSkins();
    std::error_code ec;
    if (product.empty() || !fs::is_regular_file(product / "skins.xml", ec)) return false;
    const fs::path here = fs::path(programFolder) / "skins";
    fs::create_directories(here / "user", ec);
    auto link = [&](const fs::path& from, const fs::path& to) {
        if (!fs::exists(fs::symlink_status(to, ec))) fs::create_symlink(from, to, ec);
    };
    for (const fs::directory_entry& e : fs::directory_iterator(product, ec))
        if (e.path().filename() != "user") link(e.path(), here / e.path().filename());
    for (const fs::directory_entry& e : fs::directory_iterator(product / "user", ec)) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) link(e.path(), here / "user" / name);
    }
    veneer::ClearSkinCache();
    return true;
}

}  // namespace veneer::testing
