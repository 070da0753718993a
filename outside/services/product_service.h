// The product web service: the marketing endpoints the client engine reaches through the url_*
// configuration values (each at the path of its default, "/<name without url_>.php"), the
// target sites its publications post to (/site/<id>/admin.php and post.ashx), and the few
// pages beside them (permissions, the sensitive-word list, the score page). docs/product-service.md
// lists every endpoint with its query, body, reply and state.
//
// Every endpoint but the word list and the icon wants the session id of a connection signed in
// to the IM server; any other answers "-1" (a target site <lmr><value>-1</value></lmr>). State
// lives in the services' state database; texts are stored as UTF-8 and answered in the code
// page each reply is read in. With the test controls on, a script for an endpoint's path
// replaces its answer (TestControls::Script), bodies read or not.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace services {

class Server;

// Adds the tables (and, to a new state database, the demo sites, hosts, sources and classes)
// and the routes. Before the test controls' catch-all routes.
void InstallProductService(Server& server);

// The newest requests the service answered, oldest first, with session ids and passwords
// masked as "***".
struct ProductLogEntry {
    std::string method;
    std::string path;
    std::string query;
    std::string body;  // its first 4096 bytes
    int user = 0;      // 0: the session was not accepted (or none was needed)
    int status = 0;
};
std::vector<ProductLogEntry> ProductRequestLog(Server& server);
// How many requests the log keeps (1000 until set).
void SetProductLogLimit(Server& server, int rows);

// Knobs of the answers: "srctype" (the posting-rights quotas, "5+10"), "perms_srctype" (the
// permission reply, 3), "maxinday" (posts a day per module, 20), "version" (the site-list
// version, 1), "log_limit" (as SetProductLogLimit).
void SetProductSetting(Server& server, const std::string& name, const std::string& value);

// Adds `count` target sites from id `firstId` on (names "站点<id>", addresses under
// {base}/site/<id>, viewintf …/Index.php, stype 0) to the list of (module, level). The site-list
// version is left as it is: a test moves it with SetProductSetting("version").
void AddProductSites(Server& server, int module, int level, int firstId, int count);

// The search-engine stand-ins answer these counts for `url` (any letter case): Baidu, Google,
// Soso, Sogou and 360 search, in that order; 0 is "not found".
void SetEngineCounts(Server& server, const std::string& url, const std::array<int, 5>& counts);
// The check result the service keeps for `user` and check function `func` (1 the marketing
// check, 2 the website diagnosis): its score and time in seconds since 1970.
void SetCheckResult(Server& server, int user, int func, int score, int64_t lastdate);
// The five marketing sub-scores url_v6_check_db answers for `user` as T1 to T5 (an empty place
// adds no child; values are answered as given, in or out of 0..100). An account without any
// answers 72, 65, 58, 80 and 45. Non-XML or slow answers: TestControls::Script on its path.
void SetCheckSubScores(Server& server, int user, const std::array<std::optional<int>, 5>& scores);
// The SEO service requests `user` sent (url_mkt_upload_seoservice), oldest first, texts in code
// page 936 as the client sent them.
struct SeoServiceRequest {
    std::string site, context, contacts, tel, qq;
};
std::vector<SeoServiceRequest> SeoServiceRequests(Server& server, int user);
// The domain `user` sent last, as it arrived (url_upload_userdomain answers its host); empty for none.
std::string StoredUserDomain(Server& server, int user);
// The score the service keeps for `user` and `func`; -1 when it keeps none.
int CheckScore(Server& server, int user, int func);

// An ICP record as the one-key diagnosis answers it for item 14 (texts in code page 936).
struct IcpRecord {
    std::string company, level, number, sitename, siteurl, vtime;
};
// The one-key diagnosis answers `dataCp936` for item `item` of `site` (as the engine sends it,
// without scheme), in place of the fixed answer; "0" for items 2 and 3 makes the engine ask
// again. SetIcpRecord makes item 14 answer the record.
void SetOneKeyAnswer(Server& server, const std::string& site, int item, const std::string& dataCp936);
void SetIcpRecord(Server& server, const std::string& site, const IcpRecord& record);

// An item of `user` in `module` (0 search, 1 trade) with review `status` (2 passed, 3 refused,
// 4 under review), published to the target sites `firstSiteId` .. `firstSiteId + sites - 1`:
// one article and one result per site, the result's address that article's page. `titleCp936`
// in code page 936. Returns the item's id.
int AddPublishedProduct(Server& server, int user, int module, const std::string& titleCp936, int status,
                        int firstSiteId, int sites);
int AddPublishedProduct(Server& server, int user, int module, const std::string& titleCp936, int status,
                        const std::vector<int>& siteIds);
// The services program's demo: the demo account's search items, one passed review and published
// to the module's six target sites, one under review on two. Added once: an account that has
// search items already is left as it is. It also gets a stored marketing check (score 76, a day
// before) and a stored website diagnosis (grade 2, two days before) unless one is stored.
void AddDemoMarketingItems(Server& server, int user);
// Item `mid` listed once more on target site `siteId`, a mirror of `ofSiteId` (same addresses,
// same article): the item then has two published pages at one address.
void AddMirroredResult(Server& server, int mid, int siteId, int ofSiteId);
// Published items of `user` in `module`'s result list, ids `firstMid` .. firstMid + count - 1,
// the newest with the highest id, titles "演示信息<mid>", added an hour apart: review states
// cycle 2, 3 (with the reviewer's comment "标题与原文不符<mid>"), 4; every fourth item (the
// first among them) unread; item k published to 1 + k % maxSites of the module's sites (their
// lowest ids; forums left out), each page at {base}/site/<id>/show/<mid>.html.
void AddDemoResults(Server& server, int user, int module, int firstMid, int count, int maxSites);
// Inclusion counts for every published result of the user's items in `module`, as a real
// account has them reported back from earlier checks (the start pages' engine counters).
void AddDemoInclusion(Server& server, int user, int module);

// Micro-blog posts of `user`, ids `firstMbid` .. firstMbid + count - 1 (the newest the highest),
// an hour apart, each "演示微博<mbid>" with a second line; states cycle 2 (published), 3 (refused,
// with the comment "内容不符合规范<mbid>"), 1 (not processed); every post has `places` published
// places "演示微博主<k>" at {base}/wb/<k>/<mbid>.html.
void AddDemoWeibos(Server& server, int user, int firstMbid, int count, int places);
// News releases of `user` the same way: "演示新闻<bid>", states 2, 3 (comment "新闻来源不明<bid>"),
// 1; `places` places "演示媒体<k>" at {base}/site/news<k>/<bid>.html.
void AddDemoReleases(Server& server, int user, int firstBid, int count, int places);

// Where the service answers a url_* key: "/" + the key without "url_" + ".php".
std::string ProductPath(const std::string& key);

}  // namespace services
