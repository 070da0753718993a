// What the paged friend list keeps apart from its row controls: the default group's rows with
// their presence, the order they show in, the counts, the flashes of new friends and the paging
// of class nodes. The dialog drives it and turns its notes into observer messages, so the rules
// can be checked without a window.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/base/msgqueue.h"
#include "platform/base/wintypes.h"

namespace palbook::list {

// Observer messages of the list chain.
constexpr UINT TMSG_FRD_RCLICK = 5124;
constexpr UINT TMSG_FRD_DBLCLK = 5125;
constexpr UINT TMSG_FRD_STATUS = 5127;
constexpr UINT TMSG_FRD_COUNTS = 5129;
constexpr UINT TMSG_FRD_FLASH = 5136;
constexpr UINT TMSG_FRD_LOADED = 328724;
constexpr UINT TMSG_NODE_PREV = 459796;
constexpr UINT TMSG_NODE_NEXT = 459797;

// Sent (never posted) by the main window to the list a keyboard menu request came from
// (WM_CONTEXTMENU with the keyboard's position): the list fills the KeyboardRow at lParam with
// the friend's row the keyboard is on and answers 1, or answers 0 when the keyboard is on none.
constexpr UINT WM_FRD_KEYBOARDROW = WM_APP + 38;
struct KeyboardRow {
    int friendId = 0;
    int groupId = 0;
    RECT place{};  // the row, in screen coordinates
};

constexpr int kFriendRowHeight = 35;
constexpr int kNodeRowHeight = 30;
constexpr int kOfflineStatus = 4;
constexpr int kOnlineAlpha = 255;
constexpr int kOfflineAlpha = 60;
// A new friend flashes once at once and then once a second this many more times.
constexpr int kFlashTicks = 6;
constexpr int kPageSize = 10;

// 0, 1 and 2 are online kinds; 3 and above are offline.
inline bool IsOnlineStatus(int status) { return status >= 0 && status <= 2; }

struct FriendRow {
    int id = 0;
    int status = kOfflineStatus;
    int alpha = kOfflineAlpha;
};

struct ListNote {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const ListNote&) const = default;
};

// Appends the ids of `rows` in display order: status 0, then 1, then 2, then the rest, each in
// ascending id. Returns how many are online.
int SortByStatus(const std::map<int, FriendRow>& rows, std::vector<int>& out);

class FriendListModel {
public:
    // A row for a friend not listed yet; default-group rows look offline until a status comes.
    bool AddFriend(int id);
    // Removes the row and ends its flash, so nothing more is asked about the friend.
    bool RemoveFriend(int id);
    // A presence change: false (and no note) for an unknown friend or the status it has. After
    // a Rebuild the display order follows the change at once: the friend's id moves to its new
    // place, and TakeMove tells from where to where.
    bool SetStatus(int id, int status);
    struct Move {
        size_t from = 0, to = 0;  // in Displayed()
    };
    // The move of the last SetStatus, once; none when the order was not kept (no Rebuild since
    // friends were added or removed) or nothing moved since.
    bool TakeMove(Move* out);
    // The status an info refresh gives a friend: a friend still online keeps its online kind;
    // only a change between online and offline changes it.
    int StatusAfterInfoUpdate(int id, bool online) const;
    // The connection went down: everybody offline, online count 0.
    void AllOffline();
    // The display order and counts; a note when the counts changed.
    const std::vector<int>& Rebuild();

    // A newly added friend's flash: a note at once, then one per Tick until it ends.
    void StartFlash(int id);
    // The friend's 1000 ms flash timer fired; true while it goes on.
    bool FlashTick(int id);
    bool IsFlashing(int id) const { return flashes_.count(id) != 0; }

    const FriendRow* Find(int id) const;
    const std::vector<int>& Displayed() const { return displayed_; }
    int Total() const { return total_; }
    int Online() const { return online_; }
    std::vector<ListNote> TakeNotes();

private:
    void Note(UINT message, WPARAM w, LPARAM l) { notes_.push_back({message, w, l}); }

    std::map<int, FriendRow> rows_;
    std::map<int, int> flashes_;  // friend id -> ticks so far
    // Where `id` stands (or would stand) in displayed_, which is sorted by status kind, then id.
    size_t OrderPlace(int id, int status) const;

    std::vector<int> displayed_;
    bool orderKept_ = false;  // displayed_ holds every row in order
    bool moved_ = false;
    Move move_;
    std::vector<ListNote> notes_;
    int total_ = 0;
    int online_ = 0;
};

// The page of a class node shown now, and the one request that may be outstanding.
struct ClassPage {
    int classId = 0;
    int maxCount = 0;
    int curPage = 0;
};

enum class PageAnswer { Request, AlreadyFirst, AlreadyLast, Busy };

class PageRequests {
public:
    // A press on a node's previous or next button; on Request, `offset` is the first member of
    // the page to ask for and the node's page is moved.
    PageAnswer OnPageButton(ClassPage& node, bool next, int* offset);
    // A page arrived (or the request ended otherwise): paging is free again.
    void OnPageArrived() { outstanding_ = false; }
    bool Outstanding() const { return outstanding_; }

private:
    bool outstanding_ = false;
};

}  // namespace palbook::list
