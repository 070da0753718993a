/*
 * Forwards the flat APM_ calls to one manager object, owned here through a function-local static.
 * SetAppMgrFactory has to supply a factory before APM_Create, because creation without one leaves
 * no manager and the forwarding calls then answer with their fallback values. The wrappers look
 * for the manager on each call, so calling them before APM_Create or after APM_Destroy does
 * nothing.
 */
#include "promodesk/plugin/app_mgr.h"

// The flat surface lives in the workspace library, beside the manager, so that the list pages
// of this library and the plug-in reach one manager per process.

namespace promodesk {
namespace {

// Everything here runs on the UI thread.
AppMgrFactory& Factory() {
    // Built on first use, so a factory can be registered while other statics are still being
    // initialised.
    static AppMgrFactory factory;
    return factory;
}

std::unique_ptr<TAppMgrApi>& Manager() {
    static std::unique_ptr<TAppMgrApi> manager;
    return manager;
}

// The size must match exactly, so a caller built with another record layout is refused before the
// manager writes to its buffer.
bool RecordBuffer(const tagAPP_INFO* record, int size) {
    return record != nullptr && size == static_cast<int>(sizeof(tagAPP_INFO));
}

}  // namespace

AppMgrFactory SetAppMgrFactory(AppMgrFactory factory) {
    // The replaced factory is handed back so that the caller can restore it; a manager already
    // made stays in place.
    AppMgrFactory previous = std::move(Factory());
    Factory() = std::move(factory);
    return previous;
}

TAppMgrApi* CurrentAppMgr() { return Manager().get(); }

}  // namespace promodesk

using promodesk::CurrentAppMgr;

int APM_Create() {
    // The old manager goes before the factory runs, so the two never exist together. The result is
    // 1 even when no factory is set.
    APM_Destroy();
    if (promodesk::Factory()) promodesk::Manager() = promodesk::Factory()();
    return 1;
}

int APM_Destroy() {
    // Moved out first: a callback running during the teardown sees no manager.
    std::unique_ptr<promodesk::TAppMgrApi> gone = std::move(promodesk::Manager());
    gone.reset();
    return 0;
}

int APM_Load() { return CurrentAppMgr() ? CurrentAppMgr()->Load() : 0; }
int APM_SetCallback(APM_CALLBACK callback, void* user) {
    return CurrentAppMgr() ? CurrentAppMgr()->SetCallback(callback, user) : 0;
}
int APM_PostEvent(int event, int value, void* data) {
    return CurrentAppMgr() ? CurrentAppMgr()->PostEvent(event, value, data) : 0;
}
int APM_RequestList() {
    if (CurrentAppMgr()) CurrentAppMgr()->RequestList();
    return 0;
}
int APM_GetApps(std::vector<tagAPP_INFO*>& out) { return CurrentAppMgr() ? CurrentAppMgr()->GetApps(out) : 0; }
int APM_GetApp(int id, tagAPP_INFO* record, int size) {
    if (!CurrentAppMgr() || !promodesk::RecordBuffer(record, size)) return 0;
    return CurrentAppMgr()->GetApp(id, record);
}
int APM_GetDefaultApp(int page, tagAPP_INFO* record, int size) {
    if (!CurrentAppMgr() || !promodesk::RecordBuffer(record, size)) return 0;
    return CurrentAppMgr()->GetDefaultApp(page, record);
}
// With no manager the two status calls give -1, while the other forwarding calls give 0.
int APM_GetStatus(int id) { return CurrentAppMgr() ? CurrentAppMgr()->GetStatus(id) : -1; }
int APM_SetStatus(int id, int status) { return CurrentAppMgr() ? CurrentAppMgr()->SetStatus(id, status) : -1; }
int APM_GetWindowsType(int id) { return CurrentAppMgr() ? CurrentAppMgr()->GetWindowsType(id) : 0; }
int APM_GetAppType(int id) { return CurrentAppMgr() ? CurrentAppMgr()->GetAppType(id) : 0; }
int APM_IsDefault(int id) { return CurrentAppMgr() ? CurrentAppMgr()->IsDefault(id) : 0; }
int APM_GetIconPath(int id, char* out, int size) {
    if (!CurrentAppMgr() || !out || size <= 0) return 0;
    return CurrentAppMgr()->GetIconPath(id, out, size);
}
int APM_DownloadModule(int id) { return CurrentAppMgr() ? CurrentAppMgr()->DownloadModule(id) : 0; }
int APM_CancelDownload(int id) { return CurrentAppMgr() ? CurrentAppMgr()->CancelDownload(id) : 0; }
int APM_AddToPanel(int id) { return CurrentAppMgr() ? CurrentAppMgr()->AddToPanel(id) : 0; }
int APM_RemoveFromPanel(int id) {
    if (CurrentAppMgr()) CurrentAppMgr()->RemoveFromPanel(id);
    return 0;
}
int APM_GetPanelCount() { return CurrentAppMgr() ? CurrentAppMgr()->GetPanelCount() : 0; }
// The five numbers after the id are accepted but not passed on.
int APM_Launch(int id, int, int, int, int, int) { return CurrentAppMgr() ? CurrentAppMgr()->Launch(id) : 0; }
int APM_CallApps(const char* argument) {
    // A null argument becomes an empty string, so the manager always receives a readable pointer.
    if (CurrentAppMgr()) CurrentAppMgr()->CallApps(argument ? argument : "");
    return 0;
}
