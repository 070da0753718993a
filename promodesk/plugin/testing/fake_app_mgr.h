// A stand-in application manager for the tests: canned application records, a callback table
// that delivers from a snapshot, events fired on demand and a record of the operations asked
// of it. Installed as the factory APM_Create uses, for the life of the object.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "promodesk/plugin/app_mgr.h"

namespace promodesk::testing {

// One canned application.
inline tagAPP_INFO App(int id, const char* name, int isdefault, int sortid, int appType = APP_TYPE_PAGE,
                       int windowsType = 0, const char* param = "", int status = APP_STATUS_INSTALLED) {
    tagAPP_INFO a;
    a.id = id;
    // Longer names are cut to the field and still end in a zero byte, as is the parameter below.
    std::snprintf(a.app_name, sizeof(a.app_name), "%s", name);
    a.isdefault = isdefault;
    a.sortid = sortid;
    a.app_type = appType;
    a.windows_type = windowsType;
    std::snprintf(a.param, sizeof(a.param), "%s", param);
    a.app_status = status;
    return a;
}

// Keeps the records by value and holds callbacks by their user pointer. The call log is shared
// with the creator, so a test can still read it, including the final "Destroy", once the manager
// is gone.
class FakeAppMgr : public TAppMgrApi {
public:
    FakeAppMgr(std::vector<tagAPP_INFO> apps, std::shared_ptr<std::vector<std::string>> calls)
        : apps_(std::move(apps)), calls_(std::move(calls)) {}
    ~FakeAppMgr() override { Note("Destroy"); }

    // Delivers to every callback registered when the event starts.
    int Fire(int event, int value, void* data = nullptr) {
        // The copy lets a callback register or unregister during delivery without upsetting the
        // loop. One removed midway still gets this event, so its user must stay valid until Fire
        // returns.
        const auto snapshot = callbacks_;
        for (const auto& [user, callback] : snapshot) callback(event, value, data, user);
        return 1;
    }
    // Event 17 with a record the manager frees after the last callback returned.
    void FireMessage(int message, WPARAM wParam, LPARAM lParam) {
        auto record = std::make_unique<tagAPP_MSG>();
        record->message = message;
        record->wParam = wParam;
        record->lParam = lParam;
        // Callbacks get the message number twice, as the event's value and inside the record.
        Fire(APM_EV_APP_MESSAGE, message, record.get());
    }
    // The pointer leads into the vector, so a Put that appends can invalidate it. With duplicate
    // ids the first record wins.
    tagAPP_INFO* Find(int id) {
        for (auto& a : apps_)
            if (a.id == id) return &a;
        return nullptr;
    }
    void Put(const tagAPP_INFO& app) {
        if (tagAPP_INFO* a = Find(app.id))
            *a = app;
        else
            apps_.push_back(app);
    }
    size_t Callbacks() const { return callbacks_.size(); }

