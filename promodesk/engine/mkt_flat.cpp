/*
 * Puts a flat C-style calling layer over the marketing engine: each function finds the current
 * engine, checks the pointers it must dereference, and hands the work on. A request travels either
 * through an engine method or as a catalogue record built with the session id and given to
 * SendRequest. The getters copy what the engine holds at that moment into storage owned by the
 * caller, mostly through a vector and then a std::list. Nothing is kept here between calls; the
 * shared state lives in the engine and its caches. Apart from two functions, -1 is the answer when
 * there is no engine.
 */
#include "promodesk/engine/mkt_flat.h"

#include <cstring>
#include <vector>

#include "corekit/config_store.h"
#include "interfaces/wirelink/im.h"
#include "platform/afx/shell_open.h"
#include "platform/ui/shellapi.h"
#include "platform/ui/window.h"
#include "promodesk/engine/engine_variants.h"
#include "promodesk/engine/request_catalogue.h"

using promodesk::TMarketMgr;
using promodesk::TMarketMgrHolder;
namespace catalogue = promodesk::catalogue;

namespace {

// Looked up again on each call and not stored, because the holder may be absent, or may have no
// manager, at one call and not at another. Both cases come back as null, so callers have one test
// to make.
TMarketMgr* Engine() {
    TMarketMgrHolder* holder = TMarketMgrHolder::Current();
    return holder ? holder->GetManager() : nullptr;
}

// Replaces whatever the caller's list held and returns the new count. A count is never negative,
// so 0 means an empty list while -1 stays free for failure. The list's nodes are allocated here
// and released by the caller, so both sides must share the same runtime heap and std::list layout.
template <typename T>
int ToList(const std::vector<T>& from, std::list<T>* out) {
    out->assign(from.begin(), from.end());
    return static_cast<int>(out->size());
}

// The cache hands out its items as a vector, while callers of this layer expect a std::list, hence
// the second copy. The caller's list is touched only after Get has returned, and later changes in
// the cache do not reach it.
template <typename T>
int CopyCurrent(const promodesk::CurrentList<T>& list, std::list<T>* out) {
    std::vector<T> copy;
    list.Get(copy);
    return ToList(copy, out);
}

// The failure exit of single-record getters: it blanks the record so that the caller cannot read
// stale fields, and returns -1 so that it can end a return expression. T must be plain data, since
// memset runs no constructor and would wreck a member such as std::string. A null pointer is
// accepted.
template <typename T>
int Zeroed(T* out) {
    if (out) std::memset(out, 0, sizeof(*out));
    return -1;
}

// A null list counts as an empty one. Where the two must differ, the caller has to test the
// pointer itself, as BRD_PublishNews does.
std::vector<int> Ids(const std::list<int>* ids) { return ids ? std::vector<int>(ids->begin(), ids->end()) : std::vector<int>(); }

}  // namespace

// Expands to a declaration and a separate if, so it belongs at the top of a function body and
// cannot be the body of an unbraced if. It returns -1 before any output is touched: without an
// engine, the caller's record or list keeps its old content.
#define ENGINE_OR_FAIL(e)   \
    TMarketMgr* e = Engine(); \
    if (!e) return -1

// ---- shared ----

int WINAPI MKT_SetEventCallback(MKT_EVENT_CALLBACK callback, LONG_PTR userData) {
    ENGINE_OR_FAIL(e);
    return e->SetEventCallback(callback, userData);
}

// The 0 says only that an engine was there and was told to synchronise; it carries no news of the
// outcome.
int WINAPI MKT_SyncSiteList(int module) {
    ENGINE_OR_FAIL(e);
    e->SyncSiteList(module);
    return 0;
}

int WINAPI MKT_RequestPostRights(int module) {
    ENGINE_OR_FAIL(e);
    return e->RequestPostRights(module);
}

int WINAPI MKT_GetPostRights(tagMKT_RIGHTS* out) {
    ENGINE_OR_FAIL(e);
    if (!out) return -1;
    *out = e->GetPostRights();
    return 0;
}

// Without an engine this gives 0, not -1, so a caller cannot tell a missing engine from an engine
// that answered 0.
int WINAPI MKT_FindSensitiveWord(const char* text, char* word, int size) {
    TMarketMgr* e = Engine();
    return e ? e->FindSensitiveWord(text, word, size) : 0;
}

