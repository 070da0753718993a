// The process-wide configuration manager behind the configuration store's functions.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corekit/config_store.h"
#include "corekit/http_download.h"
#include "corekit/sqlite_kit.h"
#include "corekit/tobject.h"

// Thread messages of the configuration worker.
#define TCFG_CHECKTIME 2025
#define TCFG_CHECKTIME_INIT 2026
#define TCFG_REQLIST 2027     // wParam: the service's new stamp
#define TCFG_SAVELIST 2028    // wParam: the stamp of the values to write
#define TCFG_SAVESTAMP 2029   // wParam: the stamp to store
#define TCFG_RELEASE 2030     // frees the downloads that finished

namespace corekit {

// A parameter of the store itself: reqcfgtime (the stamp) and reqcfghost (its host, as data).
struct tagCFG_PARAM {
    char name[256];
    char data[256];
    int value;
};

class TCfgMgr : public virtual TObject {
public:
    TCfgMgr();
    ~TCfgMgr() override;

    // Completions of the manager's downloads, on the delivery thread.
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;

    int InitCfg();
    int UnInitCfg();
    int GetCfg(const char* name, char* buffer, int size);
    int GetCfgInt(const char* name, int* value);
    int GetCfgSetting(const char* name, int* value);
    int SetCfgSetting(const char* name, int value);

    CfgRefresh RefreshState() const { return refresh_.load(); }

private:
    enum PendingKind { kStampRequest = 0, kListRequest = 1 };
    struct Pending {
        std::unique_ptr<THttpDownload> download;
        int kind;
        int number;  // the stored stamp (stamp request) or the service's new one (list)
        bool sameHost;  // the cache came from the host asked (stamp request)
    };

    void LoadSettings();
    // Opens the cache and reads it; a damaged one is set aside and started anew.
    void LoadCache();
    void OpenDatabase();
    void SetAsideCache();
    void LoadParams();
    void LoadValues();
    // Reports a failed read; damage (not a busy or missing cache) marks the cache for setting aside.
    void ReadFailed(const char* what, const CppSQLite3Exception& e);
    void CloseDatabase();
    void StopDownloads();
    void FreeFinished();

    void WorkerLoop();
    void StartRequest(int kind, int number, bool sameHost, const char* page);
    void ReadList(const std::string& body, int stamp);
    bool WriteValues();
    bool StoreStamp(int stamp);
    bool PostToWorker(UINT message, int stamp);
    std::string RequestHost();

    std::mutex lifeLock_;  // InitCfg against UnInitCfg
    std::thread worker_;
    std::atomic<DWORD> workerId_{0};

    std::mutex dbLock_;
    CppSQLite3DB db_;
    std::string dbPath_;
    DWORD savedAttributes_ = 0;
    bool cacheDamaged_ = false;  // found while loading; InitCfg's thread only

    std::mutex pendingLock_;
    std::map<THttpDownload*, Pending> pending_;
    std::vector<std::unique_ptr<THttpDownload>> finished_;  // freed on the worker thread

    std::mutex paramLock_;
    std::map<std::string, tagCFG_PARAM> params_;

    std::mutex valueLock_;
    std::map<std::string, std::string> values_;  // names lower-cased

    std::mutex settingLock_;
    std::map<std::string, std::string> settings_;  // names as written
    std::string host_;
    std::string debugHost_;

    std::mutex fileLock_;  // one load-change-save of syscfg.xml at a time

    std::atomic<CfgRefresh> refresh_{CfgRefresh::kNotStarted};
};

}  // namespace corekit
