// The add-friend sequence: the checks, then the request dialog.
#include <set>

#include "interfaces/wirelink/im.h"
#include "palbook/dialogs/contact_rules.h"
#include "palbook/parts.h"

namespace palbook {

void TPalbookParts::RequestAddFriend(int userId, CWnd* owner) {
    std::set<int> friends;
    DM_GetFriendsInGroup(friends, DM_GetDefaultGroup());
    if (const char* refusal = AddFriendRefusal(friends, DM_GetSelfID(), userId)) {
        ShowMessageBox(refusal, 0, owner, nullptr);
        return;
    }
    RunAddFriendDialog(userId);
}

}  // namespace palbook