int WINAPI MKT_ReloadSensitiveWords() {
    ENGINE_OR_FAIL(e);
    return e->ReloadSensitiveWords();
}

int WINAPI MKT_RequestPendingCount() {
    ENGINE_OR_FAIL(e);
    // The session id is read at each send, so a request carries the session that is current at
    // that moment.
    return e->SendRequest(catalogue::PendingCount(e->SessionId()));
}

int WINAPI MKT_RequestInclusionData(int module) {
    ENGINE_OR_FAIL(e);
    return e->SendRequest(catalogue::InclusionData(e->SessionId(), module));
}

int WINAPI MKT_GetInclusionData(tagMKT_INCLUSION* out, int module) {
    ENGINE_OR_FAIL(e);
    // Checked here because the engine takes a reference, and a null pointer must not be turned
    // into one.
    if (!out) return -1;
    return e->GetInclusionData(*out, module);
}

int WINAPI MKT_RequestSummary(int module) {
    ENGINE_OR_FAIL(e);
    return e->SendRequest(catalogue::Summary(e->SessionId(), module));
}

int WINAPI MKT_GetModuleSummary(tagMKT_SUMMARY* out, int module) {
    ENGINE_OR_FAIL(e);
    if (!out) return -1;
    return e->GetModuleSummary(*out, module);
}

int WINAPI MKT_ReportAppOpen(int appid, const char* appname, int total, int module) {
    ENGINE_OR_FAIL(e);
    // A null name is sent as an empty string.
    return e->SendRequest(catalogue::AppOpen(e->SessionId(), appid, appname ? appname : "", total, module));
}

int WINAPI MKT_PostContactMessage(int module, const tagMKT_CONTACT* message) {
    ENGINE_OR_FAIL(e);
    if (!message) return -1;
    return e->SendRequest(catalogue::Contact(e->SessionId(), *message, module));
}

// Works without an engine, since the address comes from the configuration and the session from the
// wire link. It returns 1 whatever the opener does.
int WINAPI MKT_OpenScorePage() {
    // Both buffers start zero-filled, so they read as empty strings if the calls below write
    // nothing. The session is appended after a question mark, so the configured address is
    // expected to have no query part of its own.
    char base[1024] = {};
    GetCfg("url_get_V6_score", base, sizeof(base));
    char session[128] = {};
    SS_GetSessionId(nullptr, session, sizeof(session));
    // The opener takes only http and https addresses: a configured value naming a local
    // program is refused there.
    const std::string url = std::string(base) + "?sessionid=" + session;
    platform::afx::ShellOpenForUser(nullptr, url.c_str());
    return 1;
}

// ---- search and trade information ----

int WINAPI PRD_SaveProduct(const tagPRD_INFO* product, int module) {
    ENGINE_OR_FAIL(e);
    if (!product) return -1;
    return e->SaveProduct(*product, module);
}

int WINAPI PRD_PublishProduct(const tagPRD_INFO* product, int module) {
    ENGINE_OR_FAIL(e);
    // Null is not stopped here, unlike in PRD_SaveProduct: the engine method takes the pointer
    // itself and decides.
    return e->PublishProduct(product, module);
}

int WINAPI PRD_StopPublish(int mid) {
    ENGINE_OR_FAIL(e);
    return e->StopPublish(mid);
}

int WINAPI PRD_GetResultStats(int* total, int* successful, int mid) {
    ENGINE_OR_FAIL(e);
    return e->CountResults(total, successful, mid);
}

int WINAPI PRD_GetFailedResults(int mid, std::list<tagMKT_RESULTURL>* out) {
    ENGINE_OR_FAIL(e);
    if (!out) return -1;
    std::vector<tagMKT_RESULTURL> failed;
    e->FailedResults(failed, mid);
    // The return value is the number of failed results, so 0 means that none were found for this
    // mid.
    return ToList(failed, out);
}

int WINAPI PRD_GetProduct(tagPRD_INFO* out, int mid) {
    ENGINE_OR_FAIL(e);
    if (!out) return -1;
    // Find answers with a bool, which is mapped to this layer's 0 for found and -1 with a blanked
    // record for not found.
    return e->Caches().products.Find(mid, *out) ? 0 : Zeroed(out);
}

