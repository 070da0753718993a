// The business-application manager behind the APM_ functions: the list kept in apps.db, the
// service's list merged in, icons and module archives downloaded with their MD5 check, modules
// installed in the program folder, applications launched by kind.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corekit/tobject.h"
#include "promodesk/plugin/app_mgr.h"
#include "promodesk/workspace/app_db.h"

namespace corekit {
class THttpDownload;
}

namespace promodesk {

// Where the manager's application records live. A record is the plug-in interface's fixed
// layout of some 20 KB, so a first merge of 2,000 applications writes 40 MB of fresh memory;
// from the heap that is a fault per 4 KB page, most of such a merge's time. Records are made
// in slabs, one per batch a load or merge adds, so a large batch has its pages made at once
// (huge ones where the system can); a freed record's place is reused by the next one.
class TAppRecords {
public:
    struct Free {
        TAppRecords* pool = nullptr;
        void operator()(tagAPP_INFO* record) const;
    };
    using Ptr = std::unique_ptr<tagAPP_INFO, Free>;

    TAppRecords() = default;
    TAppRecords(const TAppRecords&) = delete;
    TAppRecords& operator=(const TAppRecords&) = delete;
    ~TAppRecords();

    // Room for `count` more records; a new slab takes them all.
    void Reserve(size_t count);
    Ptr Make(const tagAPP_INFO& from);

private:
    struct Slab {
        void* base;
        size_t bytes;
        bool aligned;
    };
    std::vector<Slab> slabs_;
    std::vector<void*> free_;
};

class TAppMgr : public TAppMgrApi, public virtual corekit::TObject {
public:
    // folder: the program folder; empty takes GetCurModulePath.
    explicit TAppMgr(std::string folder = {});
    ~TAppMgr() override;

    int Load() override;
    int SetCallback(APM_CALLBACK callback, void* user) override;
    int PostEvent(int event, int value, void* data) override;
    int RequestList() override;
    int GetApps(std::vector<tagAPP_INFO*>& out) override;
    int GetApp(int id, tagAPP_INFO* record) override;
    int GetDefaultApp(int page, tagAPP_INFO* record) override;
    int GetStatus(int id) override;
    int SetStatus(int id, int status) override;
    int GetWindowsType(int id) override;
    int GetAppType(int id) override;
    int IsDefault(int id) override;
    int GetIconPath(int id, char* out, int size) override;
    int DownloadModule(int id) override;
    int CancelDownload(int id) override;
    int AddToPanel(int id) override;
    int RemoveFromPanel(int id) override;
    int GetPanelCount() override;
    int Launch(int id) override;
    int CallApps(const char* argument) override;

    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;

    // Parses a reply of url_request_lmr_plugin; false when it is not XML.
    static bool ParseList(const char* xml, std::vector<tagAPP_INFO>& out);
    // Merges a parsed reply into the list (nothing for an empty reply).
    void Merge(const std::vector<tagAPP_INFO>& reply);
    // A name from the service usable as a file name in the program folder.
    static bool IsPlainName(const char* name);

    const std::string& Folder() const { return folder_; }
    TAppDB& Db() { return *db_; }

private:
    tagAPP_INFO* Find(int id);
    std::string AppFolder(int id) const;
    bool MakeIconPath(tagAPP_INFO& app);
    bool MakeModulePath(tagAPP_INFO& app);
    void Store(int id, int status);
    void Store(tagAPP_INFO& app, int status);
    void StartIcon(int id);
    void StartIcon(tagAPP_INFO& app);
    void StartModule(int id, bool silent);
    void OnIconDone(int id, bool ok, const std::string& expected);
    void OnModuleDone(int id, bool silent, bool ok, const std::string& expected, int keepStatus);
    bool Install(const tagAPP_INFO& app);
    void Release(tagAPP_INFO& app);
    template <typename Fn>
    bool Guard(const char* what, Fn&& fn);

    static int __stdcall OnPluginNotify(UINT msg, WPARAM wParam, LPARAM lParam, _HPLUGIN* h, void* user);

    std::string folder_;
    std::unique_ptr<TAppDB> db_;
    TAppRecords records_;  // before apps_: its records go back to it
    std::vector<TAppRecords::Ptr> apps_;
    std::map<void*, APM_CALLBACK> callbacks_;
    enum class Kind { List, Icon, Module };
    struct Pending {
        Kind kind;
        int id;
        bool silent;
        std::unique_ptr<corekit::THttpDownload> downloader;
        std::string expected;  // the MD5 the file must have
        int keepStatus = 0;    // a silent update's state before it started
    };
    std::vector<Pending> downloads_;
};

}  // namespace promodesk