    // Announces the applications on the panel again, as the stored list loads.
    int Load() override {
        Note("Load");
        // Works on a copy because a callback may change the stored records while the loop runs.
        const auto apps = apps_;
        for (const auto& a : apps)
            if (a.app_status == APP_STATUS_ONPANEL || a.app_status == APP_STATUS_OPENED)
                Fire(APM_EV_PANEL_ADDED, a.id, reinterpret_cast<void*>(static_cast<intptr_t>(a.isdefault)));
        return 1;
    }
    // One callback per user: registering again replaces the earlier one, and a null callback
    // removes it.
    int SetCallback(APM_CALLBACK callback, void* user) override {
        if (callback)
            callbacks_[user] = callback;
        else
            callbacks_.erase(user);
        return 1;
    }
    // Delivers at once, so the callbacks have run by the time it returns.
    int PostEvent(int event, int value, void* data) override { return Fire(event, value, data); }
    int RequestList() override { return Note("RequestList"), 0; }
    int GetApps(std::vector<tagAPP_INFO*>& out) override {
        // Appends without clearing the caller's list; the entries point at the live records, not
        // copies.
        for (auto& a : apps_) out.push_back(&a);
        return 1;
    }
    int GetApp(int id, tagAPP_INFO* record) override {
        // For an unknown id the caller's record stays untouched.
        const tagAPP_INFO* a = Find(id);
        if (!a) return 0;
        *record = *a;
        return 1;
    }
    int GetDefaultApp(int page, tagAPP_INFO* record) override {
        for (const auto& a : apps_) {
            // A param of "3" matches page 3. The check for a first character matters for page 0,
            // since atoi also gives 0 for empty text.
            if (a.isdefault == 1 && std::atoi(a.param) == page && a.param[0]) {
                *record = a;
                return 1;
            }
        }
        return 0;
    }
    int GetStatus(int id) override { return Find(id) ? Find(id)->app_status : -1; }
    // Changes the status silently, where AddToPanel also fires an event. Success is 0 here and an
    // unknown id gives -1.
    int SetStatus(int id, int status) override {
        if (!Find(id)) return -1;
        Find(id)->app_status = status;
        return 0;
    }
    int GetWindowsType(int id) override { return Find(id) ? Find(id)->windows_type : -1; }
    int GetAppType(int id) override { return Find(id) ? Find(id)->app_type : -1; }
    // An unknown id reads as not default, 0, rather than the -1 of the getters above.
    int IsDefault(int id) override { return Find(id) ? Find(id)->isdefault : 0; }
    int GetIconPath(int id, char* out, int size) override {
        if (!Find(id)) return 0;
        // With the folder "icons", id 7 gives "icons/app_icon_7.png". With no folder the path is
        // empty but the call still returns 1.
        std::snprintf(out, static_cast<size_t>(size), "%s", iconFolder.empty() ? "" : (iconFolder + "/app_icon_" + std::to_string(id) + ".png").c_str());
        return 1;
    }
    // Just logs the request: no status changes and no event follows, so a test fires the progress
    // it wants itself.
    int DownloadModule(int id) override { return Note("DownloadModule " + std::to_string(id)), 1; }
    int CancelDownload(int id) override { return Note("CancelDownload " + std::to_string(id)), 1; }
    int AddToPanel(int id) override {
        // Logged before the checks, so refused requests show up too.
        Note("AddToPanel " + std::to_string(id));
        tagAPP_INFO* a = Find(id);
        if (!a || a->app_status == APP_STATUS_ONPANEL) return 0;
        // Set before the event, so a callback asking for the status already sees the application
        // on the panel. An opened application passes the check above and drops back to this
        // status.
        a->app_status = APP_STATUS_ONPANEL;
        // The default flag travels as the pointer's own value, so callbacks must cast it back and
        // not dereference it.
        Fire(APM_EV_PANEL_ADDED, id, reinterpret_cast<void*>(static_cast<intptr_t>(a->isdefault)));
        return 1;
    }
    int RemoveFromPanel(int id) override { return Note("RemoveFromPanel " + std::to_string(id)), 0; }
    int GetPanelCount() override { return 0; }
    int Launch(int id) override { return Note("Launch " + std::to_string(id)), 1; }
    // The argument is joined into a string, so it must not be null.
    int CallApps(const char* argument) override { return Note(std::string("CallApps ") + argument), 0; }

    // The folder the icon paths point into; empty: no icon file.
    std::string iconFolder;

private:
    void Note(const std::string& call) { calls_->push_back(call); }

    std::vector<tagAPP_INFO> apps_;
    std::shared_ptr<std::vector<std::string>> calls_;
    std::map<void*, APM_CALLBACK> callbacks_;
};

// Installs the fake as what APM_Create makes while it lives.
class ScopedFakeAppMgr {
public:
    explicit ScopedFakeAppMgr(std::vector<tagAPP_INFO> apps = {})
        : apps_(std::move(apps)), calls(std::make_shared<std::vector<std::string>>()) {
        // Each manager starts from a fresh copy of apps_, while all of them write to the same log.
        // The lambda holds this object's address, so the object must stay where it is while
        // installed.
        previous_ = SetAppMgrFactory([this] { return std::make_unique<FakeAppMgr>(apps_, calls); });
    }
    ~ScopedFakeAppMgr() {
        // The manager goes before the earlier factory returns, so its "Destroy" still reaches the
        // log. Nested scopes must end in reverse order to restore the right factory.
        APM_Destroy();
        SetAppMgrFactory(std::move(previous_));
    }
    // The manager APM_Create made; null when there is none.
    FakeAppMgr* Manager() const { return static_cast<FakeAppMgr*>(CurrentAppMgr()); }

    std::vector<tagAPP_INFO> apps_;
    std::shared_ptr<std::vector<std::string>> calls;

private:
    AppMgrFactory previous_;
};

}  // namespace promodesk::testing