int WINAPI PRD_RequestResult(int begin, int count, int module) {
    ENGINE_OR_FAIL(e);
    return e->RequestResultList(begin, count, module);
}

int WINAPI PRD_GetResultList(std::list<tagPRD_INFO>* out) {
    ENGINE_OR_FAIL(e);
    if (!out) return -1;
    return CopyCurrent(e->Caches().resultList, out);
}

// Tells four outcomes apart: 1 with the items when the page is answered, 0 while it is not, -2
// when the page failed, and -1 without an engine or list. An answered page with no items still
// gives 1 and an empty list, so callers must test the return value and not the list's size.
int WINAPI PRD_GetResultPage(int module, int begin, int count, std::list<tagPRD_INFO>* out, int* total) {
    ENGINE_OR_FAIL(e);
    if (!out) return -1;
    // Emptied before the state is known, so the 0 and -2 exits cannot leave the items of an
    // earlier page behind.
    out->clear();
    const promodesk::ResultPages::Page page = e->Caches().resultPages.Get(module, begin, count);
    // Written in every state, before the early returns; a caller that does not need the total may
    // pass null.
    if (total) *total = page.total;
    if (page.state == promodesk::ResultPages::FAILED) return -2;
    if (page.state != promodesk::ResultPages::ANSWERED) return 0;
    out->assign(page.items.begin(), page.items.end());
    return 1;
}

int WINAPI PRD_RequestResultUrls(int mid, int begin, int count, int module) {
    ENGINE_OR_FAIL(e);
    return e->RequestResultUrls(mid, begin, count, module);
}

int WINAPI PRD_GetResults(int mid, std::list<tagMKT_RESULTURL>* out) {
    ENGINE_OR_FAIL(e);
    if (!out) return -1;
    std::vector<tagMKT_RESULTURL> results;
    e->GetResults(results, mid, -1, 0);
    return ToList(results, out);
}

int WINAPI PRD_RequestStatus(int mid) {
    ENGINE_OR_FAIL(e);
    return e->SendRequest(catalogue::Status(e->SessionId(), mid));
}

int WINAPI PRD_RequestComments(int mid) {
    ENGINE_OR_FAIL(e);
    // The first argument says what kind of id follows: 0 for a product here, 2 for a micro-blog
    // post and 3 for a news release. The ids are all plain ints, so a wrong number would ask about
    // an unrelated record.
    return e->RequestComments(0, mid);
}

int WINAPI PRD_MarkResultsRead(int mid) {
    ENGINE_OR_FAIL(e);
    return e->SendRequest(catalogue::ReadState(e->SessionId(), mid));
}

int WINAPI PRD_CheckTitleRepeat(const char* title, int module) {
    ENGINE_OR_FAIL(e);
    return e->SendRequest(catalogue::TitleRepeat(e->SessionId(), title ? title : "", module));
}

int WINAPI PRD_UploadInclusionData(const tagMKT_INCLUSION* counts, const tagMKT_RESULTURL* result, int module) {
    ENGINE_OR_FAIL(e);
    if (!counts || !result) return -1;
    return e->SendRequest(catalogue::UploadInclusion(e->SessionId(), *counts, *result, module));
}

// ---- trade platforms ----

int WINAPI BSM_RequestPlatformClasses() {
    ENGINE_OR_FAIL(e);
    return e->RequestPlatformClasses(1);
}

int WINAPI BSM_GetPlatformClasses(std::list<tagBSM_CLASS>* out) {
    ENGINE_OR_FAIL(e);
    if (!out) return -1;
    return CopyCurrent(e->Caches().platformClasses, out);
}

int WINAPI BSM_RequestPlatforms(int cid, int hid, int begin, int count) {
    ENGINE_OR_FAIL(e);
    return e->SendRequest(catalogue::Platforms(e->SessionId(), cid, hid, begin, count, 1));
}

int WINAPI BSM_GetPlatforms(std::list<tagBSM_PLATFORM>* out) {
    ENGINE_OR_FAIL(e);
    if (!out) return -1;
    return CopyCurrent(e->Caches().platformList, out);
}

