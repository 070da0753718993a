// The product skin tree of the screen tests: every picture drawn into `folder`, with the blue
// theme and the Chinese texts chosen.
#pragma once

#include <fstream>
#include <string>

#include "tools/skingen/skingen.h"

namespace promodesk::testing {

inline bool DrawProductSkinTree(const std::string& folder) {
    if (!skingen::DrawProductSkins(folder)) return false;
    std::ofstream(folder + "/skins.xml", std::ios::binary)
        << "<skins><thmlg><theme>blue</theme><lang>chs</lang></thmlg></skins>";
    return true;
}

}  // namespace promodesk::testing
