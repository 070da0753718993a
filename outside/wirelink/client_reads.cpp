// The cache reads behind the DM_* calls.
#include "outside/wirelink/client.h"

namespace wirelink::detail {

// Answers questions about users, classes and groups from the cache alone, without asking the
// server. Each call holds lock_ while it reads and hands back copies, so a result stays usable
// when the network thread changes the maps afterwards. SelfId, SessionId, Self and IsOnline also
// require a finished sign-in; the others answer from whatever the cache holds.
int Client::SelfId() const {
    std::lock_guard<std::mutex> lock(lock_);
    return signedIn_ ? selfId_ : 0;
}

std::string Client::SessionId() const {
    std::lock_guard<std::mutex> lock(lock_);
    return signedIn_ ? session_ : std::string();
}

bool Client::Self(improto::UserRecord* out) const {
    std::lock_guard<std::mutex> lock(lock_);
    if (!signedIn_) return false;
    *out = self_;
    return true;
}

bool Client::User(int id, improto::UserRecord* out) const {
    std::lock_guard<std::mutex> lock(lock_);
    auto it = users_.find(id);
    // On false, *out is left as it was.
    if (id <= 0 || it == users_.end()) return false;
    *out = it->second;
    return true;
}

bool Client::IsOnline(int id) const {
    std::lock_guard<std::mutex> lock(lock_);
    if (!signedIn_) return false;
    // We count as online while signed in, whatever our cached record says.
    if (id == selfId_) return true;
    auto it = users_.find(id);
    return it != users_.end() && it->second.online;
}

int Client::DefaultGroup() const {
    std::lock_guard<std::mutex> lock(lock_);
    return defaultGroup_;
}

std::set<int> Client::Members(int groupId) const {
    std::set<int> ids;
    std::lock_guard<std::mutex> lock(lock_);
    // The check for 0 matters before a default group is known: group 0 must then mean the top
    // level, not the friends.
    if (groupId == defaultGroup_ && defaultGroup_ != 0) return friends_;
    for (const auto& [id, c] : classes_)
        if (c.parent == groupId) ids.insert(id);
    // Subclasses come before users: if 31 and 32 have parent 3, Members(3) gives {31, 32}, while
    // Members(31), having no children, gives the users of its fetched page.
    if (!ids.empty() || groupId == 0) return ids;  // the top level holds classes only
    auto page = pages_.find(groupId);
    if (page != pages_.end()) ids.insert(page->second.begin(), page->second.end());
    return ids;
}

std::string Client::GroupName(int groupId) const {
    std::lock_guard<std::mutex> lock(lock_);
    auto it = classes_.find(groupId);
    // A class without a name has none to give: the count alone would read as a name of "#".
    if (it == classes_.end() || it->second.name.empty()) return std::string();
    return it->second.name + "#" + std::to_string(it->second.count);
}

bool Client::ClassOf(int userId, int* first, int* second) const {
    std::lock_guard<std::mutex> lock(lock_);
    auto it = users_.find(userId);
    if (userId <= 0 || it == users_.end()) return false;
    *first = it->second.classId;
    *second = it->second.subclassId;
    return true;
}

bool Client::IsClass(int id) const {
    std::lock_guard<std::mutex> lock(lock_);
    return classes_.count(id) != 0;
}

}  // namespace wirelink::detail