int WINAPI BSM_AddUserPlatforms(const std::list<int>* ids) {
    ENGINE_OR_FAIL(e);
    // A null list is sent as a request with no ids; it is not refused.
    return e->SendRequest(catalogue::AddPlatforms(e->SessionId(), Ids(ids), 1));
}

int WINAPI BSM_UpdateUserPlatform(const tagBSM_PLATFORM* platform) {
    ENGINE_OR_FAIL(e);
    if (!platform) return -1;
    // Only these five fields are taken from the caller's record; a change to any other field is
    // not sent.
    promodesk::MktCustomPlatform custom;
    custom.cid = platform->cid;
    custom.pname = platform->pname;
    custom.psite = platform->psite;
    custom.username = platform->username;
    custom.pwd = platform->pwd;
    return e->SendRequest(catalogue::UpdatePlatform(e->SessionId(), custom, 1));
}

int WINAPI BSM_RemoveUserPlatforms(const std::list<int>* ids) {
    ENGINE_OR_FAIL(e);
    return e->SendRequest(catalogue::RemovePlatforms(e->SessionId(), Ids(ids), 1));
}

int WINAPI BSM_SetPlatformAccount(int pid, const char* username, const char* pwd) {
    ENGINE_OR_FAIL(e);
    return e->SendRequest(catalogue::PlatformAccount(e->SessionId(), pid, username ? username : "", pwd ? pwd : "", 1));
}

// ---- news releases ----

int WINAPI BRD_SyncSiteIcons() {
    ENGINE_OR_FAIL(e);
    e->SyncSiteIcons(3);
    return 0;
}

int WINAPI BRD_PublishNews(const tagBRD_INFO* release, const std::list<int>* sources) {
    ENGINE_OR_FAIL(e);
    const std::vector<int> chosen = Ids(sources);
    // Null and empty are different here: a null list reaches the engine as null, an empty one as a
    // pointer to an empty vector. The vector is local, so the pointer is valid only until this
    // call returns.
    return e->PublishNews(release, sources ? &chosen : nullptr);
}

int WINAPI BRD_GetSiteList(std::list<tagMKT_SITEINFO>* out) {
    ENGINE_OR_FAIL(e);
    if (!out) return -1;
    std::vector<tagMKT_SITEINFO> sites;
    e->GetSiteList(sites, 3);
    return ToList(sites, out);
}

int WINAPI BRD_RequestSourceBase() {
    ENGINE_OR_FAIL(e);
    return e->RequestSourceBase();
}

int WINAPI BRD_GetMediaClasses(std::list<tagMKT_CLASS>* out) {
    ENGINE_OR_FAIL(e);
    if (!out) return -1;
    std::vector<tagMKT_CLASS> classes;
    e->GetMediaClasses(classes);
    return ToList(classes, out);
}

int WINAPI BRD_GetMediaSubclasses(int wid, std::list<tagMKT_CLASS>* out) {
    ENGINE_OR_FAIL(e);
    if (!out) return -1;
    std::vector<tagMKT_CLASS> classes;
    e->GetMediaSubclasses(classes, wid);
    return ToList(classes, out);
}

int WINAPI BRD_RequestSites(int wid, int swid, int begin, int count) {
    ENGINE_OR_FAIL(e);
    return e->RequestNewsSites(wid, swid, begin, count);
}

int WINAPI BRD_GetSites(std::list<tagBRD_SITE>* out) {
    ENGINE_OR_FAIL(e);
    if (!out) return -1;
    return CopyCurrent(e->Caches().newsSites, out);
}

int WINAPI BRD_RequestSources(int siteid) {
    ENGINE_OR_FAIL(e);
    return e->RequestNewsSources(siteid);
}

int WINAPI BRD_GetSources(std::list<tagBRD_SRC>* out, int siteid) {
    ENGINE_OR_FAIL(e);
    if (!out) return -1;
    std::vector<tagBRD_SRC> sources;
    e->GetNewsSources(sources, siteid);
    return ToList(sources, out);
}

int WINAPI BRD_RequestNewsList(int begin, int count) {
    ENGINE_OR_FAIL(e);
    return e->RequestNewsList(begin, count);
}

