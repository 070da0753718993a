// The product service's tables and the demo data a new state database starts with.
#include "outside/services/product_internal.h"

namespace services::product {

bool CreateTables(sqlite3* db) {
    static const char* const statements[] = {
        "CREATE TABLE IF NOT EXISTS ps_settings(name TEXT PRIMARY KEY, value TEXT NOT NULL)",
        "CREATE TABLE IF NOT EXISTS ps_log(id INTEGER PRIMARY KEY AUTOINCREMENT, method TEXT, path TEXT, query TEXT, "
        "body TEXT, user INTEGER, status INTEGER)",
        // module and level as the client numbers them; addresses may hold "{base}"
        "CREATE TABLE IF NOT EXISTS ps_sites(id INTEGER PRIMARY KEY, module INTEGER, level INTEGER, name TEXT, url TEXT, "
        "viewintf TEXT, stype INTEGER)",
        // module -1 until a report names it; status 1 saved, 2 published
        "CREATE TABLE IF NOT EXISTS ps_products(mid INTEGER PRIMARY KEY AUTOINCREMENT, user INTEGER, module INTEGER "
        "DEFAULT -1, clsid INTEGER, title TEXT DEFAULT '', description TEXT DEFAULT '', keywords TEXT DEFAULT '', "
        "content TEXT, piclist TEXT, status INTEGER, read INTEGER DEFAULT 0, suc INTEGER DEFAULT 0, "
        "sucrate INTEGER DEFAULT 0, addtime INTEGER, pubtime INTEGER DEFAULT 0)",
        // infoid below 0: a forum result
        "CREATE TABLE IF NOT EXISTS ps_results(resid INTEGER PRIMARY KEY AUTOINCREMENT, mid INTEGER, siteid INTEGER, "
        "infoid INTEGER, url TEXT)",
        // A publication's results are replaced, counted and listed by its id: without the index
        // each of those read every account's results under the state lock.
        "CREATE INDEX IF NOT EXISTS ps_results_mid ON ps_results(mid)",
        "CREATE TABLE IF NOT EXISTS ps_articles(infoid INTEGER PRIMARY KEY AUTOINCREMENT, siteid INTEGER, user INTEGER, "
        "mid INTEGER, title TEXT, content TEXT)",
        "CREATE TABLE IF NOT EXISTS ps_mb_classes(plfid INTEGER, clsid INTEGER, name TEXT)",
        "CREATE TABLE IF NOT EXISTS ps_mb_hosts(hid INTEGER PRIMARY KEY, plfid INTEGER, clsid INTEGER, name TEXT, "
        "url TEXT, price INTEGER)",
        // status 1 saved, 2 published
        "CREATE TABLE IF NOT EXISTS ps_weibo(mbid INTEGER PRIMARY KEY AUTOINCREMENT, user INTEGER, mbtype INTEGER, "
        "content TEXT, pic TEXT, status INTEGER, atime INTEGER, pubtime INTEGER DEFAULT 0)",
        "CREATE TABLE IF NOT EXISTS ps_weibo_hosts(mbid INTEGER, hid INTEGER)",
        "CREATE TABLE IF NOT EXISTS ps_weibo_results(id INTEGER PRIMARY KEY AUTOINCREMENT, mbid INTEGER, hid INTEGER, "
        "name TEXT, url TEXT)",
        // kind: 0 media class, 1 channel, else the wid of a sub-class
        "CREATE TABLE IF NOT EXISTS ps_brd_classes(kind INTEGER, id INTEGER, name TEXT)",
        "CREATE TABLE IF NOT EXISTS ps_brd_sites(siteid INTEGER PRIMARY KEY, wid INTEGER, swid INTEGER, name TEXT, "
        "url TEXT, weight INTEGER)",
        "CREATE TABLE IF NOT EXISTS ps_brd_sources(srcid INTEGER PRIMARY KEY, siteid INTEGER, cid INTEGER, url TEXT, "
        "price INTEGER)",
        "CREATE TABLE IF NOT EXISTS ps_brands(bid INTEGER PRIMARY KEY AUTOINCREMENT, user INTEGER, type INTEGER, "
        "func INTEGER, title TEXT, keywords TEXT, body TEXT, status INTEGER, addtime INTEGER)",
        "CREATE TABLE IF NOT EXISTS ps_brand_results(id INTEGER PRIMARY KEY AUTOINCREMENT, bid INTEGER, srcid INTEGER, "
        "name TEXT, url TEXT)",
        // func as the comment request names the item: 1 product, 3 post, 2 release
        "CREATE TABLE IF NOT EXISTS ps_comments(func INTEGER, id INTEGER, text TEXT, PRIMARY KEY(func, id))",
        "CREATE TABLE IF NOT EXISTS ps_checks(user INTEGER, func INTEGER, score INTEGER, lastdate TEXT, "
        "PRIMARY KEY(user, func))",
        // the five marketing sub-scores, "t1,t2,t3,t4,t5" with an empty place for a missing one
        "CREATE TABLE IF NOT EXISTS ps_check_scores(user INTEGER PRIMARY KEY, scores TEXT)",
        "CREATE TABLE IF NOT EXISTS ps_inclusion(user INTEGER, module INTEGER, mid INTEGER, resid INTEGER, "
        "isforum INTEGER, baidu INTEGER, google INTEGER, soso INTEGER, sogou INTEGER, s360 INTEGER, "
        "PRIMARY KEY(user, mid, resid, isforum))",
        // counts the search-engine stand-ins answer for a URL (lower case), set by tests
        "CREATE TABLE IF NOT EXISTS ps_engine_counts(url TEXT PRIMARY KEY, baidu INTEGER, google INTEGER, "
        "soso INTEGER, sogou INTEGER, s360 INTEGER)",
        "CREATE TABLE IF NOT EXISTS ps_domains(user INTEGER PRIMARY KEY, domain TEXT)",
        "CREATE TABLE IF NOT EXISTS ps_seo_requests(id INTEGER PRIMARY KEY AUTOINCREMENT, user INTEGER, site TEXT, "
        "context TEXT, contacts TEXT, tel TEXT, qq TEXT)",
        "CREATE TABLE IF NOT EXISTS ps_contacts(id INTEGER PRIMARY KEY AUTOINCREMENT, user INTEGER, srvtype INTEGER, "
        "contacts TEXT, tel TEXT, qq TEXT, content TEXT)",
        "CREATE TABLE IF NOT EXISTS ps_app_opens(id INTEGER PRIMARY KEY AUTOINCREMENT, user INTEGER, appid INTEGER, "
        "appname TEXT, total INTEGER)",
        "CREATE TABLE IF NOT EXISTS ps_platform_classes(cid INTEGER PRIMARY KEY, name TEXT)",
        // a site's PageRank and weight as the one-key stand-ins answer them (site lower case,
        // without "http://" and trailing slashes)
        "CREATE TABLE IF NOT EXISTS ps_site_ranks(site TEXT PRIMARY KEY, pr INTEGER, weight INTEGER)",
        "CREATE TABLE IF NOT EXISTS ps_onekey(site TEXT, item INTEGER, data TEXT, PRIMARY KEY(site, item))",
        // owner 0: offered to everyone; else a user's own platform
        "CREATE TABLE IF NOT EXISTS ps_platforms(pid INTEGER PRIMARY KEY AUTOINCREMENT, cid INTEGER, name TEXT, "
        "site TEXT, url TEXT, owner INTEGER DEFAULT 0)",
        // the password itself is never kept: only whether one was given
        "CREATE TABLE IF NOT EXISTS ps_user_platforms(user INTEGER, pid INTEGER, username TEXT DEFAULT '', "
        "has_pwd INTEGER DEFAULT 0, PRIMARY KEY(user, pid))",
        // what each account's stored items take, against its quota (Charge)
        "CREATE TABLE IF NOT EXISTS ps_usage(user INTEGER PRIMARY KEY, bytes INTEGER NOT NULL DEFAULT 0, "
        "rows INTEGER NOT NULL DEFAULT 0)",
    };
    for (const char* sql : statements) {
        if (!Exec(db, sql)) return false;
    }
    return true;
}

void AddDemoData(sqlite3* db) {
    // Literals are code page 936 at run time; the tables hold UTF-8.
    auto u = [](const char* cp936) { return ToUtf8(cp936); };
    Exec(db, "BEGIN");
    // The micro-blog's members-only posting (module 2) has no allowance in the demo: its release
    // button answers that the allowance is used up and offers the contact form, as an account
    // without that service meets it. The free micro-blog posting and the other modules have 20 a day.
    Exec(db, "INSERT OR IGNORE INTO ps_settings(name, value) VALUES('srctype', '5+10'), ('maxinday', '20'), "
             "('maxinday_2', '0'), ('version', '1'), ('log_limit', '1000')");

    struct Site {
        int id, module, level;
        const char* name;
        int stype;
    };
    static const Site sites[] = {
        {101, 0, 0, "华夏商务网", 0},   {102, 0, 0, "九州供求网", 0},  {111, 0, 2, "东方产品网", 1},
        {112, 0, 2, "神州商贸网", 0},   {113, 0, 2, "长江黄页网", 1},  {114, 0, 2, "南粤企业网", 0},
        {121, 0, 3, "锦程论坛", 0},     {122, 0, 3, "百业论坛", 0},    {201, 1, 0, "四海贸易网", 0},
        {211, 1, 2, "环宇供应网", 1},   {212, 1, 2, "中原采购网", 0},  {221, 1, 3, "商友社区", 0},
    };
    for (const Site& s : sites) {
        const std::string root = "{base}/site/" + std::to_string(s.id);
        Exec(db, "INSERT INTO ps_sites(id, module, level, name, url, viewintf, stype) VALUES(?, ?, ?, ?, ?, ?, ?)",
             {int64_t{s.id}, int64_t{s.module}, int64_t{s.level}, u(s.name), root, root + "/Index.php",
              int64_t{s.stype}});
    }

    struct Named {
        int a, b;
        const char* name;
    };
    static const Named mbClasses[] = {{1, 1, "财经"}, {1, 2, "科技"}, {1, 3, "生活"}, {2, 1, "娱乐"}, {2, 2, "汽车"}};
    for (const Named& c : mbClasses)
        Exec(db, "INSERT INTO ps_mb_classes(plfid, clsid, name) VALUES(?, ?, ?)", {int64_t{c.a}, int64_t{c.b}, u(c.name)});
    struct Host {
        int hid, plfid, clsid;
        const char* name;
        int price;
    };
    static const Host hosts[] = {
        {1, 1, 1, "财经快讯", 30}, {2, 1, 1, "股市观察", 20}, {3, 1, 2, "数码前沿", 25},
        {4, 1, 3, "美食天地", 10}, {5, 2, 1, "星闻速递", 15}, {6, 2, 2, "车友之家", 12},
    };
    for (const Host& h : hosts)
        Exec(db, "INSERT INTO ps_mb_hosts(hid, plfid, clsid, name, url, price) VALUES(?, ?, ?, ?, ?, ?)",
             {int64_t{h.hid}, int64_t{h.plfid}, int64_t{h.clsid}, u(h.name), "{base}/host/" + std::to_string(h.hid),
              int64_t{h.price}});

    static const Named brdClasses[] = {
        {0, 1, "门户网站"}, {0, 2, "地方媒体"}, {0, 3, "行业媒体"}, {1, 1, "新闻频道"}, {1, 2, "财经频道"},
        {1, 3, "科技频道"}, {2, 21, "广东"},    {2, 22, "浙江"},    {3, 31, "机械"},    {3, 32, "电子"},
    };
    for (const Named& c : brdClasses)
        Exec(db, "INSERT INTO ps_brd_classes(kind, id, name) VALUES(?, ?, ?)", {int64_t{c.a}, int64_t{c.b}, u(c.name)});
    struct BrdSite {
        int siteid, wid, swid;
        const char* name;
        int weight;
    };
    static const BrdSite brdSites[] = {
        {501, 1, 0, "华夏资讯网", 9}, {502, 2, 21, "岭南新闻网", 7}, {503, 2, 22, "钱江在线", 6},
        {504, 3, 31, "机械之窗", 5},  {505, 3, 32, "电子时报", 5},
    };
    for (const BrdSite& s : brdSites)
        Exec(db, "INSERT INTO ps_brd_sites(siteid, wid, swid, name, url, weight) VALUES(?, ?, ?, ?, ?, ?)",
             {int64_t{s.siteid}, int64_t{s.wid}, int64_t{s.swid}, u(s.name), "{base}/media/" + std::to_string(s.siteid),
              int64_t{s.weight}});
    int srcid = 5001;
    for (const BrdSite& s : brdSites) {
        for (int cid = 1; cid <= 2; ++cid, ++srcid)
            Exec(db, "INSERT INTO ps_brd_sources(srcid, siteid, cid, url, price) VALUES(?, ?, ?, ?, ?)",
                 {int64_t{srcid}, int64_t{s.siteid}, int64_t{cid},
                  "{base}/media/" + std::to_string(s.siteid) + "/c" + std::to_string(cid), int64_t{100 * cid}});
    }

    static const Named pltClasses[] = {{1, 0, "综合平台"}, {2, 0, "行业平台"}};
    for (const Named& c : pltClasses)
        Exec(db, "INSERT INTO ps_platform_classes(cid, name) VALUES(?, ?)", {int64_t{c.a}, u(c.name)});
    static const Named platforms[] = {{1, 1, "万商汇"}, {2, 1, "易货通"}, {3, 2, "机电联盟"}, {4, 2, "纺织商城"}};
    for (const Named& p : platforms)
        Exec(db, "INSERT INTO ps_platforms(pid, cid, name, site, url, owner) VALUES(?, ?, ?, ?, ?, 0)",
             {int64_t{p.a}, int64_t{p.b}, u(p.name), "{base}/plt/" + std::to_string(p.a),
              "{base}/plt/" + std::to_string(p.a) + "/login"});
    Exec(db, "COMMIT");
}

}  // namespace services::product
