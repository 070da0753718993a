// What a website diagnosis reads besides the service's one-key query and the web search: the
// toolbar PageRank query and the user's own web sites (a home page and its robots.txt).
// Sites /home/1, /home/2 and /home/3 stand for three users' sites: 1 and 2 have a robots.txt
// (1 names a sitemap, 2 does not), 3 has none. The home pages are code page 936, declared so.
// Site /home/4 is the demo of a whole diagnosis (its one-key answers are the product service's):
// no robots.txt, and a home page whose keywords are 12.34 % of its text.
// The one-key query looks at a site on loopback it is asked about as the real service looks at
// any: a site that gives no whole answer is one the service knows nothing of.
#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>

#include "outside/services/product_internal.h"
#include "outside/services/server.h"
#include "platform/net/http_client.h"
#include "platform/net/posix_io.h"

namespace services::product {

namespace {

std::string HomePage(const std::string& n) {
    return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
           "<title>华信电子 - 贴片电容</title>"
           "<meta name=\"keywords\" content=\"贴片电容,电阻,电子元件\">"
           "<meta name=\"description\" content=\"华信电子,贴片电容厂家\"></head><body>"
           "<p>深圳华信电子有限公司，专业生产贴片电容、电阻。</p>"
           "<a href=\"/home/" + n + "/about.html\">关于我们</a>"
           "<a href=\"http://www.example.cn/\">友情链接</a>"
           "<a href=\"news.html\">新闻</a></body></html>";
}

// 1,000 bytes of keywords over 8,099 of text: a density of 1234 (12.34 %); the engine reads
// a first keyword of 1,024 bytes or more as none.
std::string DemoHomePage() {
    return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
           "<title>demo</title><meta name=\"keywords\" content=\"" + std::string(1000, 'k') +
           "\"></head><body><p>" + std::string(8099, 'b') + "</p></body></html>";
}

constexpr int64_t kProbeKeptSeconds = 60;
// Sites whose look an account keeps: past it the account's oldest looks go.
constexpr int64_t kProbesPerAccount = 256;

// What one look at a site may take. The reply's head is read within its bounds and the body
// only counted, so what a site sends is never kept beyond one head; the whole look, redirects
// included, has one deadline.
struct FetchLimits {
    int connectMs = 2000;
    int readMs = 3000;         // silence between two reads
    int wholeMs = 10000;       // the whole look
    size_t headBytes = 16384;  // one reply's status line and header lines
    size_t headLines = 100;
    size_t bytes = 16u << 20;  // read in all; a 2xx body this long has answered
    int hops = 5;              // redirects followed; more is a loop, no answer
};

// Where the look connects: a plain http address on this machine's loopback.
struct Target {
    uint32_t address = 0;  // host byte order
    int port = 80;
    std::string host;      // as written, for the Host line
    std::string path;      // "/" at least, without a fragment
};

// "localhost" or a numeric 127.x.y.z, with a port of digits or none: the sites the stand-in
// plays and the tests' sites live there. Names are never looked up, so no host off loopback is
// reached however it is written, and no lookup waits.
bool LoopbackHost(const std::string& hostPort, Target& target) {
    std::string host = hostPort;
    target.port = 80;
    if (const size_t colon = hostPort.rfind(':'); colon != std::string::npos) {
        const std::string port = hostPort.substr(colon + 1);
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return false;
        target.port = std::atoi(port.c_str());
        if (target.port < 1 || target.port > 65535) return false;
        host = hostPort.substr(0, colon);
    }
    std::string lower = host;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    in_addr address{};
    if (lower == "localhost") {
        target.address = platform::net::kLoopbackAddress;
    } else if (inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127) {
        target.address = ntohl(address.s_addr);
    } else {
        return false;
    }
    target.host = hostPort;
    return true;
}

// A site text as the diagnosis names it (scheme optional) or an absolute redirect: false for
// anything but a plain http address on loopback.
bool SplitSite(const std::string& site, Target& target) {
    std::string rest = site;
    std::string lower = site.substr(0, 8);
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (lower.rfind("https://", 0) == 0) return false;
    if (lower.rfind("http://", 0) == 0) rest = site.substr(7);
    const size_t end = rest.find_first_of("/?#");
    const std::string host = rest.substr(0, end);
    if (host.empty()) return false;
    for (unsigned char ch : host)
        if (ch <= ' ' || ch >= 0x7F || ch == '@' || ch == '\\') return false;
    if (!LoopbackHost(host, target)) return false;
    target.path = end == std::string::npos ? "/" : rest.substr(end);
    if (target.path[0] != '/') target.path = "/" + target.path;
    const size_t fragment = target.path.find('#');
    if (fragment != std::string::npos) target.path.resize(fragment);
    return true;
}

// Where a redirect from `from` leads, under the same rule as the first address: false for a
// host off loopback, another scheme or an empty location.
bool Redirected(const Target& from, std::string location, Target& to) {
    while (!location.empty() && (location.front() == ' ' || location.front() == '\t')) location.erase(0, 1);
    if (location.empty()) return false;
    if (location.rfind("//", 0) == 0) return SplitSite("http:" + location, to);
    const size_t scheme = location.find(':');
    if (scheme != std::string::npos && location.find_first_of("/?#") > scheme) {
        std::string lower = location.substr(0, scheme);
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return lower == "http" && SplitSite(location, to);
    }
    to = from;
    const std::string base = from.path.substr(0, from.path.find('?'));
    if (location[0] == '/') to.path = location;
    else if (location[0] == '?') to.path = base + location;
    else to.path = base.substr(0, base.rfind('/') + 1) + location;
    const size_t fragment = to.path.find('#');
    if (fragment != std::string::npos) to.path.resize(fragment);
    return true;
}

// A whole 2xx reply within the limits, each redirect followed only where the first address's
// rule allows (a loop is no answer). Every hop is asked of the address itself, never of a name
// to look up; the Host line names the site as it was written.
bool SiteAnswers(const std::string& site, const FetchLimits& limits) {
    Target target;
    if (!SplitSite(site, target)) return true;  // not one the stand-in looks at
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.wholeMs);
    uint64_t bytes = 0;  // body bytes of the hops before this one
    for (int hop = 0; hop <= limits.hops; ++hop) {
        const long left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return false;
        const uint32_t a = target.address;
        platform::net::HttpRequest request;
        request.url = "http://" + std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." +
                      std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF) + ":" +
                      std::to_string(target.port) + target.path;
        request.headers = {"Host: " + target.host};
        request.followRedirects = false;
        request.connectTimeoutMs = std::min<long>(limits.connectMs, left);
        request.readTimeoutMs = limits.readMs;
        request.stallTimeoutSec = limits.wholeMs / 1000 + 1;  // the deadline comes first
        request.maxHeaderBytes = limits.headBytes;
        request.maxHeaderLines = limits.headLines;
        uint64_t received = 0;
        request.progress = [&](uint64_t got, uint64_t) { received = got; };
        request.cancelled = [&] {
            return std::chrono::steady_clock::now() >= deadline || bytes + received >= limits.bytes;
        };
        platform::net::HttpResponse response;
        std::string body;  // only counted
        int error = 0;
        if (!platform::net::HttpTransfer::Perform(request, &response, &body, 0, &error)) return false;
        bytes += received;
        if (response.status >= 300 && response.status < 400) {
            Target next;
            const std::string location = response.Header("Location");
            if (location.empty() || !Redirected(target, location, next)) return false;
            target = std::move(next);
            continue;
        }
        if (response.status < 200 || response.status >= 300) return false;
        if (bytes >= limits.bytes) return true;  // a page that long has answered
        return error == 0 && (!response.hasContentLength || received >= response.contentLength);
    }
    return false;  // a loop, or more redirects than a site needs
}