int WINAPI BRD_GetNewsList(std::list<tagBRD_INFO>* out) {
    ENGINE_OR_FAIL(e);
    if (!out) return -1;
    return CopyCurrent(e->Caches().newsList, out);
}

int WINAPI BRD_RequestStatus(int bid) {
    ENGINE_OR_FAIL(e);
    return e->SendRequest(catalogue::NewsStatus(e->SessionId(), bid));
}

int WINAPI BRD_GetNews(tagBRD_INFO* out, int bid) {
    ENGINE_OR_FAIL(e);
    if (!out) return -1;
    // GetCachedNews reports success as 0, whereas GetCachedWeibo in MB_GetWeibo reports it as a
    // value above 0. The two tests must not be swapped or made alike.
    return e->GetCachedNews(*out, bid, false) == 0 ? 0 : Zeroed(out);
}

// The two unnamed numbers are accepted but ignored, so a caller cannot ask for a part of the list.
// MB_RequestHosts and MB_RequestDetail do the same.
int WINAPI BRD_RequestResultUrls(int bid, int, int) {
    ENGINE_OR_FAIL(e);
    return e->RequestNewsUrls(bid);
}

// The cached list is not selected by release: no bid is taken, so the caller must keep track of
// which release it asked about.
int WINAPI BRD_GetResultUrls(std::list<tagBRD_SRC>* out) {
    ENGINE_OR_FAIL(e);
    if (!out) return -1;
    return CopyCurrent(e->Caches().newsUrls, out);
}

int WINAPI BRD_RequestComments(int bid) {
    ENGINE_OR_FAIL(e);
    return e->RequestComments(3, bid);
}

// ---- micro-blog posts ----

int WINAPI MB_SyncSiteIcons() {
    ENGINE_OR_FAIL(e);
    e->SyncSiteIcons(2);
    return 0;
}

int WINAPI MB_GetPlatforms(std::list<tagMB_PLATFORM>* out) {
    ENGINE_OR_FAIL(e);
    if (!out) return -1;
    return CopyCurrent(e->Caches().weiboPlatforms, out);
}

int WINAPI MB_RequestClasses(int plfid) {
    ENGINE_OR_FAIL(e);
    return e->RequestWeiboClasses(plfid);
}

int WINAPI MB_GetClasses(std::list<tagMKT_CLASS>* out, int plfid) {
    ENGINE_OR_FAIL(e);
    if (!out) return -1;
    std::vector<tagMKT_CLASS> classes;
    e->GetWeiboClasses(classes, plfid);
    return ToList(classes, out);
}

int WINAPI MB_RequestHosts(int plfid, int clsid, int, int) {
    ENGINE_OR_FAIL(e);
    return e->RequestWeiboHosts(plfid, clsid);
}

int WINAPI MB_SaveWeibo(const tagMB_INFO* post, const std::list<int>* hosts) {
    ENGINE_OR_FAIL(e);
    if (!post) return -1;
    // Unlike in BRD_PublishNews, a null host list cannot be told from an empty one once it gets to
    // the engine.
    return e->SaveWeibo(*post, Ids(hosts));
}

int WINAPI MB_PublishWeibo(const tagMB_INFO* post) {
    ENGINE_OR_FAIL(e);
    return e->PublishWeibo(post);
}

int WINAPI MB_RequestWeiboList(int begin, int count) {
    ENGINE_OR_FAIL(e);
    return e->RequestWeiboList(begin, count);
}

int WINAPI MB_GetWeiboList(std::list<tagMB_INFO>* out) {
    ENGINE_OR_FAIL(e);
    if (!out) return -1;
    return CopyCurrent(e->Caches().weiboList, out);
}

int WINAPI MB_RequestStatus(int mbid) {
    ENGINE_OR_FAIL(e);
    return e->SendRequest(catalogue::WeiboStatus(e->SessionId(), mbid));
}

int WINAPI MB_GetWeibo(tagMB_INFO* out, int mbid) {
    ENGINE_OR_FAIL(e);
    if (!out) return -1;
    // A positive result means found and becomes 0; zero and negative results both give -1 and a
    // blanked record.
    return e->GetCachedWeibo(*out, mbid, false) > 0 ? 0 : Zeroed(out);
}

