// What a website diagnosis reads besides the service's one-key query and the web search: the
// toolbar PageRank query and the user's own web sites (a home page and its robots.txt).
// Sites /home/1, /home/2 and /home/3 stand for three users' sites: 1 and 2 have a robots.txt
// (1 names a sitemap, 2 does not), 3 has none. The home pages are code page 936, declared so.
// Site /home/4 is the demo of a whole diagnosis (its one-key answers are the product service's):
// no robots.txt, and a home page whose keywords are 12.34 % of its text.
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

}  // namespace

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