void EnsureProbeTable(sqlite3* db) {
    sqlite3_exec(db,
                 "CREATE TABLE IF NOT EXISTS ps_site_probes(site TEXT PRIMARY KEY, answers INTEGER, at INTEGER, "
                 "user INTEGER NOT NULL DEFAULT 0)",
                 nullptr, nullptr, nullptr);
    // A table of an earlier layout: its looks belong to nobody.
    if (ScalarInt(db, "SELECT COUNT(*) FROM pragma_table_info('ps_site_probes') WHERE name = 'user'") == 0)
        sqlite3_exec(db, "ALTER TABLE ps_site_probes ADD COLUMN user INTEGER NOT NULL DEFAULT 0", nullptr, nullptr,
                     nullptr);
}

// One of an account's places for fetches at once, for as long as it lives; none past its share.
class FetchPlace {
public:
    FetchPlace(SiteFetches& fetches, int user) : fetches_(fetches), user_(user), held_(fetches.Begin(user)) {}
    ~FetchPlace() {
        if (held_) fetches_.End(user_);
    }
    FetchPlace(const FetchPlace&) = delete;
    FetchPlace& operator=(const FetchPlace&) = delete;
    explicit operator bool() const { return held_; }

private:
    SiteFetches& fetches_;
    int user_;
    bool held_;
};

}  // namespace

bool SiteFetches::Begin(int user) {
    std::lock_guard<std::mutex> g(lock_);
    int& running = running_[user];
    if (running >= kPerAccount) return false;
    ++running;
    return true;
}

void SiteFetches::End(int user) {
    std::lock_guard<std::mutex> g(lock_);
    if (--running_[user] <= 0) running_.erase(user);
}

