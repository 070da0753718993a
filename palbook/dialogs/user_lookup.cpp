/*
 * Fetches user data from wirelink's DM_ calls and hands it to the dialogs as plain strings and
 * records. Fixed character fields are cut at their NUL on the way, and failures come back as empty
 * values rather than errors.
 */
#include "palbook/dialogs/user_lookup.h"

#include <cstring>

#include "corekit/config_store.h"
#include "interfaces/wirelink/im.h"
#include "platform/afx/shell_open.h"
#include "platform/ui/shellapi.h"
#include "platform/ui/window.h"
#include "veneer/skin.h"

namespace palbook {

namespace {

// A fixed field of the record up to its first NUL, never past its end.
template <size_t N>
std::string Field(const char (&text)[N]) {
    // strnlen stops at N, so a field filled to the last byte without a NUL is still read within
    // its bounds.
    return std::string(text, strnlen(text, N));
}

std::string GroupName(int groupId) {
    char name[512] = {};
    DM_GetGroupName(name, sizeof(name), groupId);
    std::string text(name, strnlen(name, sizeof(name)));
    // Keeps what precedes the first '#': "Retail#12" gives "Retail". Without one, find returns
    // npos and the whole name stays.
    return text.substr(0, text.find('#'));
}

}  // namespace

UserRecord UserLookup::Read(int userId) {
    wirelink::userinfo record;
    DM_GetFriendInfo(&record, static_cast<int>(sizeof(record)), userId);
    // wirelink keeps the signed-in user's own record apart from the others'.
    if (record.userId == 0 && userId != 0 && userId == DM_GetSelfID()) DM_GetSelfInfo(&record, static_cast<int>(sizeof(record)));
    UserRecord user;
    user.id = record.userId;
    // Id 0 means no record was found; the caller gets a default UserRecord with that id.
    if (user.id == 0) return user;
    user.company = Field(record.companyName);
    user.name = Field(record.name);
    user.sex = record.sex;
    user.email = Field(record.email);
    user.mobile = Field(record.mobile);
    user.homePage = Field(record.homepage);
    user.address = Field(record.address);
    return user;
}

std::string UserLookup::Face(int userId) {
    char path[1024] = {};
    // A negative result becomes an empty path, which the dialogs test before setting a picture.
    if (GetFriendLogo(DM_GetSelfID(), userId, path, sizeof(path)) < 0) return std::string();
    return path;
}

void UserLookup::Industry(int userId, std::string* industry, std::string* subclass) {
    int first = 0, second = 0;
    DM_GetGroupId(&first, &second, userId);
    *industry = GroupName(first);
    *subclass = GroupName(second);
}

int UserLookup::SelfId() { return DM_GetSelfID(); }

void UserLookup::OpenHomePage(const std::string& homePage) {
    char site[1024] = {};
    GetCfg("url_lumora_website", site, sizeof(site));
    const std::string target = HomePageTarget(homePage, site);
    // An empty target opens nothing.
    if (!target.empty()) platform::afx::ShellOpenForUser(nullptr, target.c_str());
}

std::shared_ptr<UserLookup> DefaultUserLookup() {
    // Made on the first call and shared by all callers; the language guarantees a single
    // initialisation even across threads.
    static const std::shared_ptr<UserLookup> lookup = std::make_shared<UserLookup>();
    return lookup;
}

}  // namespace palbook
