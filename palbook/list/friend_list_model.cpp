#include "palbook/list/friend_list_model.h"

namespace palbook::list {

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

bool FriendListModel::AddFriend(int id) {
    return rows_.emplace(id, FriendRow{id, kOfflineStatus, kOfflineAlpha}).second;
}

bool FriendListModel::RemoveFriend(int id) {
    flashes_.erase(id);
    return rows_.erase(id) != 0;
}

bool FriendListModel::SetStatus(int id, int status) {
    // Any status ends the flash of a new friend: it has shown up.
    flashes_.erase(id);
    auto it = rows_.find(id);
    if (it == rows_.end() || it->second.status == status) return false;
    const bool was = IsOnlineStatus(it->second.status);
    const bool is = IsOnlineStatus(status);
    it->second.status = status;
    it->second.alpha = is ? kOnlineAlpha : kOfflineAlpha;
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
    for (auto& [id, row] : rows_) {
        row.status = kOfflineStatus;
        row.alpha = kOfflineAlpha;
    }
    online_ = 0;
    Note(TMSG_FRD_COUNTS, static_cast<WPARAM>(total_), 0);
}

const std::vector<int>& FriendListModel::Rebuild() {
    displayed_.clear();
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
