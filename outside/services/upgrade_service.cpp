/*
 * Serves a scriptable upgrade endpoint over the server's HTTP routes and lets callers set what it
 * answers. Each Server has one UpgradeState in a process-wide registry; the route handlers and the
 * public functions all reach it through StateOf and then work under its own mutex. The setters
 * change that state, the handlers turn it into replies and count requests, and the two query
 * functions read the counts back. InstallUpgradeService must run before the setters, since it
 * replaces the state. ZipBytes and DemoUpgradePackage stand apart and only build package data.
 */
#include "outside/services/upgrade_service.h"

#include <httplib.h>
#include <minizip/zip.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "corekit/markup.h"
#include "corekit/md5.h"
#include "outside/services/server.h"

namespace services {

namespace {

// Cannot collide with a real package's count, because the route needs at least one character after
// this prefix.
constexpr const char* kUnknownPackage = "/upgrade/";

// The mutex guards all the other fields; handlers hold it for the whole answer.
struct UpgradeState {
    std::mutex mutex;
    std::vector<UpgradePackage> packages;
    // A set reply wins over the packages even when its text is empty; only nullopt lets the
    // packages answer.
    std::optional<std::string> reply;
    std::string installer = "#!/bin/sh\ntouch \"$(dirname \"$0\")/installer-ran\"\n";
    std::string installerMd5;  // empty: the installer's own
    bool installerMd5Published = true;
    int failDownloads = 0;
    std::map<std::string, int> hits;
    int lastBaseline = 0;
    std::string publicUrl;  // empty: the server's own
};

std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}
std::map<Server*, std::shared_ptr<UpgradeState>>& Registry() {
    static std::map<Server*, std::shared_ptr<UpgradeState>> states;
    return states;
}

// The registry lock covers only the lookup and is released before the caller takes the state's
// mutex, so the two are not held together. The shared pointer keeps a state alive for a request
// still using it when a reinstall replaces the slot.
std::shared_ptr<UpgradeState> StateOf(Server& server) {
    std::lock_guard<std::mutex> g(RegistryMutex());
    auto& slot = Registry()[&server];
    if (!slot) slot = std::make_shared<UpgradeState>();
    return slot;
}

std::string Md5Of(const std::string& bytes) {
    char digest[33] = {};
    corekit::CMd5Gen::Gen(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<int>(bytes.size()), digest);
    return digest;
}

std::string Attr(const std::string& text) { return corekit::CMarkup::EscapeText(text.c_str(), true).GetString(); }

// A download answered whole, or 503 while a fault is set.
void ServeFile(UpgradeState& state, const std::string& path, const std::string* bytes, httplib::Response& res) {
    // Counted before the outcome is known, so 503 and 404 answers count as requests too.
    ++state.hits[path];
    // Checked before the missing-file case, so a request for an unknown name also uses up one of
    // the set failures.
    if (state.failDownloads > 0) {
        --state.failDownloads;
        res.status = 503;
        return;
    }
    if (!bytes) {
        res.status = 404;
        return;
    }
    res.set_content(*bytes, "application/octet-stream");
}

}  // namespace

