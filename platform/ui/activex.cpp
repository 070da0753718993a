/*
 * Keeps one process-wide table that ties a control's class id to a window class, an optional
 * ProgID and a function that yields its automation object. Registration also adds a window class
 * named by the braced class id, so windows can be made under either name. Lookups go from an id or
 * ProgID to the class name, or from a live window back to its object. One mutex guards the table.
 */
#include "platform/ui/activex.h"

#include "platform/ui/window.h"

#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/base/text_case.h"

namespace platform::ui {
namespace {

struct ControlEntry {
    CLSID clsid{};
    std::string className;
    std::string progId;
    ControlUnknownFn unknownOf;
};

struct Registry {
    std::mutex lock;
    std::vector<ControlEntry> entries;
};

Registry& Controls() {
    static Registry* r = new Registry;  // lives for the process: controls register at load time
    return *r;
}

}  // namespace

bool RegisterControlClass(REFCLSID clsid, const char* className, const char* progId, ControlUnknownFn unknownOf) {
    WNDCLASSA wc{};
    if (!className || !GetClassInfoA(nullptr, className, &wc)) return false;
    std::string braced = GuidToString(clsid);
    WNDCLASSA alias = wc;
    alias.lpszClassName = braced.c_str();
    WNDCLASSA existing{};
    // An existing braced class is kept, so registering a class id again still reaches the table
    // and updates its entry.
    if (!GetClassInfoA(nullptr, braced.c_str(), &existing) && !RegisterClassA(&alias)) return false;
    std::lock_guard<std::mutex> g(Controls().lock);
    for (auto& e : Controls().entries) {
        if (e.clsid == clsid) {
            e.className = className;
            e.progId = progId ? progId : "";
            e.unknownOf = std::move(unknownOf);
            return true;
        }
    }
    Controls().entries.push_back({clsid, className, progId ? progId : "", std::move(unknownOf)});
    return true;
}

std::string ControlClassName(REFCLSID clsid) {
    std::lock_guard<std::mutex> g(Controls().lock);
    for (const auto& e : Controls().entries)
        if (e.clsid == clsid) return e.className;
    return {};
}

std::string ControlClassName(const char* clsidOrProgId) {
    if (!clsidOrProgId || !*clsidOrProgId) return {};
    GUID id{};
    // Braced text that does not parse falls through and is compared as a ProgID.
    if (clsidOrProgId[0] == '{' && GuidFromString(clsidOrProgId, &id)) return ControlClassName(id);
    std::lock_guard<std::mutex> g(Controls().lock);
    for (const auto& e : Controls().entries)
        if (!e.progId.empty() && EqualsNoCase(e.progId, clsidOrProgId)) return e.className;
    return {};
}

IUnknown* ControlUnknown(HWND control) {
    char name[256] = {};
    if (!control || !GetClassNameA(control, name, sizeof name)) return nullptr;
    ControlUnknownFn fn;
    {
        // Only the copy of the callback is made under the lock; a callback that looked up a
        // control with this mutex held would deadlock.
        std::lock_guard<std::mutex> g(Controls().lock);
        for (const auto& e : Controls().entries) {
            if (EqualsNoCase(e.className, name) || EqualsNoCase(GuidToString(e.clsid), name)) {
                fn = e.unknownOf;
                break;
            }
        }
    }
    return fn ? fn(control) : nullptr;
}

}  // namespace platform::ui
