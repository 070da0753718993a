// mkt.db, the engine's local store: synchronised sites and their versions, the user's products,
// posts and releases, where each was published, classes, hosts, sources, platforms, diagnosis
// items and inclusion counts. Every value reaches SQLite as a bound parameter. Rows of one user
// stay apart from another's: four tables are per user, and the shared report records carry the
// user id that their loads filter by.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "corekit/sqlite_kit.h"
#include "promodesk/engine/mkt_records.h"

namespace promodesk {

class TMktDB {
public:
    TMktDB() = default;
    ~TMktDB();
    TMktDB(const TMktDB&) = delete;
    TMktDB& operator=(const TMktDB&) = delete;

    // Opens users/database/mkt.db of the program folder (or `path` when given) for a user,
    // replacing an open connection. 0, or -1 when the file cannot be opened.
    int Open(int userId, const char* path = nullptr);
    void Close();
    int UserId() const;
    // The last failure's text, for diagnostics.
    std::string LastError() const;

    // Writers: 0, or -1 when SQLite refused (an open transaction is rolled back). The per-user
    // writers return the user id without touching the file when there is no user (below 1).
    int SaveSiteDate(int module, int level, int date);
    int SaveSite(const tagMKT_SITEINFO& site, bool deleteOnly);
    int SaveSites(const std::vector<tagMKT_SITEINFO>& sites, const std::vector<int>& removedIds);
    // A site is one row per (siteid, module, level): a site in two lists keeps both rows.
    int SaveSiteLists(const std::vector<tagMKT_SITEINFO>& sites, const std::vector<tagMKT_SITEINFO>& removed);
    int SaveProduct(const tagPRD_INFO& info);
    int SaveReadFlag(int mid, int read);
    int SaveResult(const tagMKT_RESULTURL& result);
    int SaveResults(int mid, const std::vector<tagMKT_RESULTURL>& results, bool failedHalf);
    // Each result replaces the stored one of its (mid, siteid); one transaction for all.
    int SaveResultBatch(const std::vector<tagMKT_RESULTURL>& results);
    int SaveReportState(int mid, int report);
    int SaveRecordRemarks(int mid, int remarks, int report);
    int SaveWeibo(const tagMB_INFO& info);
    int SaveNews(const tagBRD_INFO& info);
    int SaveSeoData(const tagMKT_SEODATA& item);
    int SaveInclusion(const tagMKT_INCLUSION& counts, const char* url);
    int SavePlatformClasses(const std::vector<tagBSM_CLASS>& classes);
    int SaveWeiboResults(int mbid, const std::vector<tagMKT_WBDETAIL>& hosts);
    int SaveNewsResults(int bid, const std::vector<tagMKT_BRDRESULT>& sources);
    int SaveNewsSites(int wid, int swid, const std::vector<tagBRD_SITE>& sites);
    int SaveNewsSources(int siteid, const std::vector<tagBRD_SRC>& sources);
    int SaveWeiboPlatforms(const std::vector<tagMB_PLATFORM>& platforms);
    int SaveWeiboClasses(int mpid, const std::vector<tagMKT_CLASS>& classes);
    int SaveWeiboHosts(int mpid, int mcid, const std::vector<tagMKT_SITE>& hosts);
    int SaveOAuth(const std::vector<tagMKT_OAUTH>& entries);
    int SaveMediaClasses(const std::vector<tagMKT_MEDIACLASS>& classes,
                         const std::multimap<int, tagMKT_MEDIACLASS>& subclasses);
    int SaveChannels(const std::map<int, tagMKT_CLASS>& channels);

    // Loaders empty the container, fill it and return its size, or -1 when SQLite refused. A
    // table never written reads as empty.
    int LoadSiteDates(std::vector<tagMKT_SITEDATE>& out);
    int LoadSites(std::map<int, tagMKT_SITEINFO>& out);
    // Every row, in siteid order.
    int LoadSiteList(std::vector<tagMKT_SITEINFO>& out);
    int LoadUnreportedProducts(std::vector<int>& out, int report);
    int LoadProducts(std::map<int, tagPRD_INFO>& out);
    int LoadRecordRemarks(std::map<int, int>& out);
    int LoadResults(std::multimap<int, tagMKT_RESULTURL>& out);
    // The same rows one at a time, in (mid, siteid) order, each in a record that is reused.
    int LoadResults(const std::function<void(const tagMKT_RESULTURL&)>& each);
    int LoadWeibos(std::map<int, tagMB_INFO>& out);
    int LoadWeiboResults(std::multimap<int, tagMKT_WBDETAIL>& out);
    int LoadNews(std::map<int, tagBRD_INFO>& out);
    int LoadNewsResults(std::multimap<int, tagMKT_BRDRESULT>& out);
    int LoadNewsSources(std::multimap<int, tagBRD_SRC>& out);
    int LoadNewsSites(std::map<int, tagBRD_SITE>& out);
    int LoadMediaClasses(std::map<int, tagMKT_MEDIACLASS>& classes, std::multimap<int, tagMKT_MEDIACLASS>& subclasses);
    int LoadChannels(std::map<int, tagMKT_CLASS>& out);
    int LoadWeiboPlatforms(std::vector<tagMB_PLATFORM>& out);
    int LoadWeiboClasses(std::map<int, std::vector<tagMKT_CLASS>>& out);
    int LoadWeiboHosts(std::map<int, tagMKT_SITE>& out);
    int LoadOAuth(std::map<std::string, tagMKT_OAUTH>& out);
    int LoadPlatformClasses(std::vector<tagBSM_CLASS>& out);
    int LoadSeoData(std::multimap<std::string, tagMKT_SEODATA>& out);
    int LoadInclusion(std::map<std::string, tagMKT_INCLUSION>& out);

    // The file's path once opened.
    std::string Path() const;

private:
    template <typename Body>
    int Run(Body&& body);
    template <typename List, typename EraseBind, typename RowBind>
    int ListWrite(const char* table, const char* eraseSql, EraseBind eraseBind, const char* insertSql,
                  const List& list, RowBind rowBind);
    void Ensure(const char* table);
    std::string UserTable(const char* base) const;
    void EnsureUserTable(const std::string& table, const char* base);
    // The key index of a table (`base` its name without the user suffix), and of every table
    // the file already has.
    void EnsureIndex(const std::string& table, const char* base);
    void EnsureIndexes();
    bool Exists(const std::string& table);

    mutable std::recursive_mutex lock_;
    CppSQLite3DB db_;
    std::string path_;
    int attributes_ = 128;
    int userId_ = 0;
    std::string lastError_;
};

}  // namespace promodesk
