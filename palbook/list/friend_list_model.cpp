/*
 * Keeps the friends' rows by id beside the order they are displayed in, the counts and the
 * flashes, and queues notes until TakeNotes collects them. Rebuild sorts all rows and marks the
 * order as kept; from then on SetStatus moves just the one id, and TakeMove hands that move out.
 * Adding, removing or taking everybody offline ends the kept order until the next Rebuild.
 * PageRequests, apart from this, allows one page request at a time.
 */
#include "palbook/list/friend_list_model.h"

#include <algorithm>
#include <utility>

namespace palbook::list {

// Makes one pass for each online status and a last one for the rest; the map's own order gives
// ascending ids within each. Ids 3, 7 and 9 with statuses 1, 4 and 0 come out as 9, 3, 7, and the
// result is 2. `out` is not cleared first.
int SortByStatus(const std::map<int, FriendRow>& rows, std::vector<int>& out) {
    int online = 0;
    for (int status = 0; status <= 2; ++status)
        for (const auto& [id, row] : rows)
            if (row.status == status) {
                out.push_back(id);
                ++online;
            }
    for (const auto& [id, row] : rows)
        if (!IsOnlineStatus(row.status)) out.push_back(id);
    return online;
}

namespace {

// The display order's kinds: each online status on its own, then every offline one together.
int KindOf(int status) { return IsOnlineStatus(status) ? status : 3; }

}  // namespace

bool FriendListModel::AddFriend(int id) {
    // An id already listed keeps its row and status. The counts stay as they are until Rebuild.
    const bool added = rows_.emplace(id, FriendRow{id, kOfflineStatus, kOfflineAlpha}).second;
    if (added) orderKept_ = moved_ = false;
    return added;
}

bool FriendListModel::RemoveFriend(int id) {
    flashes_.erase(id);
    auto row = rows_.find(id);
    if (row == rows_.end()) return false;
    // Read before the erase, which invalidates the iterator.
    const bool online = IsOnlineStatus(row->second.status);
    rows_.erase(row);
    orderKept_ = moved_ = false;
    // The group's caption counts the friend until the next rebuild, which comes only when the
    // group is open: a closed group's caption is told now.
    if (auto shown = std::find(displayed_.begin(), displayed_.end(), id); shown != displayed_.end()) {
        displayed_.erase(shown);
        --total_;
        if (online) --online_;
        Note(TMSG_FRD_COUNTS, static_cast<WPARAM>(total_), static_cast<LPARAM>(online_));
    }
    return true;
}

// Searches by (kind, id), so displayed_ must be in that order. With 9, 3, 7 at statuses 0, 1, 4,
// id 5 at status 1 belongs at index 2.
size_t FriendListModel::OrderPlace(int id, int status) const {
    const auto key = std::make_pair(KindOf(status), id);
    const auto at = std::lower_bound(displayed_.begin(), displayed_.end(), key, [this](int other, const auto& k) {
        const auto row = rows_.find(other);
        return std::make_pair(KindOf(row == rows_.end() ? kOfflineStatus : row->second.status), other) < k;
    });
    return static_cast<size_t>(at - displayed_.begin());
}

bool FriendListModel::TakeMove(Move* out) {
    if (!moved_) return false;
    moved_ = false;
    if (out) *out = move_;
    return true;
}

bool FriendListModel::SetStatus(int id, int status) {
    // Any status ends the flash of a new friend: it has shown up.
    flashes_.erase(id);
    auto it = rows_.find(id);
    if (it == rows_.end() || it->second.status == status) return false;
    const bool was = IsOnlineStatus(it->second.status);
    const bool is = IsOnlineStatus(status);
    moved_ = false;
    if (orderKept_) {
        // Only this friend's place changes: found by halves, moved, the others stay in order.
        const size_t from = OrderPlace(id, it->second.status);
        if (from < displayed_.size() && displayed_[from] == id) {
            // The id leaves the list before its status changes, or the second search would run
            // over a list out of order. `to` therefore counts in the list without the id: in 9, 3,
            // 7 with statuses 0, 1, 4, setting 7 to status 0 gives a move from 2 to 0. A change
            // from 3 to 4 keeps the kind, so both ends are equal and the move is still reported.
            displayed_.erase(displayed_.begin() + static_cast<ptrdiff_t>(from));
            it->second.status = status;
            const size_t to = OrderPlace(id, status);
            displayed_.insert(displayed_.begin() + static_cast<ptrdiff_t>(to), id);
            move_ = Move{from, to};
            moved_ = true;
        } else {
            orderKept_ = false;
        }
    }
    it->second.status = status;
    it->second.alpha = is ? kOnlineAlpha : kOfflineAlpha;
    // A change between two online kinds leaves the count alone and queues no note.
    if (was != is) {
        online_ += is ? 1 : -1;
        Note(TMSG_FRD_COUNTS, static_cast<WPARAM>(total_), static_cast<LPARAM>(online_));
    }
    return true;
}

int FriendListModel::StatusAfterInfoUpdate(int id, bool online) const {
    const FriendRow* row = Find(id);
    if (online && row && IsOnlineStatus(row->status)) return row->status;
    return online ? 0 : kOfflineStatus;
}

void FriendListModel::AllOffline() {
    // displayed_ is not sorted again here, so later status changes must not search it.
    orderKept_ = moved_ = false;
    for (auto& [id, row] : rows_) {
        row.status = kOfflineStatus;
        row.alpha = kOfflineAlpha;
    }
    online_ = 0;
    Note(TMSG_FRD_COUNTS, static_cast<WPARAM>(total_), 0);
}

// The returned reference is to the member itself, so a later SetStatus or RemoveFriend changes
// what the caller sees.
const std::vector<int>& FriendListModel::Rebuild() {
    displayed_.clear();
    moved_ = false;
    orderKept_ = true;
    const int online = SortByStatus(rows_, displayed_);
    const int total = static_cast<int>(displayed_.size());
    if (total != total_ || online != online_) {
        total_ = total;
        online_ = online;
        Note(TMSG_FRD_COUNTS, static_cast<WPARAM>(total_), static_cast<LPARAM>(online_));
    }
    return displayed_;
}

void FriendListModel::StartFlash(int id) {
    Note(TMSG_FRD_FLASH, static_cast<WPARAM>(id), 0);
    flashes_[id] = 0;
}

bool FriendListModel::FlashTick(int id) {
    auto it = flashes_.find(id);
    if (it == flashes_.end()) return false;
    Note(TMSG_FRD_FLASH, static_cast<WPARAM>(id), 0);
    // Ticks one to five return true and the sixth ends the flash; with the note from StartFlash
    // that makes seven.
    if (++it->second >= kFlashTicks) {
        flashes_.erase(it);
        return false;
    }
    return true;
}

const FriendRow* FriendListModel::Find(int id) const {
    auto it = rows_.find(id);
    return it == rows_.end() ? nullptr : &it->second;
}

std::vector<ListNote> FriendListModel::TakeNotes() {
    std::vector<ListNote> out;
    out.swap(notes_);
    return out;
}

// The page moves when the request is granted, not when it arrives, and a refusal leaves node and
// offset untouched. With maxCount 25, next from page 0 asks for offset 10, while next from page 2
// would start at 30 and answers AlreadyLast.
PageAnswer PageRequests::OnPageButton(ClassPage& node, bool next, int* offset) {
    if (outstanding_) return PageAnswer::Busy;
    if (!next) {
        if (node.curPage <= 0) return PageAnswer::AlreadyFirst;
        *offset = (node.curPage - 1) * kPageSize;
        --node.curPage;
    } else {
        const int at = (node.curPage + 1) * kPageSize;
        if (at >= node.maxCount) return PageAnswer::AlreadyLast;
        *offset = at;
        ++node.curPage;
    }
    outstanding_ = true;
    return PageAnswer::Request;
}

}  // namespace palbook::list
