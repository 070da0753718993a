#include "corekit/cfg_mgr.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <sys/stat.h>
#include <system_error>
#include <utility>

#include "corekit/markup.h"
#include "corekit/runtime.h"
#include "corekit/text_helpers.h"
#include "corekit/xml_helpers.h"
#include "platform/base/cstring.h"
#include "platform/base/msgqueue.h"
#include "platform/base/paths.h"
#include "platform/base/report.h"
#include "platform/base/thread.h"
#include "platform/ui/message.h"

namespace corekit {

namespace {

constexpr const char* kSettingsFile = "syscfg.xml";
constexpr const char* kStampParam = "reqcfgtime";
// The configuration host the cached values came from: a stamp counts only on the same host.
constexpr const char* kHostParam = "reqcfghost";
constexpr int kRequestRetries = 5;
// A cache that cannot be read is renamed to this name beside it.
constexpr const char* kSetAsideSuffix = ".bad";

// The leading decimal number of a text as atoi reads it, 0 when there is none; a number
// beyond int is clamped rather than left undefined.
int LeadingNumber(const char* text) {
    if (!text) return 0;
    errno = 0;
    const long long v = std::strtoll(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

std::string LowerName(const char* name) {
    CString lower(name);
    lower.MakeLower();  // ASCII letters only, never the trail byte of a double-byte character
    return std::string(lower.GetString(), static_cast<size_t>(lower.GetLength()));
}

std::string ProgramFile(const char* name) {
    char folder[4096] = {};
    GetCurModulePath(folder, sizeof(folder));
    return std::string(folder) + "/" + name;
}

void CopyCut(char (&field)[256], const char* text) {
    std::snprintf(field, sizeof(field), "%s", text ? text : "");
}

// The host as the cache keeps it (a parameter's data field).
std::string CutHost(const std::string& host) {
    char field[256];
    CopyCut(field, host.c_str());
    return field;
}

// A stamp travels in a thread message's wParam; negative stamps must survive the trip.
WPARAM StampParam(int stamp) { return static_cast<WPARAM>(static_cast<intptr_t>(stamp)); }
int StampOf(WPARAM wParam) { return static_cast<int>(static_cast<intptr_t>(wParam)); }

}  // namespace

TCfgMgr::TCfgMgr() = default;

TCfgMgr::~TCfgMgr() {
    // A manager dropped without UnInitCfg still must not leave a thread or a download behind.
    UnInitCfg();
}

// ---- start-up ----------------------------------------------------------------------------

int TCfgMgr::InitCfg() {
    std::lock_guard<std::mutex> life(lifeLock_);
    if (worker_.joinable()) return 1;

    LoadSettings();
    LoadCache();

    refresh_ = CfgRefresh::kRunning;
    std::promise<DWORD> ready;
    std::future<DWORD> id = ready.get_future();
    try {
        worker_ = std::thread([this, ready = std::move(ready)]() mutable {
            MSG msg;
            // The queue exists before the id is handed out, so the first post succeeds.
            PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
            ready.set_value(GetCurrentThreadId());
            WorkerLoop();
        });
    } catch (const std::system_error&) {
        platform::Report(platform::ReportLevel::Warning, "config: no worker thread, the stored values stay as they are");
        refresh_ = CfgRefresh::kFailed;
        return 1;
    }
    workerId_ = id.get();
    if (!PostToWorker(TCFG_CHECKTIME_INIT, 0)) refresh_ = CfgRefresh::kFailed;
    return 1;
}

void TCfgMgr::LoadSettings() {
    std::map<std::string, std::string> settings;
    std::string host;
    std::string debugHost;
    CMarkup doc;
    if (doc.Load(ProgramFile(kSettingsFile).c_str())) {
        if (doc.FindChildElem("param")) {
            doc.IntoElem();
            while (doc.FindChildElem()) {
                const CString name = doc.GetChildTagName();
                const CString text = doc.GetChildData();
                settings.emplace(name.GetString(), text.GetString());  // the first of equal names counts
            }
            doc.OutOfElem();
        }
        // Where the configuration service lives: <cfgsrv><host/><debughost/></cfgsrv>.
        doc.ResetPos();
        if (doc.FindChildElem("cfgsrv")) {
            char text[1024];
            if (MkGet(&doc, "host", text, sizeof(text))) host = text;
            if (MkGet(&doc, "debughost", text, sizeof(text))) debugHost = text;
        }
    }
    std::lock_guard<std::mutex> g(settingLock_);
    settings_.swap(settings);
    host_ = host;
    debugHost_ = debugHost;
}

void TCfgMgr::LoadCache() {
    // A damaged cache would hide its values behind a stamp that still reads: the refresh would
    // find it current on every start. A cache that is only busy (another program writing) or
    // cannot be opened is left as it is.
    cacheDamaged_ = false;
    OpenDatabase();
    LoadParams();
    LoadValues();
    if (cacheDamaged_) SetAsideCache();
}

void TCfgMgr::ReadFailed(const char* what, const CppSQLite3Exception& e) {
    platform::Report(platform::ReportLevel::Error, "config: cannot %s: %s", what, e.errorMessage());
    const int code = e.errorCode() & 0xff;
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) cacheDamaged_ = true;
}

void TCfgMgr::OpenDatabase() {
    int debug = 0;
    const bool debugMode = GetCfgSetting("debug", &debug) && debug != 0;
    std::lock_guard<std::mutex> g(dbLock_);
    dbPath_ = ProgramFile(debugMode ? "sysdbg.db" : "syscfg.db");
    const int attributes = AccessFile(dbPath_.c_str());
    savedAttributes_ = attributes == -1 ? 0 : static_cast<DWORD>(attributes);
    try {
        db_.open(dbPath_.c_str());
    } catch (const CppSQLite3Exception& e) {
        // Without the cache the store still serves what this run's refresh brings.
        ReadFailed("open the value cache", e);
        return;
    }
    try {
        // Damage in pages no read below touches shows here.
        CppSQLite3Query check = db_.execQuery("PRAGMA quick_check;");
        if (check.eof() || std::strcmp(check.getStringField(0), "ok") != 0) {
            platform::Report(platform::ReportLevel::Error, "config: the value cache is damaged: %s",
                             check.eof() ? "no answer" : check.getStringField(0));
            cacheDamaged_ = true;
        }
    } catch (const CppSQLite3Exception& e) {
        ReadFailed("check the value cache", e);
    }
}

void TCfgMgr::SetAsideCache() {
    {
        std::lock_guard<std::mutex> g(paramLock_);
        params_.clear();  // no stamp: the refresh fetches the values again
    }
    {
        std::lock_guard<std::mutex> g(valueLock_);
        values_.clear();
    }
    std::lock_guard<std::mutex> g(dbLock_);
    if (db_.isOpen()) db_.close();
    const std::string native = platform::ToNativePath(dbPath_.c_str());
    struct stat st {};
    // Only a file can be set aside; without one the store serves what this run's refresh brings.
    if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    if (savedAttributes_ != 0) {
        ReleaseFile(dbPath_.c_str(), static_cast<int>(savedAttributes_));
        savedAttributes_ = 0;
    }
    // Kept for a look at what went wrong; its journal goes with it, so that it is never replayed
    // into the new cache.
    const std::string aside = native + kSetAsideSuffix;
    if (std::rename(native.c_str(), aside.c_str()) != 0) {
        platform::Report(platform::ReportLevel::Error, "config: cannot set the damaged value cache aside");
        return;
    }
    for (const char* sidecar : {"-journal", "-wal", "-shm"}) std::rename((native + sidecar).c_str(), (aside + sidecar).c_str());
    platform::Report(platform::ReportLevel::Warning, "config: the value cache could not be read; set aside as %s%s",
                     dbPath_.c_str(), kSetAsideSuffix);
    try {
        db_.open(dbPath_.c_str());
    } catch (const CppSQLite3Exception& e) {
        platform::Report(platform::ReportLevel::Error, "config: cannot open the value cache: %s", e.errorMessage());
    }
}

void TCfgMgr::LoadParams() {
    std::map<std::string, tagCFG_PARAM> params;
    {
        std::lock_guard<std::mutex> g(dbLock_);
        if (!db_.isOpen() || cacheDamaged_) return;
        try {
            if (db_.tableExists("param")) {
                CppSQLite3Query q = db_.execQuery("SELECT name, data, value FROM param;");
                for (; !q.eof(); q.nextRow()) {
                    const char* name = q.getStringField(0);
                    if (!*name) continue;
                    tagCFG_PARAM record{};
                    CopyCut(record.name, name);
                    CopyCut(record.data, q.getStringField(1));
                    record.value = LeadingNumber(q.getStringField(2));
                    params.emplace(record.name, record);
                }
            }
        } catch (const CppSQLite3Exception& e) {
            ReadFailed("read the parameters", e);
            return;
        }
    }
    std::lock_guard<std::mutex> g(paramLock_);
    params_.swap(params);
}

void TCfgMgr::LoadValues() {
    std::map<std::string, std::string> values;
    {
        std::lock_guard<std::mutex> g(dbLock_);
        if (!db_.isOpen() || cacheDamaged_) return;
        try {
            if (db_.tableExists("config")) {
                CppSQLite3Query q = db_.execQuery("SELECT cfgname, cfgvalue FROM config;");
                for (; !q.eof(); q.nextRow()) {
                    const char* name = q.getStringField(0);
                    if (!*name) continue;
                    values.emplace(LowerName(name), q.getStringField(1));
                }
            }
        } catch (const CppSQLite3Exception& e) {
            ReadFailed("read the cached values", e);
            return;
        }
    }
    std::lock_guard<std::mutex> g(valueLock_);
    values_.swap(values);
}

// ---- shutdown ----------------------------------------------------------------------------

int TCfgMgr::UnInitCfg() {
    std::lock_guard<std::mutex> life(lifeLock_);
    if (worker_.joinable()) {
        PostThreadMessage(workerId_, WM_COMMAND, TCMD_QUIT, 0);
        worker_.join();
        workerId_ = 0;
    }
    StopDownloads();
    CloseDatabase();
    return 1;
}

void TCfgMgr::StopDownloads() {
    // Taken out under the lock, stopped outside it: unadvising waits for a delivery in
    // progress, and that delivery may be waiting for this lock in OnMessage.
    std::map<THttpDownload*, Pending> stopping;
    {
        std::lock_guard<std::mutex> g(pendingLock_);
        stopping.swap(pending_);
    }
    for (auto& [download, entry] : stopping) {
        download->Unadvise(this);
        download->Stop();
    }
    FreeFinished();
}

void TCfgMgr::FreeFinished() {
    // Outside the lock: a download's destruction waits for a delivery in progress.
    std::vector<std::unique_ptr<THttpDownload>> done;
    {
        std::lock_guard<std::mutex> g(pendingLock_);
        done.swap(finished_);
    }
}

void TCfgMgr::CloseDatabase() {
    std::lock_guard<std::mutex> g(dbLock_);
    if (db_.isOpen()) db_.close();
    if (savedAttributes_ != 0) {
        ReleaseFile(dbPath_.c_str(), static_cast<int>(savedAttributes_));
        savedAttributes_ = 0;
    }
}

// ---- reads and the settings file -----------------------------------------------------------

int TCfgMgr::GetCfg(const char* name, char* buffer, int size) {
    if (!name || !buffer || size <= 0) return 0;
    const std::string key = LowerName(name);
    std::lock_guard<std::mutex> g(valueLock_);
    auto it = values_.find(key);
    if (it == values_.end() || it->second.size() >= static_cast<size_t>(size)) return 0;
    std::memcpy(buffer, it->second.c_str(), it->second.size() + 1);
    return 1;
}

int TCfgMgr::GetCfgInt(const char* name, int* value) {
    if (!name) return 0;
    const std::string key = LowerName(name);
    std::lock_guard<std::mutex> g(valueLock_);
    auto it = values_.find(key);
    if (it == values_.end()) return 0;
    if (value) *value = LeadingNumber(it->second.c_str());
    return 1;
}

int TCfgMgr::GetCfgSetting(const char* name, int* value) {
    if (!name) return 0;
    const std::string key = LowerName(name);
    std::lock_guard<std::mutex> g(settingLock_);
    auto it = settings_.find(key);
    if (it == settings_.end()) return 0;
    if (value) *value = LeadingNumber(it->second.c_str());
    return 1;
}

int TCfgMgr::SetCfgSetting(const char* name, int value) {
    if (!name || !*name) return 0;
    int current = 0;
    if (GetCfgSetting(name, &current) && current == value) return 1;

    std::lock_guard<std::mutex> file(fileLock_);
    const std::string path = ProgramFile(kSettingsFile);
    // The setting goes under <param>; false when the name cannot be an element name.
    const auto setIn = [name, value](CMarkup& doc) {
        doc.ResetPos();
        if (!doc.FindChildElem("param") && !doc.AddChildElem("param")) return false;
        return MkSetInt(&doc, name, value) != 0;
    };
    CMarkup doc;
    bool saved = false;
    const bool loaded = doc.Load(path.c_str());
    if (loaded || !PathFileExistsA(path.c_str()) || platform::FileSize(path.c_str()) == 0) {
        if (!loaded) InitMk(&doc);
        if (!setIn(doc)) return 0;
        saved = doc.Save(path.c_str());
        if (!saved && PathFileExistsA(path.c_str())) {
            const int attributes = AccessFile(path.c_str());
            saved = doc.Save(path.c_str());
            ReleaseFile(path.c_str(), attributes);
        }
    } else {
        // A file that does not load still holds settings, the configuration host among them,
        // that a new file would lose: it stays as it is. Only a missing or empty one is made.
        const CString why = doc.GetError();
        InitMk(&doc);
        if (!setIn(doc)) return 0;
        platform::Report(platform::ReportLevel::Error, "config: %s does not load (%s); %s is not written", kSettingsFile,
                         why.GetString(), name);
    }

    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    {
        std::lock_guard<std::mutex> g(settingLock_);
        settings_[name] = text;
    }
    return saved ? 1 : 0;
}

// ---- the refresh worker ------------------------------------------------------------------

bool TCfgMgr::PostToWorker(UINT message, int stamp) {
    const DWORD id = workerId_;
    return id != 0 && PostThreadMessage(id, message, StampParam(stamp), 0);
}

std::string TCfgMgr::RequestHost() {
    int debug = 0;
    const bool debugMode = GetCfgSetting("debug", &debug) && debug != 0;
    std::lock_guard<std::mutex> g(settingLock_);
    if (debugMode && !debugHost_.empty()) return debugHost_;
    return host_;
}

void TCfgMgr::WorkerLoop() {
    MSG msg;
    while (GetMessage(&msg, nullptr, 0, 0)) {
        if (msg.message <= WM_USER) {
            if (msg.message == WM_COMMAND && msg.wParam == TCMD_QUIT) break;
            DispatchMessage(&msg);
            continue;
        }
        const int stamp = StampOf(msg.wParam);
        switch (msg.message) {
            case TCFG_CHECKTIME:
            case TCFG_CHECKTIME_INIT: {
                int stored = -1;
                bool sameHost = true;
                const std::string host = CutHost(RequestHost());
                {
                    std::lock_guard<std::mutex> g(paramLock_);
                    auto it = params_.find(kStampParam);
                    if (it != params_.end()) stored = it->second.value;
                    // Another service numbers its values on its own: an equal stamp from it
                    // says nothing about the cached addresses. A cache that never recorded
                    // its host is taken as it was before.
                    auto at = params_.find(kHostParam);
                    if (at != params_.end()) sameHost = host == at->second.data;
                }
                StartRequest(kStampRequest, stored, sameHost, "/reqcfgtime.php");
                break;
            }
            case TCFG_REQLIST:
                StartRequest(kListRequest, stamp, true, "/reqcfg.php");
                break;
            case TCFG_SAVELIST:
                // A stamp stored over values that did not reach the cache would hide them from
                // the next start, so the stamp follows only a complete write.
                refresh_ = WriteValues() && StoreStamp(stamp) ? CfgRefresh::kValuesStored : CfgRefresh::kFailed;
                break;
            case TCFG_SAVESTAMP:
                refresh_ = StoreStamp(stamp) ? CfgRefresh::kStampStored : CfgRefresh::kFailed;
                break;
            case TCFG_RELEASE:
                FreeFinished();
                break;
            default:
                break;
        }
    }
}

void TCfgMgr::StartRequest(int kind, int number, bool sameHost, const char* page) {
    const std::string host = RequestHost();
    if (host.empty()) {
        platform::Report(platform::ReportLevel::Warning, "config: no configuration host in %s", kSettingsFile);
        refresh_ = CfgRefresh::kFailed;
        return;
    }
    // Plain HTTP: the service speaks nothing else.
    const std::string url = "http://" + host + page;
    auto download = std::make_unique<THttpDownload>();
    THttpDownload* key = download.get();
    {
        std::lock_guard<std::mutex> g(pendingLock_);
        pending_.emplace(key, Pending{std::move(download), kind, number, sameHost});
    }
    key->Advise(this);
    key->Download(url.c_str(), nullptr, nullptr, kRequestRetries);
}

int TCfgMgr::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* /*sender*/) {
    if (message != TMSG_HTTP_COMPLETE) return 0;
    auto* download = reinterpret_cast<THttpDownload*>(lParam);
    std::lock_guard<std::mutex> g(pendingLock_);
    auto it = pending_.find(download);
    if (it == pending_.end()) return 0;

    const bool ok = wParam == 1;
    const Pending& entry = it->second;
    if (!ok) {
        refresh_ = CfgRefresh::kFailed;
    } else if (entry.kind == kStampRequest) {
        const int stamp = LeadingNumber(download->Body().c_str());
        if (entry.sameHost && stamp == entry.number) {
            refresh_ = CfgRefresh::kCurrent;
        } else if (!PostToWorker(TCFG_REQLIST, stamp)) {
            refresh_ = CfgRefresh::kFailed;
        }
    } else {
        ReadList(download->Body(), entry.number);
    }

    download->Unadvise(this);
    // Freed on the worker thread, which may still be inside this download's Download(): an
    // answer can be delivered before that call returns.
    finished_.push_back(std::move(it->second.download));
    pending_.erase(it);
    PostToWorker(TCFG_RELEASE, 0);  // if the worker has ended, UnInitCfg frees it
    return 0;
}

void TCfgMgr::ReadList(const std::string& body, int stamp) {
    CString text;
    TUtf82Str(text, body.c_str());
    CMarkup doc;
    if (!doc.SetDoc(text.GetString()) || !doc.FindElem()) {
        refresh_ = CfgRefresh::kFailed;
        return;
    }
    std::map<std::string, std::string> fresh;
    doc.IntoElem();
    while (doc.FindElem()) {
        const CString name = doc.GetAttrib("cfgname");
        if (name.IsEmpty()) continue;
        fresh.emplace(LowerName(name.GetString()), doc.GetAttrib("cfgvalue").GetString());
    }

    bool changed = false;
    {
        std::lock_guard<std::mutex> g(valueLock_);
        if (fresh != values_) {
            values_.swap(fresh);
            changed = true;
        }
    }
    if (!PostToWorker(changed ? TCFG_SAVELIST : TCFG_SAVESTAMP, stamp)) refresh_ = CfgRefresh::kFailed;
}

bool TCfgMgr::WriteValues() {
    std::map<std::string, std::string> values;
    {
        std::lock_guard<std::mutex> g(valueLock_);
        values = values_;
    }
    std::lock_guard<std::mutex> g(dbLock_);
    if (!db_.isOpen()) return false;
    bool inTransaction = false;
    try {
        if (!db_.tableExists("config"))
            db_.execDML("CREATE TABLE config(cfgname text, isattach integer, cfgvalue text, cfgdesc text, remarks text)");
        db_.execDML("BEGIN TRANSACTION;");
        inTransaction = true;
        db_.execDML("DELETE FROM config;");
        // The service's names and values are data, never statement text.
        CppSQLite3Statement insert = db_.compileStatement("INSERT INTO config(cfgname, cfgvalue) VALUES(?, ?);");
        for (const auto& [name, value] : values) {
            insert.bind(1, name.c_str());
            insert.bind(2, value.c_str());
            insert.execDML();
        }
        insert.finalize();
        db_.execDML("COMMIT TRANSACTION;");
        return true;
    } catch (const CppSQLite3Exception& e) {
        platform::Report(platform::ReportLevel::Error, "config: cannot write the values: %s", e.errorMessage());
        if (inTransaction) {
            try {
                db_.execDML("ROLLBACK TRANSACTION;");
            } catch (const CppSQLite3Exception&) {
                // The failed statement may have ended the transaction already.
            }
        }
        return false;
    }
}

bool TCfgMgr::StoreStamp(int stamp) {
    const std::string host = CutHost(RequestHost());
    {
        std::lock_guard<std::mutex> g(paramLock_);
        auto it = params_.find(kStampParam);
        auto at = params_.find(kHostParam);
        if (it != params_.end() && it->second.value == stamp && at != params_.end() && host == at->second.data)
            return true;
        tagCFG_PARAM& record = params_[kStampParam];
        CopyCut(record.name, kStampParam);
        record.value = stamp;
        tagCFG_PARAM& from = params_[kHostParam];
        CopyCut(from.name, kHostParam);
        CopyCut(from.data, host.c_str());
    }
    std::lock_guard<std::mutex> g(dbLock_);
    if (!db_.isOpen()) return false;
    try {
        if (!db_.tableExists("param"))
            db_.execDML("CREATE TABLE param(name text, data text, value integer, remarks text)");
        // The stamp and the host it came from change together.
        db_.execDML("BEGIN TRANSACTION;");
        try {
            const std::pair<const char*, const char*> rows[] = {{kStampParam, ""}, {kHostParam, host.c_str()}};
            for (const auto& [name, data] : rows) {
                CppSQLite3Statement find = db_.compileStatement("SELECT * FROM param WHERE name = ?;");
                find.bind(1, name);
                bool exists = false;
                {
                    CppSQLite3Query q = find.execQuery();
                    exists = !q.eof();
                }
                find.finalize();
                const bool isStamp = std::strcmp(name, kStampParam) == 0;
                CppSQLite3Statement write = db_.compileStatement(
                    isStamp ? (exists ? "UPDATE param SET value = ? WHERE name = ?;" : "INSERT INTO param(value, name) VALUES(?, ?);")
                            : (exists ? "UPDATE param SET data = ? WHERE name = ?;" : "INSERT INTO param(data, name) VALUES(?, ?);"));
                if (isStamp)
                    write.bind(1, stamp);
                else
                    write.bind(1, data);
                write.bind(2, name);
                write.execDML();
            }
            db_.execDML("COMMIT TRANSACTION;");
        } catch (const CppSQLite3Exception&) {
            try {
                db_.execDML("ROLLBACK TRANSACTION;");
            } catch (const CppSQLite3Exception&) {
                // The failed statement may have ended the transaction already.
            }
            throw;
        }
        return true;
    } catch (const CppSQLite3Exception& e) {
        platform::Report(platform::ReportLevel::Error, "config: cannot store the stamp: %s", e.errorMessage());
        return false;
    }
}

}  // namespace corekit
