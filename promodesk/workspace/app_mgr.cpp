/*
 * Keeps the list of applications in memory in step with a database and with the list the service
 * sends, fetches and installs their files, and starts them. A list request comes back through
 * OnMessage, is parsed and merged, and the merge queues icon and module downloads, which return
 * through OnMessage in their turn to be checked and installed. The records and the queue of
 * running downloads are shared by all these steps, so a finished download looks its application up
 * again by id. Listeners learn of the results through PostEvent, which calls them directly;
 * database errors are printed and the work goes on in memory.
 */
#include "promodesk/workspace/app_mgr.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <strings.h>
#include <unordered_map>

#include "corekit/archive.h"
#include "corekit/config_store.h"
#include "corekit/http_download.h"
#include "corekit/markup.h"
#include "corekit/md5.h"
#include "corekit/text_helpers.h"
#include "interfaces/keelson/keelson.h"
#include "interfaces/wirelink/im.h"
#include "platform/afx/shell_open.h"
#include "platform/base/large_buffer.h"
#include "platform/base/trace.h"
#include "platform/base/process.h"
#include "platform/ui/shellapi.h"
#include "platform/ui/window.h"
#include "promodesk/engine/mkt_flat.h"
#include "platform/base/path_open.h"

namespace fs = std::filesystem;

