// apps.db: the business applications kept between runs, one row per application in appsinfo.
// Every value goes in through bound parameters. A failing statement raises
// CppSQLite3Exception after the operation's transaction was rolled back, so the next
// operation starts clean; the manager catches it.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "corekit/sqlite_kit.h"
#include "corekit/tobject.h"
#include "promodesk/plugin/app_mgr.h"

namespace promodesk {

class TAppDB : public virtual corekit::TObject {
public:
    // folder: the program folder; empty takes GetCurModulePath.
    explicit TAppDB(std::string folder = {});
    ~TAppDB() override;
    TAppDB(const TAppDB&) = delete;
    TAppDB& operator=(const TAppDB&) = delete;

    void Open();
    void Close();
    // Appends a heap record per row, by sortid; the caller owns them.
    void LoadApps(std::vector<tagAPP_INFO*>& out);
    void DeleteApps(const std::vector<int>& ids);
    void InsertApps(const std::vector<const tagAPP_INFO*>& apps);
    // Updates rows that exist (keeping their app_status); others are inserted whole.
    void SaveApps(const std::vector<const tagAPP_INFO*>& apps);
    // Rows changed, or -1 when the id has no row.
    int SetStatus(int id, int status);
    void UpdateApp(const tagAPP_INFO& app);
    void SetIconMd5(int id, const char* md5);
    void SetModuleMd5(int id, const char* md5);

    const std::string& Path() const { return path_; }

private:
    void EnsureTable();
    // With the caller's prepared statement of kInsert / kUpdate, reused across rows.
    void Insert(CppSQLite3Statement& insert, const tagAPP_INFO& app);
    void Update(CppSQLite3Statement& update, const tagAPP_INFO& app);
    template <typename Fn>
    void InTransaction(Fn&& fn);

    std::recursive_mutex lock_;
    CppSQLite3DB db_;
    std::string path_;
    std::string folder_;
    int attributes_ = 0;
};

}  // namespace promodesk
