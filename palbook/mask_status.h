// The mask-status protocol between buddy lists: a friend's chosen status travels as a command
// text (type 16 asks and tells the own status, type 17 answers or announces it).
#pragma once

#include <map>
#include <string>

namespace palbook {

constexpr int kMaskQuery = 16;
constexpr int kMaskAnswer = 17;
// The skin's status list entry for nobody signed in ("离线").
constexpr int kOfflineMaskStatus = 4;

// The command text of `type` carrying `status`.
std::string MaskStatusCommand(int type, int status);
// <command><param_msg><mask_status> of a command text; false when it has none.
bool ParseMaskStatus(const std::string& text, int* status);

// The time of the newest mask status taken from each friend: an older one is dropped.
class TMaskStatusTimes {
public:
    // True when a status from `friendId` sent at `time` is to be applied (and records it).
    bool Accept(int friendId, int time);
    void Clear() { times_.clear(); }

private:
    std::map<int, int> times_;
};

}  // namespace palbook