int WINAPI MB_RequestDetail(int mbid, int, int) {
    ENGINE_OR_FAIL(e);
    return e->RequestWeiboDetail(mbid);
}

int WINAPI MB_GetHosts(std::list<tagMKT_SITE>* out) {
    ENGINE_OR_FAIL(e);
    if (!out) return -1;
    return CopyCurrent(e->Caches().hosts, out);
}

int WINAPI MB_RequestComments(int mbid) {
    ENGINE_OR_FAIL(e);
    return e->RequestComments(2, mbid);
}

// ---- check and diagnosis ----

int WINAPI CHK_RequestCheckResult(int module) {
    ENGINE_OR_FAIL(e);
    return e->SendRequest(catalogue::CheckResult(e->SessionId(), module));
}

int WINAPI CHK_GetCheckResult(tagCHK_RESULT* out, int module) {
    ENGINE_OR_FAIL(e);
    if (!out) return -1;
    // Held through the lookup and the copy, so the map cannot change under the iterator for code
    // that takes the same lock. CHK_GetAccountScore shares this lock.
    std::lock_guard<std::mutex> guard(e->Caches().scoreLock);
    const auto& results = e->Caches().checkResults;
    // Uses find and not the index operator, which would add an entry for a module that has no
    // result. Such a module gives an empty record and that record's score, not -1.
    const auto found = results.find(module);
    *out = found != results.end() ? found->second : tagCHK_RESULT{};
    return out->score;
}

int WINAPI CHK_UploadCheckResult(int score, int module) {
    ENGINE_OR_FAIL(e);
    return e->SendRequest(catalogue::UploadCheckResult(e->SessionId(), score, module));
}

int WINAPI CHK_CheckUrlInclusion(const char* url, int checkNumber, int module) {
    ENGINE_OR_FAIL(e);
    return e->CheckUrlInclusion(url, checkNumber, module);
}

int WINAPI CHK_GetUrlInclusion(tagMKT_INCLUSION* out, const char* url) {
    ENGINE_OR_FAIL(e);
    // With an engine but no url, the record is blanked before -1 is returned; Zeroed also copes
    // with a null record.
    if (!out || !url) return Zeroed(out);
    return e->Caches().urlInclusion.Get(*out, url);
}

int WINAPI CHK_RequestLoginScore(int module) {
    ENGINE_OR_FAIL(e);
    return e->SendRequest(catalogue::LoginScore(e->SessionId(), module));
}

int WINAPI CHK_GetAccountScore(tagCHK_SCORE* out) {
    ENGINE_OR_FAIL(e);
    if (!out) return -1;
    std::lock_guard<std::mutex> guard(e->Caches().scoreLock);
    *out = e->Caches().score;
    // The record is filled in both cases. A user id below 1 means that it belongs to no user, and
    // -1 tells the caller not to rely on it.
    return out->userid > 0 ? out->userid : -1;
}

int WINAPI CHK_UploadUserDomain(const char* domain) {
    ENGINE_OR_FAIL(e);
    return e->SendRequest(catalogue::UserDomain(e->SessionId(), domain ? domain : "", 6));
}

int WINAPI CHK_RequestSeoService(const tagCHK_SEOSERVICE* form) {
    ENGINE_OR_FAIL(e);
    if (!form) return -1;
    return e->SendRequest(catalogue::SeoService(e->SessionId(), *form, 6));
}

int WINAPI CHK_StartSiteDiagnosis(const char* site) {
    ENGINE_OR_FAIL(e);
    return e->StartSiteDiagnosis(site);
}

int WINAPI CHK_StopSiteDiagnosis() {
    ENGINE_OR_FAIL(e);
    return e->StopSiteDiagnosis();
}

int WINAPI CHK_CheckSiteItem(const char* site, int item, int module) {
    ENGINE_OR_FAIL(e);
    return e->CheckSiteItem(site, item, 1, module);
}

int WINAPI CHK_CopySeoItem(MKT_SEODATA* out, const MKT_SEODATA* record) {
    ENGINE_OR_FAIL(e);
    // Both pointers are checked because both are dereferenced into references on the next line.
    if (!out || !record) return -1;
    return e->CopySeoItem(*out, *record);
}
