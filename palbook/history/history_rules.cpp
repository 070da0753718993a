/*
 * Works out the texts, page steps, row order and picture paths that the history windows show, and
 * turns a stored message back into text, pictures and objects. The functions share no state, so
 * they can be called in any order. ObjectPicture is the one that looks at the disk, and it cuts a
 * name with SafeBaseName before joining it to a folder. ReadStoredBody leaves the parsing to
 * palaver and copies the result into its own plain structures.
 */
#include "palbook/history/history_rules.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "corekit/text_helpers.h"
#include "palaver/wire_formats.h"
#include "platform/base/path_open.h"

namespace palbook::history {

namespace {

bool Exists(const std::string& path) {
    std::error_code ec;
    // The error_code overload reports a failed lookup as false instead of throwing. A folder also
    // counts as missing.
    return !path.empty() && std::filesystem::is_regular_file(platform::FsPath(path), ec);
}

}  // namespace

std::string PendingLine(int count, int friendId, const std::string& name) {
    char text[1200];
    // snprintf cuts the text at 1199 bytes and still terminates it, so a very long name loses its
    // tail and the closing bracket.
    std::snprintf(text, sizeof text, " (%d条) %d(%s)", count, friendId, name.c_str());
    return text;
}

std::string BumpPendingLine(const std::string& line) {
    // " (" count "条) " rest: only the count changes, so a name with spaces or brackets stays.
    const size_t open = line.find('(');
    if (open == std::string::npos) return line;
    // For " (3条) 7(Li)" open is 1 and the digits end at 3, which gives " (4条) 7(Li)". With no
    // digits after the bracket atoi reads 0 and the count becomes 1.
    size_t end = open + 1;
    while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
    const int count = std::atoi(line.substr(open + 1, end - open - 1).c_str());
    return line.substr(0, open + 1) + std::to_string(count + 1) + line.substr(end);
}

std::string PendingCaption(int friends) {
    char text[128];
    std::snprintf(text, sizeof text, "待处理消息：(%d)人", friends);
    return text;
}

std::string SectionName(const std::string& rawName) {
    // Without a "#" find gives npos and substr keeps the whole name. "#5" leaves nothing, so the
    // default name is used.
    const std::string name = rawName.substr(0, rawName.find('#'));
    return name.empty() ? "我的好友" : name;
}

SectionHeader HeaderOf(const std::string& rawName, int members, int online, int fallback) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t hash = rawName.find('#', start);
        parts.push_back(rawName.substr(start, hash == std::string::npos ? std::string::npos : hash - start));
        if (hash == std::string::npos) break;
        start = hash + 1;
    }
    std::string label, total;
    // "Sales#12" gives the caption "Sales [12]" and the total 12. The one special label takes its
    // total from the third part, or "0" when there is none.
    if (parts.size() >= 2) {
        label = parts[0];
        if (label == "我的行业") total = parts.size() > 2 ? parts[2] : "0";
        else total = parts[1];
    }
    SectionHeader header;
    char text[1200];
    if (rawName.empty()) {
        label = "我的好友";
        // With 0 members, 2 online and a fallback of 8 the caption ends in "[2/8]".
        total = std::to_string(members ? members : fallback);
        std::snprintf(text, sizeof text, "%s [%d/%s]", label.c_str(), online, total.c_str());
    } else {
        std::snprintf(text, sizeof text, "%s [%s]", label.c_str(), total.c_str());
    }
    header.caption = text;
    header.total = std::atoi(total.c_str());
    return header;
}

// Adding 9 before the division rounds up: 20 members give 2 pages, 21 give 3.
int PageCountOf(int total) { return total > 0 ? (total + kPageMembers - 1) / kPageMembers : 0; }

PageStep NextPage(int page, int total) {
    // Page indexes start at 0. With 21 members page 1 leads to 2, and page 2 is refused because 3
    // >= 3; a total of 0 is refused from page 0.
    if (page + 1 >= PageCountOf(total)) return {-1, "已经是最后一页"};
    return {page + 1, nullptr};
}

