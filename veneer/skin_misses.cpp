#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "corekit/text_helpers.h"
#include "platform/gfx/pictures/picture.h"
#include "veneer/skin_misses.h"

namespace veneer {

namespace {

struct Misses {
    std::mutex lock;
    std::set<std::string> names;
};

Misses& Record() {
    static auto* record = new Misses;  // notes may come while static objects are destroyed
    return *record;
}

// '\' as '/' and runs of '/' as one, so that "…\skins\blue\x.png" and "…/skins//blue/x.png"
// read alike. GBK trail bytes may be 0x5C; a skin name with such a character is compared as
// turned, on both sides, which is all the comparison needs.
std::string Normalised(const char* path) {
    std::string out;
    for (const char* c = path; *c; ++c) {
        const char ch = *c == '\\' ? '/' : *c;
        if (ch == '/' && !out.empty() && out.back() == '/') continue;
        out += ch;
    }
    return out;
}

bool AllDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

void NoteSkinPictureLoad(const char* path, bool loaded) {
    if (loaded || !path || !*path) return;
    char folder[1024] = {};
    GetCurModulePath(folder, sizeof(folder));
    const std::string skins = Normalised(folder) + "/skins/";
    const std::string file = Normalised(path);
    if (file.compare(0, skins.size(), skins) != 0) return;  // not a picture of the skin tree
    std::string name = file.substr(skins.size());
    // skins/user/<id>/ holds the signed-in user's downloaded faces: one not fetched yet is the
    // user's data missing, not the skin's. The shared faces beside it (wolf.png, sysfaces/) are.
    if (name.rfind("user/", 0) == 0) {
        const size_t slash = name.find('/', 5);
        if (slash != std::string::npos && AllDigits(name.substr(5, slash - 5))) return;
    }
    // A folder: a state the layout leaves without a picture (the lookups then give the theme
    // folder itself). The skin names none there, so nothing is missing.
    if (name.empty() || name.back() == '/') return;
    // The load may have failed for a reason of its own (GDI+ not started): a file that decodes
    // is there for the next one.
    platform::gfx::Picture picture;
    if (platform::gfx::LoadPictureFile(path, picture) && picture.Surface()) return;
    std::lock_guard<std::mutex> hold(Record().lock);
    Record().names.insert(std::move(name));
}

std::vector<std::string> MissedSkinPictures() {
    std::lock_guard<std::mutex> hold(Record().lock);
    return {Record().names.begin(), Record().names.end()};
}

void ClearMissedSkinPictures() {
    std::lock_guard<std::mutex> hold(Record().lock);
    Record().names.clear();
}

bool ReportMissedSkinPictures(const std::string& nativeFolder, const char* program) {
    const std::vector<std::string> missed = MissedSkinPictures();
    const std::string file = nativeFolder + "/missing_pictures_" + program + ".txt";
    std::remove(file.c_str());
    if (missed.empty()) return true;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const std::string& name : missed) {
        out << name << "\n";
        std::fprintf(stderr, "%s: a window asked for the skin picture %s, which the skin does not have\n", program,
                     name.c_str());
    }
    return false;
}

}  // namespace veneer
