/*
 * Builds skin paths from the module's folder and the current theme, asking for both on each call,
 * so a stored result does not follow a later theme change.
 */
#include "palbook/listwnd/skin_paths.h"

#include "corekit/text_helpers.h"
#include "veneer/skin.h"

namespace palbook::listwnd {

std::string ProgramFolder() {
    char folder[260] = {};
    GetCurModulePath(folder, sizeof(folder));
    return folder;
}

std::string ThemeName() {
    char theme[260] = {};
    GetTheme(theme, sizeof(theme));
    return theme;
}

std::string ThemeFolder() { return ProgramFolder() + "/skins/" + ThemeName(); }

std::string SkinPicture(const char* file) { return ThemeFolder() + "/" + file; }

}  // namespace palbook::listwnd