void InstallUpgradeService(Server& server) {
    {
        std::lock_guard<std::mutex> g(RegistryMutex());
        Registry()[&server] = std::make_shared<UpgradeState>();  // a restart begins afresh
    }
    server.Http().Get("/requpgradeinfo.php", [&server](const httplib::Request& req, httplib::Response& res) {
        auto state = StateOf(server);
        std::lock_guard<std::mutex> g(state->mutex);
        ++state->hits["/requpgradeinfo.php"];
        // A missing or non-numeric baseline reads as 0.
        const int baseline = req.has_param("baseline") ? std::atoi(req.get_param_value("baseline").c_str()) : 0;
        state->lastBaseline = baseline;
        if (state->reply) {
            res.set_content(*state->reply, "text/plain");
            return;
        }
        std::string body;
        const std::string base = state->publicUrl.empty() ? server.BaseUrl() : state->publicUrl;
        int id = 0;
        for (const UpgradePackage& p : state->packages) {
            // Numbered before the filter, so an id is the package's place in the whole list: with
            // package baselines 1 and 3, a client at 2 is offered only the second, still as id 2.
            ++id;
            if (baseline > p.baseline) continue;
            // The URL is put together per request, so a changed public address also applies to
            // packages added earlier.
            body += "<info id=\"" + std::to_string(id) + "\" url=\"" + Attr(base + "/upgrade/" + p.fileName) +
                    "\" ver=\"" + Attr(p.ver) + "\" md5=\"" + (p.md5.empty() ? Md5Of(p.bytes) : Attr(p.md5)) +
                    "\" udesc=\"" + Attr(p.udesc) + "\" addtime=\"" + std::to_string(p.addtime) + "\" subver=\"" +
                    std::to_string(p.subver) + "\"/>";
        }
        res.set_content(body.empty() ? std::string("-1") : "<?xml version=\"1.0\" encoding=\"UTF-8\"?><upgrade>" + body + "</upgrade>",
                        "text/xml");
    });
    server.Http().Get(R"(/upgrade/([^/]+))", [&server](const httplib::Request& req, httplib::Response& res) {
        auto state = StateOf(server);
        std::lock_guard<std::mutex> g(state->mutex);
        const std::string name = req.matches[1];
        const std::string* bytes = nullptr;
        // No early exit: of several packages with one file name, the last added is served. The
        // pointer into the list stays valid because the mutex is held until the answer is filled
        // in.
        for (const UpgradePackage& p : state->packages)
            if (p.fileName == name) bytes = &p.bytes;
        // Names asked for without a package share one count: anyone may ask for any name.
        ServeFile(*state, bytes ? "/upgrade/" + name : std::string(kUnknownPackage), bytes, res);
    });
    server.Http().Get("/download/LMRSetup.exe", [&server](const httplib::Request&, httplib::Response& res) {
        auto state = StateOf(server);
        std::lock_guard<std::mutex> g(state->mutex);
        ServeFile(*state, "/download/LMRSetup.exe", &state->installer, res);
    });
    // The installer's MD5 beside it, for the upgrader to check before it runs it.
    server.Http().Get("/download/LMRSetup.exe.md5", [&server](const httplib::Request&, httplib::Response& res) {
        auto state = StateOf(server);
        std::lock_guard<std::mutex> g(state->mutex);
        // Counted here rather than through ServeFile, so set download failures neither affect this
        // path nor are used up by it.
        ++state->hits["/download/LMRSetup.exe.md5"];
        if (!state->installerMd5Published) {
            res.status = 404;
            return;
        }
        res.set_content(state->installerMd5.empty() ? Md5Of(state->installer) : state->installerMd5, "text/plain");
    });
}

std::string ZipBytes(const std::vector<ZipMember>& members) {
    char path[] = "/tmp/services-zip-XXXXXX";
    const int fd = mkstemp(path);
    // Creates the file to claim a unique name; the descriptor is closed at once because minizip
    // opens the archive by path.
    if (fd < 0) return {};
    close(fd);
    std::string out;
    bool ok = false;
    if (zipFile zip = zipOpen64(path, APPEND_STATUS_CREATE)) {
        ok = true;
        for (const ZipMember& m : members) {
            zip_fileinfo info {};
            // The high 16 bits hold the Unix mode with its file type, a trailing slash marking a
            // directory: a file of mode 0644 becomes 0100644, stored as 0x81A40000.
            info.external_fa = static_cast<uLong>(m.mode | (!m.name.empty() && m.name.back() == '/' ? 040000 : 0100000)) << 16;
            // version made by: Unix (3) in the high byte, so that the mode bits are read back
            ok = ok && zipOpenNewFileInZip4_64(zip, m.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                               Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY,
                                               nullptr, 0, 3 << 8 | 20, 0, 0) == ZIP_OK;
            // After a first failure the short-circuit skips every later write, and the loop runs
            // out without effect.
            ok = ok && zipWriteInFileInZip(zip, m.bytes.data(), static_cast<unsigned>(m.bytes.size())) == ZIP_OK;
            ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
        }
        // zipClose stands first so that it runs even after a failed entry; it also writes the
        // central directory, so its own failure spoils the archive.
        ok = zipClose(zip, nullptr) == ZIP_OK && ok;
    }
    if (ok) {
        if (FILE* f = std::fopen(path, "rb")) {
            char buffer[8192];
            size_t n = 0;
            while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) out.append(buffer, n);
            std::fclose(f);
        }
    }
    unlink(path);
    return out;
}

