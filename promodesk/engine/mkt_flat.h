// The flat interface every marketing page calls: MKT_ shared, PRD_ search and trade
// information, BSM_ trade platforms, BRD_ news releases, MB_ micro-blog posts, CHK_ the check
// and the diagnosis. Each reaches the current engine through the holder and returns -1 when
// there is none (MKT_FindSensitiveWord returns 0, MKT_OpenScorePage needs no engine). A
// function that asks the service returns 0 once the request is registered; the answer comes as
// an event (mkt_interface.h). List getters empty the caller's list, append copies and return
// the count (-1 for a null list); single-record getters return 0, or -1 with the record zeroed.
// Called on the UI thread.
#pragma once

#include <list>

#include "promodesk/engine/mkt_interface.h"

// ---- shared ----
int WINAPI MKT_SetEventCallback(MKT_EVENT_CALLBACK callback, LONG_PTR userData);
int WINAPI MKT_SyncSiteList(int module);
int WINAPI MKT_RequestPostRights(int module);
int WINAPI MKT_GetPostRights(tagMKT_RIGHTS* out);
int WINAPI MKT_FindSensitiveWord(const char* text, char* word, int size);
int WINAPI MKT_ReloadSensitiveWords();
// Asks the account's unread review notices; the answer comes as MKT_EV_COUNT of module 0.
int WINAPI MKT_RequestPendingCount();
int WINAPI MKT_RequestInclusionData(int module);
int WINAPI MKT_GetInclusionData(tagMKT_INCLUSION* out, int module);
int WINAPI MKT_RequestSummary(int module);
int WINAPI MKT_GetModuleSummary(tagMKT_SUMMARY* out, int module);
int WINAPI MKT_ReportAppOpen(int appid, const char* appname, int total, int module);
int WINAPI MKT_PostContactMessage(int module, const tagMKT_CONTACT* message);
int WINAPI MKT_OpenScorePage();

// ---- search (0) and trade (1) information ----
int WINAPI PRD_SaveProduct(const tagPRD_INFO* product, int module);
int WINAPI PRD_PublishProduct(const tagPRD_INFO* product, int module);
int WINAPI PRD_StopPublish(int mid);
int WINAPI PRD_GetResultStats(int* total, int* successful, int mid);
// The results of a publication that no site took, with each site's error text; their number.
int WINAPI PRD_GetFailedResults(int mid, std::list<tagMKT_RESULTURL>* out);
int WINAPI PRD_GetProduct(tagPRD_INFO* out, int mid);
int WINAPI PRD_RequestResult(int begin, int count, int module);
int WINAPI PRD_GetResultList(std::list<tagPRD_INFO>* out);
// The answer to one PRD_RequestResult(begin, count, module): 1 answered (the items copied, the
// service's total in *total), 0 not answered yet (or not asked), -2 the request failed; -1 with
// no engine or a null list.
int WINAPI PRD_GetResultPage(int module, int begin, int count, std::list<tagPRD_INFO>* out, int* total);
int WINAPI PRD_RequestResultUrls(int mid, int begin, int count, int module);
int WINAPI PRD_GetResults(int mid, std::list<tagMKT_RESULTURL>* out);
int WINAPI PRD_RequestStatus(int mid);
int WINAPI PRD_RequestComments(int mid);
int WINAPI PRD_MarkResultsRead(int mid);
int WINAPI PRD_CheckTitleRepeat(const char* title, int module);
int WINAPI PRD_UploadInclusionData(const tagMKT_INCLUSION* counts, const tagMKT_RESULTURL* result, int module);

// ---- trade platforms (module 1) ----
int WINAPI BSM_RequestPlatformClasses();
int WINAPI BSM_GetPlatformClasses(std::list<tagBSM_CLASS>* out);
int WINAPI BSM_RequestPlatforms(int cid, int hid, int begin, int count);
int WINAPI BSM_GetPlatforms(std::list<tagBSM_PLATFORM>* out);
int WINAPI BSM_AddUserPlatforms(const std::list<int>* ids);
int WINAPI BSM_UpdateUserPlatform(const tagBSM_PLATFORM* platform);
int WINAPI BSM_RemoveUserPlatforms(const std::list<int>* ids);
int WINAPI BSM_SetPlatformAccount(int pid, const char* username, const char* pwd);

