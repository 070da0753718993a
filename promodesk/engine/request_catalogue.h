// The service request catalogue: for every request kind its configuration key, query, body and
// request values (the builders), the reading of its answer (the parsers) and the event that
// answer gives the pages (the dispatch).
//
// Outside text in a query is always percent-encoded (code page 936 bytes, ' ' as '+'); form
// bodies of kinds 1, 2 and 3 keep the service's form ('&' inside a value as "%LM#R@", the whole
// body in UTF-8); XML the engine builds is escaped. Passwords go in a POST body, never in a
// query. Nothing of a request (its address holds the session id) is printed.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "promodesk/engine/market_mgr.h"

namespace promodesk {

enum {
    MKT_REQ_SAVEPRODUCT = 0,
    MKT_REQ_SAVEWEIBO = 1,
    MKT_REQ_SITEPOST = 2,
    MKT_REQ_REPORTRESULT = 3,
    MKT_REQ_SITEDATE = 4,
    MKT_REQ_SITELIST = 5,
    MKT_REQ_ICON = 6,
    MKT_REQ_RESULTLIST = 7,
    MKT_REQ_STATUS = 8,
    MKT_REQ_RESULTURL = 9,
    MKT_REQ_PAYLOAD = 10,
    MKT_REQ_POSTRIGHTS = 11,
    MKT_REQ_FORUM = 12,
    MKT_REQ_OAUTH = 13,
    MKT_REQ_WEIBOPLATFORM = 14,
    MKT_REQ_WEIBOCLASS = 15,
    MKT_REQ_WEIBOHOST = 16,
    MKT_REQ_WEIBOLIST = 17,
    MKT_REQ_WEIBOSTATUS = 18,
    MKT_REQ_WEIBODETAIL = 19,
    MKT_REQ_SOURCEBASE = 20,
    MKT_REQ_NEWSSITE = 21,
    MKT_REQ_NEWSSOURCE = 22,
    MKT_REQ_NEWSLIST = 23,
    MKT_REQ_NEWSSTATUS = 24,
    MKT_REQ_NEWSURL = 25,
    MKT_REQ_COMMENT = 26,
    MKT_REQ_COUNT = 27,
    MKT_REQ_READSTATE = 28,
    MKT_REQ_LOGINSCORE = 29,
    MKT_REQ_ACCOUNTHOURS = 30,
    MKT_REQ_SCORE = 31,
    MKT_REQ_CHECKRESULT = 32,
    MKT_REQ_UPLOADCHECKRESULT = 33,
    MKT_REQ_INCDATA = 34,
    MKT_REQ_UPLOADINCDATA = 35,
    MKT_REQ_BAIDU = 36,
    MKT_REQ_GOOGLE = 37,
    MKT_REQ_SOSO = 38,
    MKT_REQ_SOGOU = 39,
    MKT_REQ_360 = 40,
    MKT_REQ_TEXT = 41,
    MKT_REQ_USERDOMAIN = 42,
    MKT_REQ_SUMMARY = 43,
    MKT_REQ_SEOSERVICE = 44,
    MKT_REQ_PLATFORMCLASS = 45,
    MKT_REQ_PLATFORMLIST = 46,
    MKT_REQ_ADDPLATFORM = 47,
    MKT_REQ_UPDATEPLATFORM = 48,
    MKT_REQ_REMOVEPLATFORM = 49,
    MKT_REQ_CONTACT = 50,
    MKT_REQ_PLATFORMACCOUNT = 51,
    MKT_REQ_TITLEREPEAT = 52,
    MKT_REQ_APPOPEN = 53,
};

// ---- text forms ----
std::string EncodeQueryValue(const std::string& text);  // ENC: code page 936 bytes percent-encoded
std::string ServiceFormValue(const std::string& text);  // '&' as "%LM#R@"
std::string ToUtf8(const std::string& text);
std::string FromUtf8(const std::string& text);

// ---- builders (pure: the session id is an argument) ----
// A custom platform of the trade pages (kind 48).
struct MktCustomPlatform {
    int cid = 0;
    std::string pname, psite, username, pwd;
};

namespace catalogue {
MktRequest SaveProduct(const std::string& sid, const tagPRD_INFO& product, int module);
MktRequest SaveWeibo(const std::string& sid, const tagMB_INFO& post, const std::vector<int>& hosts);
// The result report of a product; `results` are its site answers.
MktRequest ReportResults(const std::string& sid, const tagPRD_INFO& product, int module,
                         const std::vector<tagMKT_RESULTURL>& results);
MktRequest SiteDate(const std::string& sid, int level, int module);
MktRequest SiteList(const std::string& sid, int level, int module);
// Scheme, host and port of `siteUrl` + "/favicon.ico", saved to `savePath`.
MktRequest Icon(const std::string& siteUrl, int id, int platform, const std::string& savePath);
MktRequest ResultList(const std::string& sid, int begin, int count, int module);
MktRequest Status(const std::string& sid, int mid);
MktRequest ResultUrls(const std::string& sid, int mid, int begin, int count, int module);
MktRequest Payload(const std::string& sid, int clsid, int module);
MktRequest PostRights(const std::string& sid, int module);
MktRequest Forum(const std::string& sid, int module, int mid);
MktRequest WeiboClasses(const std::string& sid, int plfid);
MktRequest WeiboHosts(const std::string& sid, int plfid, int clsid);
MktRequest WeiboList(const std::string& sid, int begin, int count);
MktRequest WeiboStatus(const std::string& sid, int mbid);
MktRequest WeiboDetail(const std::string& sid, int mbid);
MktRequest SourceBase(const std::string& sid);
MktRequest NewsSites(const std::string& sid, int wid, int swid, int begin, int count);
MktRequest NewsSources(const std::string& sid, int siteid);
MktRequest NewsList(const std::string& sid, int begin, int count);
MktRequest NewsStatus(const std::string& sid, int brdid);
MktRequest NewsUrls(const std::string& sid, int brdid);
MktRequest Comments(const std::string& sid, int module, int id);
MktRequest ReadState(const std::string& sid, int mid);
// The account's unread review notices (kind 27): MKT_EV_COUNT of module 0.
MktRequest PendingCount(const std::string& sid);
MktRequest LoginScore(const std::string& sid, int module);
MktRequest AccountHours(const std::string& sid, int module);
MktRequest Score(const std::string& sid, int module);
MktRequest CheckResult(const std::string& sid, int module);
MktRequest UploadCheckResult(const std::string& sid, int score, int module);
MktRequest InclusionData(const std::string& sid, int module);
MktRequest UploadInclusion(const std::string& sid, const tagMKT_INCLUSION& counts, const tagMKT_RESULTURL& result,
                           int module);
// Kinds 36 to 40: `engineBase` is the engine's scheme and host.
MktRequest EngineQuery(int kind, const std::string& engineBase, const std::string& url, int key, int module);
MktRequest UserDomain(const std::string& sid, const std::string& domain, int module);
MktRequest Summary(const std::string& sid, int module);
MktRequest SeoService(const std::string& sid, const tagCHK_SEOSERVICE& form, int module);
MktRequest PlatformClasses(const std::string& sid, int module);
MktRequest Platforms(const std::string& sid, int cid, int hid, int begin, int count, int module);
MktRequest AddPlatforms(const std::string& sid, const std::vector<int>& ids, int module);
MktRequest UpdatePlatform(const std::string& sid, const MktCustomPlatform& platform, int module);
MktRequest RemovePlatforms(const std::string& sid, const std::vector<int>& ids, int module);
MktRequest Contact(const std::string& sid, const tagMKT_CONTACT& message, int module);
MktRequest PlatformAccount(const std::string& sid, int pid, const std::string& username, const std::string& pwd,
                           int module);
MktRequest TitleRepeat(const std::string& sid, const std::string& title, int module);
MktRequest AppOpen(const std::string& sid, int appid, const std::string& appname, int total, int module);
}  // namespace catalogue

// The configuration key of a kind's endpoint; empty for kinds without one.
std::string KindKey(int kind, int module = 0);

// ---- parsers ----
// A bare-number answer: its leading decimal number; nullopt when the text has none.
std::optional<int> ParseNumberReply(const std::string& text);

// One child element of an XML answer's root.
struct MktXmlChild {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string data;
    std::vector<MktXmlChild> children;  // its own child elements (one level further)
    std::string Attr(const char* name) const;
    int IntAttr(const char* name, int fallback = 0) const;
};
struct MktXmlReply {
    bool wellFormed = false;
    std::string root;
    std::map<std::string, std::string> rootAttributes;
    std::vector<MktXmlChild> children;
    // The data of the first child of that name ("" when none).
    std::string Data(const char* name) const;
    std::vector<const MktXmlChild*> Named(const char* name) const;
};
// What one answer may make the engine hold. Every list answer is read into fixed-size records
// (a listed product is 68,900 bytes whatever its six bytes of markup said), copied into the
// caches and written: without a bound a 4 MB answer holds gigabytes. An answer whose markup has
// more elements and attributes ('<' and '=') than kMaxReplyNodes is no answer (the parser's
// tree costs 40 to 64 bytes for each; the service's longest answer has a few ten thousand); a
// list keeps at most the page asked for, and never more records than kMaxReplyRecordBytes hold.
inline constexpr size_t kMaxReplyNodes = 100000;
inline constexpr size_t kMaxReplyRecordBytes = 4u << 20;
// The longest result report sent: the services take a form of up to 1 MiB, some eight
// thousand sites' lines (a line is about a hundred bytes), past the longest site list.
inline constexpr size_t kMaxReportBody = 1u << 20;
// A site list is the one list a publication walks whole: it may hold twice that (7,600 sites).
inline constexpr size_t kMaxSiteListBytes = 8u << 20;
// The records a list answer keeps: `pageSize` when the request asked for a page (above 0), at
// most what `budget` bytes hold, at least one.
template <typename Record>
constexpr size_t ReplyEntryCap(int pageSize = 0, size_t budget = kMaxReplyRecordBytes) {
    const size_t most = budget / sizeof(Record) > 0 ? budget / sizeof(Record) : 1;
    return pageSize > 0 && static_cast<size_t>(pageSize) < most ? static_cast<size_t>(pageSize) : most;
}

// `utf8`: the answer is UTF-8 and becomes code page 936 first. Not well-formed when the markup
// has more than kMaxReplyNodes elements and attributes; children past kMaxReplyNodes / 5 (at
// both levels together) are not read.
MktXmlReply ParseXmlReply(const std::string& text, bool utf8);

// Typed readings of the list answers. `pageSize`: the count the request asked for (0: none).
std::vector<tagMKT_SITEINFO> ParseSiteList(const MktXmlReply& reply, int module, int level);
std::vector<tagPRD_INFO> ParseProductList(const MktXmlReply& reply, int* total, int pageSize = 0);
std::vector<tagMKT_RESULTURL> ParseResultUrls(const MktXmlReply& reply, int mid);
std::vector<tagMKT_RESULTURL> ParseForumResults(const MktXmlReply& reply, int mid);
std::vector<tagMKT_CLASS> ParseWeiboClasses(const MktXmlReply& reply);
std::vector<tagMKT_SITE> ParseWeiboHosts(const MktXmlReply& reply, int plfid, int clsid);
std::vector<tagMB_INFO> ParseWeiboList(const MktXmlReply& reply, int pageSize = 0);
std::vector<tagMKT_WBDETAIL> ParseWeiboDetail(const MktXmlReply& reply, int mbid);
std::vector<tagBRD_SITE> ParseNewsSites(const MktXmlReply& reply, int wid, int swid);
std::vector<tagBRD_SRC> ParseNewsSources(const MktXmlReply& reply);
std::vector<tagBRD_INFO> ParseNewsList(const MktXmlReply& reply, int pageSize = 0);
std::vector<tagBRD_SRC> ParseNewsUrls(const MktXmlReply& reply);
std::vector<tagBSM_CLASS> ParsePlatformClasses(const MktXmlReply& reply);
std::vector<tagBSM_PLATFORM> ParsePlatformList(const MktXmlReply& reply, int cid, int hid, int* total);
std::vector<tagMKT_SUMMARY> ParseSummary(const MktXmlReply& reply);
// Payload sites (kind 10) by their class level (0 or 2; other levels are left out).
std::vector<tagMKT_SITEINFO> ParsePayloadSites(const MktXmlReply& reply, int module);
// Media classes, channels and sub-classes by parent class (kind 20).
struct MktSourceBase {
    std::vector<tagMKT_MEDIACLASS> classes;
    std::map<int, tagMKT_CLASS> channels;
    std::multimap<int, tagMKT_MEDIACLASS> subclasses;
};
MktSourceBase ParseSourceBase(const MktXmlReply& reply);
// A target site's answer to a post (kind 2): the value, the site's information id, the
// published page's address and, for a refusal, the error text shown with the result.
struct MktSitePostAnswer {
    int value = 0;
    int infoid = 0;
    std::string url;
    std::string error;
};
MktSitePostAnswer ParseSitePostAnswer(const std::string& text);

// Posting rights: the event value (>0 posts left, 0 limit reached, -3 refused; -1 session).
int ParsePostRights(const std::string& text, tagMKT_RIGHTS* rights, int* level2Quota, int* level0Quota);

// ---- engine side ----
// The reply operation of every kind: reads the answer, updates the caches and raises the
// kind's event; a failed download is value -2 of that event, never silence.
void DispatchCatalogueReply(TMarketMgr& engine, const MktRequestRecord& request, int ok, const std::string& text);
// Thread messages of the catalogue's operations.
void OnCatalogueThreadMessage(TMarketMgr& engine, UINT message, WPARAM wParam, LPARAM lParam);
// Repeats the rights request or the save of a module after a new login.
void ResumeCatalogueStep(TMarketMgr& engine, const MktStepRecord& step);

}  // namespace promodesk