PageStep PreviousPage(int page) {
    if (page <= 0) return {-1, "已经是第一页"};
    return {page - 1, nullptr};
}

int SortValueOf(const std::string& company) {
    if (company.empty()) return 0;
    const char first = company[0];
    if (IsCnChar(first)) return static_cast<signed char>(GetCh1L(CString(company.c_str())));
    // The cast fixes the sign whatever the compiler's plain char is: byte 0xE9 becomes -23 and
    // sorts before the empty name's 0 and before ASCII.
    return static_cast<signed char>(first);
}

std::string RowCaption(const std::string& company, const std::string& name, int friendId) {
    char text[2200];
    std::snprintf(text, sizeof text, "%s\r\n%s(%d)", company.c_str(), name.c_str(), friendId);
    return text;
}

std::vector<SectionRow> DisplayOrder(std::vector<SectionRow> rows) {
    std::stable_sort(rows.begin(), rows.end(), [](const SectionRow& a, const SectionRow& b) {
        if (a.online != b.online) return a.online;
        return a.sortValue < b.sortValue;
    });
    // The second stable pass outranks the first, which survives only among rows of equal rank.
    // Statuses outside 0 to 2 share rank 3, so -1 does not come ahead of 0.
    auto rank = [](int status) { return status >= 0 && status <= 2 ? status : 3; };
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const SectionRow& a, const SectionRow& b) { return rank(a.status) < rank(b.status); });
    return rows;
}

int OnlineCount(const std::vector<int>& statuses) {
    return static_cast<int>(std::count_if(statuses.begin(), statuses.end(), [](int s) { return s != 3; }));
}

int HistoryPageCount(int messages) {
    return messages > 0 ? (messages + kHistoryPageSize - 1) / kHistoryPageSize : 0;
}

PageButtons PageButtonsFor(int page, int pages) {
    if (pages <= 1) return {};
    // Of 3 pages, page 0 enables next and last, page 1 all four, page 2 first and previous.
    if (page <= 0) return {false, false, true, true};
    if (page >= pages - 1) return {true, true, false, false};
    return {true, true, true, true};
}

std::string MessageHeader(const std::string& name, const std::string& time) {
    return "  " + name + "  " + time + "\r\n";
}

std::string SafeBaseName(const std::string& path) {
    const size_t cut = path.find_last_of("\\/");
    // A path that ends in a separator gives an empty name.
    std::string base = cut == std::string::npos ? path : path.substr(cut + 1);
    if (base == ".." || base == ".") base.clear();
    return base;
}

std::string ObjectPicture(const ObjectFolders& folders, int sysflag, int sysid, const std::string& name) {
    std::string chosen;
    if (sysflag == 1) {
        chosen = folders.program + "/skins/expression/" + std::to_string(sysid) + ".gif";
    } else {
        const std::string base = SafeBaseName(name);
        if (!base.empty()) {
            chosen = folders.send + "/" + base;
            if (!Exists(chosen)) chosen = folders.recv + "/" + base;
        }
    }
    // This also catches an empty choice, left when the name has no usable file part. The fallback
    // picture itself is not checked for.
    if (!Exists(chosen)) chosen = folders.program + "/skins/" + folders.theme + "/receiving_fail.png";
    return chosen;
}

StoredBody ReadStoredBody(const std::string& stored) {
    StoredBody out;
    std::string doc = stored;
    palaver::LeaveEnvelope envelope;
    // Text that is not an envelope is tried as a body document as it stands.
    if (palaver::ParseLeaveEnvelope(stored, &envelope)) doc = envelope.bodyDoc;
    palaver::BodyDoc body;
    if (!palaver::ParseBodyDocument(doc, &body)) return out;
    out.ok = true;
    out.rtf = body.rtf;
    for (const auto& img : body.imgs) out.pictures.push_back({img.imgGuid, img.cp});
    for (const auto& obj : body.objs) out.objects.push_back({obj.cp, obj.name, obj.sysflag, obj.sysid});
    return out;
}

}  // namespace palbook::history
