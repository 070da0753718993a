// The value formats of ferryboard's commands.
#include <cstdio>
#include <cstdlib>

#include "accessories/ferryboard/ferryboard_plugin.h"
#include "corekit/text_helpers.h"

tagTSF_ADD_VALUE ParseTsfAdd(const char* value) {
    tagTSF_ADD_VALUE out;
    const std::string text = value ? value : "";
    // From the right, so that a path may contain ";": the id follows the last ";", the kind
    // sits between the last two.
    const size_t last = text.rfind(';');
    if (last == std::string::npos) {
        out.error = "File path error";
        return out;
    }
    const size_t before = last == 0 ? std::string::npos : text.rfind(';', last - 1);
    if (before == std::string::npos) {
        out.error = "No Send File ID";
        return out;
    }
    out.path = text.substr(0, before);
    out.kind = std::atoi(text.substr(before + 1, last - before - 1).c_str());
    out.id = text.substr(last + 1, 127);
    out.ok = true;
    return out;
}

std::string TsfFileName(const std::string& path) {
    char name[256] = {};
    if (!GetNameFromPath(path.c_str(), name, sizeof(name))) return path.substr(0, 255);
    return name;
}

std::string TsfSpeedText(int bytesPerSecond) {
    char text[64];
    if (bytesPerSecond <= 1023) std::snprintf(text, sizeof(text), "%d B/S", bytesPerSecond);
    else std::snprintf(text, sizeof(text), "%d KB/S", bytesPerSecond / 1024);
    return text;
}