namespace {

// The look at `site` the one-key query and the toolbar query share, unless one no older than
// kProbeKeptSeconds is kept; false when it could not be made now (the account's share taken,
// no worker to stand aside). Without `fetches` (the toolbar query, no account) no share applies.
bool LookAtSite(Server& server, SiteFetches* fetches, int user, const std::string& site) {
    if (site.empty()) return true;
    Target target;
    if (!SplitSite(site, target)) return true;  // not one the stand-in looks at
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    FetchLimits limits;
    {
        std::lock_guard<std::mutex> g(server.StateMutex());
        bool fresh = false;
        Exec(server.State(), "SELECT at FROM ps_site_probes WHERE site = ?", {site},
             [&](const Row& r) { fresh = now - r.Int(0) < kProbeKeptSeconds && r.Int(0) <= now; });
        if (fresh) return true;
        limits.wholeMs = static_cast<int>(std::clamp<int64_t>(LeadingInt(Setting(server.State(), "site_fetch_ms"), limits.wholeMs), 1, 600000));
        limits.readMs = static_cast<int>(std::clamp<int64_t>(LeadingInt(Setting(server.State(), "site_read_ms"), limits.readMs), 1, 600000));
    }
    // The fetch holds none of the account's turns and no worker: a slow site keeps its own
    // request waiting, and the account's further looks past its share are answered busy.
    std::optional<FetchPlace> place;
    if (fetches) {
        place.emplace(*fetches, user);
        if (!*place) return false;
    }
    const HttpHost::Aside aside(server.Http());
    if (!aside.Stood()) return false;
    const bool answers = SiteAnswers(site, limits);
    std::lock_guard<std::mutex> g(server.StateMutex());
    Exec(server.State(), "INSERT OR REPLACE INTO ps_site_probes(site, answers, at, user) VALUES(?, ?, ?, ?)",
         {site, int64_t{answers ? 1 : 0}, now, int64_t{user}});
    Exec(server.State(),
         "DELETE FROM ps_site_probes WHERE user = ?1 AND site NOT IN (SELECT site FROM ps_site_probes WHERE user = ?1 "
         "ORDER BY at DESC, rowid DESC LIMIT ?2)",
         {int64_t{user}, kProbesPerAccount});
    return true;
}

}  // namespace

bool ProbeDiagnosedSite(Server& server, SiteFetches& fetches, int user, const Form& query) {
    return LookAtSite(server, &fetches, user, Get(query, "site"));
}

bool DiagnosedSiteAnswers(sqlite3* db, const std::string& site) {
    bool answers = true;
    Exec(db, "SELECT answers FROM ps_site_probes WHERE site = ?", {site}, [&](const Row& r) { answers = r.Int(0) != 0; });
    return answers;
}

void InstallDiagnosisPages(Server& server) {
    {
        std::lock_guard<std::mutex> g(server.StateMutex());
        EnsureProbeTable(server.State());
    }
    auto& http = server.Http();
    // "Rank_1:1:<rank>" for any check code: the site's rank as SetSiteRank gave it, else 5 (0
    // for a site on loopback that gives no answer, by the look the one-key query shares).
    http.Get("/tbr", [&server](const httplib::Request& req, httplib::Response& res) {
        std::string site = req.has_param("q") ? req.get_param_value("q") : std::string();
        if (site.rfind("info:", 0) == 0) site = site.substr(5);
        int rank = 5;
        {
            std::lock_guard<std::mutex> g(server.StateMutex());
            rank = SiteRank(server.State(), site, 4, -1);
        }
        if (rank < 0) {
            // Looked at as the one-key query looks: the rank of a site that gives no answer must
            // not depend on whether a one-key query about it came first (the platform manager
            // asks both at once, and a list shown again turned 5 into 0 with nothing changed).
            LookAtSite(server, nullptr, 0, site);
            std::lock_guard<std::mutex> g(server.StateMutex());
            // A site that gave no answer has no rank: the value for none.
            rank = DiagnosedSiteAnswers(server.State(), site) ? 5 : 0;
        }
        res.set_content("Rank_1:1:" + std::to_string(rank), "text/plain");
    });
    http.Get(R"(/home/([123]))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(HomePage(req.matches[1].str()), "text/html; charset=gb2312");
    });
    http.Get("/home/4", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(DemoHomePage(), "text/html; charset=gb2312");
    });
    http.Get(R"(/home/([12])/robots\.txt)", [](const httplib::Request& req, httplib::Response& res) {
        std::string text = "User-agent: *\r\nDisallow: /admin/\r\n";
        if (req.matches[1].str() == "1") text += "Sitemap: /home/1/sitemap.xml\r\n";
        res.set_content(text, "text/plain");
    });
}

}  // namespace services::product
