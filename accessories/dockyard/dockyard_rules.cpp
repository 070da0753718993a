// The checks and address rule dockyard applies to list rows.
#include <cstdio>
#include <cstring>
#include <string>

#include "accessories/dockyard/dockyard_plugin.h"

// The number of question marks picks the form: "h/p?q=1" splits into two parts, loses its query
// and becomes "h/p?uid=42&sssid=S3"; "h/p?a?b" splits into three and is kept whole.
std::string DockyardNavigateAddress(const char* parameter, int userId, const char* sessionId) {
    const std::vector<std::string> parts = SplitAt(parameter, '?');
    char out[2048 + 64];
    if (parts.size() == 2) {
        std::snprintf(out, sizeof(out), "%s?uid=%d&sssid=%s", parts[0].c_str(), userId, sessionId ? sessionId : "");
    } else {
        std::snprintf(out, sizeof(out), "%s?sign=%s", parameter ? parameter : "", sessionId ? sessionId : "");
    }
    return out;
}

bool DockyardPlainModuleName(const char* name) {
    // The loop below lets single dots through, as in "web-pane.dll", so ".." has to be refused
    // here; a slash or backslash fails in the loop.
    if (!name || !*name || std::strstr(name, "..")) return false;
    for (const char* p = name; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '-' || c == '.';
        if (!plain) return false;
    }
    return true;
}

// The comparison is case-sensitive, so an upper-case scheme is refused.
bool DockyardWebAddress(const char* text) {
    return text && (std::strncmp(text, "http://", 7) == 0 || std::strncmp(text, "https://", 8) == 0);
}

// Null counts as empty text. A separator at the end adds an empty last part, so "a;" gives two
// parts.
std::vector<std::string> SplitAt(const char* text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == separator) {
            parts.push_back(part);
            part.clear();
        } else {
            part += *p;
        }
    }
    parts.push_back(part);
    return parts;
}
