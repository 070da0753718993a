// The business-application manager as its users reach it: one manager per process behind the
// flat APM_ functions. The manager itself is made by the factory that APM_Create calls; with
// none installed there is no manager and every function gives its "no manager" answer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/wintypes.h"

struct _HPLUGIN;

// One application; texts are NUL-terminated code page 936, cut to their field.
struct tagAPP_INFO {
    int32_t id = 0;
    char app_name[1024] = {};
    char app_desc[10240] = {};
    int32_t app_type = 0;
    int32_t windows_type = 0;
    char classname[1024] = {};
    char modulename[1024] = {};
    char param[1024] = {};
    char icon_url[1024] = {};
    char icon_path[1024] = {};
    char module_url[1024] = {};
    int32_t module_size = 0;
    char module_path[1024] = {};
    int32_t isdefault = 0;
    int32_t infotime = 0;
    int32_t icontime = 0;
    int32_t moduletime = 0;
    int32_t app_status = 0;
    void* library = nullptr;
    HWND module_window = nullptr;
    _HPLUGIN* plugin = nullptr;
    int32_t sortid = 0;
    char icon_md5[128] = {};
    char module_md5[128] = {};
};

// The payload of event 17. Receivers read it during the call only; the manager frees it after
// the last callback returned.
struct tagAPP_MSG {
    int32_t reserved = 0;
    int32_t message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    int32_t reserved2[3] = {};
};

// app_type
#define APP_TYPE_PAGE 1
#define APP_TYPE_PLUGIN 2
#define APP_TYPE_MODULE 3
#define APP_TYPE_WEB 4
#define APP_TYPE_PROGRAM 5

// app_status
#define APP_STATUS_NOICON 1
#define APP_STATUS_NOTINSTALLED 3
#define APP_STATUS_DOWNLOADING 4
#define APP_STATUS_INSTALLED 5
#define APP_STATUS_ONPANEL 6
#define APP_STATUS_OPENED 7

// Events: (event, value, data).
#define APM_EV_LIST_DONE 0
#define APM_EV_ICON_READY 1       // value id
#define APM_EV_DOWNLOAD_BEGIN 2   // value id
#define APM_EV_NOT_INSTALLED 3    // value id
#define APM_EV_SPEED 5            // value id, data bytes per second
#define APM_EV_PROGRESS 6         // value id, data per mille
#define APM_EV_REMOVED 7          // value id
#define APM_EV_CHANGED 8          // value id
#define APM_EV_INSTALLED 9        // value id
#define APM_EV_PANEL_ADDED 10     // value id, data isdefault
#define APM_EV_PANEL_REMOVED 11   // value id
#define APM_EV_INFO_CHANGED 13    // value id; handled as 8 by the bars
#define APM_EV_SHOW_PAGE 15       // value page code
#define APM_EV_ICON_CHANGED 16    // value id
#define APM_EV_APP_MESSAGE 17     // value message number, data tagAPP_MSG*

// A callback's result is not read; data carries an integer for events 5, 6 and 10.
using APM_CALLBACK = int (*)(int event, int value, void* data, void* user);

int APM_Create();
int APM_Load();
int APM_Destroy();
int APM_SetCallback(APM_CALLBACK callback, void* user);
int APM_PostEvent(int event, int value, void* data);
int APM_RequestList();
int APM_GetApps(std::vector<tagAPP_INFO*>& out);
int APM_GetApp(int id, tagAPP_INFO* record, int size);
int APM_GetDefaultApp(int page, tagAPP_INFO* record, int size);
int APM_GetStatus(int id);
int APM_SetStatus(int id, int status);
int APM_GetWindowsType(int id);
int APM_GetAppType(int id);
int APM_IsDefault(int id);
int APM_GetIconPath(int id, char* out, int size);
int APM_DownloadModule(int id);
int APM_CancelDownload(int id);
int APM_AddToPanel(int id);
int APM_RemoveFromPanel(int id);
int APM_GetPanelCount();
int APM_Launch(int id, int a1, int a2, int a3, int a4, int a5);
int APM_CallApps(const char* argument);

namespace promodesk {

// What the flat functions forward to while a manager exists.
class TAppMgrApi {
public:
    virtual ~TAppMgrApi() = default;
    virtual int Load() = 0;
    virtual int SetCallback(APM_CALLBACK callback, void* user) = 0;
    virtual int PostEvent(int event, int value, void* data) = 0;
    virtual int RequestList() = 0;
    virtual int GetApps(std::vector<tagAPP_INFO*>& out) = 0;
    virtual int GetApp(int id, tagAPP_INFO* record) = 0;
    virtual int GetDefaultApp(int page, tagAPP_INFO* record) = 0;
    virtual int GetStatus(int id) = 0;
    virtual int SetStatus(int id, int status) = 0;
    virtual int GetWindowsType(int id) = 0;
    virtual int GetAppType(int id) = 0;
    virtual int IsDefault(int id) = 0;
    virtual int GetIconPath(int id, char* out, int size) = 0;
    virtual int DownloadModule(int id) = 0;
    virtual int CancelDownload(int id) = 0;
    virtual int AddToPanel(int id) = 0;
    virtual int RemoveFromPanel(int id) = 0;
    virtual int GetPanelCount() = 0;
    virtual int Launch(int id) = 0;
    virtual int CallApps(const char* argument) = 0;
};

// What APM_Create makes; empty: no manager. Returns the previous factory.
using AppMgrFactory = std::function<std::unique_ptr<TAppMgrApi>()>;
AppMgrFactory SetAppMgrFactory(AppMgrFactory factory);
// The manager while one exists.
TAppMgrApi* CurrentAppMgr();

}  // namespace promodesk
