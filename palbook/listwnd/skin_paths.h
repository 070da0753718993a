// The program folder's skin pictures the list's windows use.
#pragma once

#include <string>

namespace palbook::listwnd {

// "<program folder>/skins/<theme>".
std::string ThemeFolder();
// "<program folder>/skins/<theme>/<file>".
std::string SkinPicture(const char* file);
std::string ProgramFolder();
std::string ThemeName();

}  // namespace palbook::listwnd
