/*
 * Keeps a process-wide registry of application objects and starts, stops and looks them up by the
 * module that holds them. The constructor records the object's module and registers it;
 * StartModuleApps and StopModuleApps pick a module's objects out of the registry and run
 * InitInstance and ExitInstance on them. The object AfxGetApp chooses also supplies the instance
 * handle, the fallback resource handle, the main window and the last stage of message
 * pre-translation.
 */
#include "platform/afx/winapp.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/afx/module_state_internal.h"
#include "platform/base/modules.h"

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

namespace {

struct Apps {
    std::mutex lock;
    std::vector<CWinApp*> all;
};
Apps& Registry() {
    static Apps* apps = new Apps;  // application objects are static objects of many libraries
    return *apps;
}

std::atomic<HINSTANCE> g_resource{nullptr};

}  // namespace

CWinApp::CWinApp(LPCSTR appName) {
    if (appName) m_appName = appName;
    // Points into m_appName's own buffer, so it must be set again if m_appName ever changes.
    m_pszAppName = m_appName.GetString();
    m_hInstance = platform::afx::detail::ModuleOf(this);
    std::lock_guard<std::mutex> g(Registry().lock);
    Registry().all.push_back(this);
}

CWinApp::~CWinApp() {
    std::lock_guard<std::mutex> g(Registry().lock);
    std::erase(Registry().all, this);
}

BOOL CWinApp::PreTranslateMessage(MSG*) { return FALSE; }

// Temporary window wrappers live as long as their windows, so idle time has nothing to free.
BOOL CWinApp::OnIdle(LONG) { return FALSE; }

int CWinApp::Run() {
    MSG msg;
    LONG idle = 0;
    for (;;) {
        if (!::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            // OnIdle gets 0, 1, 2 and so on until it returns FALSE. The queue is not looked at in
            // between, so an override has to return FALSE for messages to be handled again.
            while (OnIdle(idle++)) {
            }
        }
        if (!::GetMessageA(&msg, nullptr, 0, 0)) break;
        idle = 0;
        if (!AfxPreTranslateMessage(&msg)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
    ExitInstance();
    return static_cast<int>(msg.wParam);
}

CWinApp* AfxGetApp() {
    std::lock_guard<std::mutex> g(Registry().lock);
    auto& all = Registry().all;
    HINSTANCE program = GetModuleHandleA(nullptr);
    auto it = std::find_if(all.begin(), all.end(), [&](CWinApp* app) { return app->m_hInstance == program; });
    if (it != all.end()) return *it;
    return all.empty() ? nullptr : all.front();
}

HINSTANCE AfxGetInstanceHandle() {
    CWinApp* app = AfxGetApp();
    return app && app->m_hInstance ? app->m_hInstance : GetModuleHandleA(nullptr);
}

HINSTANCE AfxGetResourceHandle() {
    HINSTANCE resource = g_resource.load();
    return resource ? resource : AfxGetInstanceHandle();
}

void AfxSetResourceHandle(HINSTANCE resource) { g_resource.store(resource); }

CWnd* AfxGetMainWnd() {
    CWinApp* app = AfxGetApp();
    return app ? app->m_pMainWnd : nullptr;
}

BOOL AfxPreTranslateMessage(MSG* msg) {
    if (CWnd::WalkPreTranslateTree(nullptr, msg)) return TRUE;
    CWinApp* app = AfxGetApp();
    return app ? app->PreTranslateMessage(msg) : FALSE;
}

BOOL AfxInitRichEdit2() { return TRUE; }
BOOL AfxInitRichEdit() { return TRUE; }
void AfxEnableControlContainer() {}

namespace platform::ui {

namespace {

// Returns a copy so that InitInstance and ExitInstance run without the registry lock: they may
// call AfxGetApp, which takes the same non-recursive mutex.
std::vector<CWinApp*> AppsOf(HMODULE module) {
    std::lock_guard<std::mutex> g(Registry().lock);
    std::vector<CWinApp*> apps;
    for (CWinApp* app : Registry().all)
        if (app->m_hInstance == module) apps.push_back(app);
    return apps;
}

}  // namespace

BOOL StartModuleApps(HMODULE module) {
    for (CWinApp* app : AppsOf(module)) {
        if (app->m_started) continue;
        // Set before InitInstance, so a nested call for the same module skips this object instead
        // of starting it twice.
        app->m_started = true;
        if (!app->InitInstance()) {
            // Only the failing object is ended here; those started before it stay marked as
            // started until StopModuleApps runs.
            app->ExitInstance();
            app->m_started = false;
            return FALSE;
        }
    }
    return TRUE;
}

void StopModuleApps(HMODULE module) {
    for (CWinApp* app : AppsOf(module)) {
        if (!app->m_started) continue;
        app->m_started = false;
        app->ExitInstance();
    }
}

}  // namespace platform::ui
