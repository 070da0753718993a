// The window-free decisions of the notifier, the group sections, the contact pane and the
// history viewer: texts, page arithmetic, row order, page buttons, which file an object of a
// stored message shows and how a stored message is read back.
#pragma once

#include <string>
#include <vector>

namespace palbook::history {

// ---- notifier ----
// " (%d条) %d(%s)": waiting messages, friend id, name.
std::string PendingLine(int count, int friendId, const std::string& name);
// The line with its leading count one higher; the rest after the count kept as it was.
std::string BumpPendingLine(const std::string& line);
// "待处理消息：(%d)人".
std::string PendingCaption(int friends);

// ---- sections ----
constexpr int kSectionTop = 32;   // the first row's top, and a closed section's height
constexpr int kRowPitch = 36;
constexpr int kPageMembers = 10;  // members a class page holds
constexpr int kDefaultClassGroup = 1;
constexpr int kDefaultClassId = 30;

// The section's name: the raw group name before its first "#", "我的好友" when that is empty.
std::string SectionName(const std::string& rawName);

struct SectionHeader {
    std::string caption;
    int total = 0;  // the section's total member count
};
// The caption of a group: "%s [%d/%s]" for the default group (empty raw name) with `online`
// and `members` (`fallback` when members is 0), "%s [%s]" for any other.
SectionHeader HeaderOf(const std::string& rawName, int members, int online, int fallback);

// ⌈total / 10⌉, in integers.
int PageCountOf(int total);
// What the page buttons do from `page` with that many members: the new page index, or -1 with
// the refusal text.
struct PageStep {
    int page = -1;
    const char* refusal = nullptr;
};
PageStep NextPage(int page, int total);
PageStep PreviousPage(int page);
// The class a page request asks for.
inline int ClassOfGroup(int group) { return group == kDefaultClassGroup ? kDefaultClassId : group; }

// A row's sort value from the friend's company name: the pinyin initial of a Chinese first
// character, else the first byte as a signed value (0 for an empty name).
int SortValueOf(const std::string& company);

// One row as the loader computes it; the section turns it into a control.
struct SectionRow {
    int friendId = 0;
    std::string caption;  // "%s\r\n%s(%d)"
    std::string icon;     // the avatar file; empty: the default avatar
    int sortValue = 0;
    bool online = false;
    int status = 3;
};
std::string RowCaption(const std::string& company, const std::string& name, int friendId);
// Display order: online rows by sort value, then offline ones, equal values in arrival order;
// then by status 0, 1, 2, others.
std::vector<SectionRow> DisplayOrder(std::vector<SectionRow> rows);
// Online members among a member-status table's values (status other than 3).
int OnlineCount(const std::vector<int>& statuses);

// ---- viewer ----
constexpr int kHistoryPageSize = 20;
int HistoryPageCount(int messages);
// Enabled state of first, previous, next and last for page `page` of `pages`.
struct PageButtons {
    bool first = false, previous = false, next = false, last = false;
    bool operator==(const PageButtons&) const = default;
};
PageButtons PageButtonsFor(int page, int pages);

// "  %s  %s\r\n": name and time.
std::string MessageHeader(const std::string& name, const std::string& time);

// The file name of a peer's path: the part after the last "\" or "/", empty when it is ".." or
// "." (so a lookup never leaves its folder).
std::string SafeBaseName(const std::string& path);

// The picture an object shows: an emoticon of the program's skins\expression, else the file of
// the send folder, else of the receive folder, else the theme's receiving_fail.png.
struct ObjectFolders {
    std::string program;  // the running program's folder
    std::string theme;
    std::string send;
    std::string recv;
};
std::string ObjectPicture(const ObjectFolders& folders, int sysflag, int sysid, const std::string& name);

// A stored message read back: its rich text (unescaped), pictures and objects. A leave-message
// envelope gives its inner body. `ok` false: not a body, shown as an empty message.
struct StoredPicture {
    std::string imgGuid;
    int cp = -1;
};
struct StoredObject {
    int cp = -1;
    std::string name;
    int sysflag = -1;
    int sysid = -1;
};
struct StoredBody {
    bool ok = false;
    std::string rtf;
    std::vector<StoredPicture> pictures;
    std::vector<StoredObject> objects;
};
StoredBody ReadStoredBody(const std::string& stored);

}  // namespace palbook::history
