/*
 * Turns the service's raw reply into package entries, or into a verdict that there is nothing to
 * do or nothing usable. The checks run in a fixed order: the byte limit, the trimmed "-1", the
 * parse, a counting pass over the info elements, and only then are entries built. The list is
 * emptied first, so it stays empty on each result but Entries.
 */
#include "programs/freshen/upgrade_info.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "corekit/markup.h"

namespace upgrade {

namespace {

// The width counts bytes: a url of 300 bytes keeps its first 255.
std::string Attribute(const corekit::CMarkup& doc, const char* name, size_t width) {
    std::string text = doc.GetChildAttrib(name).GetString();
    if (text.size() > width) text.resize(width);
    return text;
}

}  // namespace

UpgradeInfo ParseUpgradeInfo(const std::string& reply, std::vector<UpgradeEntry>& entries) {
    entries.clear();
    if (reply.size() > kMaxUpgradeInfoBytes) return UpgradeInfo::Refused;
    size_t first = 0, last = reply.size();
    while (first < last && std::isspace(static_cast<unsigned char>(reply[first]))) ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(reply[last - 1]))) --last;
    const std::string body = reply.substr(first, last - first);
    if (body == "-1") return UpgradeInfo::UpToDate;

    corekit::CMarkup doc;
    if (!doc.SetDoc(body.c_str()) || !doc.FindElem()) return UpgradeInfo::Refused;
    // Counted before anything is kept: a reply of many entries is refused whole.
    size_t count = 0;
    // Exactly 1000 info elements pass; the 1001st ends the count and refuses the reply.
    while (doc.FindChildElem("info"))
        if (++count > kMaxUpgradeEntries) {
            std::printf("upgrade info: more than %zu entries, refused\n", kMaxUpgradeEntries);
            return UpgradeInfo::Refused;
        }
    if (count == 0) return UpgradeInfo::Refused;
    // The counting pass ran to the last child, so without this reset the second pass would find no
    // info element.
    doc.ResetChildPos();
    entries.reserve(count);
    while (doc.FindChildElem("info")) {
        UpgradeEntry e;
        // A text that is not a number gives 0 here, as it does for addtime and subver.
        e.id = std::atoi(doc.GetChildAttrib("id").GetString());
        e.url = Attribute(doc, "url", 255);
        e.ver = Attribute(doc, "ver", 31);
        e.md5 = Attribute(doc, "md5", 127);
        // Kept in lower case, so "AB12" and "ab12" from the service end up as the same text.
        for (char& c : e.md5) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        e.udesc = Attribute(doc, "udesc", 1023);
        e.addtime = std::atoi(doc.GetChildAttrib("addtime").GetString());
        e.subver = std::atoi(doc.GetChildAttrib("subver").GetString());
        entries.push_back(std::move(e));
    }
    return UpgradeInfo::Entries;
}

}  // namespace upgrade