// ---- news releases (module 3) ----
int WINAPI BRD_SyncSiteIcons();
int WINAPI BRD_PublishNews(const tagBRD_INFO* release, const std::list<int>* sources);
int WINAPI BRD_GetSiteList(std::list<tagMKT_SITEINFO>* out);
int WINAPI BRD_RequestSourceBase();
int WINAPI BRD_GetMediaClasses(std::list<tagMKT_CLASS>* out);
int WINAPI BRD_GetMediaSubclasses(int wid, std::list<tagMKT_CLASS>* out);
int WINAPI BRD_RequestSites(int wid, int swid, int begin, int count);
int WINAPI BRD_GetSites(std::list<tagBRD_SITE>* out);
int WINAPI BRD_RequestSources(int siteid);
int WINAPI BRD_GetSources(std::list<tagBRD_SRC>* out, int siteid);
int WINAPI BRD_RequestNewsList(int begin, int count);
int WINAPI BRD_GetNewsList(std::list<tagBRD_INFO>* out);
int WINAPI BRD_RequestStatus(int bid);
int WINAPI BRD_GetNews(tagBRD_INFO* out, int bid);
int WINAPI BRD_RequestResultUrls(int bid, int unused1, int unused2);
int WINAPI BRD_GetResultUrls(std::list<tagBRD_SRC>* out);
int WINAPI BRD_RequestComments(int bid);

// ---- micro-blog posts (module 2) ----
int WINAPI MB_SyncSiteIcons();
int WINAPI MB_GetPlatforms(std::list<tagMB_PLATFORM>* out);
int WINAPI MB_RequestClasses(int plfid);
int WINAPI MB_GetClasses(std::list<tagMKT_CLASS>* out, int plfid);
int WINAPI MB_RequestHosts(int plfid, int clsid, int unused1, int unused2);
int WINAPI MB_SaveWeibo(const tagMB_INFO* post, const std::list<int>* hosts);
int WINAPI MB_PublishWeibo(const tagMB_INFO* post);
int WINAPI MB_RequestWeiboList(int begin, int count);
int WINAPI MB_GetWeiboList(std::list<tagMB_INFO>* out);
int WINAPI MB_RequestStatus(int mbid);
int WINAPI MB_GetWeibo(tagMB_INFO* out, int mbid);
int WINAPI MB_RequestDetail(int mbid, int unused1, int unused2);
int WINAPI MB_GetHosts(std::list<tagMKT_SITE>* out);
int WINAPI MB_RequestComments(int mbid);

// ---- check (5) and diagnosis (6) ----
int WINAPI CHK_RequestCheckResult(int module);
int WINAPI CHK_GetCheckResult(tagCHK_RESULT* out, int module);
int WINAPI CHK_UploadCheckResult(int score, int module);
int WINAPI CHK_CheckUrlInclusion(const char* url, int checkNumber, int module);
int WINAPI CHK_GetUrlInclusion(tagMKT_INCLUSION* out, const char* url);
int WINAPI CHK_RequestLoginScore(int module);
int WINAPI CHK_GetAccountScore(tagCHK_SCORE* out);
int WINAPI CHK_UploadUserDomain(const char* domain);
int WINAPI CHK_RequestSeoService(const tagCHK_SEOSERVICE* form);
// The website diagnosis: its items arrive as MKT_EV_SEOITEM with the address of the item's
// record (owned by the engine), the score last as item 21; a stop reports MKT_EV_CHECKSTOPPED.
int WINAPI CHK_StartSiteDiagnosis(const char* site);
int WINAPI CHK_StopSiteDiagnosis();
int WINAPI CHK_CheckSiteItem(const char* site, int item, int module);
// Copies the record event 18 pointed to under the engine's lock (the engine rewrites it on the
// item's next check): 0, -1 without an engine or a record.
int WINAPI CHK_CopySeoItem(MKT_SEODATA* out, const MKT_SEODATA* record);
