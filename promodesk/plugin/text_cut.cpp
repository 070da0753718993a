/*
 * Cuts text on a whole GBK character and builds the skin folder's path from the module's folder
 * and the name of the current theme.
 */
#include "promodesk/plugin/text_cut.h"

#include "corekit/text_helpers.h"
#include "veneer/skin.h"
#include "platform/base/codepage.h"

namespace promodesk {

std::string CutAtCharacter(const std::string& text, size_t bytes) {
    return text.substr(0, platform::GbkCutLength(text, bytes));
}

std::string SkinFolder() {
    char folder[1024] = {};
    GetCurModulePath(folder, sizeof(folder));
    char theme[260] = {};
    GetTheme(theme, sizeof(theme));
    return std::string(folder) + "/skins/" + theme;
}

}  // namespace promodesk
