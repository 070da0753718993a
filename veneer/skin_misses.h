// The record of skin pictures that windows asked for and the skin tree does not have. Every load
// of a picture file by veneer (and by the plug-ins that decode a skin picture themselves) reports
// its outcome here; a failed load of a file inside the program folder's skins/ is noted by its
// name relative to skins/ ("blue/market/btn_del.png"). Not misses: the per-user folders
// skins/user/<id>/, which hold a user's own downloaded faces and may lack one, and a path that
// names a folder (a state the layout leaves without a picture). docs/veneer-skins.md.
//
// Cheap: a successful load costs nothing, a failed one a comparison and a set insertion. Any
// thread.
#pragma once

#include <string>
#include <vector>

namespace veneer {

void NoteSkinPictureLoad(const char* path, bool loaded);
// The missed names, sorted; each once however often it was asked for.
std::vector<std::string> MissedSkinPictures();
void ClearMissedSkinPictures();
// For an unattended run that leaves screenshots in `nativeFolder`: writes the missed names, one a
// line, to missing_pictures_<program>.txt there (no file when nothing was missed) and prints
// each to stderr. True when nothing was missed.
bool ReportMissedSkinPictures(const std::string& nativeFolder, const char* program);

}  // namespace veneer
