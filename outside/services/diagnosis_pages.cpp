// What a website diagnosis reads besides the service's one-key query and the web search: the
// toolbar PageRank query and the user's own web sites (a home page and its robots.txt).
// Sites /home/1, /home/2 and /home/3 stand for three users' sites: 1 and 2 have a robots.txt
// (1 names a sitemap, 2 does not), 3 has none. The home pages are code page 936, declared so.
// Site /home/4 is the demo of a whole diagnosis (its one-key answers are the product service's):
// no robots.txt, and a home page whose keywords are 12.34 % of its text.
// The one-key query looks at a site on loopback it is asked about as the real service looks at
// any: a site that gives no whole answer is one the service knows nothing of.
#include <cctype>
#include <ctime>
#include <mutex>
#include <string>

#include "outside/services/product_internal.h"
#include "outside/services/server.h"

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
constexpr size_t kProbeBodyBytes = 16u << 20;

// A host on this machine's loopback, where the sites the stand-in plays live. Other hosts are
// not looked at: the stand-in reaches out of loopback for nobody (and a name lookup could take
// any time).
bool LoopbackHost(const std::string& hostPort) {
    const std::string host = hostPort.substr(0, hostPort.rfind(':'));
    return host == "localhost" || host.rfind("127.", 0) == 0;
}

// "http://host:port" and the path of a site text as the diagnosis names it (scheme optional);
// false for anything but a plain http address on loopback.
bool SplitSite(const std::string& site, std::string& origin, std::string& path) {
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
    if (!LoopbackHost(host)) return false;
    origin = "http://" + host;
    path = end == std::string::npos ? "/" : rest.substr(end);
    if (path[0] != '/') path.insert(0, "/");
    const size_t fragment = path.find('#');
    if (fragment != std::string::npos) path.resize(fragment);
    return true;
}

// A whole 2xx reply within a few seconds, redirects followed (a loop is no answer).
bool SiteAnswers(const std::string& site) {
    std::string origin, path;
    if (!SplitSite(site, origin, path)) return true;  // not one the stand-in looks at
    httplib::Client client(origin);
    client.set_connection_timeout(2, 0);
    client.set_read_timeout(3, 0);
    client.set_write_timeout(2, 0);
    client.set_follow_location(true);
    size_t received = 0;
    const httplib::Result result = client.Get(path, [&](const char*, size_t n) {
        received += n;
        return received <= kProbeBodyBytes;
    });
    if (received > kProbeBodyBytes) return true;  // a page that long answered
    return result && result->status >= 200 && result->status < 300;
}

void EnsureProbeTable(sqlite3* db) {
    sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS ps_site_probes(site TEXT PRIMARY KEY, answers INTEGER, at INTEGER)",
                 nullptr, nullptr, nullptr);
}

}  // namespace

void ProbeDiagnosedSite(Server& server, const Form& query) {
    const std::string site = Get(query, "site");
    if (site.empty()) return;
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    {
        std::lock_guard<std::mutex> g(server.StateMutex());
        EnsureProbeTable(server.State());
        bool fresh = false;
        Exec(server.State(), "SELECT at FROM ps_site_probes WHERE site = ?", {site},
             [&](const Row& r) { fresh = now - r.Int(0) < kProbeKeptSeconds && r.Int(0) <= now; });
        if (fresh) return;
    }
    const bool answers = SiteAnswers(site);
    std::lock_guard<std::mutex> g(server.StateMutex());
    Exec(server.State(), "INSERT OR REPLACE INTO ps_site_probes(site, answers, at) VALUES(?, ?, ?)",
         {site, int64_t{answers ? 1 : 0}, now});
}

bool DiagnosedSiteAnswers(sqlite3* db, const std::string& site) {
    EnsureProbeTable(db);
    bool answers = true;
    Exec(db, "SELECT answers FROM ps_site_probes WHERE site = ?", {site}, [&](const Row& r) { answers = r.Int(0) != 0; });
    return answers;
}

void InstallDiagnosisPages(Server& server) {
    auto& http = server.Http();
    // "Rank_1:1:<rank>" for any check code: the site's rank as SetSiteRank gave it, else 5.
    http.Get("/tbr", [&server](const httplib::Request& req, httplib::Response& res) {
        std::string site = req.has_param("q") ? req.get_param_value("q") : std::string();
        if (site.rfind("info:", 0) == 0) site = site.substr(5);
        int rank = 5;
        {
            std::lock_guard<std::mutex> g(server.StateMutex());
            rank = SiteRank(server.State(), site, 4, 5);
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
