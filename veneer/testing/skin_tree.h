// Test fixture: a temporary program folder whose skins/ holds the test skin tree (the committed
// XML files and the pictures skingen draws at build time), so that lookups through
// GetCurModulePath find it. Empties the skin document cache on entry and exit.
// ScopedSkinTree(ProductTree{}) copies the product's tree instead, as the build installed it.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/testing/temp_folder.h"
#include "veneer/skin.h"
#include "veneer/testing/product_skins.h"

#ifndef SUITE_FIXTURE_SKIN_XML_DIR
#error "veneer tests need SUITE_FIXTURE_SKIN_XML_DIR"
#endif
#ifndef SUITE_FIXTURE_SKIN_PICTURES_DIR
#error "veneer tests need SUITE_FIXTURE_SKIN_PICTURES_DIR"
#endif

namespace veneer::testing {

struct ProductTree {};

class ScopedSkinTree {
public:
    ScopedSkinTree() {
        Copy(SUITE_FIXTURE_SKIN_XML_DIR);
        if (std::filesystem::is_directory(SUITE_FIXTURE_SKIN_PICTURES_DIR)) Copy(SUITE_FIXTURE_SKIN_PICTURES_DIR);
        veneer::ClearSkinCache();
    }
    // The product tree as installed: its XML and its generated pictures. Installed() is false when
    // the build has not filled the program folder.
    explicit ScopedSkinTree(ProductTree) : installed_(InstalledProductSkins()) {
        if (std::filesystem::is_regular_file(installed_ + "/skins.xml")) Copy(installed_);
        veneer::ClearSkinCache();
    }
    ~ScopedSkinTree() { veneer::ClearSkinCache(); }
    ScopedSkinTree(const ScopedSkinTree&) = delete;
    ScopedSkinTree& operator=(const ScopedSkinTree&) = delete;

    // Native paths; Folder() is the program folder, without a trailing '/'.
    const std::string& Folder() const { return folder_.Path(); }
    std::string Skins() const { return folder_.Path() + "/skins"; }
    std::string Path(const std::string& relative) const { return Skins() + "/" + relative; }

    // Replaces a file of the tree with one of the variants/ folder (e.g. "skins_nothmlg.xml").
    bool UseVariant(const std::string& variant, const std::string& relative) const {
        std::error_code error;
        return std::filesystem::copy_file(Path("variants/" + variant), Path(relative),
                                          std::filesystem::copy_options::overwrite_existing, error);
    }
    // Writes bytes (code page 936 when they come from a literal) to a file of the tree.
    void Write(const std::string& relative, const std::string& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(Path(relative)).parent_path());
        std::ofstream(Path(relative), std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string Read(const std::string& relative) const {
        std::ifstream in(Path(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // For ProductTree: where the tree was copied from, and whether it was there.
    const std::string& Source() const { return installed_; }
    bool Installed() const { return std::filesystem::is_regular_file(Path("skins.xml")); }

private:
    void Copy(const std::string& from) const {
        namespace fs = std::filesystem;
        std::error_code error;
        fs::create_directories(Skins(), error);
        fs::copy(from, Skins(), fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    }

    platform::testing::ScopedProgramFolder folder_;
    std::string installed_;
};

}  // namespace veneer::testing
