#include "promodesk/plugin/text_cut.h"

#include "corekit/text_helpers.h"
#include "veneer/skin.h"

namespace promodesk {

std::string CutAtCharacter(const std::string& text, size_t bytes) {
    size_t end = 0;
    while (end < text.size()) {
        const auto c = static_cast<unsigned char>(text[end]);
        const size_t width = (c >= 0x81 && c <= 0xFE && end + 1 < text.size()) ? 2 : 1;
        if (end + width > bytes) break;
        end += width;
    }
    return text.substr(0, end);
}

std::string SkinFolder() {
    char folder[1024] = {};
    GetCurModulePath(folder, sizeof(folder));
    char theme[260] = {};
    GetTheme(theme, sizeof(theme));
    return std::string(folder) + "/skins/" + theme;
}

}  // namespace promodesk
