/*
 * Describes the exchanges with the service as data: builders return a MktRequest, and parsers turn
 * reply text into plain structs. Nothing is sent here and no state is kept between calls. A
 * builder gives its kind number both to Make, for the record, and to KindKey, for the key; with a
 * key, url holds only the query, and the two builders that use no key put the full address there.
 * A reply normally goes through ParseXmlReply once and the tree is then handed to the parser for
 * its list, while ParseSitePostAnswer and ParsePostRights take raw text and do that step
 * themselves. List entries often lack the ids that were asked for, so the caller passes those back
 * to the parser.
 */
#include "promodesk/engine/request_catalogue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "corekit/markup.h"
#include "corekit/text_helpers.h"
#include "platform/base/codepage.h"
#include "promodesk/engine/text_routines.h"

namespace promodesk {

// ---- text forms ----

std::string EncodeQueryValue(const std::string& text) {
    // The text goes in as a C string, so anything behind an embedded NUL is dropped.
    CString out;
    TStr2Url(out, text.c_str());
    return out.GetString();
}

// A raw '&' in a form body would end the value, so each one becomes a marker, and "&amp;" goes out
// as "%LM#R@amp;". Nothing else is encoded, so this suits only the XML bodies; plain values take
// EncodeQueryValue.
std::string ServiceFormValue(const std::string& text) { return ReplaceText(text, "&", "%LM#R@", 0); }

// The converters TStr2Utf8 and TUtf82Str are made of, without the two copies through their
// CString (the analyser converts a page's whole text). The text ends at its first NUL, as it
// did through them.
std::string ToUtf8(const std::string& text) { return platform::Cp936ToUtf8(text.c_str()); }

std::string FromUtf8(const std::string& text) { return platform::Utf8ToCp936(text.c_str()); }

namespace {

std::string Num(int value) { return std::to_string(value); }

// Null counts as empty text. Apostrophes are removed, not escaped, so the service receives the
// text without them.
std::string WithoutApostrophes(const char* text) {
    std::string out(text ? text : "");
    std::erase(out, '\'');
    return out;
}

// a is the module, or the platform for an icon; b and c hold the ids or page values of the
// request, with -1 or 0 where there are none. They let a reply be tied to its question without
// parsing the url. The record's last value starts at 0.
MktRequest Make(int kind, int a, int b, int c, std::string key, std::string query, bool cancels = false) {
    MktRequest r;
    r.record = {kind, a, b, c, 0};
    r.key = std::move(key);
    r.url = std::move(query);
    r.cancelsEarlier = cancels;
    return r;
}

// Opens the query with '?', so it has to come first, and each later parameter brings its own '&'.
// The sid is inserted without encoding.
std::string Sid(const std::string& sid) { return "?sid=" + sid; }

}  // namespace

// Only kind 11 looks at the module: its modules 0 to 3 have separate keys, so module 2 gives
// "url_request_score_perms_t3" and any other module gives an empty key. Kinds without a case, such
// as the icon's 6 and the engine queries' 36 to 40, also give an empty key.
std::string KindKey(int kind, int module) {
    switch (kind) {
        case 0: return "url_post_marketing_save_v6";
        case 1: return "url_post_marketing_mbsave";
        case 3: return "url_post_marketing_result_v6";
        case 4: return "url_request_marketing_date";
        case 5: return "url_request_marketing_site";
        case 7: return "url_request_marketing_result";
        case 8: return "url_request_marketing_status";
        case 9: return "url_request_marketing_url";
        case 10: return "url_request_marketing_payload";
        case 11:
            return module >= 0 && module <= 3 ? "url_request_score_perms_t" + Num(module + 1) : std::string();
        case 12: return "url_request_marketing_forum";
        case 15: return "url_request_marketing_mbcls";
        case 16: return "url_request_marketing_mbhost";
        case 17: return "url_request_marketing_mbresult";
        case 18: return "url_request_marketing_mbstatus";
        case 19: return "url_request_marketing_mbdetail";
        case 20: return "url_request_marketing_srcbase";
        case 21: return "url_request_marketing_brdsite";
        case 22: return "url_request_marketing_brdsrc";
        case 23: return "url_request_marketing_brdlist";
        case 24: return "url_request_marketing_brdstatus";
        case 25: return "url_request_marketing_brdurl";
        case 26: return "url_request_marketing_comment";
        case 27: return "url_request_marketing_arc_pending";
        case 28: return "url_save_marketing_ars";
        case 29: return "url_score_clientisflogin";
        case 30: return "url_request_account_days";
        case 31: return "url_score_calculate";
        case 32: return "url_request_checkresult";
        case 33: return "url_upload_checkresult";
        case 34: return "url_request_incdata";
        case 35: return "url_upload_incdata";
        case 42: return "url_upload_userdomain";
        case 43: return "url_request_mkt_v6sum";
        case 44: return "url_mkt_upload_seoservice";
        case 45: return "url_request_mkt_bpltcls";
        case 46: return "url_request_mkt_bsnsplatform";
        case 47: return "url_add_mkt_userplatform";
        case 48: return "url_update_mkt_userplatform";
        case 49: return "url_remove_mkt_userplatform";
        case 50: return "url_mkt_post_v6contacts";
        case 51: return "url_mod_bplt_account";
        case 52: return "url_check_title_repeat";
        case 53: return "url_mkt_upv6open";
        default: return std::string();
    }
}

// ---- builders ----

namespace catalogue {

// The module is kept only in the record; neither the query nor the body names it. Apostrophes must
// be removed before encoding, since afterwards they might no longer be there as plain characters
// to find.
MktRequest SaveProduct(const std::string& sid, const tagPRD_INFO& product, int module) {
    MktRequest r = Make(0, module, product.mid, -1, KindKey(0), Sid(sid), true);
    r.body = "mid=" + Num(product.mid) + "&clsid=" + Num(product.clsid) +
             "&content=" + EncodeQueryValue(WithoutApostrophes(product.content));
    if (product.pic[0]) {
        // The pic text is placed inside the list unescaped, so it must already be markup for the
        // list's entries. The finished document is then encoded as a whole.
        const std::string pics =
            std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><piclist>") + product.pic + "</piclist>";
        r.body += "&piclist=" + EncodeQueryValue(pics);
    }
    return r;
}

// The post's mbid stays in the record and is not sent. Picture and host list are left out entirely
// when empty, so the service sees no empty elements.
MktRequest SaveWeibo(const std::string& sid, const tagMB_INFO& post, const std::vector<int>& hosts) {
    MktRequest r = Make(1, 2, post.mbid, post.mbtype, KindKey(1), Sid(sid) + "&mbtype=" + Num(post.mbtype), true);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><lmr><content>" + XmlEscape(post.content) + "</content>";
    if (post.pic[0]) xml += "<pic>" + XmlEscape(post.pic) + "</pic>";
    if (!hosts.empty()) {
        xml += "<hostlist>";
        for (int hid : hosts) xml += "<hid>" + Num(hid) + "</hid>";
        xml += "</hostlist>";
    }
    xml += "</lmr>";
    // The order matters: the fields were XML-escaped first, then the '&' signs this produced are
    // replaced by the marker, and the conversion comes last so that the bytes agree with the UTF-8
    // declaration in the document.
    r.body = ToUtf8("body=" + ServiceFormValue(xml));
    return r;
}

MktRequest ReportResults(const std::string& sid, const tagPRD_INFO& product, int module,
                         const std::vector<tagMKT_RESULTURL>& results) {
    // The module goes out counted from 1 while the record keeps it from 0. The title appears both
    // in the query, url-encoded, and in the document, XML-escaped.
    MktRequest r = Make(3, module, product.mid, -1, KindKey(3),
                        Sid(sid) + "&module=" + Num(module + 1) + "&title=" + EncodeQueryValue(product.title));
    // A site answering twice counts once.
    // Forum results (negative infoid) are not the sites' answers: neither counted nor listed;
    // sites that refused (infoid 0) count for the rate but have no line.
    std::map<int, bool> accepted;
    // A site seen for the first time starts as false, and the "or" keeps an earlier acceptance
    // when a later entry has infoid 0. With site 5 giving 0 and then 12, and site 7 giving 0, the
    // map holds 5 as true and 7 as false.
    for (const auto& result : results)
        if (result.infoid >= 0) accepted[result.siteid] = accepted[result.siteid] || result.infoid > 0;
    int suc = 0;
    for (const auto& [site, ok] : accepted) suc += ok ? 1 : 0;
    // Whole percent, rounded down: 2 sites of 3 give 200 / 3 = 66. The test for an empty map
    // prevents a division by zero when there are no results or only forum results.
    const int sucrate = accepted.empty() ? 0 : suc * 100 / static_cast<int>(accepted.size());
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><lmr><msg mid=\"" + Num(product.mid) + "\" title=\"" +
                      XmlEscape(product.title) + "\" desc=\"" + XmlEscape(product.description) + "\" keywords=\"" +
                      XmlEscape(product.keywords) + "\" suc=\"" + Num(suc) + "\" sucrate=\"" + Num(sucrate) + "\">";
    for (const auto& result : results) {
        // The test for a positive infoid comes first, so a result that has an id is listed with
        // its address and is never considered for the unknown line.
        if (result.infoid > 0)
            xml += "<info infoid=\"" + Num(result.infoid) + "\" siteid=\"" + Num(result.siteid) + "\" url=\"" +
               XmlEscape(result.static_) + "\"/>";
        // A post never answered: the site may hold it. Listed as unknown, so the results show
        // every site the publication reached and no later publication posts to it again.
        else if (MKT_ResultUnknown(result))
            xml += "<info infoid=\"0\" siteid=\"" + Num(result.siteid) + "\" url=\"\" unknown=\"1\"/>";
    }
    xml += "</msg></lmr>";
    r.body = ToUtf8("content=" + ServiceFormValue(xml));
    // One line per site that took it, and the service replaces a product's results with each
    // report, so it cannot go in parts: it goes whole, as long as the sites make it.
    r.maxBody = kMaxReportBody;
    return r;
}

// The record keeps the module from 0 and the query carries it from 1, so module 2 goes out as
// module=3. The other builders that send a module parameter shift it the same way.
MktRequest SiteDate(const std::string& sid, int level, int module) {
    return Make(4, module, -1, level, KindKey(4), Sid(sid) + "&level=" + Num(level) + "&module=" + Num(module + 1));
}

// Module and level are both kept in the record because ParseSiteList needs them and does not read
// them from the entries.
MktRequest SiteList(const std::string& sid, int level, int module) {
    return Make(5, module, -1, level, KindKey(5), Sid(sid) + "&level=" + Num(level) + "&module=" + Num(module + 1));
}

// There is no service key for this kind, so url holds the icon's complete address, and savePath
// names where the answer belongs.
MktRequest Icon(const std::string& siteUrl, int id, int platform, const std::string& savePath) {
    // Only scheme, host and port of the site's address.
    std::string origin = siteUrl;
    const size_t scheme = origin.find("://");
    // The search starts behind the scheme's own slashes, which would otherwise be taken for the
    // path. With "http" in front, "://" is found at 4 and the search begins at 7. Without a scheme
    // it begins at 0, and the result has no scheme either.
    const size_t pathStart = origin.find_first_of("/?#", scheme == std::string::npos ? 0 : scheme + 3);
    if (pathStart != std::string::npos) origin.resize(pathStart);
    MktRequest r = Make(6, platform, id, -1, std::string(), origin + "/favicon.ico");
    r.savePath = savePath;
    return r;
}

// The page's begin and count take the record places that hold ids in other kinds, so these two
// values must be read according to the kind.
MktRequest ResultList(const std::string& sid, int begin, int count, int module) {
    return Make(7, module, begin, count, KindKey(7),
                Sid(sid) + "&b=" + Num(begin) + "&c=" + Num(count) + "&module=" + Num(module + 1));
}

MktRequest Status(const std::string& sid, int mid) {
    return Make(8, 0, mid, -1, KindKey(8), Sid(sid) + "&mid=" + Num(mid));
}

MktRequest ResultUrls(const std::string& sid, int mid, int begin, int count, int module) {
    return Make(9, module, mid, -1, KindKey(9),
                Sid(sid) + "&mid=" + Num(mid) + "&b=" + Num(begin) + "&c=" + Num(count) + "&module=" + Num(module + 1));
}

// The clsid travels only in the query. The record has -1 in both places, so two payload requests
// for one module cannot be told apart by their records.
MktRequest Payload(const std::string& sid, int clsid, int module) {
    MktRequest r = Make(10, module, -1, -1, KindKey(10), Sid(sid) + "&clsid=" + Num(clsid) + "&module=" + Num(module + 1));
    r.retries = 5;
    return r;
}

// The module is not a parameter here because the key already selects an address for it. A module
// outside 0 to 3 leaves the key empty.
MktRequest PostRights(const std::string& sid, int module) {
    return Make(11, module, -1, -1, KindKey(11, module), Sid(sid), true);
}

MktRequest Forum(const std::string& sid, int module, int mid) {
    return Make(12, module, mid, -1, KindKey(12), Sid(sid) + "&mid=" + Num(mid));
}

MktRequest WeiboClasses(const std::string& sid, int plfid) {
    return Make(15, 2, plfid, -1, KindKey(15), Sid(sid) + "&plfid=" + Num(plfid));
}

// The page values are fixed, so the caller cannot page through this list. The record keeps plfid
// and clsid, which ParseWeiboHosts has to be given because it does not read them from the entries.
MktRequest WeiboHosts(const std::string& sid, int plfid, int clsid) {
    return Make(16, 2, plfid, clsid, KindKey(16),
                Sid(sid) + "&plfid=" + Num(plfid) + "&clsid=" + Num(clsid) + "&b=-1&c=0", true);
}

MktRequest WeiboList(const std::string& sid, int begin, int count) {
    return Make(17, 2, begin, count, KindKey(17), Sid(sid) + "&b=" + Num(begin) + "&c=" + Num(count), true);
}

MktRequest WeiboStatus(const std::string& sid, int mbid) {
    return Make(18, 2, mbid, -1, KindKey(18), Sid(sid) + "&mbid=" + Num(mbid));
}

MktRequest WeiboDetail(const std::string& sid, int mbid) {
    return Make(19, 2, mbid, -1, KindKey(19), Sid(sid) + "&mbid=" + Num(mbid), true);
}

MktRequest SourceBase(const std::string& sid) { return Make(20, 3, -1, -1, KindKey(20), Sid(sid), true); }

MktRequest NewsSites(const std::string& sid, int wid, int swid, int begin, int count) {
    // The swid is sent under a different name depending on wid: as did for 2, as trdid for 3, and
    // not at all otherwise. For wid 3 and swid 8 the query reads wid=3, did=0, trdid=8.
    const int did = wid == 2 ? swid : 0, trdid = wid == 3 ? swid : 0;
    return Make(21, 3, wid, swid, KindKey(21),
                Sid(sid) + "&wid=" + Num(wid) + "&did=" + Num(did) + "&trdid=" + Num(trdid) + "&b=" + Num(begin) +
                    "&c=" + Num(count),
                true);
}

MktRequest NewsSources(const std::string& sid, int siteid) {
    return Make(22, 3, siteid, -1, KindKey(22), Sid(sid) + "&siteid=" + Num(siteid));
}

MktRequest NewsList(const std::string& sid, int begin, int count) {
    return Make(23, 3, begin, count, KindKey(23), Sid(sid) + "&b=" + Num(begin) + "&c=" + Num(count), true);
}

MktRequest NewsStatus(const std::string& sid, int brdid) {
    return Make(24, 3, brdid, -1, KindKey(24), Sid(sid) + "&brdid=" + Num(brdid));
}

MktRequest NewsUrls(const std::string& sid, int brdid) {
    return Make(25, 3, brdid, -1, KindKey(25), Sid(sid) + "&brdid=" + Num(brdid), true);
}

MktRequest Comments(const std::string& sid, int module, int id) {
    // The service numbers these functions differently from the modules: 0 and 1 are exchanged, and
    // so are 2 and 3, so module 2 asks for func=3. A module outside the table asks for func=0, the
    // same as module 1.
    static constexpr int kFunc[] = {1, 0, 3, 2};
    const int func = module >= 0 && module <= 3 ? kFunc[module] : 0;
    return Make(26, module, id, -1, KindKey(26), Sid(sid) + "&func=" + Num(func) + "&id=" + Num(id));
}

MktRequest PendingCount(const std::string& sid) { return Make(27, 0, -1, -1, KindKey(27), Sid(sid)); }

MktRequest ReadState(const std::string& sid, int mid) {
    return Make(28, 0, mid, -1, KindKey(28), Sid(sid) + "&mid=" + Num(mid));
}

// From here on, unused record places hold 0 where the builders above put -1, so a check for "no
// id" has to take the kind into account.
MktRequest LoginScore(const std::string& sid, int module) { return Make(29, module, 0, 0, KindKey(29), Sid(sid)); }
MktRequest AccountHours(const std::string& sid, int module) { return Make(30, module, 0, 0, KindKey(30), Sid(sid)); }
MktRequest Score(const std::string& sid, int module) {
    return Make(31, module, 0, 0, KindKey(31), Sid(sid) + "&t=" + Num(module + 1));
}
// Module 5 asks with func=1 and every other module with func=2. UploadCheckResult makes the same
// choice, and the two must change together or a score would be stored under another function than
// it is read from.
MktRequest CheckResult(const std::string& sid, int module) {
    return Make(32, module, 0, 0, KindKey(32), Sid(sid) + "&func=" + Num(module == 5 ? 1 : 2));
}
MktRequest UploadCheckResult(const std::string& sid, int score, int module) {
    return Make(33, module, 0, 0, KindKey(33), Sid(sid) + "&func=" + Num(module == 5 ? 1 : 2) + "&score=" + Num(score));
}
MktRequest InclusionData(const std::string& sid, int module) {
    return Make(34, module, 0, 0, KindKey(34), Sid(sid) + "&module=" + Num(module + 1));
}
// The sign of infoid tells the two sorts of result apart: ParseForumResults sets -1, which gives
// isforum=1 here. The resid must therefore come from the same result as the infoid.
MktRequest UploadInclusion(const std::string& sid, const tagMKT_INCLUSION& c, const tagMKT_RESULTURL& result, int module) {
    return Make(35, module, 0, 0, KindKey(35),
                Sid(sid) + "&mid=" + Num(result.mid) + "&resid=" + Num(result.resid) +
                    "&isforum=" + Num(result.infoid < 0 ? 1 : 0) + "&inc_baidu=" + Num(c.inc_baidu) +
                    "&inc_google=" + Num(c.inc_google) + "&inc_soso=" + Num(c.inc_soso) +
                    "&inc_sogou=" + Num(c.inc_sogou) + "&inc_360=" + Num(c.inc_360));
}

MktRequest EngineQuery(int kind, const std::string& engineBase, const std::string& url, int key, int module) {
    static constexpr const char* kPrefixes[] = {"/s?wd=", "/search?hl=zh_cn&q=", "/q?w=", "/web?query=",
                                                "/s?ie=gb2312&src=hao_phome&q="};
    // Kinds 36 to 40 index the table in order, so kind 38 takes entry 2, "/q?w=". Any other kind
    // falls back to entry 0, which keeps the index inside the array. The prefixes begin with a
    // slash, so engineBase should not end with one.
    const char* prefix = kPrefixes[(kind >= 36 && kind <= 40) ? kind - 36 : 0];
    // Every engine gets the address encoded, Baidu too: a raw '&' or '#' would end the query.
    return Make(kind, module, key, 0, std::string(), engineBase + prefix + EncodeQueryValue(url));
}

MktRequest UserDomain(const std::string& sid, const std::string& domain, int module) {
    return Make(42, module, 0, 0, KindKey(42), Sid(sid) + "&func=1&domain=" + EncodeQueryValue(domain));
}

MktRequest Summary(const std::string& sid, int module) { return Make(43, module, 0, 0, KindKey(43), Sid(sid)); }

MktRequest SeoService(const std::string& sid, const tagCHK_SEOSERVICE& f, int module) {
    return Make(44, module, 0, 0, KindKey(44),
                Sid(sid) + "&site=" + EncodeQueryValue(f.site) + "&context=" + EncodeQueryValue(f.context) +
                    "&contacts=" + EncodeQueryValue(f.contacts) + "&tel=" + EncodeQueryValue(f.tel) +
                    "&qq=" + EncodeQueryValue(f.qq));
}

MktRequest PlatformClasses(const std::string& sid, int module) { return Make(45, module, 0, 0, KindKey(45), Sid(sid)); }

// The record holds cid before hid, the reverse of the query. Begin and count are not recorded, so
// requests for different pages of one class have equal records.
MktRequest Platforms(const std::string& sid, int cid, int hid, int begin, int count, int module) {
    return Make(46, module, cid, hid, KindKey(46),
                Sid(sid) + "&hid=" + Num(hid) + "&cid=" + Num(cid) + "&b=" + Num(begin) + "&c=" + Num(count));
}

namespace {
std::string JoinIds(const std::vector<int>& ids, char separator) {
    std::string out;
    for (int id : ids) {
        // An empty result marks the first id. This works because a number's text is never empty.
        // The ids 4 and 9 give "4;9" with a semicolon, and no ids give an empty string.
        if (!out.empty()) out += separator;
        out += Num(id);
    }
    return out;
}
}  // namespace

// This request separates ids with a semicolon, while RemovePlatforms uses a comma. Keep them
// different when changing either one. The joined list is encoded as a single value.
MktRequest AddPlatforms(const std::string& sid, const std::vector<int>& ids, int module) {
    return Make(47, module, 0, 0, KindKey(47), Sid(sid) + "&pid=" + EncodeQueryValue(JoinIds(ids, ';')));
}

MktRequest UpdatePlatform(const std::string& sid, const MktCustomPlatform& p, int module) {
    MktRequest r = Make(48, module, p.cid, 0, KindKey(48),
                        Sid(sid) + "&cid=" + Num(p.cid) + "&pname=" + EncodeQueryValue(p.pname) +
                            "&psite=" + EncodeQueryValue(p.psite) + "&username=" + EncodeQueryValue(p.username));
    // The password goes in the body and not in the query, so it does not become part of the url
    // string. PlatformAccount does the same.
    r.body = "pwd=" + EncodeQueryValue(p.pwd);
    return r;
}

MktRequest RemovePlatforms(const std::string& sid, const std::vector<int>& ids, int module) {
    return Make(49, module, 0, 0, KindKey(49), Sid(sid) + "&pid=" + EncodeQueryValue(JoinIds(ids, ',')));
}

// The srvtype is both sent and recorded in the last id place. Each field is encoded on its own, so
// an '&' inside the content cannot start a new field.
MktRequest Contact(const std::string& sid, const tagMKT_CONTACT& m, int module) {
    MktRequest r = Make(50, module, 0, m.srvtype, KindKey(50), Sid(sid));
    r.body = "contacts=" + EncodeQueryValue(m.contacts) + "&tel=" + EncodeQueryValue(m.tel) +
             "&qq=" + EncodeQueryValue(m.qq) + "&content=" + EncodeQueryValue(m.content) + "&srvtype=" + Num(m.srvtype);
    return r;
}

// Unlike UpdatePlatform, which addresses an entry by cid and also sends its name and site, this
// sends only the login for a platform's pid.
MktRequest PlatformAccount(const std::string& sid, int pid, const std::string& username, const std::string& pwd,
                           int module) {
    MktRequest r = Make(51, module, pid, 0, KindKey(51),
                        Sid(sid) + "&pid=" + Num(pid) + "&username=" + EncodeQueryValue(username));
    r.body = "pwd=" + EncodeQueryValue(pwd);
    return r;
}

MktRequest TitleRepeat(const std::string& sid, const std::string& title, int module) {
    return Make(52, module, 0, 0, KindKey(52), Sid(sid) + "&module=" + Num(module + 1) + "&title=" + EncodeQueryValue(title));
}

MktRequest AppOpen(const std::string& sid, int appid, const std::string& appname, int total, int module) {
    return Make(53, module, appid, total, KindKey(53),
                Sid(sid) + "&&appid=" + Num(appid) + "&appname=" + EncodeQueryValue(appname) + "&total=" + Num(total));
}

}  // namespace catalogue

// ---- parsers ----

std::optional<int> ParseNumberReply(const std::string& text) {
    // Reads a leading whole number after blanks and one optional sign, and ignores what follows
    // it: " 12abc" gives 12. Empty text, a lone sign or text that starts with a letter gives no
    // value.
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    const char* digits = (*p == '-' || *p == '+') ? p + 1 : p;
    // This check is needed because strtoll returns 0 for text without digits, which could not be
    // told from a real 0.
    if (*digits < '0' || *digits > '9') return std::nullopt;
    const long long value = std::strtoll(p, nullptr, 10);
    // Text for 3000000000 exceeds 2147483647 and gives no value instead of a wrapped one. Numbers
    // too long even for strtoll are covered as well, since it then returns its own limit, which
    // lies outside this range.
    if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
    return static_cast<int>(value);
}

// An absent attribute gives empty text. ReadElement does not store empty attributes, so absent and
// empty look the same here.
std::string MktXmlChild::Attr(const char* attr) const {
    auto found = attributes.find(attr);
    return found == attributes.end() ? std::string() : found->second;
}

// The fallback covers an absent attribute, text that is not a number and a number that does not
// fit an int. Pass a value that cannot occur, as ParsePayloadSites does, where a real 0 must be
// recognised.
int MktXmlChild::IntAttr(const char* attr, int fallback) const {
    const auto number = ParseNumberReply(Attr(attr));
    return number ? *number : fallback;
}

// Takes the first child of that name. A missing child and one without data both give empty text,
// so callers who must tell them apart also ask Named, as ParsePostRights does.
std::string MktXmlReply::Data(const char* name) const {
    for (const auto& child : children)
        if (child.name == name) return child.data;
    return std::string();
}

// The pointers refer into this reply's own children, in document order. The reply must outlive
// them, and its children must not be changed while they are in use.
std::vector<const MktXmlChild*> MktXmlReply::Named(const char* name) const {
    std::vector<const MktXmlChild*> out;
    for (const auto& child : children)
        if (child.name == name) out.push_back(&child);
    return out;
}

namespace {
// Attribute names the answers use; CMarkup reads attributes by name.
constexpr const char* kKnownAttributes[] = {
    "id",      "name",   "url",     "viewintf", "stype",   "total",  "mid",     "status",   "read",   "title",
    "keywords", "addtime", "suc",   "sucrate",  "resid",   "siteid", "infoid",  "level",    "clsid",  "hid",
    "price",   "mbid",   "content", "atime",    "hostname", "sitename", "siteurl", "weight", "srcid",  "cid",
    "srcurl",  "type",   "result",  "cname",    "num1",    "num2",   "pid",     "pname",    "psite",  "purl",
    "username", "pwd",   "aid",     "module",   "wid",     "plfid",  "unknown",
};
}  // namespace

namespace {
// The element at the main position, its attributes, data and (`depth` levels of) children.
MktXmlChild ReadElement(corekit::CMarkup& doc, int depth, size_t& budget) {
    // The document must already stand on the element to read. It stands there again on return,
    // which the caller's search for the next sibling depends on.
    MktXmlChild element;
    element.name = doc.GetTagName().GetString();
    element.data = doc.GetData().GetString();
    // Only names in the table are looked up. A parser that wants a new attribute gets empty text
    // until its name is added there.
    for (const char* attr : kKnownAttributes) {
        CString value = doc.GetAttrib(attr);
        if (!value.IsEmpty()) element.attributes[attr] = value.GetString();
    }
    // Depth is tested first, so at depth 0 the document is not entered and deeper elements are
    // ignored.
    if (depth > 0 && doc.IntoElem()) {
        // The budget is shared by reference through the whole recursion, so it limits the elements
        // of the entire document, not of one branch. Each element is paid for before it is read.
        while (budget > 0 && doc.FindElem()) {
            --budget;
            element.children.push_back(ReadElement(doc, depth - 1, budget));
        }
        doc.OutOfElem();
    }
    return element;
}
}  // namespace

// Each early return happens before wellFormed is set, so callers must test it before trusting
// empty lists: an unreadable reply and a valid one without entries both have no children.
MktXmlReply ParseXmlReply(const std::string& text, bool utf8) {
    MktXmlReply reply;
    // Every element and attribute costs the parser's tree 40 to 64 bytes: a document of a few
    // bytes per node is refused before it is built.
    const auto nodes = std::count_if(text.begin(), text.end(), [](char c) { return c == '<' || c == '='; });
    // The count is generous: closing tags and '=' signs inside text or addresses are included, so
    // an element with one attribute and a closing tag counts as 3. It can overshoot the real
    // number of elements and attributes but not fall below it.
    if (static_cast<size_t>(nodes) > kMaxReplyNodes) return reply;
    corekit::CMarkup doc;
    {
        // The converted text only until the parser has taken its own copy.
        const std::string converted = utf8 ? platform::Utf8ToCp936(text) : std::string();
        // Both choices are const strings, so the conditional refers to one of them and makes no
        // copy. The text is passed up to its first NUL.
        if (!doc.SetDoc((utf8 ? converted : text).c_str()) || !doc.IsWellFormed()) return reply;
    }
    if (!doc.FindElem()) return reply;
    reply.wellFormed = true;
    reply.root = doc.GetTagName().GetString();
    for (const char* attr : kKnownAttributes) {
        CString value = doc.GetAttrib(attr);
        if (!value.IsEmpty()) reply.rootAttributes[attr] = value.GetString();
    }
    doc.IntoElem();
    // Copied elements are limited to a fifth of the node limit. When this runs out, the remaining
    // elements are left out and the reply still counts as well formed.
    size_t budget = kMaxReplyNodes / 5;
    while (budget > 0 && doc.FindElem()) {
        --budget;
        // Depth 1 keeps the root's children and their children. ParsePayloadSites and
        // ParseSourceBase need that second level; anything deeper is dropped.
        reply.children.push_back(ReadElement(doc, 1, budget));
    }
    return reply;
}

namespace {
std::string WithScheme(const std::string& url) {
    // Seven characters are exactly the length of the http prefix, which is compared without regard
    // to case. The https form is one character longer and so has its own test.
    std::string lower = url.substr(0, 7);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "http://" || url.rfind("https://", 0) == 0 ? url : "http://" + url;
}
}  // namespace

std::vector<tagMKT_SITEINFO> ParseSiteList(const MktXmlReply& reply, int module, int level) {
    std::vector<tagMKT_SITEINFO> out;
    for (const MktXmlChild* c : reply.Named("site")) {
        // Tested before each entry, so a reply with too many sites gives a shortened list and not
        // a failure. The other list parsers stop the same way.
        if (out.size() >= ReplyEntryCap<tagMKT_SITEINFO>(0, kMaxSiteListBytes)) break;
        // Starting from zero gives every field that the reply does not fill a defined value.
        tagMKT_SITEINFO s{};
        s.siteid = c->IntAttr("id");
        CopyField(s.sitename, c->Attr("name"));
        // Adding the scheme and removing closing slashes gives a site one form of address, whether
        // or not the service wrote them.
        std::string url = WithScheme(c->Attr("url"));
        while (!url.empty() && url.back() == '/') url.pop_back();
        CopyField(s.siteurl, url);
        CopyField(s.viewintf, c->Attr("viewintf"));
        s.module = module;
        s.level = level;
        s.stype = c->IntAttr("stype");
        out.push_back(s);
    }
    return out;
}

std::vector<tagPRD_INFO> ParseProductList(const MktXmlReply& reply, int* total, int pageSize) {
    std::vector<tagPRD_INFO> out;
    // The total is the service's own count from the root and can exceed the number of entries
    // returned. Null means the caller does not want it; a missing or unreadable total gives 0.
    if (total) {
        auto found = reply.rootAttributes.find("total");
        *total = found == reply.rootAttributes.end() ? 0 : ParseNumberReply(found->second).value_or(0);
    }
    for (const MktXmlChild* c : reply.Named("msg")) {
        if (out.size() >= ReplyEntryCap<tagPRD_INFO>(pageSize)) break;
        // The entry is built on the heap and not in the stack frame, then copied into the list and
        // freed at the end of each pass.
        auto p = std::make_unique<tagPRD_INFO>();
        // Clearing by bytes is valid only while the struct is plain data. A member with a
        // constructor, such as a std::string, would be corrupted, and the same holds for the weibo
        // and news lists.
        std::memset(p.get(), 0, sizeof(*p));
        p->mid = c->IntAttr("mid");
        p->status = c->IntAttr("status");
        p->read = c->IntAttr("read");
        CopyField(p->title, c->Attr("title"));
        CopyField(p->keywords, c->Attr("keywords"));
        p->time = c->IntAttr("addtime");
        p->suc = c->IntAttr("suc");
        p->sucrate = c->IntAttr("sucrate");
        out.push_back(*p);
    }
    return out;
}

// Reads back what ReportResults wrote: an accepted site has a positive infoid and its address,
// which goes to static_, while an infoid of 0 with unknown=1 gets the unknown mark in error.
std::vector<tagMKT_RESULTURL> ParseResultUrls(const MktXmlReply& reply, int mid) {
    std::vector<tagMKT_RESULTURL> out;
    for (const MktXmlChild* c : reply.Named("info")) {
        if (out.size() >= ReplyEntryCap<tagMKT_RESULTURL>()) break;
        tagMKT_RESULTURL r{};
        r.resid = c->IntAttr("resid");
        r.mid = mid;
        r.siteid = c->IntAttr("siteid");
        r.infoid = c->IntAttr("infoid");
        CopyField(r.static_, c->Attr("url"));
        // A site the report listed as never answering its post.
        if (r.infoid == 0 && c->IntAttr("unknown") == 1) CopyField(r.error, MKT_RESULT_UNKNOWN);
        out.push_back(r);
    }
    return out;
}

std::vector<tagMKT_RESULTURL> ParseForumResults(const MktXmlReply& reply, int mid) {
    std::vector<tagMKT_RESULTURL> out;
    for (const MktXmlChild* c : reply.Named("site")) {
        if (out.size() >= ReplyEntryCap<tagMKT_RESULTURL>()) break;
        tagMKT_RESULTURL r{};
        r.resid = c->IntAttr("resid");
        r.mid = mid;
        r.siteid = c->IntAttr("siteid");
        // The reply has no infoid for forum entries. The -1 marks them as such: ReportResults
        // leaves them out of its count and list, and UploadInclusion sends isforum=1 for them.
        r.infoid = -1;
        CopyField(r.url, c->Attr("url"));
        out.push_back(r);
    }
    return out;
}

std::vector<tagMKT_CLASS> ParseWeiboClasses(const MktXmlReply& reply) {
    std::vector<tagMKT_CLASS> out;
    for (const MktXmlChild* c : reply.Named("mbcls")) {
        if (out.size() >= ReplyEntryCap<tagMKT_CLASS>()) break;
        tagMKT_CLASS cls{};
        cls.id = c->IntAttr("clsid");
        CopyField(cls.name, c->Attr("name"));
        out.push_back(cls);
    }
    return out;
}

// The plfid and clsid must be those of the WeiboHosts request being answered; they are stamped on
// every host.
std::vector<tagMKT_SITE> ParseWeiboHosts(const MktXmlReply& reply, int plfid, int clsid) {
    std::vector<tagMKT_SITE> out;
    for (const MktXmlChild* c : reply.Named("host")) {
        if (out.size() >= ReplyEntryCap<tagMKT_SITE>()) break;
        tagMKT_SITE h{};
        h.id = c->IntAttr("hid");
        CopyField(h.name, c->Attr("name"));
        CopyField(h.url, c->Attr("url"));
        h.price = c->IntAttr("price");
        h.plfid = plfid;
        h.clsid = clsid;
        out.push_back(h);
    }
    return out;
}

std::vector<tagMB_INFO> ParseWeiboList(const MktXmlReply& reply, int pageSize) {
    std::vector<tagMB_INFO> out;
    for (const MktXmlChild* c : reply.Named("mb")) {
        if (out.size() >= ReplyEntryCap<tagMB_INFO>(pageSize)) break;
        auto m = std::make_unique<tagMB_INFO>();
        std::memset(m.get(), 0, sizeof(*m));
        m->mbid = c->IntAttr("mbid");
        CopyField(m->content, c->Attr("content"));
        m->time = c->IntAttr("atime");
        m->status = c->IntAttr("status");
        out.push_back(*m);
    }
    return out;
}

std::vector<tagMKT_WBDETAIL> ParseWeiboDetail(const MktXmlReply& reply, int mbid) {
    std::vector<tagMKT_WBDETAIL> out;
    for (const MktXmlChild* c : reply.Named("info")) {
        if (out.size() >= ReplyEntryCap<tagMKT_WBDETAIL>()) break;
        tagMKT_WBDETAIL d{};
        d.mbid = mbid;
        // The entry's id attribute is the host's, not the post's; the post's mbid comes from the
        // caller.
        d.hid = c->IntAttr("id");
        CopyField(d.name, c->Attr("hostname"));
        CopyField(d.url, c->Attr("url"));
        out.push_back(d);
    }
    return out;
}

// The wid and swid must be those of the request, since they are copied to each site unchecked
// against the reply.
std::vector<tagBRD_SITE> ParseNewsSites(const MktXmlReply& reply, int wid, int swid) {
    std::vector<tagBRD_SITE> out;
    for (const MktXmlChild* c : reply.Named("site")) {
        if (out.size() >= ReplyEntryCap<tagBRD_SITE>()) break;
        tagBRD_SITE s{};
        s.siteid = c->IntAttr("siteid");
        s.wid = wid;
        s.swid = swid;
        CopyField(s.sitename, c->Attr("sitename"));
        std::string url = WithScheme(c->Attr("siteurl"));
        while (!url.empty() && url.back() == '/') url.pop_back();
        CopyField(s.siteurl, url);
        s.weight = c->IntAttr("weight");
        out.push_back(s);
    }
    return out;
}

std::vector<tagBRD_SRC> ParseNewsSources(const MktXmlReply& reply) {
    std::vector<tagBRD_SRC> out;
    for (const MktXmlChild* c : reply.Named("src")) {
        if (out.size() >= ReplyEntryCap<tagBRD_SRC>()) break;
        tagBRD_SRC s{};
        s.srcid = c->IntAttr("srcid");
        s.cid = c->IntAttr("cid");
        CopyField(s.url, c->Attr("srcurl"));
        s.price = c->IntAttr("price");
        out.push_back(s);
    }
    return out;
}

std::vector<tagBRD_INFO> ParseNewsList(const MktXmlReply& reply, int pageSize) {
    std::vector<tagBRD_INFO> out;
    for (const MktXmlChild* c : reply.Named("brd")) {
        if (out.size() >= ReplyEntryCap<tagBRD_INFO>(pageSize)) break;
        auto b = std::make_unique<tagBRD_INFO>();
        std::memset(b.get(), 0, sizeof(*b));
        b->bid = c->IntAttr("id");
        b->type = c->IntAttr("type");
        CopyField(b->title, c->Attr("title"));
        CopyField(b->keywords, c->Attr("keywords"));
        b->time = c->IntAttr("addtime");
        // The status comes from the attribute called result, unlike the product and weibo lists,
        // which read one called status.
        b->status = c->IntAttr("result");
        out.push_back(*b);
    }
    return out;
}

// Fills the same struct as ParseNewsSources but with other fields: here the name is set, while cid
// and price stay 0.
std::vector<tagBRD_SRC> ParseNewsUrls(const MktXmlReply& reply) {
    std::vector<tagBRD_SRC> out;
    for (const MktXmlChild* c : reply.Named("info")) {
        if (out.size() >= ReplyEntryCap<tagBRD_SRC>()) break;
        tagBRD_SRC s{};
        s.srcid = c->IntAttr("id");
        CopyField(s.name, c->Attr("name"));
        CopyField(s.url, c->Attr("url"));
        out.push_back(s);
    }
    return out;
}

std::vector<tagBSM_CLASS> ParsePlatformClasses(const MktXmlReply& reply) {
    std::vector<tagBSM_CLASS> out;
    for (const MktXmlChild* c : reply.Named("cls")) {
        if (out.size() >= ReplyEntryCap<tagBSM_CLASS>()) break;
        tagBSM_CLASS cls{};
        cls.cid = c->IntAttr("cid");
        CopyField(cls.cname, c->Attr("cname"));
        cls.num1 = c->IntAttr("num1");
        cls.num2 = c->IntAttr("num2");
        out.push_back(cls);
    }
    return out;
}

std::vector<tagBSM_PLATFORM> ParsePlatformList(const MktXmlReply& reply, int cid, int hid, int* total) {
    std::vector<tagBSM_PLATFORM> out;
    if (total) {
        auto found = reply.rootAttributes.find("total");
        *total = found == reply.rootAttributes.end() ? 0 : ParseNumberReply(found->second).value_or(0);
    }
    for (const MktXmlChild* c : reply.Named("plf")) {
        if (out.size() >= ReplyEntryCap<tagBSM_PLATFORM>()) break;
        tagBSM_PLATFORM p{};
        p.pid = c->IntAttr("pid");
        p.cid = cid;
        // An aid of 1 puts the platform under hid 3 whichever hid was asked for, so a returned
        // entry's hid can differ from the request's. The comparison is on text, so only exactly
        // "1" counts.
        p.hid = c->Attr("aid") == "1" ? 3 : hid;
        CopyField(p.pname, c->Attr("pname"));
        CopyField(p.psite, c->Attr("psite"));
        CopyField(p.purl, c->Attr("purl"));
        CopyField(p.username, c->Attr("username"));
        CopyField(p.pwd, c->Attr("pwd"));
        out.push_back(p);
    }
    return out;
}

std::vector<tagMKT_SUMMARY> ParseSummary(const MktXmlReply& reply) {
    std::vector<tagMKT_SUMMARY> out;
    for (const MktXmlChild* c : reply.Named("sum")) {
        if (out.size() >= ReplyEntryCap<tagMKT_SUMMARY>()) break;
        // The length is checked before the characters are indexed. An entry with any other module
        // text is skipped and the rest are still read.
        const std::string module = c->Attr("module");
        // t1 to t7 name the engine's modules 0 to 6 (t5 the business applications' use).
        if (module.size() != 2 || module[0] != 't' || module[1] < '1' || module[1] > '7') continue;
        // The digit is turned into a module counted from 0: "t3" gives '3' - '1' = 2. The values
        // fill the struct in declaration order, so reordering its members would change what they
        // mean.
        out.push_back({module[1] - '1', c->IntAttr("total"), c->IntAttr("suc")});
    }
    return out;
}

std::vector<tagMKT_SITEINFO> ParsePayloadSites(const MktXmlReply& reply, int module) {
    std::vector<tagMKT_SITEINFO> out;
    for (const MktXmlChild* siteClass : reply.Named("siteclass")) {
        // The fallback of -1 makes a class without a readable level fail the next test. With 0 it
        // would pass as a level 0 class.
        const int level = siteClass->IntAttr("level", -1);
        if (level != 0 && level != 2) continue;
        // The class's children are wrapped in a reply of their own so that ParseSiteList can read
        // them like a top-level list, with the level taken from the class.
        MktXmlReply inner;
        inner.children = siteClass->children;
        for (const auto& site : ParseSiteList(inner, module, level)) {
            // ParseSiteList limits each class separately, so the combined list needs its own
            // check. Once it is full, the remaining classes are not read.
            if (out.size() >= ReplyEntryCap<tagMKT_SITEINFO>(0, kMaxSiteListBytes)) return out;
            out.push_back(site);
        }
    }
    return out;
}

MktSourceBase ParseSourceBase(const MktXmlReply& reply) {
    MktSourceBase base;
    // A group's name decides where its entries go: wclass to the classes, channel to the channels,
    // and any other group to the subclasses if it has a positive wid. Groups that match none of
    // these are ignored.
    for (const auto& group : reply.children) {
        for (const auto& info : group.children) {
            if (info.name != "info") continue;
            const int id = info.IntAttr("id");
            if (group.name == "wclass") {
                tagMKT_MEDIACLASS c{};
                c.wid = id;
                CopyField(c.wname, info.Attr("name"));
                base.classes.push_back(c);
            } else if (group.name == "channel") {
                tagMKT_CLASS c{};
                c.id = id;
                CopyField(c.name, info.Attr("name"));
                // Stored by id, so a repeated channel id replaces the earlier entry.
                base.channels[id] = c;
            } else if (group.IntAttr("wid") > 0) {
                tagMKT_MEDIACLASS c{};
                // The group's wid is the parent class and the entry's own id is the subclass. The
                // entry is filed under the parent, so subclasses are looked up by wid.
                c.wid = group.IntAttr("wid");
                c.swid = id;
                CopyField(c.wname, info.Attr("name"));
                base.subclasses.emplace(c.wid, c);
            }
        }
    }
    return base;
}

// The text is parsed without conversion from UTF-8, unlike the answer in ParsePostRights. The
// value is -3 for text that is not XML and 0 when no number can be read; otherwise it is the
// site's own number.
MktSitePostAnswer ParseSitePostAnswer(const std::string& text) {
    MktSitePostAnswer answer;
    const MktXmlReply reply = ParseXmlReply(text, false);
    if (!reply.wellFormed) {
        answer.value = -3;
        answer.error = "服务端异常";
        return answer;
    }
    const auto value = ParseNumberReply(reply.Data("value"));
    if (reply.Named("value").empty() || !value) {
        answer.value = 0;
        answer.error = "插入数据库失败";
        return answer;
    }
    answer.value = *value;
    switch (answer.value) {
        case 1:
            // Only an answer of 1 fills infoid and url. An id that is missing or not a number
            // leaves infoid at 0 while the value stays 1.
            answer.infoid = ParseNumberReply(reply.Data("id")).value_or(0);
            answer.url = reply.Data("url");
            break;
        case 0: answer.error = "插入数据库失败"; break;
        case -1: answer.error = "用户验证失败"; break;
        case -2: answer.error = "必填项为空"; break;
        // The site's own number is kept in value. A site that itself answers -3 also ends here, so
        // only the error text tells it from an unreadable reply.
        default: answer.error = "未知错误"; break;
    }
    return answer;
}

// Returns the posts left, or the result when no left is given; -3 is a refusal and -2 an
// unreadable answer. With result 1, left 20 and srctype "5+15" it returns 20 and sets the quotas
// to 5 and 15. All three output pointers may be null.
int ParsePostRights(const std::string& text, tagMKT_RIGHTS* rights, int* level2Quota, int* level0Quota) {
    const MktXmlReply reply = ParseXmlReply(text, true);
    if (!reply.wellFormed) {
        // The service may answer with a bare number instead of XML, and that number is returned as
        // it is. The outputs are left untouched on this path, so callers must not read them
        // without checking the return value.
        const auto number = ParseNumberReply(text);
        return number ? *number : -2;
    }
    // Without a result the answer is a refusal; with one the rights start from zero.
    if (reply.Named("result").empty()) return -3;
    if (rights) *rights = {};
    // A result that is present but not a number counts as 0, not as a refusal. On a negative one
    // the rights have already been cleared, but the quotas keep their old values.
    int value = ParseNumberReply(reply.Data("result")).value_or(0);
    if (value < 0) return -3;
    if (!reply.Named("left").empty()) {
        value = ParseNumberReply(reply.Data("left")).value_or(0);
        if (rights) rights->left = value;
    }
    if (rights && !reply.Named("maxinday").empty())
        rights->maxinday = ParseNumberReply(reply.Data("maxinday")).value_or(0);
    const std::string srctype = reply.Data("srctype");
    // The part before the plus is the level 2 quota and the part after it the level 0 quota.
    // Without a plus the whole text is the level 2 quota and level 0 gets 0: "5" gives 5 and 0.
    // Missing text gives 0 for both.
    const size_t plus = srctype.find('+');
    if (level2Quota) *level2Quota = ParseNumberReply(srctype.substr(0, plus)).value_or(0);
    if (level0Quota) *level0Quota = plus == std::string::npos ? 0 : ParseNumberReply(srctype.substr(plus + 1)).value_or(0);
    return value;
}

}  // namespace promodesk
