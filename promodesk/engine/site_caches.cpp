// The site list: seeded from sources.xml, replaced per (module, level) when the service's
// version of that list changes, kept in mkt.db, and completed with the sites' icons fetched one
// at a time in the background.
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "corekit/text_helpers.h"
#include "corekit/markup.h"
#include "promodesk/engine/market_mgr.h"
#include "promodesk/engine/request_catalogue.h"
#include "promodesk/engine/text_routines.h"
#include "veneer/pictures.h"
#include "platform/base/path_open.h"
#include "platform/base/paths.h"

namespace promodesk {

namespace {

// Leaves the icon out on purpose: a site whose listing is otherwise equal counts as unchanged, so
// MergeSiteList keeps its cached record and the icon already found for it.
bool SameListed(const tagMKT_SITEINFO& a, const tagMKT_SITEINFO& b) {
    return a.level == b.level && a.module == b.module && std::strcmp(a.sitename, b.sitename) == 0 &&
           std::strcmp(a.siteurl, b.siteurl) == 0 && std::strcmp(a.viewintf, b.viewintf) == 0;
}

// The error code keeps the test from throwing; an empty path, a folder or a path that cannot be
// examined all read as absent.
bool FileExists(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(platform::FsPath(path), error);
}

}  // namespace

// ---- entries ----

int TMarketMgr::GetSiteEntry(tagMKT_SITEINFO* out, int siteid) const {
    std::lock_guard<std::mutex> guard(siteLock_);
    // INT_MIN for module and level makes this the first key of the site, so a site listed more
    // than once gives its entry with the lowest module, then the lowest level. Site 7 under (0, 2)
    // and (3, 1) gives (0, 2).
    auto found = sites_.lower_bound({siteid, INT_MIN, INT_MIN});
    // lower_bound also lands on the next higher site when this one is missing, hence the test of
    // the id. A miss zeroes the caller's record; a null `out` only asks whether the site exists,
    // as HasSiteEntry does.
    if (found == sites_.end() || std::get<0>(found->first) != siteid) {
        if (out) std::memset(out, 0, sizeof(*out));
        return -1;
    }
    if (out) *out = found->second;
    return 0;
}

int TMarketMgr::HasSiteEntry(int siteid) const { return GetSiteEntry(nullptr, siteid) == 0 ? 1 : 0; }

int TMarketMgr::StoreSite(const tagMKT_SITEINFO& site, bool write) {
    if (site.siteid < 0) return -1;
    {
        std::lock_guard<std::mutex> guard(siteLock_);
        sites_[{site.siteid, site.module, site.level}] = site;
    }
    // The database is written after the lock's scope has closed, so readers of the list do not
    // wait for it.
    if (write) db_.SaveSite(site, false);
    return 0;
}

// Replaces one (module, level) list and leaves the others alone. The differences are worked out
// and applied under one hold of the lock, then written to the database from the two vectors after
// it is released.
int TMarketMgr::MergeSiteList(const std::vector<tagMKT_SITEINFO>& list, int module, int level) {
    std::vector<tagMKT_SITEINFO> stored;
    std::vector<tagMKT_SITEINFO> removed;
    {
        std::lock_guard<std::mutex> guard(siteLock_);
        std::set<int> unchanged;
        for (const auto& site : list) {
            auto found = sites_.find({site.siteid, module, level});
            if (found != sites_.end() && SameListed(found->second, site))
                unchanged.insert(site.siteid);
            else
                stored.push_back(site);
        }
        for (auto it = sites_.begin(); it != sites_.end();) {
            if (stop_) break;
            const auto& [siteid, m, l] = it->first;
            // A changed site is not in `unchanged`, so its old record goes to `removed` while its
            // new one is already in `stored`. With A and B cached and A, a renamed B and a new C
            // arriving, `removed` holds the old B and `stored` holds the new B and C.
            if (m == module && l == level && !unchanged.count(siteid)) {
                removed.push_back(it->second);
                it = sites_.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& site : stored) sites_[{site.siteid, module, level}] = site;
    }
    if (!stored.empty() || !removed.empty()) db_.SaveSiteLists(stored, removed);
    return 0;
}

// Seeds the list from a file, with every row filed under module 0, level 0. A file that does not
// load or has no root element leaves the present list as it is.
void TMarketMgr::LoadSourceSites(const char* path) {
    const std::string file = path ? std::string(path) : DataFolder() + "/sources.xml";
    corekit::CMarkup doc;
    if (!doc.Load(file.c_str()) || !doc.FindElem()) return;
    std::map<SiteKey, tagMKT_SITEINFO> seeded;
    doc.IntoElem();
    while (doc.FindElem("row")) {
        auto child = [&](const char* name) {
            // Each lookup starts again at the row's first child, so the order of id, name and
            // source in the file does not matter.
            doc.ResetChildPos();
            return doc.FindChildElem(name) ? std::string(doc.GetChildData()) : std::string();
        };
        const std::string idText = child("id");
        const int id = ParseNumberReply(idText).value_or(-1);
        const std::string name = child("name").substr(0, 1023);
        std::string url = child("source").substr(0, 1023);
        std::string head = url.substr(0, 7);
        for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (head != "http://") url = "http://" + url;
        tagMKT_SITEINFO site{};
        site.siteid = id;
        CopyField(site.sitename, name);
        CopyField(site.siteurl, url);
        seeded.emplace(SiteKey{id, 0, 0}, site);  // the first row of an id wins
    }
    std::lock_guard<std::mutex> guard(siteLock_);
    // The finished map replaces the whole list at once, entries of other modules included, so a
    // load belongs before the lists are merged in, not after.
    sites_ = std::move(seeded);
}

// Each module is read at one fixed level: 0 for module 0, 1 for module 3, and -1 for the rest. The
// map's key order makes the result ascend by site id.
int TMarketMgr::GetSiteList(std::vector<tagMKT_SITEINFO>& out, int module) const {
    out.clear();
    const int level = module == 0 ? 0 : module == 3 ? 1 : -1;
    std::lock_guard<std::mutex> guard(siteLock_);
    for (const auto& [key, site] : sites_) {
        if (stop_) break;
        if (std::get<1>(key) == module && std::get<2>(key) == level) out.push_back(site);
    }
    return static_cast<int>(out.size());
}

// ---- versions ----

int TMarketMgr::GetSiteDate(int module, int level) const {
    std::lock_guard<std::mutex> guard(dateLock_);
    for (const auto& d : siteDates_)
        if (d.module == module && d.level == level) return d.date;
    // An unknown list reads -1, which differs from every version OnSiteDateComplete accepts, so
    // such a list is fetched at its first answer.
    return -1;
}

// Asks only for the version of each level's list; OnSiteDateComplete has the list itself fetched
// when the version differs. Icons missing from the list cached now are queued without waiting for
// those answers.
void TMarketMgr::SyncSiteList(int module) {
    const std::string sid = SessionId();
    for (int level : {0, 2, 3}) SendRequest(catalogue::SiteDate(sid, level, module));
    SyncSiteIcons(module);
}

void TMarketMgr::OnSiteDateComplete(const MktRequestRecord& r, int ok, const std::string& text) {
    const int module = r.a, level = r.c;
    if (!ok || text.empty() || text.find("404 Not Found") != std::string::npos) return;
    // A text without a number reads as version 0. With version 5 known, an answer of 7 fetches the
    // list, 5 does nothing, and -1 reports an invalid session.
    const int version = ParseNumberReply(text).value_or(0);
    if (version != GetSiteDate(module, level) && version >= 0) {
        {
            std::lock_guard<std::mutex> guard(dateLock_);
            // The version is only pending here. It becomes the known one in CommitSiteDate, after
            // the list has been merged, so a fetch that fails leaves the old version in place and
            // the next sync asks again.
            pendingDates_.push_front({module, level, version});
            // Only the newest pending entry of a list is ever read.
            std::set<std::pair<int, int>> seen;
            std::erase_if(pendingDates_, [&](const tagMKT_SITEDATE& d) { return !seen.insert({d.module, d.level}).second; });
        }
        PostToWorker(TM_MKT_SITELIST, static_cast<WPARAM>(level), static_cast<LPARAM>(module));
    } else if (version == -1) {
        Notify(module, MKT_EV_SESSION, MKT_EV_SESSIONINVALID);
    }
}

// Turns the pending version into the known one and returns it, or -1 when none is pending. The
// pending entry stays, so a second commit of the same version finds nothing changed and skips the
// database.
int TMarketMgr::CommitSiteDate(int module, int level) {
    int version = -1;
    bool changed = false;
    {
        std::lock_guard<std::mutex> guard(dateLock_);
        auto pending = std::find_if(pendingDates_.begin(), pendingDates_.end(),
                                    [&](const tagMKT_SITEDATE& d) { return d.module == module && d.level == level; });
        if (pending == pendingDates_.end()) return -1;
        version = pending->date;
        if (version < 0) return version;
        auto known = std::find_if(siteDates_.begin(), siteDates_.end(),
                                  [&](const tagMKT_SITEDATE& d) { return d.module == module && d.level == level; });
        if (known == siteDates_.end()) {
            siteDates_.push_back({module, level, version});
            changed = true;
        } else if (known->date != version) {
            known->date = version;
            changed = true;
        }
    }
    if (changed) db_.SaveSiteDate(module, level, version);
    return version;
}

void TMarketMgr::OnSiteListComplete(const MktRequestRecord& r, int ok, const std::string& text) {
    const int module = r.a, level = r.c;
    if (!ok) return;
    const MktXmlReply reply = ParseXmlReply(text, false);
    if (!reply.wellFormed) {
        // In place of XML the service may send a bare number; -1 means the session is no longer
        // valid. Other malformed answers are dropped and the stored list stays.
        if (ParseNumberReply(text) == -1) Notify(module, MKT_EV_SESSION, MKT_EV_SESSIONINVALID);
        return;
    }
    const auto list = ParseSiteList(reply, module, level);
    // An answer without a single site (an empty root, an error page that parses) keeps the
    // stored list and its version, so the list is asked again at the next sync.
    if (list.empty()) return;
    // The merge comes before the commit: a version made known first would stop later syncs from
    // fetching a list that had not been stored.
    MergeSiteList(list, module, level);
    CommitSiteDate(module, level);
    for (const auto& site : list) {
        if (stop_) break;
        tagMKT_SITEINFO cached{};
        {
            std::lock_guard<std::mutex> guard(siteLock_);
            // The icon is taken from the cache rather than the parsed answer, because unchanged
            // sites kept the one they had. The lock covers just this copy, so the file test below
            // runs without it.
            auto found = sites_.find({site.siteid, module, level});
            if (found != sites_.end()) cached = found->second;
        }
        if (!FileExists(cached.icon) && std::strcmp(cached.icon, "-1") != 0) QueueSiteIcon(site.siteid, 0);
    }
}

// ---- icons ----

void TMarketMgr::SetIconDelays(UINT first, UINT next) {
    // New delays apply to timers set from now on; one already running keeps its own.
    std::lock_guard<std::mutex> guard(iconLock_);
    iconFirstDelay_ = first;
    iconNextDelay_ = next;
}

void TMarketMgr::SetDataFolder(const std::string& folder) {
    std::lock_guard<std::mutex> guard(folderLock_);
    dataFolder_ = folder;
}

std::string TMarketMgr::DataFolder() const {
    std::lock_guard<std::mutex> guard(folderLock_);
    if (!dataFolder_.empty()) return dataFolder_;
    char folder[1024] = {};
    GetCurModulePath(folder, sizeof(folder));
    return folder;
}

// The ids are gathered under siteLock_ and queued after it is released, so it is not held together
// with iconLock_. A site listed at several levels is gathered more than once, and QueueSiteIcon
// drops the repeats.
void TMarketMgr::SyncSiteIcons(int module) {
    std::vector<int> wanted;
    {
        std::lock_guard<std::mutex> guard(siteLock_);
        for (const auto& [key, site] : sites_) {
            if (stop_) break;
            if (site.module != module) continue;
            if (FileExists(site.icon) || std::strcmp(site.icon, "-1") == 0) continue;
            wanted.push_back(site.siteid);
        }
    }
    for (int id : wanted) QueueSiteIcon(id, 0);
}

int TMarketMgr::QueueSiteIcon(int id, int platform) {
    std::lock_guard<std::mutex> guard(iconLock_);
    // An icon already waiting gives -1, otherwise the result is the queue's length. Site 5 and
    // platform 5 are separate entries, since the flag is part of the key.
    if (!iconQueue_.insert({id, platform}).second) return -1;
    // A timer that is already running serves new entries too; starting another would lose the id
    // of the first, which OnTTimer compares and kills.
    if (iconTimer_ == 0) iconTimer_ = SetTTimer(iconFirstDelay_, 0, 0);
    return static_cast<int>(iconQueue_.size());
}

int TMarketMgr::OnTTimer(UINT timerId, UINT_PTR, LONG_PTR) {
    // The diagnosis repeats share this callback, so their timers are matched first and only an
    // unclaimed id is compared with the icon timer.
    if (OnCheckRepeatTimer(timerId)) return 0;
    std::pair<int, int> next;
    {
        std::lock_guard<std::mutex> guard(iconLock_);
        if (timerId != iconTimer_) return 0;
        // One icon at a time: while one is on its way the queue waits for the next tick.
        if (iconsInFlight_ > 0) return 0;
        KillTTimer(iconTimer_);
        iconTimer_ = 0;
        if (iconQueue_.empty()) return 0;
        // Takes the single download slot. It must be given back once for each icon, by
        // DownloadIcon when there is nothing to fetch or else by OnIconComplete; otherwise the
        // queue stands still.
        ++iconsInFlight_;
        next = *iconQueue_.begin();
        iconQueue_.erase(iconQueue_.begin());
        // After the last icon no timer is left and iconTimer_ stays 0, which lets the next
        // QueueSiteIcon start again with the first delay.
        if (!iconQueue_.empty()) iconTimer_ = SetTTimer(iconNextDelay_, 0, 0);
    }
    PostToWorker(TM_MKT_SITEICON, static_cast<WPARAM>(next.first), static_cast<LPARAM>(next.second));
    return 0;
}

namespace {

// Separate folders keep equal ids apart: id 12 gives users/favicon/12.ico for a site and
// users/plticon/12.ico for a platform.
std::string IconPath(const std::string& dataFolder, int id, int platform) {
    namespace fs = std::filesystem;
    return (fs::path(dataFolder) / "users" / (platform ? "plticon" : "favicon") / (std::to_string(id) + ".ico")).string();
}

}  // namespace

// Names the platform's icon file when it is on disk; otherwise clears the field and queues a
// download, provided the platform has an address.
void TMarketMgr::NotePlatformIcon(tagBSM_PLATFORM& platform) {
    if (platform.pid <= 0) return;
    const std::string path = IconPath(DataFolder(), platform.pid, 1);
    if (FileExists(path)) {
        CopyField(platform.icon, path);
        return;
    }
    platform.icon[0] = '\0';
    if (!platform.psite[0]) return;
    {
        std::lock_guard<std::mutex> guard(iconLock_);
        // Stored before the icon is queued, since the queue carries only the id and DownloadIcon
        // looks the address up here.
        platformSites_[platform.pid] = platform.psite;
    }
    QueueSiteIcon(platform.pid, 1);
}

void TMarketMgr::DownloadIcon(int id, int platform) {
    tagMKT_SITEINFO site{};
    std::string base;
    if (platform) {
        // Platform icons are fetched once: a file already there is kept.
        const bool fetched = FileExists(IconPath(DataFolder(), id, 1));
        std::lock_guard<std::mutex> guard(iconLock_);
        const auto found = platformSites_.find(id);
        if (found != platformSites_.end() && !fetched) base = found->second;
    } else if (GetSiteEntry(&site, id) >= 0) {
        base = site.siteurl;
    }
    if (base.empty()) {
        std::lock_guard<std::mutex> guard(iconLock_);
        // Nothing to fetch means no request and no OnIconComplete, so the slot is given back here.
        --iconsInFlight_;
        return;
    }
    std::string head = base.substr(0, 7);
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (head != "http://" && base.rfind("https://", 0) != 0) base = "http://" + base;
    while (!base.empty() && base.back() == '/') base.pop_back();
    // Into memory: the check below needs the status (a 404 is remembered as "-1"), and the file
    // is written only once it is known to be a picture.
    SendRequest(catalogue::Icon(base, id, platform, std::string()));
}

void TMarketMgr::OnIconComplete(const MktRequestRecord& r, int ok, int status, const std::string& bytes) {
    const int id = r.b;
    {
        std::lock_guard<std::mutex> guard(iconLock_);
        // Freed before anything else, so every outcome below, the early return for platforms
        // included, lets the queue move on.
        --iconsInFlight_;
    }
    namespace fs = std::filesystem;
    const int platform = r.a;
    const std::string path = IconPath(DataFolder(), id, platform);
    const fs::path folder = fs::path(path).parent_path();
    std::string icon;
    if (ok) {
        std::error_code error;
        platform::CreateFolders(folder.string().c_str());
        // The bytes go to a side file that is renamed only after it measures as a picture, so the
        // final path, which FileExists takes as proof of an icon, does not receive a half-written
        // or foreign file.
        const std::string part = path + ".part";
        if (FILE* out = platform::OpenFile(part, "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        SIZE size{};
        GetTBitmapSize(part.c_str(), &size);
        const bool picture = size.cx > 0 && size.cy > 0;
        if (picture) {
            fs::rename(platform::FsPath(part), platform::FsPath(path), error);
            if (!error) icon = path;
        }
        // Must run before "-1" is set, as it tells by the empty icon that the side file was not
        // moved. A picture whose rename failed keeps the icon empty and is asked for again; bytes
        // that are no picture end as "-1".
        if (icon.empty()) fs::remove(platform::FsPath(part), error);
        if (!picture) icon = "-1";
    } else if (status == 404) {
        icon = "-1";  // the site has none: never asked again
    }
    // A platform's icon is its file; the next platform list names it.
    if (platform) return;
    // Any other failure leaves the icon empty: the next sync asks again.
    std::vector<tagMKT_SITEINFO> changed;
    {
        std::lock_guard<std::mutex> guard(siteLock_);
        for (auto& [key, site] : sites_) {
            // The result goes to every entry of the site, whatever its module and level; entries
            // that already have it are skipped and not written again.
            if (std::get<0>(key) != id || icon == site.icon) continue;
            CopyField(site.icon, icon);
            changed.push_back(site);
        }
    }
    for (const auto& site : changed) db_.SaveSite(site, false);
}

}  // namespace promodesk