UpgradePackage DemoUpgradePackage() {
    const std::string whatsnew =
        "Lumora 1.1\r\n- 群发帖子：站点脚本可以设置重试次数\r\n- 好友列表：离线消息按时间排序\r\n";
    // The MD5 is taken from the same string that is packed below, so the list and the file stay in
    // step when the text is edited.
    const std::string list = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lmr>\r\n<file><file_name>whatsnew.txt</file_name><md5>" +
                             Md5Of(whatsnew) + "</md5><desc>更新说明</desc></file>\r\n</lmr>\r\n";
    UpgradePackage p;
    p.fileName = "lmr_1.1_1.zip";
    p.bytes = ZipBytes({{"whatsnew.txt", whatsnew}, {"upgrade/listlocal.xml", list}});
    p.ver = "1.1";
    p.subver = 1;
    // Offered to clients at baseline 0 or 1, no longer at 2.
    p.baseline = 1;
    p.udesc = "Lumora 1.1：群发帖子的站点脚本可以设置重试次数，离线消息按时间排序。";
    p.addtime = 1798761600;
    return p;
}

void SetUpgradePublicUrl(Server& server, const std::string& baseUrl) {
    auto state = StateOf(server);
    std::lock_guard<std::mutex> g(state->mutex);
    state->publicUrl = baseUrl;
}

void AddUpgradePackage(Server& server, const UpgradePackage& package) {
    auto state = StateOf(server);
    std::lock_guard<std::mutex> g(state->mutex);
    state->packages.push_back(package);
}

void ClearUpgradePackages(Server& server) {
    auto state = StateOf(server);
    std::lock_guard<std::mutex> g(state->mutex);
    state->packages.clear();
}

void SetUpgradeReply(Server& server, std::optional<std::string> reply) {
    auto state = StateOf(server);
    std::lock_guard<std::mutex> g(state->mutex);
    state->reply = std::move(reply);
}

void SetUpgradeInstaller(Server& server, const std::string& bytes, const std::string& md5) {
    auto state = StateOf(server);
    std::lock_guard<std::mutex> g(state->mutex);
    state->installer = bytes;
    state->installerMd5 = md5;
}

void PublishUpgradeInstallerMd5(Server& server, bool published) {
    auto state = StateOf(server);
    std::lock_guard<std::mutex> g(state->mutex);
    state->installerMd5Published = published;
}

// Sets the remaining count rather than adding to it, so 0 ends a fault early.
void FailUpgradeDownloads(Server& server, int count) {
    auto state = StateOf(server);
    std::lock_guard<std::mutex> g(state->mutex);
    state->failDownloads = count;
}

int UpgradeRequestCount(Server& server, const std::string& path) {
    auto state = StateOf(server);
    std::lock_guard<std::mutex> g(state->mutex);
    // Looked up with find so that asking about a path adds no entry.
    auto it = state->hits.find(path);
    return it == state->hits.end() ? 0 : it->second;
}

// Returns 0 before any request as well as for a request without a baseline; the request count
// tells the two apart.
int LastUpgradeBaseline(Server& server) {
    auto state = StateOf(server);
    std::lock_guard<std::mutex> g(state->mutex);
    return state->lastBaseline;
}

}  // namespace services
