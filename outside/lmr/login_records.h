// The host's rows in users/database/logindata.db (table login_user, which the buddy list also
// reads for its mask status): the user id of each account that signed in here and when, so the
// sign-in window can offer the last one. Passwords are never kept: the column stays empty.
#pragma once

#include <string>

namespace lmr {

// The account (user id in decimal) that signed in last; empty when none or the file is unusable.
std::string LastSignedInAccount();
// Records a successful sign-in of `userId` now, keeping the row's mask status. False when the
// database cannot be written.
bool RecordSignIn(int userId);

}  // namespace lmr
