#include "outside/services/platform_stand_in.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "outside/services/product_internal.h"
#include "outside/services/server.h"

namespace services {

namespace product {

std::string RankSiteKey(const std::string& site) {
    std::string key = site;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    if (key.rfind("http://", 0) == 0) key = key.substr(7);
    while (!key.empty() && key.back() == '/') key.pop_back();
    return key;
}

int SiteRank(sqlite3* db, const std::string& site, int item, int fallback) {
    return static_cast<int>(ScalarInt(db, item == 4 ? "SELECT pr FROM ps_site_ranks WHERE site = ?"
                                                    : "SELECT weight FROM ps_site_ranks WHERE site = ?",
                                      {RankSiteKey(site)}, fallback));
}

}  // namespace product

using namespace product;

int AddPlatformClass(Server& server, const std::string& nameCp936) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    sqlite3* db = server.State();
    const int64_t cid = ScalarInt(db, "SELECT IFNULL(MAX(cid), 0) + 1 FROM ps_platform_classes");
    Exec(db, "INSERT INTO ps_platform_classes(cid, name) VALUES(?, ?)", {cid, ToUtf8(nameCp936)});
    return static_cast<int>(cid);
}

int AddPlatform(Server& server, int cid, const std::string& nameCp936, const std::string& site, const std::string& url) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    sqlite3* db = server.State();
    Exec(db, "INSERT INTO ps_platforms(cid, name, site, url, owner) VALUES(?, ?, ?, ?, 0)",
         {int64_t{cid}, ToUtf8(nameCp936), site, url});
    return static_cast<int>(sqlite3_last_insert_rowid(db));
}

void SetSiteRank(Server& server, const std::string& site, int pr, int weight) {
    std::lock_guard<std::mutex> g(server.StateMutex());
    Exec(server.State(), "INSERT OR REPLACE INTO ps_site_ranks(site, pr, weight) VALUES(?, ?, ?)",
         {RankSiteKey(site), int64_t{pr}, int64_t{weight}});
}

void AddDemoPlatforms(Server& server) {
    {
        std::lock_guard<std::mutex> g(server.StateMutex());
        if (ScalarInt(server.State(), "SELECT COUNT(*) FROM ps_platform_classes") > 2) return;
    }
    const int trade = AddPlatformClass(server, "B2B商贸平台");
    AddPlatformClass(server, "博客");
    const int forum = AddPlatformClass(server, "论坛平台");
    const int blogs = AddPlatformClass(server, "博客平台");
    static const char* const names[] = {"慧聪商务", "阿里商铺", "中国制造", "环球贸易", "商机在线", "供求世界",
                                        "买卖通",   "生意宝",   "企业汇",   "工商联",   "贸易港",   "商务城",
                                        "华南商网", "江浙商汇", "北方商贸", "西部商城", "中原商务", "东方贸易",
                                        "海峡商网", "全球采购", "商贸之窗", "行业商圈", "批发市场", "外贸通",
                                        "诚信商盟"};
    int n = 0;
    for (const char* name : names) {
        ++n;
        // Addresses as services write them: with and without the scheme, in capitals, with slashes.
        const std::string host = "www.trade" + std::to_string(n) + ".cn";
        const std::string site = n % 3 == 0 ? "HTTP://" + host + "/" : n % 3 == 1 ? "http://" + host : host + "//";
        AddPlatform(server, trade, name, site, "{base}/plt/t" + std::to_string(n) + "/post");
        SetSiteRank(server, host, n % 8, n % 5);
    }
    AddPlatform(server, forum, "站长论坛", "http://bbs.webmaster.cn/", "{base}/plt/bbs/post");
    AddPlatform(server, blogs, "新浪博客", "blog.sina.example.cn", "{base}/plt/blog/post");
    SetSiteRank(server, "bbs.webmaster.cn", 6, 4);
    SetSiteRank(server, "blog.sina.example.cn", 8, 7);
}

}  // namespace services