namespace promodesk {
namespace {

// Two MiB, used both as the alignment of a large slab and as the unit its size is rounded to. The
// slab's release must pass the same alignment.
constexpr size_t kHugePage = size_t{2} << 20;

// Host plug-in notifications that become event 17.
constexpr UINT kForwarded[] = {394242, 394243, 590853, 590854};

// Libraries and programs of the suite itself, which an application's module must never replace.
constexpr const char* kOwnNames[] = {"corekit", "veneer", "keelson", "wirelink", "promodesk", "LMR", "lmr",
                                     "palbook", "palaver", "letterbox", "rolodex", "poster", "accessories",
                                     "webpane", "animator", "services", "apps"};

// The array's size is deduced, so the field must be a real array and not a pointer. Longer text is
// cut to N - 1 characters, the result is terminated in any case, and null is stored as empty text.
template <size_t N>
void Put(char (&field)[N], const char* value) {
    std::snprintf(field, N, "%s", value ? value : "");
}

// Asked for at each use and not kept, so a request or launch carries the session id of that
// moment.
std::string SessionId() {
    char sid[128] = {};
    SS_GetSessionId(nullptr, sid, sizeof(sid));
    return sid;
}

// Empty when the digest could not be made. Callers test for empty before they compare, so an
// unreadable file cannot match an application whose expected MD5 is empty too.
std::string Md5OfFile(const std::string& path) {
    char out[64] = {};
    return corekit::CMd5Gen::GenMd5FromFile(path.c_str(), out) == 0 ? out : "";
}

// Hex digits may come in either case, so "AB12" and "ab12" count as the same digest.
bool SameMd5(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// Looks at the scheme alone, in any case of letters; the rest of the address is not examined.
bool IsWeb(const char* url) {
    return strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0;
}

// Takes what stands between "://" and the next "/", "?" or "#", drops a user part up to the last
// "@" and lowers the letters: "me@Host:80" gives "host:80". The port stays, so the same host on
// another port compares as different. Without "://" the result is empty.
std::string HostOf(const std::string& url) {
    const size_t start = url.find("://");
    if (start == std::string::npos) return {};
    const size_t end = url.find_first_of("/?#", start + 3);
    std::string host = url.substr(start + 3, end == std::string::npos ? std::string::npos : end - start - 3);
    const size_t at = host.rfind('@');
    if (at != std::string::npos) host.erase(0, at + 1);
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return host;
}

// True when a field shown to the user or needed for launching differs. Addresses, times and MD5s
// are left out: Merge compares the MD5s itself, and a difference in an address or a time alone
// does not make it touch the stored record.
bool DescriptiveDiffers(const tagAPP_INFO& s, const tagAPP_INFO& r) {
    return s.id != r.id || std::strcmp(s.app_name, r.app_name) || std::strcmp(s.app_desc, r.app_desc) ||
           s.app_type != r.app_type || s.windows_type != r.windows_type || std::strcmp(s.classname, r.classname) ||
           std::strcmp(s.modulename, r.modulename) || std::strcmp(s.param, r.param) || s.isdefault != r.isdefault ||
           s.sortid != r.sortid;
}

// The file an installed module occupies in the program folder (a program keeps its bare name).
std::string InstalledName(const tagAPP_INFO& app) {
    return app.app_type == APP_TYPE_PROGRAM ? std::string(app.modulename) : std::string(app.modulename) + ".so";
}

}  // namespace

// Ends the record's life but keeps its memory: the slot goes back to the free list for the next
// Make. The pool must therefore outlive every pointer it handed out.
void TAppRecords::Free::operator()(tagAPP_INFO* record) const {
    record->~tagAPP_INFO();
    pool->free_.push_back(record);
}

// Frees raw memory only, with the size and alignment each slab was allocated with. No record is
// destroyed here, so all pointers from Make must be gone by now.
TAppRecords::~TAppRecords() {
    for (const Slab& slab : slabs_) {
        if (slab.aligned)
            ::operator delete(slab.base, slab.bytes, std::align_val_t{kHugePage});
        else
            ::operator delete(slab.base, slab.bytes);
    }
}

// Makes sure that `count` slots are free in total, not that many more: with 4 free, a call for 10
// allocates 6.
void TAppRecords::Reserve(size_t count) {
    if (free_.size() >= count) return;
    const size_t records = count - free_.size();
    size_t bytes = records * sizeof(tagAPP_INFO);
    // Whole huge pages for a batch big enough to be given them; a small one from the heap.
    const bool aligned = bytes >= 2 * kHugePage;
    // Rounds up to whole pages: 5 MiB becomes 6 MiB. The rounded size is the one stored in the
    // slab, because the release needs it.
    if (aligned) bytes = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    // Raw memory without constructed records; Make builds each one in place when it is handed out.
    void* base = aligned ? ::operator new(bytes, std::align_val_t{kHugePage}) : ::operator new(bytes);
    slabs_.push_back({base, bytes, aligned});
    if (aligned) platform::PrepareLargeBuffer(base, bytes);
    // Handed out from the slab's start: the free list is taken from its back.
    auto* first = static_cast<tagAPP_INFO*>(base);
    // With three records the slots go in as 2, 1, 0, so Make takes 0 first and the records of a
    // batch lie in list order in memory. The test before the decrement lets the unsigned index
    // reach 0 without wrapping.
    for (size_t i = records; i-- > 0;) free_.push_back(first + i);
}

// Copies the record into the slot at the back of the free list. An exhausted pool grows by one
// record, so callers that expect many should call Reserve first. A record never moves afterwards,
// whatever happens to the list of pointers.
TAppRecords::Ptr TAppRecords::Make(const tagAPP_INFO& from) {
    if (free_.empty()) Reserve(1);
    void* place = free_.back();
    free_.pop_back();
    return Ptr(new (place) tagAPP_INFO(from), Free{this});
}

// An empty folder means the one the current module lies in. A database that fails to open is
// reported by Guard and does not stop the construction.
TAppMgr::TAppMgr(std::string folder) : folder_(std::move(folder)) {
    if (folder_.empty()) {
        char buffer[1024] = {};
        GetCurModulePath(buffer, sizeof(buffer));
        folder_ = buffer;
    }
    // Comes after the folder is settled, since the database is given that path.
    db_ = std::make_unique<TAppDB>(folder_);
    Guard("open", [&] { db_->Open(); });
}

// The order matters: listeners go first so that nothing below can reach them, each download is
// unadvised before it is stopped so that OnMessage cannot change the queue during the loop, and
// plug-ins are released while their records still exist.
TAppMgr::~TAppMgr() {
    callbacks_.clear();
    for (auto& p : downloads_) {
        p.downloader->Unadvise(this);
        p.downloader->Stop();
    }
    downloads_.clear();
    for (auto& app : apps_) Release(*app);
    apps_.clear();
    Guard("close", [&] { db_->Close(); });
}

// Runs one database step and turns its exception into false; exceptions of other types pass
// through. The callers here ignore the result, so after a failure the memory can be ahead of the
// database.
template <typename Fn>
bool TAppMgr::Guard(const char* what, Fn&& fn) {
    try {
        fn();
        return true;
    } catch (const CppSQLite3Exception& e) {
        // The database rolled its transaction back; the list in memory stays usable.
        std::fprintf(stderr, "apps.db %s failed: %s\n", what, e.errorMessage());
        return false;
    }
}

// A linear search, null for an unknown id. The pointer stays good while the list grows, because
// the records lie in the pool; it ends when Merge drops the application.
tagAPP_INFO* TAppMgr::Find(int id) {
    for (auto& a : apps_)
        if (a->id == id) return a.get();
    return nullptr;
}

// Decides whether a name from the service may become part of a file name or be loaded. Separators,
// "..", control characters, the suite's own names and the beginnings "platform" and "lib" are
// refused, letters compared in any case: "chat.v2" passes, "a..b" and "Library" do not.
bool TAppMgr::IsPlainName(const char* name) {
    if (!name || !*name) return false;
    if (std::strchr(name, '/') || std::strchr(name, '\\') || std::strstr(name, "..")) return false;
    for (const char* p = name; *p; ++p)
        if (static_cast<unsigned char>(*p) < 0x20) return false;
    for (const char* own : kOwnNames)
        if (strcasecmp(name, own) == 0) return false;
    return strncasecmp(name, "platform", 8) != 0 && strncasecmp(name, "lib", 3) != 0;
}

std::string TAppMgr::AppFolder(int id) const { return folder_ + "/plugin/apps/app_" + std::to_string(id); }

// Derives the path from the id and the extension in the icon's address: id 7 with "png" gives
// app_7/app_icon_7.png under the applications folder. A missing extension is accepted; a refused
// one clears the path.
bool TAppMgr::MakeIconPath(tagAPP_INFO& app) {
    char name[1024] = {}, ext[1024] = {};
    GetNameFromUrl(app.icon_url, name, sizeof(name));
    GetExtFromName(name, ext, sizeof(ext));
    if (*ext && !IsPlainName(ext)) {
        app.icon_path[0] = '\0';
        return false;
    }
    Put(app.icon_path, (AppFolder(app.id) + "/app_icon_" + std::to_string(app.id) + "." + ext).c_str());
    return true;
}

// Keeps the file name of the address behind the id, as in app_module_7_chat.zip. Unlike the icon's
// extension, the name must be there, otherwise the path is cleared.
bool TAppMgr::MakeModulePath(tagAPP_INFO& app) {
    char name[1024] = {};
    GetNameFromUrl(app.module_url, name, sizeof(name));
    if (!IsPlainName(name)) {
        app.module_path[0] = '\0';
        return false;
    }
    Put(app.module_path, (AppFolder(app.id) + "/app_module_" + std::to_string(app.id) + "_" + name).c_str());
    return true;
}

// An id that is no longer in the list still has its status written to the database.
void TAppMgr::Store(int id, int status) {
    if (tagAPP_INFO* a = Find(id)) {
        Store(*a, status);
        return;
    }
    Guard("status", [&] { db_->SetStatus(id, status); });
}

// Memory is changed first, so the new status holds for this run even when the database refuses it.
void TAppMgr::Store(tagAPP_INFO& app, int status) {
    app.app_status = status;
    const int id = app.id;
    Guard("status", [&] { db_->SetStatus(id, status); });
}

// Fills the list from the database, then brings each application back to where it stood: panel
// entries are announced again and missing icons are fetched. Listeners must be registered before
// this call to hear of the panel entries.
int TAppMgr::Load() {
    std::vector<tagAPP_INFO*> loaded;
    Guard("load", [&] { db_->LoadApps(loaded); });
    // One slab for all rows instead of one allocation for each record.
    records_.Reserve(loaded.size());
    for (tagAPP_INFO* a : loaded) {
        apps_.push_back(records_.Make(*a));
        // The loader's records come from new and belong to this method; the list holds pool
        // copies.
        delete a;
    }
    // The ids are copied because the events below run foreign code that may change the list; each
    // round looks its record up again and skips one that is gone.
    std::vector<int> ids;
    for (auto& a : apps_) ids.push_back(a->id);
    for (int id : ids) {
        tagAPP_INFO* a = Find(id);
        if (!a) continue;
        // A download cut off by the end of the program cannot resume: offer it again.
        if (a->app_status == APP_STATUS_DOWNLOADING) Store(id, APP_STATUS_NOTINSTALLED);
        // Reads the status after the line above may have changed it in the same record. The
        // event's data pointer carries the isdefault number itself, not an address.
        if (a->app_status >= APP_STATUS_ONPANEL)
            PostEvent(APM_EV_PANEL_ADDED, id, reinterpret_cast<void*>(static_cast<intptr_t>(a->isdefault)));
        else if (a->app_status == APP_STATUS_NOICON)
            StartIcon(id);
    }
    return 1;
}

// `user` is the key: a second registration with the same `user` replaces the first, and a null
// callback removes it.
int TAppMgr::SetCallback(APM_CALLBACK callback, void* user) {
    if (callback)
        callbacks_[user] = callback;
    else
        callbacks_.erase(user);
    return 1;
}

int TAppMgr::PostEvent(int event, int value, void* data) {
    // A snapshot: a callback may register or remove one while the event is delivered.
    const auto snapshot = callbacks_;
    // Callbacks run inside this call, so data passed by pointer has to live only until PostEvent
    // returns. One removed during the round is still called from the snapshot, so its `user` must
    // stay valid until the round ends.
    for (const auto& [user, callback] : snapshot) callback(event, value, data, user);
    return 1;
}

// Returns at once; the answer arrives in OnMessage, which posts APM_EV_LIST_DONE on success and on
// failure.
int TAppMgr::RequestList() {
    char base[1024] = {};
    GetCfg("url_request_lmr_plugin", base, sizeof(base));
    const std::string url = std::string(base) + "?sid=" + SessionId();
    auto d = std::make_unique<corekit::THttpDownload>();
    d->Advise(this);
    // Taken before the move, which leaves `d` empty. The entry is queued before the download
    // starts, so that OnMessage can find it by its sender.
    corekit::THttpDownload* raw = d.get();
    downloads_.push_back({Kind::List, 0, false, std::move(d), {}});
    raw->Download(url.c_str(), nullptr, nullptr, 0);
    return 0;
}

// False for text that cannot be read or has no root element. A document without "applist" is valid
// and adds nothing, which Merge then ignores.
bool TAppMgr::ParseList(const char* xml, std::vector<tagAPP_INFO>& out) {
    corekit::CMarkup doc;
    if (!xml || !doc.SetDoc(xml) || !doc.FindElem()) return false;
    doc.IntoElem();
    if (!doc.FindElem("applist")) return true;
    doc.IntoElem();
    while (doc.FindElem("app")) {
        tagAPP_INFO a;
        auto text = [&](const char* name, auto& field) { Put(field, doc.GetAttrib(name).GetString()); };
        // A missing attribute or one that is not a number gives 0.
        auto number = [&](const char* name) { return std::atoi(doc.GetAttrib(name).GetString()); };
        a.id = number("id");
        text("app_name", a.app_name);
        text("app_desc", a.app_desc);
        a.app_type = number("app_type");
        a.windows_type = number("windows_type");
        text("classname", a.classname);
        text("modulename", a.modulename);
        text("param", a.param);
        text("icon_url", a.icon_url);
        text("module_url", a.module_url);
        a.module_size = number("module_size");
        a.isdefault = number("isdefault");
        a.infotime = number("infotime");
        a.icontime = number("icontime");
        a.moduletime = number("moduletime");
        a.sortid = number("sortid");
        text("icon_md5", a.icon_md5);
        text("module_md5", a.module_md5);
        out.push_back(a);
    }
    return true;
}

void TAppMgr::Merge(const std::vector<tagAPP_INFO>& reply) {
    // An empty reply changes nothing; without this line it would count as the removal of every
    // application.
    if (reply.empty()) return;
    // Looked up by id, not searched for: a first merge of thousands of applications would
    // otherwise compare every stored one with every one of the reply. The first record of an
    // id in the reply is the one that counts.
    std::unordered_map<int, const tagAPP_INFO*> replyById;
    replyById.reserve(reply.size());
    for (const auto& r : reply) replyById.emplace(r.id, &r);
    auto inReply = [&](int id) -> const tagAPP_INFO* {
        const auto it = replyById.find(id);
        return it == replyById.end() ? nullptr : it->second;
    };
    // The loops only collect what is to be done. Database writes then go out in batches, and
    // events and downloads come last, when the list and the database have been updated.
    std::vector<int> removed, changed, icons;
    std::vector<std::pair<int, std::string>> modules;
    std::vector<tagAPP_INFO> saves;
    std::vector<TAppRecords::Ptr> gone;
    std::map<int, std::string> iconExpected;

    // Phase 1: what the service dropped or changed.
    for (auto it = apps_.begin(); it != apps_.end();) {
        tagAPP_INFO& s = **it;
        const tagAPP_INFO* r = inReply(s.id);
        if (!r) {
            PLATFORM_TRACE(diag, "remove app : id=%d", s.id);
            removed.push_back(s.id);
            // Moving the pointer out leaves a null entry but keeps the record alive, since its
            // plug-in or library must still be released.
            gone.push_back(std::move(*it));  // the empty slots go in one pass below
            ++it;
            continue;
        }
        const bool desc = DescriptiveDiffers(s, *r);
        const bool icon = !SameMd5(s.icon_md5, r->icon_md5);
        // Compares with the MD5 of the last file that passed its check, not with the last one
        // announced.
        const bool module = !SameMd5(s.module_md5, r->module_md5);
        if (desc || icon || module) {
            const bool installed = s.app_status >= APP_STATUS_INSTALLED;
            // The checked MD5s stay until the new files passed their check, so a failed update
            // is tried again; an application with nothing installed simply takes the new one.
            std::string oldIcon = s.icon_md5, oldModule = s.module_md5;
            Put(s.app_name, r->app_name);
            Put(s.app_desc, r->app_desc);
            s.app_type = r->app_type;
            s.windows_type = r->windows_type;
            Put(s.classname, r->classname);
            Put(s.modulename, r->modulename);
            Put(s.param, r->param);
            s.sortid = r->sortid;
            Put(s.icon_url, r->icon_url);
            Put(s.module_url, r->module_url);
            s.icontime = r->icontime;
            s.moduletime = r->moduletime;
            s.infotime = r->infotime;
            // With "A" stored and "B" in the reply, "A" stays here and "B" goes to iconExpected;
            // OnIconDone stores "B" once the file matches. If that fails, the next list differs
            // again and starts another try.
            if (!icon) Put(s.icon_md5, r->icon_md5);
            if (!module || !installed) Put(s.module_md5, r->module_md5);
            if (desc) changed.push_back(s.id);
            if (icon) {
                icons.push_back(s.id);
                iconExpected[s.id] = r->icon_md5;
            }
            if (module && installed) modules.emplace_back(s.id, r->module_md5);
            // The row takes the reply's fields but the MD5s kept in memory, so a restart before
            // the download ends does not make the update look done.
            tagAPP_INFO row = *r;
            Put(row.icon_md5, s.icon_md5);
            Put(row.module_md5, s.module_md5);
            saves.push_back(row);
        }
        ++it;
    }
    // Must run before anything else walks the list, because Find and the other loops dereference
    // each entry without a test.
    std::erase_if(apps_, [](const TAppRecords::Ptr& a) { return !a; });
    // Phase 2: what the service added.
    std::unordered_map<int, tagAPP_INFO*> held;
    held.reserve(apps_.size() + reply.size());
    for (auto& a : apps_) held.emplace(a->id, a.get());
    std::vector<const tagAPP_INFO*> inserts;
    // Aims at the growth of the list: a reply of 1000 against 200 held reserves 800 slots. When
    // removals make that too few, Make adds the rest singly.
    records_.Reserve(reply.size() > apps_.size() ? reply.size() - apps_.size() : 0);
    // Walks the reply and not the map, so new applications keep the service's order. Each is
    // entered in `held` when added, which skips a second record with the same id.
    for (const auto& r : reply) {
        if (held.count(r.id)) continue;
        // These two types need a downloaded file to run, so without an address for it they are not
        // listed at all.
        if ((r.app_type == APP_TYPE_PLUGIN || r.app_type == APP_TYPE_MODULE) && !*r.module_url) continue;
        // Once per application the service added: on the console of every merge it would print
        // thousands of lines (and cost the merge their writes) to whoever started the client.
        PLATFORM_TRACE(diag, "append app, id=%d", r.id);
        auto a = records_.Make(r);
        MakeIconPath(*a);
        MakeModulePath(*a);
        a->app_status = APP_STATUS_NOICON;
        icons.push_back(a->id);
        inserts.push_back(a.get());
        held.emplace(a->id, a.get());
        apps_.push_back(std::move(a));
    }
    // Phase 3.
    for (auto& g : gone) Release(*g);
    gone.clear();
    if (!removed.empty()) Guard("delete", [&] { db_->DeleteApps(removed); });
    if (!inserts.empty()) Guard("insert", [&] { db_->InsertApps(inserts); });
    if (!saves.empty()) {
        std::vector<const tagAPP_INFO*> rows;
        for (const auto& s : saves) rows.push_back(&s);
        Guard("save", [&] { db_->SaveApps(rows); });
    }
    // Sent after the lists and the database are settled, so a listener that asks the manager back
    // gets the merged state.
    for (int id : removed) PostEvent(APM_EV_REMOVED, id, nullptr);
    for (int id : changed) PostEvent(APM_EV_CHANGED, id, nullptr);
    for (int id : icons) {
        const auto app = held.find(id);
        // Uses the map instead of Find, which would search the whole list for each new icon.
        if (app != held.end()) StartIcon(*app->second);
        // StartIcon queued the stored MD5, which for a changed icon is still the old one, so the
        // announced one replaces it. StartIcon may also have queued nothing; the kind and id of
        // the last entry are checked to avoid altering another download.
        auto e = iconExpected.find(id);
        if (e != iconExpected.end() && !downloads_.empty() && downloads_.back().kind == Kind::Icon &&
            downloads_.back().id == id)
            downloads_.back().expected = e->second;
    }
    for (const auto& [id, md5] : modules) {
        // Silent, because only installed applications get here and they stay usable during the
        // update. The expected MD5 is corrected in the same way as for icons.
        StartModule(id, true);
        if (!downloads_.empty() && downloads_.back().kind == Kind::Module && downloads_.back().id == id)
            downloads_.back().expected = md5;
    }
}

void TAppMgr::StartIcon(int id) {
    if (tagAPP_INFO* a = Find(id)) StartIcon(*a);
}

void TAppMgr::StartIcon(tagAPP_INFO& app) {
    tagAPP_INFO* a = &app;
    const int id = app.id;
    // Without a web address there is nothing to fetch; the path is made on a copy only for a
    // download (a record is some 20 KB).
    if (!IsWeb(a->icon_url)) {
        if (a->app_status != APP_STATUS_NOICON) Store(*a, APP_STATUS_NOICON);
        return;
    }
    tagAPP_INFO copy = *a;
    if (!MakeIconPath(copy)) {
        if (a->app_status != APP_STATUS_NOICON) Store(*a, APP_STATUS_NOICON);
        return;
    }
    // The folder is made when a file is to go into it, not for every row a merge adds.
    std::error_code ec;
    fs::create_directories(platform::FsPath(AppFolder(id)), ec);
    auto d = std::make_unique<corekit::THttpDownload>();
    d->Advise(this);
    corekit::THttpDownload* raw = d.get();
    // For a newly added application the record already holds the service's MD5, so it is the value
    // the file must match.
    downloads_.push_back({Kind::Icon, id, false, std::move(d), a->icon_md5});
    raw->Download(copy.icon_url, nullptr, copy.icon_path, 1);
}

// Fetches a module for the user or, when silent, as an update in the background. An unusable
// address or name ends it early, and only a user's request is told so by an event.
void TAppMgr::StartModule(int id, bool silent) {
    tagAPP_INFO* a = Find(id);
    if (!a) return;
    tagAPP_INFO copy = *a;
    if (!MakeModulePath(copy) || !IsWeb(copy.module_url) || !IsPlainName(copy.modulename)) {
        if (!silent) PostEvent(APM_EV_NOT_INSTALLED, id, nullptr);
        return;
    }
    std::error_code ec;
    fs::create_directories(platform::FsPath(AppFolder(id)), ec);
    auto d = std::make_unique<corekit::THttpDownload>();
    d->Advise(this);
    d->TSetInt("id", id);
    d->TSetInt("silence", silent ? 1 : 0);
    corekit::THttpDownload* raw = d.get();
    Pending p{Kind::Module, id, silent, std::move(d), a->module_md5};
    // Must be read before Store changes the status to downloading, since OnModuleDone puts this
    // value back after a silent update.
    p.keepStatus = a->app_status;
    downloads_.push_back(std::move(p));
    // A silent update leaves the user's state alone: the installed version stays usable.
    if (!silent) Store(id, APP_STATUS_DOWNLOADING);
    if (!silent) PostEvent(APM_EV_DOWNLOAD_BEGIN, id, reinterpret_cast<void*>(1));
    raw->Download(copy.module_url, nullptr, copy.module_path, 0);
}

// Receives the messages of all downloads and tells them apart by sender. Messages from one that is
// no longer queued are ignored.
int TAppMgr::OnMessage(UINT message, WPARAM wParam, LPARAM, void* sender) {
    // The cast brings the downloader to its TObject base before comparing, as the same object can
    // have different addresses as derived class and as base.
    auto it = std::find_if(downloads_.begin(), downloads_.end(),
                           [&](const Pending& p) { return static_cast<corekit::TObject*>(p.downloader.get()) == sender; });
    if (it == downloads_.end()) return 0;
    if (message == TMSG_HTTP_SPEED || message == TMSG_HTTP_PROGRESS) {
        // Speed and progress are passed on only for modules the user asked for; icons, lists and
        // silent updates run unseen.
        if (it->kind == Kind::Module && !it->silent)
            PostEvent(message == TMSG_HTTP_SPEED ? APM_EV_SPEED : APM_EV_PROGRESS, it->id,
                      reinterpret_cast<void*>(static_cast<intptr_t>(wParam)));
        return 0;
    }
    if (message != TMSG_HTTP_COMPLETE) return 0;
    // The entry leaves the queue before it is handled, because Merge and the listeners may add
    // downloads and invalidate the iterator. The local copy keeps the downloader and its body
    // alive until the end.
    Pending done = std::move(*it);
    downloads_.erase(it);
    done.downloader->Unadvise(this);
    const bool ok = wParam == 1;
    switch (done.kind) {
        case Kind::List: {
            std::vector<tagAPP_INFO> reply;
            if (ok && ParseList(done.downloader->Body().c_str(), reply)) Merge(reply);
            PostEvent(APM_EV_LIST_DONE, 0, nullptr);
            break;
        }
        case Kind::Icon:
            OnIconDone(done.id, ok, done.expected);
            break;
        case Kind::Module:
            OnModuleDone(done.id, done.silent, ok, done.expected, done.keepStatus);
            break;
    }
    return 0;
}

void TAppMgr::OnIconDone(int id, bool ok, const std::string& expected) {
    tagAPP_INFO* a = Find(id);
    // The application may have been dropped by a merge while its icon was on the way.
    if (!a) return;
    MakeIconPath(*a);
    const std::string md5 = ok ? Md5OfFile(a->icon_path) : std::string();
    if (!ok || md5.empty() || !SameMd5(md5.c_str(), expected.c_str())) {
        Store(id, APP_STATUS_NOICON);
        return;
    }
    Put(a->icon_md5, md5.c_str());
    if (a->app_status == APP_STATUS_NOICON) {
        // Pages and web applications have no module to fetch, so their first icon makes them ready
        // to use; the other types still wait for the user to install them.
        const int next = a->app_type == APP_TYPE_PAGE || a->app_type == APP_TYPE_WEB ? APP_STATUS_INSTALLED
                                                                                      : APP_STATUS_NOTINSTALLED;
        Store(id, next);
        Guard("icon md5", [&] { db_->SetIconMd5(id, md5.c_str()); });
        PostEvent(APM_EV_ICON_READY, id, nullptr);
    } else if (a->app_status >= 2) {
        Guard("update", [&] { db_->UpdateApp(*a); });
        PostEvent(APM_EV_ICON_CHANGED, id, nullptr);
    } else {
        Guard("icon md5", [&] { db_->SetIconMd5(id, md5.c_str()); });
        PostEvent(APM_EV_ICON_READY, id, nullptr);
    }
}

// Checks the archive against its MD5, installs it, and only then records the MD5. Any failure
// leaves the old MD5 in place, so for an installed application the next list sees a difference and
// tries again.
void TAppMgr::OnModuleDone(int id, bool silent, bool ok, const std::string& expected, int keepStatus) {
    tagAPP_INFO* a = Find(id);
    if (!a) return;
    tagAPP_INFO copy = *a;
    MakeModulePath(copy);
    const std::string md5 = ok ? Md5OfFile(copy.module_path) : std::string();
    if (ok && !md5.empty() && SameMd5(md5.c_str(), expected.c_str()) && Install(copy)) {
        Put(a->module_md5, md5.c_str());
        Guard("module md5", [&] { db_->SetModuleMd5(id, md5.c_str()); });
        // A silent update leaves an application on the panel where it was.
        Store(id, silent && keepStatus >= APP_STATUS_INSTALLED ? keepStatus : APP_STATUS_INSTALLED);
        PostEvent(APM_EV_INSTALLED, id, nullptr);
        return;
    }
    if (silent && keepStatus >= APP_STATUS_INSTALLED) {
        // The installed version stays usable; the update is tried again at the next list.
        Store(id, keepStatus);
        return;
    }
    Store(id, APP_STATUS_NOTINSTALLED);
    PostEvent(APM_EV_NOT_INSTALLED, id, nullptr);
}

// Unpacks into the application's own folder and, for types with a file to run, puts that file into
// the program folder. Returns true only when the new file is in place; if the copy fails, the
// previous one is moved back.
bool TAppMgr::Install(const tagAPP_INFO& app) {
    if (!IsPlainName(app.modulename)) return false;
    const std::string appFolder = AppFolder(app.id);
    if (TUnzipFile(app.module_path, appFolder.c_str()) != 0) return false;
    // These types are opened by page number or address, so nothing goes into the program folder.
    if (app.app_type == APP_TYPE_PAGE || app.app_type == APP_TYPE_WEB) return true;
    const std::string name = InstalledName(app);
    const std::string unpacked = appFolder + "/" + name;
    const std::string installed = folder_ + "/" + name;
    const std::string aside = folder_ + "/plugin/apps/moveex/" + name;
    std::error_code ec;
    const fs::path unpackedFile = platform::FsPath(unpacked), installedFile = platform::FsPath(installed),
                   asideFile = platform::FsPath(aside);
    // The archive must hold the file under its installed name at the top level; otherwise the
    // installed version is not touched.
    if (!fs::is_regular_file(unpackedFile, ec)) return false;
    fs::create_directories(platform::FsPath(folder_ + "/plugin/apps/moveex"), ec);
    const bool hadOld = fs::exists(installedFile, ec);
    if (hadOld) {
        // Renaming instead of overwriting matters for a library that is loaded now: its mapped
        // file lives on under the new name, while the copy below creates a separate one. A file
        // set aside earlier is replaced, so one previous version is kept.
        fs::rename(installedFile, asideFile, ec);
        if (ec) return false;
    }
    fs::copy_file(unpackedFile, installedFile, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        std::error_code ignored;
        if (hadOld) fs::rename(asideFile, installedFile, ignored);
        return false;
    }
    fs::permissions(installedFile, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
    return true;
}

// Shuts down the running part of an application before its record goes. Handles are cleared as
// they are given up, so a second call does nothing.
void TAppMgr::Release(tagAPP_INFO& app) {
    if (app.plugin) {
        // Unsubscribed first, so that the plug-in does not call back into the manager while it is
        // being released.
        FrmUnadviseCallback(app.plugin, &TAppMgr::OnPluginNotify);
        FrmReleasePlugin(app.plugin);
        app.plugin = nullptr;
    }
    if (app.library) {
        if (app.module_window) DestroyWindow(app.module_window);
        app.module_window = nullptr;
        if (auto destroy = reinterpret_cast<void (*)()>(dlsym(app.library, "DestroyModule"))) destroy();
        app.library = nullptr;  // never unloaded: its code may still be on a stack
    }
}

// Appends to `out` without clearing it. The records still belong to the manager and end when a
// merge drops them, so callers should not keep the pointers.
int TAppMgr::GetApps(std::vector<tagAPP_INFO*>& out) {
    for (auto& a : apps_) out.push_back(a.get());
    return 1;
}

int TAppMgr::GetApp(int id, tagAPP_INFO* record) {
    tagAPP_INFO* a = Find(id);
    if (!a || !record) return 0;
    *record = *a;
    return 1;
}

// Finds the default application whose `param` is the page number; with several matches the first
// in list order wins.
int TAppMgr::GetDefaultApp(int page, tagAPP_INFO* record) {
    if (!record) return 0;
    for (auto& a : apps_)
        if (a->isdefault == 1 && std::atoi(a->param) == page) {
            *record = *a;
            return 1;
        }
    return 0;
}

int TAppMgr::GetStatus(int id) {
    tagAPP_INFO* a = Find(id);
    return a ? a->app_status : -1;
}

// Returns 0 for success and -1 for an unknown id, unlike the neighbours that return 1 and 0. No
// event is posted, so listeners do not hear of the change.
int TAppMgr::SetStatus(int id, int status) {
    if (!Find(id)) return -1;
    Store(id, status);
    return 0;
}

int TAppMgr::GetWindowsType(int id) {
    tagAPP_INFO* a = Find(id);
    return a ? a->windows_type : -1;
}

int TAppMgr::GetAppType(int id) {
    tagAPP_INFO* a = Find(id);
    return a ? a->app_type : -1;
}

int TAppMgr::IsDefault(int id) {
    tagAPP_INFO* a = Find(id);
    return a ? a->isdefault : 0;
}

// The path is made anew from the address at each call. A return of 1 means only that the
// application is known, not that the icon file exists.
int TAppMgr::GetIconPath(int id, char* out, int size) {
    tagAPP_INFO* a = Find(id);
    if (!a) return 0;
    MakeIconPath(*a);
    if (out && size > 0) std::snprintf(out, static_cast<size_t>(size), "%s", a->icon_path);
    return 1;
}

// The return value says nothing about the outcome, which comes later as an event.
int TAppMgr::DownloadModule(int id) {
    StartModule(id, false);
    return 1;
}

int TAppMgr::CancelDownload(int id) {
    auto it = std::find_if(downloads_.begin(), downloads_.end(),
                           [&](const Pending& p) { return p.kind == Kind::Module && p.id == id; });
    if (it == downloads_.end()) return 1;
    // Unadvised before stopping, so that the stop is not handled as a finished download and the
    // iterator is still valid for the erase.
    it->downloader->Unadvise(this);
    it->downloader->Stop();
    downloads_.erase(it);
    Store(id, APP_STATUS_NOTINSTALLED);
    PostEvent(APM_EV_NOT_INSTALLED, id, nullptr);
    return 1;
}

int TAppMgr::AddToPanel(int id) {
    tagAPP_INFO* a = Find(id);
    if (!a || a->app_status == APP_STATUS_ONPANEL) return 0;
    Store(id, APP_STATUS_ONPANEL);
    PostEvent(APM_EV_PANEL_ADDED, id, reinterpret_cast<void*>(static_cast<intptr_t>(a->isdefault)));
    return 1;
}

// Returns 0 whether or not something was removed; success shows only in the event.
int TAppMgr::RemoveFromPanel(int id) {
    tagAPP_INFO* a = Find(id);
    // An opened application counts toward the panel's limit, so it must be removable too.
    if (!a || (a->app_status != APP_STATUS_ONPANEL && a->app_status != APP_STATUS_OPENED)) return 0;
    Store(id, APP_STATUS_INSTALLED);
    PostEvent(APM_EV_PANEL_REMOVED, id, nullptr);
    return 0;
}

int TAppMgr::GetPanelCount() {
    int n = 0;
    for (auto& a : apps_)
        if (a->isdefault == 0 && (a->app_status == APP_STATUS_ONPANEL || a->app_status == APP_STATUS_OPENED)) ++n;
    return n;
}

// Starts an installed application or shows the one already running. Plug-ins and libraries are
// created at the first launch and kept in the record, so later launches reach the same instance.
// Other statuses are passed over, and the result is 1 in either case.
int TAppMgr::Launch(int id) {
    tagAPP_INFO* a = Find(id);
    if (!a || a->app_status < APP_STATUS_INSTALLED || a->app_status > APP_STATUS_OPENED) return 1;
    const std::string sid = SessionId();
    switch (a->app_type) {
        case APP_TYPE_PAGE:
            PostEvent(APM_EV_SHOW_PAGE, std::atoi(a->param), nullptr);
            break;
        case APP_TYPE_PLUGIN:
            if (a->plugin) {
                FrmCallPlugin(a->plugin, "showplugin", "");
            } else if (IsPlainName(a->modulename)) {
                a->plugin = FrmCreatePlugin(a->modulename, a->classname, sid.c_str(), GetDesktopWindow());
                if (a->plugin) {
                    // Subscribed before the plug-in is shown, so that notifications it sends while
                    // opening are received.
                    FrmAdviseCallback(a->plugin, &TAppMgr::OnPluginNotify, this);
                    FrmCallPlugin(a->plugin, "showplugin", "");
                }
            }
            break;
        case APP_TYPE_MODULE:
            if (a->library) {
                if (auto show = reinterpret_cast<void (*)()>(dlsym(a->library, "ShowModuleWindow"))) show();
            } else if (IsPlainName(a->modulename)) {
                const std::string path = folder_ + "/" + InstalledName(*a);
                // RTLD_NOW makes a library with unresolved symbols fail here and not in the middle
                // of a later call; RTLD_LOCAL keeps its symbols from being used to resolve those
                // of libraries loaded afterwards.
                a->library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
                if (a->library) {
                    using Create = HWND (*)(const char*, HWND);
                    if (auto create = reinterpret_cast<Create>(dlsym(a->library, "CreateModule")))
                        a->module_window = create(sid.c_str(), GetDesktopWindow());
                }
            }
            break;
        case APP_TYPE_WEB:
            if (IsWeb(a->param)) {
                std::string url = a->param;
                // The session id goes only to the service's own pages.
                char base[1024] = {};
                GetCfg("url_request_lmr_plugin", base, sizeof(base));
                // The empty test is needed because two addresses without a host would compare as
                // equal. The id is joined with "?" or, when the address already has a query, with
                // "&".
                if (!HostOf(url).empty() && HostOf(url) == HostOf(base))
                    url += (url.find('?') == std::string::npos ? "?sessionid=" : "&sessionid=") + sid;
                platform::afx::ShellOpenForUser(nullptr, url.c_str());
            }
            break;
        case APP_TYPE_PROGRAM:
            if (IsPlainName(a->modulename)) platform::SpawnDetached(folder_ + "/" + a->modulename, {sid});
            break;
        default:
            break;
    }
    if (a->isdefault == 0) {
        // Counts all applications that are not default ones, whatever their status, to go with the
        // report of this opening.
        int total = 0;
        for (auto& x : apps_)
            if (x->isdefault == 0) ++total;
        MKT_ReportAppOpen(a->id, a->app_name, total, -1);
    }
    return 1;
}

// Reaches only plug-ins that were already created by a launch and are on the panel or opened; none
// is started for the message. A null argument is sent as empty text.
int TAppMgr::CallApps(const char* argument) {
    for (auto& a : apps_)
        if (a->app_type == APP_TYPE_PLUGIN && a->plugin &&
            (a->app_status == APP_STATUS_ONPANEL || a->app_status == APP_STATUS_OPENED))
            FrmCallPlugin(a->plugin, "promsgapmcall", argument ? argument : "");
    return 0;
}

// Static, because the host takes a plain function; `user` is the manager that was passed when
// subscribing. Messages outside the forwarded set are dropped.
int __stdcall TAppMgr::OnPluginNotify(UINT msg, WPARAM wParam, LPARAM lParam, _HPLUGIN*, void* user) {
    auto* self = static_cast<TAppMgr*>(user);
    if (!self || std::find(std::begin(kForwarded), std::end(kForwarded), msg) == std::end(kForwarded)) return 0;
    // The record lives until this function returns, which is enough as PostEvent calls the
    // listeners directly. A listener that needs it longer must copy it.
    auto record = std::make_unique<tagAPP_MSG>();
    record->message = static_cast<int32_t>(msg);
    record->wParam = wParam;
    record->lParam = lParam;
    self->PostEvent(APM_EV_APP_MESSAGE, static_cast<int>(msg), record.get());
    return 0;
}

}  // namespace promodesk
