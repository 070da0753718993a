// The site-pack details, the site settings with their accounts, the add-account form and the
// log viewer.
#pragma once

#include <functional>
#include <string>

#include <pugixml.hpp>

#include "platform/base/wintypes.h"
#include "poster/poster_accounts.h"
#include "poster/poster_service_client.h"

namespace poster::forms {

// What the site settings show of a site on their first tab.
struct TSiteInfo {
    std::string name;
    std::string home;
    std::string author;
    std::string date;
    std::string version;
    std::string copyright;
};

// The maker's address and name, shown for a script without `home` or `author`.
inline constexpr char kMakerHome[] = "https://www.lumora.cn/";
inline constexpr char kMakerName[] = "Lumora";

// The first tab's texts from a script's root, with the defaults for what it leaves out. `name`
// is the name the site is known by (its pack entry's).
TSiteInfo SiteInfoOf(pugi::xml_node scriptRoot, const std::string& name);

// The pack's details, modal; "站点设置(&S)" runs `configure` with the selected site.
void ShowSitePack(HWND owner, const TSitePack& pack, const std::function<void(const TSiteEntry&)>& configure);

// The site settings of `site` in `accounts`, modal. Nothing changes until "确定": then the
// account mode is stored and the accounts deleted and added in the form are deleted and added.
// True when confirmed.
bool ShowSiteConfig(HWND owner, const TSiteInfo& info, TPosterAccounts& accounts, const std::string& site);

// Asks for an account; true with both texts when confirmed (the user name is never empty).
bool ShowAddAccount(HWND owner, std::string* userName, std::string* password);

// Shows a text, read-only.
void ShowLog(HWND owner, const std::string& text);

// Control ids, for tests that drive the forms.
enum TSiteFormIds {
    kFormOk = 1,      // IDOK
    kFormCancel = 2,  // IDCANCEL
    kPackName = 301,
    kPackCount,
    kPackList,
    kPackSettings,
    kCfgTabs = 320,
    kCfgName,
    kCfgHome,
    kCfgAuthor,
    kCfgTime,
    kCfgVersion,
    kCfgCopyright,
    kCfgGroup,
    kCfgSmart,
    kCfgNew,
    kCfgStored,
    kCfgAccounts,
    kCfgAdd,
    kCfgDelete,
    kAddUser = 350,
    kAddPassword,
    kLogMemo = 360,
};

}  // namespace poster::forms
